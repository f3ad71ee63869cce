// One client connection of the HTTPS server: TLS handshake, then requests read, answered
// and read again on the same connection while it is kept alive. Every step is an
// asynchronous operation on the event loop the connection was given, so a connection that
// waits holds no thread. Used by https_server.cpp only.
#pragma once

#include "location_service/activity.h"
#include "location_service/connection_registry.h"
#include "location_service/https_server.h"
#include "location_service/request_reader.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <memory>
#include <optional>
#include <string>

namespace iploc {

// What every connection shares with the server that runs it.
struct ConnectionContext {
    ConnectionContext(LookupHandler handler, const ServerOptions& options);

    LookupHandler handler;
    std::chrono::steady_clock::duration headerTimeout;
    std::chrono::steady_clock::duration bodyTimeout;
    std::chrono::steady_clock::duration keepAliveTimeout;
    bool verbose;
    Activity activity;
    ConnectionRegistry registry;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    using Admission = ConnectionRegistry::Admission;

    // `socket` is connected and bound to the event loop that runs it; `admission` is Serve or
    // Refuse (over the cap: the first request is answered with 503 and the connection
    // closed). A session made while the server stops is `draining` from the start.
    HttpSession(boost::asio::ip::tcp::socket&& socket, boost::asio::ssl::context& tls,
                ConnectionContext& context, Admission admission, bool draining);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void Start();
    // From any thread: a connection waiting for its next request is closed now; one in the
    // middle of a request finishes it, answers with Connection: close and closes.
    void Drain();

    // Every step has a deadline (the time-outs); the server's sweep asks which connections
    // are past theirs and expires them: the connection is closed without an answer. One
    // sweep for all costs less than a timer armed and cancelled for every read and write.
    bool PastDeadline(std::chrono::steady_clock::time_point now) const;
    // From any thread.
    void Expire();

private:
    enum class Phase { Handshake, Idle, Header, Body, Answer, Closing };
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    void OnHandshake(boost::beast::error_code ec);
    void ReadMore();
    void OnRead(boost::beast::error_code ec, std::size_t bytes);
    void Parse();
    void Answer();
    void Refuse(int status, std::string_view error);
    void Send(bool keepAlive);
    void OnSent(boost::beast::error_code ec, std::size_t bytes);
    void NextRequest();
    void DrainOnLoop();
    void Close(bool linger);
    void Linger();
    void Discard();
    void BeginWork();
    void EndWork();
    void Log(std::string_view method, std::string_view target, int status) const;
    void SetDeadline(std::chrono::steady_clock::duration fromNow);
    void ExpireOnLoop();

    Stream stream_;
    ConnectionContext& context_;
    const Admission admission_;
    RequestReader reader_;
    std::string out_;
    Phase phase_ = Phase::Handshake;
    std::atomic<std::chrono::steady_clock::rep> deadline_; // read by the sweep
    bool closed_ = false;                                  // the socket, by an expiry
    std::size_t answered_ = 0;
    bool draining_;
    bool keepAlive_ = true;
    bool working_ = false;
};

} // namespace iploc

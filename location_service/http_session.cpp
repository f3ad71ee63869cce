#include "location_service/http_session.h"

#include "location_service/json_response.h"
#include "location_service/request_target.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <iostream>
#include <openssl/ssl.h>

namespace iploc {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// The batch client sends thousands of requests over one connection; a low limit would make
// it reconnect (and renegotiate TLS) all the time.
constexpr std::size_t kMaxRequestsPerConnection = 100000;
// Bounds sending an answer, and closing: sending close_notify, then reading what the client
// still sends until it hangs up, so unread bytes do not turn the close into a reset that
// could destroy the answer before the client reads it.
constexpr auto kSendTimeout = std::chrono::seconds(10);
constexpr auto kCloseTimeout = std::chrono::seconds(1);
// Connections over the cap that are answered with 503 at once; beyond these, a new
// connection is closed without an answer, so a flood costs no TLS handshakes.
constexpr std::size_t kMaxRefusing = 64;

Clock::duration ToDuration(Seconds seconds) {
    return std::chrono::duration_cast<Clock::duration>(seconds);
}

std::string ErrorBody(std::string_view error) {
    return std::string(R"({"error":")").append(error).append(R"("})");
}

struct Routed {
    int status;
    std::string body;
    bool keepAlive = true;
};

// The answer to a request the parser read whole.
Routed Route(const http::request<http::string_body>& request, const LookupHandler& handler) {
    switch (request.method()) {
    case http::verb::get:
    case http::verb::head:
        break;
    case http::verb::unknown:
        return {400, ErrorBody("bad request"), false};
    case http::verb::post:
    case http::verb::put:
    case http::verb::patch:
        // A body whose length is not given cannot be told from the next request.
        if (!request.has_content_length() && !request.chunked())
            return {400, ErrorBody("bad request"), false};
        return {404, ErrorBody("not found")};
    default:
        return {404, ErrorBody("not found")};
    }
    const LookupTarget target = ParseLookupTarget(request.target());
    if (!target.isLookup) return {404, ErrorBody("not found")};
    try {
        LookupReply reply = handler(target.ip ? &*target.ip : nullptr);
        return {reply.status, std::move(reply.body)};
    } catch (const std::exception&) {
        return {500, ErrorBody("internal error")};
    }
}

std::string_view ErrorFor(int status) {
    switch (status) {
    case 413:
        return "request too large";
    case 414:
        return "request line too long";
    case 431:
        return "request header fields too large";
    default:
        return "bad request";
    }
}

} // namespace

ConnectionContext::ConnectionContext(LookupHandler handler, const ServerOptions& options)
    : handler(std::move(handler)), headerTimeout(ToDuration(options.headerTimeout)),
      bodyTimeout(ToDuration(options.bodyTimeout)), keepAliveTimeout(ToDuration(options.keepAliveTimeout)),
      verbose(options.verbose), registry(options.maxConnections, kMaxRefusing) {}

HttpSession::HttpSession(net::ip::tcp::socket&& socket, net::ssl::context& tls, ConnectionContext& context,
                         Admission admission, bool draining)
    : stream_(std::move(socket), tls), context_(context), admission_(admission),
      deadline_((Clock::now() + context.headerTimeout).time_since_epoch().count()), draining_(draining) {
    context_.registry.Add(this);
    BeginWork();
}

HttpSession::~HttpSession() {
    EndWork();
    context_.registry.Remove(this, admission_);
}

void HttpSession::Start() {
    // The first request's time started at the accept (the constructor's deadline).
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
        self->stream_.async_handshake(net::ssl::stream_base::server,
                                      beast::bind_front_handler(&HttpSession::OnHandshake, self));
    });
}

void HttpSession::OnHandshake(beast::error_code ec) {
    if (ec) return;
    phase_ = Phase::Header;
    ReadMore();
}

void HttpSession::ReadMore() {
    if (phase_ == Phase::Idle) SetDeadline(context_.keepAliveTimeout);
    stream_.async_read_some(reader_.Prepare(),
                            beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
}

void HttpSession::OnRead(beast::error_code ec, std::size_t bytes) {
    // An expiry has closed the socket already; a client that hung up or broke TLS is gone.
    // Only a connection that waited idle and was cut by a drain says goodbye.
    if (ec) {
        if (!closed_ && ec == net::error::operation_aborted && phase_ == Phase::Idle && draining_)
            Close(false);
        return;
    }
    reader_.Commit(bytes);
    if (phase_ == Phase::Idle) {
        phase_ = Phase::Header;
        SetDeadline(context_.headerTimeout);
        BeginWork();
    }
    Parse();
}

void HttpSession::Parse() {
    switch (reader_.Parse()) {
    case RequestReader::Outcome::Complete:
        return Answer();
    case RequestReader::Outcome::Refused:
        return Refuse(reader_.refusedStatus(), ErrorFor(reader_.refusedStatus()));
    case RequestReader::Outcome::NeedMore:
        break;
    }
    if (phase_ == Phase::Header && reader_.headerDone()) {
        phase_ = Phase::Body;
        SetDeadline(context_.bodyTimeout);
    }
    ReadMore();
}

void HttpSession::Answer() {
    const auto& request = reader_.request();
    Routed routed = admission_ == Admission::Refuse ? Routed{503, ErrorBody("too many connections"), false}
                                                    : Route(request, context_.handler);
    const bool keepAlive =
        routed.keepAlive && request.keep_alive() && !draining_ && ++answered_ < kMaxRequestsPerConnection;
    FormatJsonResponse(out_, routed.status, routed.body,
                       {.withBody = request.method() != http::verb::head, .keepAlive = keepAlive});
    if (context_.verbose) Log(request.method_string(), request.target(), routed.status);
    Send(keepAlive);
}

void HttpSession::Refuse(int status, std::string_view error) {
    FormatJsonResponse(out_, status, ErrorBody(error), {.withBody = true, .keepAlive = false});
    if (context_.verbose) Log("-", "-", status);
    Send(false);
}

void HttpSession::Send(bool keepAlive) {
    phase_ = Phase::Answer;
    keepAlive_ = keepAlive;
    SetDeadline(kSendTimeout);
    net::async_write(stream_, net::buffer(out_),
                     beast::bind_front_handler(&HttpSession::OnSent, shared_from_this()));
}

void HttpSession::OnSent(beast::error_code ec, std::size_t) {
    if (ec) return;
    if (keepAlive_)
        NextRequest();
    else
        Close(true);
}

void HttpSession::NextRequest() {
    EndWork();
    if (draining_) return Close(false);
    reader_.NextRequest();
    if (!reader_.HasBytes()) {
        phase_ = Phase::Idle;
        return ReadMore();
    }
    phase_ = Phase::Header; // the next request is already here (pipelined)
    SetDeadline(context_.headerTimeout);
    BeginWork();
    Parse();
}

void HttpSession::Drain() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->DrainOnLoop(); });
}

void HttpSession::DrainOnLoop() {
    if (draining_) return;
    draining_ = true;
    // Only a connection between requests is cut; its pending read ends as aborted.
    boost::system::error_code ignored;
    if (phase_ == Phase::Idle) stream_.lowest_layer().cancel(ignored);
}

// Sends TLS close_notify without waiting for the client's (as a client that has just read
// "Connection: close" or sits idle need not answer it), then, with `linger`, reads and drops
// whatever the client still sends until it hangs up.
void HttpSession::Close(bool linger) {
    EndWork();
    phase_ = Phase::Closing;
    SSL_set_shutdown(stream_.native_handle(), SSL_RECEIVED_SHUTDOWN);
    SetDeadline(kCloseTimeout);
    stream_.async_shutdown([self = shared_from_this(), linger](beast::error_code ec) {
        if (!ec && linger) self->Linger();
    });
}

void HttpSession::Linger() {
    beast::error_code ignored;
    stream_.lowest_layer().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    reader_.DropBytes();
    Discard();
}

void HttpSession::Discard() {
    stream_.next_layer().async_read_some(reader_.Prepare(),
                                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                             if (!ec) self->Discard();
                                         });
}

void HttpSession::SetDeadline(Clock::duration fromNow) {
    deadline_.store((Clock::now() + fromNow).time_since_epoch().count(), std::memory_order_relaxed);
}

bool HttpSession::PastDeadline(Clock::time_point now) const {
    return now.time_since_epoch().count() >= deadline_.load(std::memory_order_relaxed);
}

void HttpSession::Expire() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->ExpireOnLoop(); });
}

// The deadline may have moved on since the sweep looked (the awaited bytes came).
void HttpSession::ExpireOnLoop() {
    if (closed_ || !PastDeadline(Clock::now())) return;
    closed_ = true;
    boost::system::error_code ignored;
    stream_.lowest_layer().close(ignored); // the pending step ends as aborted
}

void HttpSession::BeginWork() {
    if (working_) return;
    working_ = true;
    context_.activity.Begin();
}

void HttpSession::EndWork() {
    if (!working_) return;
    working_ = false;
    context_.activity.End();
}

void HttpSession::Log(std::string_view method, std::string_view target, int status) const {
    beast::error_code ec;
    const auto peer = stream_.lowest_layer().remote_endpoint(ec);
    std::string line = "iploc-service: " + (ec ? std::string("?") : peer.address().to_string());
    line.append(" ").append(method).append(" ").append(target).append(" ").append(std::to_string(status)) +=
        "\n";
    std::cerr << line;
}

} // namespace iploc

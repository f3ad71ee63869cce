// The HTTPS front of the service: GET /json?ip=ADDRESS answered by a handler, served by a
// few threads that run every connection as events (an idle connection holds no thread).
#pragma once

#include "location_service/certificate.h"
#include "location_service/server_options.h"

#include <functional>
#include <memory>
#include <string>

namespace iploc {

// The handler's answer to a lookup: HTTP status and UTF-8 JSON body.
struct LookupReply {
    int status = 200;
    std::string body;
};

// Answers GET /json: `ip` is the decoded `ip` parameter, nullptr when the request has
// none. Called from several threads at once.
using LookupHandler = std::function<LookupReply(const std::string* ip)>;

class HttpsServer {
public:
    HttpsServer(LookupHandler handler, ServerOptions options);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Loads the certificate and its key. False with `error` set when they cannot be used.
    bool UseCertificate(const CertificateFiles& certificate, std::string& error);

    // Binds and starts listening on `address`:`port` (0 = a free port). Returns the
    // bound port, or -1 when the address cannot be bound. A port another process listens
    // on is refused (SO_REUSEPORT is never set).
    int Bind(const std::string& address, int port);

    // Serves connections on the configured threads (the caller's among them) until Stop()
    // or the idle exit, and until the connections open then have ended.
    void Run();

    // Stops taking connections, closes connections that wait between requests and lets
    // requests in flight finish (their answers say Connection: close). Safe from any
    // thread and at any time, also before Run().
    void Stop();

    // True when Run() ended because the server had been idle for the idle-exit period.
    bool StoppedForIdleness() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace iploc

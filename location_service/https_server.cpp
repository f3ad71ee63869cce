#include "location_service/https_server.h"

#include "location_service/http_session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <iostream>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace iploc {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// How often deadlines are enforced: a time-out ends up to this much late.
constexpr auto kSweepInterval = std::chrono::milliseconds(200);

unsigned ThreadCount(unsigned wanted) {
    if (wanted > 0) return wanted;
    return std::max(1u, std::thread::hardware_concurrency());
}

// Event loops run by one thread each (the hint lets a loop skip waking other threads).
std::vector<std::unique_ptr<net::io_context>> MakeLoops(unsigned count) {
    std::vector<std::unique_ptr<net::io_context>> loops;
    for (unsigned i = 0; i < count; ++i)
        loops.push_back(std::make_unique<net::io_context>(1));
    return loops;
}

// Every connection is a descriptor; the cap is meant to be the limit, not the system's
// default soft limit on open files.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

struct HttpsServer::Impl {
    Impl(LookupHandler handler, const ServerOptions& options)
        : options(options), context(std::move(handler), options),
          loops(MakeLoops(ThreadCount(options.threads))) {
        for (auto& loop : loops)
            keepRunning.emplace_back(loop->get_executor());
    }

    void Accept();
    void OnAccept(boost::system::error_code ec, tcp::socket socket);
    void ArmIdleTimer(Clock::time_point when);
    void OnIdleTimer(boost::system::error_code ec);
    void StopOnFirstLoop();
    void ArmSweep();
    void OnSweep(boost::system::error_code ec);

    const ServerOptions options;
    // The connections use these two; declared before the loops, so that they outlive the
    // connections the loops might still hold when destroyed.
    net::ssl::context tls{net::ssl::context::tls_server};
    ConnectionContext context;
    // One event loop per thread; each connection lives on one of them, handed out in turn.
    // Loops that share nothing need no locks and wake no other thread for a connection's
    // next step (measured: a shared io_context run by every thread cost 1.5 times the CPU
    // per request with one client). The first loop also runs the acceptor and the timers.
    std::vector<std::unique_ptr<net::io_context>> loops;
    // Keeps each loop running while it has no connection, until the stop.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    std::size_t nextLoop = 0;
    // The acceptor, the timers and the stop run on the first loop.
    tcp::acceptor acceptor{*loops.front()};
    net::steady_timer idleTimer{*loops.front()};
    net::steady_timer acceptRetry{*loops.front()};
    net::steady_timer sweepTimer{*loops.front()};
    bool sweeping = false;
    bool stopping = false;
    std::atomic<bool> stoppedForIdleness = false;
};

void HttpsServer::Impl::Accept() {
    net::io_context& loop = *loops[nextLoop++ % loops.size()];
    acceptor.async_accept(
        loop, [this](boost::system::error_code ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
}

void HttpsServer::Impl::OnAccept(boost::system::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
        // Out of descriptors or memory: let connections end before taking the next.
        acceptRetry.expires_after(std::chrono::milliseconds(50));
        acceptRetry.async_wait([this](boost::system::error_code waitEc) {
            if (!waitEc) Accept();
        });
        return;
    }
    const auto admission = context.registry.Admit();
    if (admission != ConnectionRegistry::Admission::Drop) {
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<HttpSession>(std::move(socket), tls, context, admission, stopping)->Start();
        ArmSweep();
    }
    Accept();
}

// The sweep runs while connections are open (during a drain too); a service without
// connections is not woken by it.
void HttpsServer::Impl::ArmSweep() {
    if (sweeping) return;
    sweeping = true;
    sweepTimer.expires_after(kSweepInterval);
    sweepTimer.async_wait([this](boost::system::error_code ec) { OnSweep(ec); });
}

void HttpsServer::Impl::OnSweep(boost::system::error_code ec) {
    sweeping = false;
    if (ec) return;
    for (const auto& session : context.registry.PastDeadline(Clock::now()))
        session->Expire();
    if (!context.registry.Empty()) ArmSweep();
}

void HttpsServer::Impl::ArmIdleTimer(Clock::time_point when) {
    idleTimer.expires_at(when);
    idleTimer.async_wait([this](boost::system::error_code ec) { OnIdleTimer(ec); });
}

void HttpsServer::Impl::OnIdleTimer(boost::system::error_code ec) {
    if (ec || stopping) return;
    const auto idleExit = std::chrono::duration_cast<Clock::duration>(options.idleExit);
    const auto idleSince = context.activity.IdleSince();
    if (idleSince && Clock::now() - *idleSince >= idleExit) {
        stoppedForIdleness = true;
        return StopOnFirstLoop();
    }
    // Busy now: look again one period after the work could end; idle: when the period ends.
    ArmIdleTimer((idleSince ? *idleSince : Clock::now()) + idleExit);
}

void HttpsServer::Impl::StopOnFirstLoop() {
    if (stopping) return;
    stopping = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    idleTimer.cancel();
    acceptRetry.cancel();
    // Each loop ends once its connections have.
    for (auto& guard : keepRunning)
        guard.reset();
    for (const auto& session : context.registry.OpenSessions())
        session->Drain();
}

HttpsServer::HttpsServer(LookupHandler handler, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(handler), options)) {}

HttpsServer::~HttpsServer() = default;

bool HttpsServer::UseCertificate(const CertificateFiles& certificate, std::string& error) {
    auto& tls = impl_->tls;
    boost::system::error_code ec;
    tls.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                        net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                        net::ssl::context::no_tlsv1_1 | net::ssl::context::no_compression,
                    ec);
    if (!ec) tls.use_certificate_chain_file(certificate.certificate.string(), ec);
    if (!ec) tls.use_private_key_file(certificate.key.string(), net::ssl::context::pem, ec);
    if (ec) {
        error = "cannot set up TLS with " + certificate.certificate.string() + ": " + ec.message();
        return false;
    }
    // Idle connections give their TLS buffers back.
    SSL_CTX_set_mode(tls.native_handle(), SSL_MODE_RELEASE_BUFFERS);
    return true;
}

int HttpsServer::Bind(const std::string& address, int port) {
    boost::system::error_code ec;
    tcp::resolver resolver(*impl_->loops.front());
    const auto endpoints = resolver.resolve(address, std::to_string(port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || endpoints.empty()) return -1;
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // SO_REUSEADDR lets a restart take a port whose old connections linger; it does not let
    // two services listen on one port (SO_REUSEPORT would, so it is never set).
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    const auto bound = ec ? tcp::endpoint() : acceptor.local_endpoint(ec);
    if (ec) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return -1;
    }
    return bound.port();
}

void HttpsServer::Run() {
    RaiseOpenFileLimit();
    Impl& impl = *impl_;
    net::post(*impl.loops.front(), [&impl] {
        if (impl.stopping) return;
        impl.Accept();
        if (impl.options.idleExit.count() > 0)
            impl.ArmIdleTimer(Clock::now() +
                              std::chrono::duration_cast<Clock::duration>(impl.options.idleExit));
    });
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < impl.loops.size(); ++i)
        threads.emplace_back([&loop = *impl.loops[i]] { loop.run(); });
    impl.loops.front()->run();
    for (auto& thread : threads)
        thread.join();
}

void HttpsServer::Stop() {
    net::post(*impl_->loops.front(), [impl = impl_.get()] { impl->StopOnFirstLoop(); });
}

bool HttpsServer::StoppedForIdleness() const {
    return impl_->stoppedForIdleness;
}

} // namespace iploc

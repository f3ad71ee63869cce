// How the HTTPS server treats its clients: time-outs, the connection cap, threads and
// the idle exit. Every field is a command-line option of iploc-service (docs/service.md).
#pragma once

#include <chrono>
#include <cstddef>

namespace iploc {

using Seconds = std::chrono::duration<double>;

struct ServerOptions {
    // From the first byte of a request (for a new connection: from its accept, so the TLS
    // handshake counts) until its header block has arrived.
    Seconds headerTimeout{10};
    // From the end of the header block until the whole body has arrived.
    Seconds bodyTimeout{10};
    // How long a kept-alive connection may wait for its next request.
    Seconds keepAliveTimeout{5};
    // Open connections served at once; one more gets 503 and is closed.
    std::size_t maxConnections = 1024;
    // Threads that run the connections; 0 = one per core.
    unsigned threads = 0;
    // With no request open and no new connection for this long, the server stops by
    // itself; 0 = never.
    Seconds idleExit{600};
    // One line per request on stderr.
    bool verbose = false;
};

} // namespace iploc

// The open connections of the server: counted for the connection cap, and reachable so a
// stop can tell each of them to drain.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace iploc {

class HttpSession;

class ConnectionRegistry {
public:
    // How a new connection is taken, given what is open: served; refused with an answer
    // (over the cap, within a small budget of refusals answered at once); or dropped.
    enum class Admission { Serve, Refuse, Drop };

    ConnectionRegistry(std::size_t maxConnections, std::size_t maxRefusing)
        : maxConnections_(maxConnections), maxRefusing_(maxRefusing) {}

    // Decides on a new connection and counts it unless it is dropped.
    Admission Admit();
    // Adds and removes a session that Admit() counted.
    void Add(HttpSession* session);
    void Remove(HttpSession* session, Admission admission);

    // Calls `visit` on every session added and not yet removed, under the registry's lock
    // (a session being destroyed waits for it, so it stays valid during the call).
    void ForEach(const std::function<void(HttpSession&)>& visit);

private:
    std::mutex mutex_;
    std::unordered_set<HttpSession*> sessions_;
    std::size_t serving_ = 0;
    std::size_t refusing_ = 0;
    const std::size_t maxConnections_;
    const std::size_t maxRefusing_;
};

} // namespace iploc

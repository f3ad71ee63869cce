// The open connections of the server: counted for the connection cap, and reachable so a
// stop can tell each of them to drain.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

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

    // The sessions open now, held by the returned pointers (the last of which may destroy
    // its session, so they are released outside the registry's lock).
    std::vector<std::shared_ptr<HttpSession>> OpenSessions();
    // The same for the sessions past their deadline at `now`.
    std::vector<std::shared_ptr<HttpSession>> PastDeadline(std::chrono::steady_clock::time_point now);
    bool Empty();

private:
    std::vector<std::shared_ptr<HttpSession>> Select(const std::function<bool(const HttpSession&)>& wanted);

    std::mutex mutex_;
    std::unordered_set<HttpSession*> sessions_;
    std::size_t serving_ = 0;
    std::size_t refusing_ = 0;
    const std::size_t maxConnections_;
    const std::size_t maxRefusing_;
};

} // namespace iploc

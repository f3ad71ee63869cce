// Whether the server is busy and since when it has not been: the idle exit's clock.
// Updated from every connection's thread, read by the server's idle timer.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace iploc {

class Activity {
public:
    using Clock = std::chrono::steady_clock;

    Activity();

    // A connection begins work (a new connection, or a request's first bytes)...
    void Begin();
    // ...and ends it (its answer sent, or the connection gone).
    void End();

    // When the last work ended, while nothing is in progress; empty while something is.
    std::optional<Clock::time_point> IdleSince() const;

private:
    std::atomic<long> busy_ = 0;
    std::atomic<Clock::rep> lastEnd_;
};

} // namespace iploc

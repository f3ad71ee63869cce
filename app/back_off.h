// The batch run's shared back-off: when the service fails, the whole run pauses, not each
// request on its own, and a service that is down gets one probe per pause.
//
// Every request takes a ticket when it starts. The first failure among requests started
// since the last change opens (or deepens) a back-off: no request starts until the pause is
// over, then one request goes alone as the probe. Requests that were already in flight when
// the back-off began neither deepen it when they fail nor end it when they succeed; they only
// lengthen it when they bring a longer Retry-After. A probe that succeeds ends the back-off,
// one that fails deepens it. Not thread-safe: its owner holds a lock around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace iploc {

// The pause after `consecutiveFailures` failed attempts in a row (1 = the first): 200 ms for
// the first five, then doubling from 400 ms up to 30 s.
std::chrono::milliseconds RetryPause(int consecutiveFailures);

// The longest pause, also the cap of a Retry-After.
inline constexpr std::chrono::milliseconds kLongestPause{30000};

class SharedBackOff {
public:
    using Clock = std::chrono::steady_clock;

    struct Ticket {
        std::uint64_t epoch = 0;
        bool probe = false;
    };

    // True when a request may start at `now`.
    bool MayStart(Clock::time_point now) const;
    // When the next request may start; nullopt when one may start now or a probe is out.
    std::optional<Clock::time_point> ResumeAt() const;
    bool BackingOff() const { return failures_ > 0; }

    // Call when a request starts (after MayStart said yes).
    Ticket Start();
    // The request got an answer (a location or a refusal): the service is up.
    void Succeeded(const Ticket& ticket);
    // The request failed. `retryAfter` is the answer's Retry-After, when it gave one. Returns
    // the pause that this failure started, or nullopt when it did not start one.
    std::optional<std::chrono::milliseconds> Failed(const Ticket& ticket, Clock::time_point now,
                                                    std::optional<std::chrono::milliseconds> retryAfter);

private:
    int failures_ = 0;        // failed attempts in a row (first failure and failed probes)
    std::uint64_t epoch_ = 0; // changes whenever a back-off starts or deepens
    bool probing_ = false;
    Clock::time_point resumeAt_{};
};

} // namespace iploc

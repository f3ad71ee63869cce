#include "app/back_off.h"

#include <algorithm>

namespace iploc {
namespace {

constexpr int kPlainRetries = 5;
constexpr std::chrono::milliseconds kPlainPause{200};

} // namespace

std::chrono::milliseconds RetryPause(int consecutiveFailures) {
    if (consecutiveFailures <= kPlainRetries) return kPlainPause;
    const int doublings = std::min(consecutiveFailures - kPlainRetries, 16);
    return std::min(kPlainPause * (std::int64_t{1} << doublings), kLongestPause);
}

bool SharedBackOff::MayStart(Clock::time_point now) const {
    return failures_ == 0 || (!probing_ && now >= resumeAt_);
}

std::optional<SharedBackOff::Clock::time_point> SharedBackOff::ResumeAt() const {
    if (failures_ == 0 || probing_) return std::nullopt;
    return resumeAt_;
}

SharedBackOff::Ticket SharedBackOff::Start() {
    const bool probe = failures_ > 0;
    if (probe) probing_ = true;
    return Ticket{epoch_, probe};
}

void SharedBackOff::Succeeded(const Ticket& ticket) {
    if (ticket.epoch != epoch_) return; // sent before the back-off began: proves nothing now
    failures_ = 0;
    probing_ = false;
    resumeAt_ = {};
}

std::optional<std::chrono::milliseconds>
SharedBackOff::Failed(const Ticket& ticket, Clock::time_point now,
                      std::optional<std::chrono::milliseconds> retryAfter) {
    const auto asked = retryAfter ? std::optional(std::min(*retryAfter, kLongestPause)) : std::nullopt;
    if (ticket.epoch != epoch_) {
        // In flight when the back-off began: it only lengthens the pause when it asks to.
        if (asked) resumeAt_ = std::max(resumeAt_, now + *asked);
        return std::nullopt;
    }
    ++failures_;
    ++epoch_;
    probing_ = false;
    const std::chrono::milliseconds pause = asked ? *asked : RetryPause(failures_);
    // A longer pause that an earlier answer asked for still holds.
    resumeAt_ = std::max(resumeAt_, now + pause);
    return std::chrono::duration_cast<std::chrono::milliseconds>(resumeAt_ - now);
}

} // namespace iploc

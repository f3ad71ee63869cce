/*
 * Counts work in progress and records when work last ended, starting at construction; End stores
 * that time before lowering the count, so IdleSince, which answers only at a count of zero, sees
 * it.
 */
#include "location_service/activity.h"

namespace iploc {

Activity::Activity() : lastEnd_(Clock::now().time_since_epoch().count()) {}

void Activity::Begin() {
    busy_.fetch_add(1, std::memory_order_acq_rel);
}

void Activity::End() {
    lastEnd_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    busy_.fetch_sub(1, std::memory_order_acq_rel);
}

std::optional<Activity::Clock::time_point> Activity::IdleSince() const {
    if (busy_.load(std::memory_order_acquire) > 0) return std::nullopt;
    return Clock::time_point(Clock::duration(lastEnd_.load(std::memory_order_acquire)));
}

} // namespace iploc

/*
 * Runs a callback on its own thread each period until the destructor sets stopping_ under the
 * mutex and wakes it.
 */
#include "app/cli/ticker.h"

namespace iploc {

Ticker::Ticker(std::chrono::milliseconds period, std::function<void()> tick)
    : period_(period), tick_(std::move(tick)), thread_([this] { Run(); }) {}

Ticker::~Ticker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Ticker::Run() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
        // The lock is released during the tick, so the destructor can set stopping_ while a tick
        // runs.
        lock.unlock();
        tick_();
        lock.lock();
    }
}

} // namespace iploc

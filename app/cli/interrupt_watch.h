// Ctrl-C handling for the command line: SIGINT and SIGTERM become a stop request.
#pragma once

#include "stop_signals/stop_signals.h"

#include <atomic>
#include <functional>

namespace iploc {

// While alive, SIGINT and SIGTERM are blocked in every thread started afterwards and
// received by a watcher thread. The first one calls `onFirst` on that thread (the
// application's RequestStop, which cannot run inside a signal handler); a second one
// ends the process at once with status 130. Construct it before starting any thread.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onFirst);

    bool Interrupted() const { return interrupted_.load(); }

private:
    void SignalArrived();

    std::function<void()> onFirst_;
    std::atomic<bool> interrupted_{false};
    StopSignalWatch watch_; // last: stopped before the members it calls go
};

} // namespace iploc

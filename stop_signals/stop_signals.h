// SIGINT and SIGTERM received as a request to stop, never in a signal handler: the signals
// are blocked in every thread and taken either by a watcher thread or through a descriptor
// that an event loop reads, so that what a stop does (store the answered rows, close the
// window, drain the connections) runs as ordinary code.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace iploc {

// Blocks SIGINT and SIGTERM in the calling thread. Threads started afterwards inherit the
// mask, so call it first thing in main, before any other thread starts.
void BlockStopSignals();
void UnblockStopSignals();

// While alive, calls `onSignal` on a thread of its own for every SIGINT or SIGTERM.
// Blocks the two signals in the constructing thread; the destructor unblocks them again.
class StopSignalWatch {
public:
    explicit StopSignalWatch(std::function<void()> onSignal);
    ~StopSignalWatch();
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

private:
    void Watch();

    std::function<void()> onSignal_;
    std::atomic<bool> finished_{false};
    std::thread watcher_;
};

// A descriptor that becomes readable when SIGINT or SIGTERM arrives, for an event loop. The
// signals must already be blocked (BlockStopSignals); when no descriptor can be made they
// are unblocked again, so that they end the process as they normally would.
class StopSignalDescriptor {
public:
    StopSignalDescriptor();
    ~StopSignalDescriptor();
    StopSignalDescriptor(const StopSignalDescriptor&) = delete;
    StopSignalDescriptor& operator=(const StopSignalDescriptor&) = delete;

    // -1 when the descriptor could not be made.
    int Descriptor() const { return descriptor_; }
    // Consumes the signals that arrived; true when there was at least one.
    bool TakeSignals();

private:
    int descriptor_ = -1;
};

} // namespace iploc

/*
 * Receives SIGINT and SIGTERM as ordinary calls. Both are blocked with pthread_sigmask. Then
 * either a StopSignalWatch thread takes them with sigtimedwait and calls its callback, or a
 * StopSignalDescriptor hands them to an event loop through a non-blocking signalfd.
 */
#include "stop_signals/stop_signals.h"

#include <ctime>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace iploc {
namespace {

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// The watcher looks at `finished_` this often even when no signal comes.
constexpr timespec kPollInterval{0, 100 * 1000 * 1000};

} // namespace

void BlockStopSignals() {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockStopSignals() {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

StopSignalWatch::StopSignalWatch(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    BlockStopSignals();
    watcher_ = std::thread([this] { Watch(); });
}

StopSignalWatch::~StopSignalWatch() {
    finished_ = true;
    // Wakes the watcher at once; it sees finished_ and ignores the signal.
    pthread_kill(watcher_.native_handle(), SIGINT);
    watcher_.join();
    UnblockStopSignals();
}

void StopSignalWatch::Watch() {
    const sigset_t set = StopSignalSet();
    while (!finished_) {
        // The watcher inherits the mask blocked by the constructor, so a stop signal stays pending
        // until it is taken here. The 100 ms timeout bounds how long a set finished_ goes
        // unnoticed.
        const int received = sigtimedwait(&set, nullptr, &kPollInterval);
        if (received < 0 || finished_) continue; // time-out, EINTR or the wake-up at the end
        if (onSignal_) onSignal_();
    }
}

StopSignalDescriptor::StopSignalDescriptor() {
    const sigset_t set = StopSignalSet();
    descriptor_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor_ < 0) UnblockStopSignals();
}

StopSignalDescriptor::~StopSignalDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool StopSignalDescriptor::TakeSignals() {
    bool any = false;
    signalfd_siginfo info;
    // Each full read takes one pending signal. Because the descriptor is non-blocking, the loop
    // ends with a failed read once none is left, and the descriptor is unreadable again.
    while (descriptor_ >= 0 && ::read(descriptor_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        any = true;
    return any;
}

} // namespace iploc

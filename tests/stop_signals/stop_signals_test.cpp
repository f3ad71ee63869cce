/*
 * Tests the stop-signal helpers by sending SIGINT and SIGTERM to the test's own process.
 * StopSignalsBlocked reads the calling thread's signal mask. WaitFor polls an atomic counter for
 * up to 5 s, because the callback can run after kill returns.
 */
#include "stop_signals/stop_signals.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace iploc {
namespace {

using namespace std::chrono_literals;

bool StopSignalsBlocked() {
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    // Both signals must be blocked; one alone does not count.
    return sigismember(&current, SIGINT) == 1 && sigismember(&current, SIGTERM) == 1;
}

bool WaitFor(const std::atomic<int>& count, int expected) {
    for (auto waited = 0ms; waited < 5s; waited += 10ms) {
        if (count.load() >= expected) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(StopSignalWatchTest, EverySignalSentToTheProcessReachesTheCallbackAndTheMaskIsRestored) {
    std::atomic<int> received{0};
    {
        StopSignalWatch watch([&received] { ++received; });
        EXPECT_TRUE(StopSignalsBlocked());
        ::kill(::getpid(), SIGTERM);
        ASSERT_TRUE(WaitFor(received, 1));
        ::kill(::getpid(), SIGINT);
        ASSERT_TRUE(WaitFor(received, 2));
    }
    // A count of exactly two shows that the watch's own shutdown does not invoke the callback.
    EXPECT_EQ(received.load(), 2) << "the wake-up at the end is not a signal of the user's";
    EXPECT_FALSE(StopSignalsBlocked());
}

TEST(StopSignalDescriptorTest, ASignalMakesItReadableOnceTaken) {
    // The signals are blocked before the descriptor is made and unblocked only after it is gone.
    BlockStopSignals();
    {
        StopSignalDescriptor signals;
        ASSERT_GE(signals.Descriptor(), 0);
        EXPECT_FALSE(signals.TakeSignals());
        ::kill(::getpid(), SIGINT);
        EXPECT_TRUE(signals.TakeSignals());
        // Taking consumes the pending signal, so a second take finds nothing.
        EXPECT_FALSE(signals.TakeSignals());
    }
    UnblockStopSignals();
}

} // namespace
} // namespace iploc

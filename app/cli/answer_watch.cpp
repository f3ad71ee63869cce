/*
 * Ends a lookup command whose answers stop coming, using one background thread. RowRead and
 * RowAnswered keep count of the rows in flight and move waitingSince_. Watch sleeps on wake_ while
 * no row waits, then sleeps until waitingSince_ plus patience and checks again. The thread starts
 * in the constructor, and the destructor sets ending_ and joins it.
 */
#include "app/cli/answer_watch.h"

#include "app/stop_signal.h"

namespace iploc {

AnswerWatch::AnswerWatch(StopSignal& stop, std::chrono::milliseconds patience)
    : stop_(stop), patience_(patience), thread_([this] { Watch(); }) {}

AnswerWatch::~AnswerWatch() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AnswerWatch::RowRead() {
    std::lock_guard lock(mutex_);
    // Only a read into an empty wait starts the clock. With a patience of 10 s, a row read at 0 s
    // and another at 5 s still give a deadline of 10 s unless an answer comes first.
    if (waiting_++ > 0) return;
    waitingSince_ = Clock::now();
    wake_.notify_all(); // the watch now has a deadline
}

void AnswerWatch::RowAnswered() {
    std::lock_guard lock(mutex_);
    if (waiting_ > 0) --waiting_;
    // No notify is needed here: the later waitingSince_ is picked up when wait_until returns and
    // the loop computes the deadline again.
    waitingSince_ = Clock::now();
}

void AnswerWatch::AttemptFailed(const Text& reason) {
    std::lock_guard lock(mutex_);
    lastFailure_ = reason;
}

bool AnswerWatch::GaveUp() const {
    std::lock_guard lock(mutex_);
    return gaveUp_;
}

Text AnswerWatch::LastFailure() const {
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

void AnswerWatch::Watch() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (waiting_ == 0) {
            wake_.wait(lock);
            continue;
        }
        // The deadline moves with every answer; it is looked at again when it has passed.
        const Clock::time_point deadline = waitingSince_ + patience_;
        if (Clock::now() < deadline) {
            wake_.wait_until(lock, deadline);
            continue;
        }
        gaveUp_ = true;
        // The lock is released before Request, and the thread then returns, so the watch requests
        // the stop at most once.
        lock.unlock();
        stop_.Request();
        return;
    }
}

} // namespace iploc

// The patience of a lookup command: a location service that gives no answer ends the command
// with a message instead of a silent wait. The batch retries for as long as it takes (the user
// sees why on its progress line); a command in a pipe or a script should not hang.
#pragma once

#include "text/text.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace iploc {

class StopSignal;

class AnswerWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Requests `stop` once a row has waited `patience` for its answer: the first row read and
    // not yet answered, counted from when it was read or from the last answer, whichever is later.
    AnswerWatch(StopSignal& stop, std::chrono::milliseconds patience);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    void RowRead();
    void RowAnswered();
    // An attempt failed and the run pauses: `reason` is the status or error.
    void AttemptFailed(const Text& reason);

    bool GaveUp() const;
    // The reason of the last failed attempt; empty when none failed (the service took the
    // requests and did not answer).
    Text LastFailure() const;

private:
    void Watch();

    StopSignal& stop_;
    const std::chrono::milliseconds patience_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::int64_t waiting_ = 0; // rows read and not yet answered
    Clock::time_point waitingSince_{};
    Text lastFailure_;
    bool gaveUp_ = false;
    bool ending_ = false;
    std::thread thread_; // last: it uses the members above
};

} // namespace iploc

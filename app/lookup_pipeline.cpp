#include "app/lookup_pipeline.h"

#include "app/back_off.h"
#include "app/service_lookup.h"
#include "app/stop_signal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace iploc {
namespace {

using Clock = std::chrono::steady_clock;

// How often the reading thread looks at the stop request while it waits.
constexpr std::chrono::milliseconds kStopPoll{50};
// Rows read ahead of the first unfinished one, per lookup in flight (at least kLeastWindow).
constexpr std::size_t kWindowPerJob = 64;
constexpr std::size_t kLeastWindow = 256;

// One distinct address waiting for its answer, and the rows that wait for it.
struct Job {
    Text address;
    std::vector<std::int64_t> rows; // ascending
};

// A row read and not yet handed on.
struct Slot {
    Text address;
    std::optional<RememberedAnswer> answer;
};

// The state of one run, shared by the reading thread and the workers under one mutex.
//
// The reading thread fills the window and goes back to sleep until half of it has been handed
// on. Rows are handed on by whichever thread finds the window's first row answered (usually
// the worker whose answer it was), one thread at a time, so a row costs no wake-up of another
// thread on its way to the sink.
class PipelineRun {
public:
    PipelineRun(const Text& urlPrefix, const LookupPipeline::Options& options, const StopSignal& stop,
                const LookupPipeline::RowSink& sink, const LookupPipeline::RetryNotice& onRetry,
                std::int64_t firstRow)
        : urlPrefix_(urlPrefix), stop_(stop), sink_(sink), onRetry_(onRetry), memory_(options.memoryCapacity),
          windowLimit_(std::max(kLeastWindow, kWindowPerJob * static_cast<std::size_t>(options.jobs))),
          windowStart_(firstRow), nextRead_(firstRow) {
        for (int i = 0; i < options.jobs; ++i)
            workers_.emplace_back([this] { Work(); });
    }
    ~PipelineRun() { EndWorkers(); }

    PipelineReport Run(AddressSource& source);

private:
    void Work();
    // Waits for a job that may be sent now; nullptr once the run ends.
    std::shared_ptr<Job> NextJob(std::unique_lock<std::mutex>& lock);
    void Complete(const std::shared_ptr<Job>& job, const SharedBackOff::Ticket& ticket,
                  const LookupOutcome& outcome, std::unique_lock<std::mutex>& lock);
    void Requeue(const std::shared_ptr<Job>& job);
    // Reads rows ahead while the window has room and the column goes on.
    void ReadAhead(AddressSource& source, std::unique_lock<std::mutex>& lock);
    void AddRow(std::int64_t row, Text address);
    // Hands on the answered rows at the front of the window, unless another thread is at it.
    void HandOn(std::unique_lock<std::mutex>& lock);
    // What the reading thread waits for: room to read, the end, or a refusing sink.
    bool ReaderHasWork() const;
    void EndWorkers();

    const Text& urlPrefix_;
    const StopSignal& stop_;
    const LookupPipeline::RowSink& sink_;
    const LookupPipeline::RetryNotice& onRetry_;
    std::atomic<bool> abort_{false}; // aborts the requests in flight

    std::mutex mutex_;
    std::condition_variable workReady_;  // workers: a job queued, the back-off changed, the end
    std::condition_variable readerWake_; // the reading thread: room in the window, the end
    AnswerMemory memory_;
    SharedBackOff backOff_;
    std::deque<std::shared_ptr<Job>> queue_;                   // to be sent, first rows first
    std::unordered_map<Text, std::shared_ptr<Job>> byAddress_; // queued or in flight
    std::deque<Slot> window_;
    const std::size_t windowLimit_;
    std::int64_t windowStart_; // the row of window_.front()
    std::int64_t nextRead_;
    bool sourceEnded_ = false;
    bool handing_ = false; // a thread is handing rows on
    bool ending_ = false;
    PipelineReport report_;
    std::vector<std::thread> workers_;
};

void PipelineRun::Work() {
    ServiceLookup lookup(urlPrefix_);
    std::unique_lock lock(mutex_);
    while (std::shared_ptr<Job> job = NextJob(lock)) {
        const SharedBackOff::Ticket ticket = backOff_.Start();
        ++report_.requestsMade;
        lock.unlock();
        const LookupOutcome outcome = lookup.Attempt(job->address, &abort_);
        lock.lock();
        Complete(job, ticket, outcome, lock);
    }
}

std::shared_ptr<Job> PipelineRun::NextJob(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (ending_) return nullptr;
        if (!queue_.empty() && backOff_.MayStart(Clock::now())) {
            std::shared_ptr<Job> job = std::move(queue_.front());
            queue_.pop_front();
            return job;
        }
        const auto resumeAt = backOff_.ResumeAt();
        if (!queue_.empty() && resumeAt) {
            workReady_.wait_until(lock, *resumeAt);
        } else {
            workReady_.wait(lock);
        }
    }
}

void PipelineRun::Complete(const std::shared_ptr<Job>& job, const SharedBackOff::Ticket& ticket,
                           const LookupOutcome& outcome, std::unique_lock<std::mutex>& lock) {
    if (outcome.kind == LookupOutcome::Kind::Failed) {
        if (ending_) return; // aborted by the end of the run: nobody waits for it
        const auto pause = backOff_.Failed(ticket, Clock::now(), outcome.retryAfter);
        Requeue(job);
        if (pause && onRetry_) onRetry_(job->rows.front(), outcome.reason, *pause);
        workReady_.notify_all(); // the back-off changed: waits are measured anew
        return;
    }
    const bool wasBackingOff = backOff_.BackingOff();
    backOff_.Succeeded(ticket);
    if (wasBackingOff && !backOff_.BackingOff()) workReady_.notify_all(); // everyone may go again
    const bool refused = outcome.kind == LookupOutcome::Kind::Refused;
    const RememberedAnswer answer{outcome.values, refused, refused ? outcome.reason : Text()};
    memory_.Remember(job->address, answer);
    byAddress_.erase(job->address);
    for (const std::int64_t row : job->rows)
        window_[static_cast<std::size_t>(row - windowStart_)].answer = answer;
    if (job->rows.front() == windowStart_) HandOn(lock);
}

void PipelineRun::Requeue(const std::shared_ptr<Job>& job) {
    // Earliest rows first: the row that holds up the storing is the one to ask for next.
    const auto later = std::find_if(queue_.begin(), queue_.end(), [&job](const std::shared_ptr<Job>& queued) {
        return queued->rows.front() > job->rows.front();
    });
    queue_.insert(later, job);
}

void PipelineRun::AddRow(std::int64_t row, Text address) {
    Slot& slot = window_.emplace_back(Slot{std::move(address), std::nullopt});
    if (const RememberedAnswer* known = memory_.Find(slot.address)) {
        slot.answer = *known;
        ++report_.requestsSaved;
        return;
    }
    std::shared_ptr<Job>& job = byAddress_[slot.address];
    if (job) { // asked for already and not yet answered: this row waits for the same answer
        job->rows.push_back(row);
        ++report_.requestsSaved;
        return;
    }
    job = std::make_shared<Job>(Job{slot.address, {row}});
    queue_.push_back(job);
    workReady_.notify_one();
}

void PipelineRun::ReadAhead(AddressSource& source, std::unique_lock<std::mutex>& lock) {
    while (!sourceEnded_ && window_.size() < windowLimit_ && !stop_.Requested()) {
        const std::int64_t row = nextRead_;
        lock.unlock();
        Text address = source.AddressOfRow(row);
        lock.lock();
        if (address.empty()) {
            sourceEnded_ = true;
            return;
        }
        AddRow(row, std::move(address));
        ++nextRead_;
        // A row answered from memory at the front goes on now, not when the next row has been
        // read: a source that waits for its input (a pipe) would hold it back until then.
        if (window_.front().answer) HandOn(lock);
    }
}

void PipelineRun::HandOn(std::unique_lock<std::mutex>& lock) {
    if (handing_ || report_.sinkRefused) return;
    handing_ = true;
    while (!report_.sinkRefused && !window_.empty() && window_.front().answer) {
        std::vector<FinishedRow> finished;
        for (; !window_.empty() && window_.front().answer; ++windowStart_) {
            Slot& slot = window_.front();
            finished.push_back(FinishedRow{windowStart_, std::move(slot.address), std::move(*slot.answer)});
            window_.pop_front();
        }
        lock.unlock();
        std::int64_t accepted = 0;
        while (accepted < std::int64_t(finished.size()) && sink_(finished[std::size_t(accepted)]))
            ++accepted;
        lock.lock();
        report_.rowsHanded += accepted;
        report_.sinkRefused = accepted < std::int64_t(finished.size());
    }
    handing_ = false;
    if (ReaderHasWork()) readerWake_.notify_one();
}

bool PipelineRun::ReaderHasWork() const {
    if (report_.sinkRefused || handing_) return report_.sinkRefused;
    if (sourceEnded_) return window_.empty();
    return window_.size() <= windowLimit_ / 2;
}

PipelineReport PipelineRun::Run(AddressSource& source) {
    std::unique_lock lock(mutex_);
    while (!stop_.Requested() && !report_.sinkRefused) {
        ReadAhead(source, lock);
        HandOn(lock); // rows answered from memory at the front have no worker to hand them on
        if (sourceEnded_ && window_.empty() && !handing_) {
            report_.reachedEnd = !report_.sinkRefused;
            break;
        }
        readerWake_.wait_for(lock, kStopPoll, [this] { return ReaderHasWork(); });
    }
    lock.unlock();
    EndWorkers();
    // Answers that came before the end still count, up to the first row without one.
    lock.lock();
    HandOn(lock);
    return report_;
}

void PipelineRun::EndWorkers() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    abort_ = true;
    workReady_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

} // namespace

LookupPipeline::LookupPipeline(Text urlPrefix, Options options, const StopSignal& stop)
    : urlPrefix_(std::move(urlPrefix)), options_(options), stop_(stop) {
    options_.jobs = std::max(options_.jobs, 1);
}

PipelineReport LookupPipeline::Run(AddressSource& source, std::int64_t firstRow, const RowSink& sink,
                                   const RetryNotice& onRetry) {
    PipelineRun run(urlPrefix_, options_, stop_, sink, onRetry, firstRow);
    return run.Run(source);
}

} // namespace iploc

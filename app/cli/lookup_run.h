// Addresses looked up for the lookup and annotate commands: through the batch's pipeline (lookups
// in flight, one request per distinct address, the shared back-off), each answer handed on in
// input order as soon as it and every one before it are there, and with a command's patience
// (AnswerWatch): a service that gives no answer ends the run.
#pragma once

#include "app/address_source.h"
#include "app/lookup_pipeline.h"
#include "app/settings.h"
#include "app/stop_signal.h"
#include "text/text.h"

#include <chrono>
#include <functional>
#include <string>

namespace iploc {

// How long a command waits for an answer before it gives up; the message comes within 5 s.
inline constexpr std::chrono::milliseconds kCommandPatience{4000};

struct LookupRunReport {
    std::int64_t rowsHanded = 0;
    bool gaveUp = false; // the service gave no answer in time: the run ended early
    Text lastFailure;    // the status or error of the last failed attempt, when one failed
};

class LookupRun {
public:
    // `jobs` lookups in flight at most.
    LookupRun(const Settings& settings, int jobs);

    // The run's stop: sources that wait for input look at it too.
    const StopSignal& Stop() const { return stop_; }

    // Looks up every address of `source` (from row 1 until it gives an empty text) and calls
    // `onRow` for each, in order, on whichever thread has the answer.
    LookupRunReport Run(AddressSource& source, const std::function<void(const FinishedRow&)>& onRow);
    // The same for one address, asked on the calling thread: the same judgement, back-off and
    // patience without the pipeline's threads, whose start, hand-overs and end cost a quarter
    // of a one-shot command (bench/cli).
    LookupRunReport RunOne(const Text& address, const std::function<void(const FinishedRow&)>& onRow);

private:
    Text urlPrefix_;
    int jobs_;
    StopSignal stop_;
};

// Makes sure the location service listens when it is the build's own (see local_service.h);
// false, with the reason on stderr, when it could not be started.
bool EnsureService(const Settings& settings);

// "位置服务 HOST 在4秒内没有应答，已放弃（最后的错误：REASON）" as UTF-8.
std::string GaveUpMessage(const Settings& settings, const Text& lastFailure);

} // namespace iploc

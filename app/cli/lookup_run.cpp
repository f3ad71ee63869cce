/*
 * Runs lookups for the command line under a patience watch. Run feeds an address source through
 * LookupPipeline with jobs_ requests in flight, and RunOne asks about a single address in a retry
 * loop of its own. In both, AnswerWatch hears of each address read, each answer and each failed
 * attempt, and its GaveUp and LastFailure go into the report. stop_ is shared with the watch and
 * the pipeline, so a stop request or the watch can end either run.
 */
#include "app/cli/lookup_run.h"

#include "app/back_off.h"
#include "app/cli/answer_watch.h"
#include "app/local_service.h"
#include "app/service_lookup.h"
#include "text/encoding.h"

#include <cstdio>

namespace iploc {
namespace {

// Tells the watch about every address read.
class WatchedSource : public AddressSource {
public:
    WatchedSource(AddressSource& source, AnswerWatch& watch) : source_(source), watch_(watch) {}
    Text AddressOfRow(std::int64_t row) override {
        Text address = source_.AddressOfRow(row);
        // An empty address marks the end of the source and is no row, so it is not counted as
        // read.
        if (!address.empty()) watch_.RowRead();
        return address;
    }

private:
    AddressSource& source_;
    AnswerWatch& watch_;
};

} // namespace

LookupRun::LookupRun(const Settings& settings, int jobs)
    : urlPrefix_(ServiceUrlPrefix(settings)), jobs_(jobs) {}

LookupRunReport LookupRun::Run(AddressSource& source, const std::function<void(const FinishedRow&)>& onRow) {
    AnswerWatch watch(stop_, kCommandPatience);
    WatchedSource watched(source, watch);
    LookupPipeline pipeline(urlPrefix_, LookupPipeline::Options{.jobs = jobs_}, stop_);
    // Rows are numbered from 1, and the row callback returns true for every row.
    const PipelineReport report = pipeline.Run(
        watched, 1,
        [&](const FinishedRow& row) {
            watch.RowAnswered();
            onRow(row);
            return true;
        },
        [&](std::int64_t, const Text& reason, std::chrono::milliseconds) { watch.AttemptFailed(reason); });
    return LookupRunReport{report.rowsHanded, watch.GaveUp(), watch.LastFailure()};
}

LookupRunReport LookupRun::RunOne(const Text& address, const std::function<void(const FinishedRow&)>& onRow) {
    AnswerWatch watch(stop_, kCommandPatience);
    watch.RowRead();
    ServiceLookup lookup(urlPrefix_);
    SharedBackOff backOff;
    // Each attempt takes a ticket from the back-off. A failure reports the ticket together with
    // the service's retryAfter, and the loop then waits on stop_ until ResumeAt, so a stop request
    // can cut the wait short.
    while (!stop_.Requested()) {
        const SharedBackOff::Ticket ticket = backOff.Start();
        const LookupOutcome outcome = lookup.Attempt(address, stop_.Flag());
        if (outcome.kind != LookupOutcome::Kind::Failed) {
            watch.RowAnswered();
            const bool refused = outcome.kind == LookupOutcome::Kind::Refused;
            onRow(FinishedRow{1, address,
                              RememberedAnswer{outcome.values, refused, refused ? outcome.reason : Text()}});
            // An answer or a refusal ends the run: one row handed, no give-up.
            return LookupRunReport{1, false, {}};
        }
        if (stop_.Requested()) break; // the watch ended the attempt: its reason is not the service's
        watch.AttemptFailed(outcome.reason);
        const auto now = SharedBackOff::Clock::now();
        backOff.Failed(ticket, now, outcome.retryAfter);
        if (const auto resumeAt = backOff.ResumeAt())
            stop_.WaitFor(std::chrono::ceil<std::chrono::milliseconds>(*resumeAt - now));
    }
    return LookupRunReport{0, watch.GaveUp(), watch.LastFailure()};
}

bool EnsureService(const Settings& settings) {
    const std::optional<Text> failure = StartServiceOnDemand(settings);
    if (failure) std::fprintf(stderr, "iploc: %s\n", TextToUtf8(*failure).c_str());
    return !failure;
}

std::string GaveUpMessage(const Settings& settings, const Text& lastFailure) {
    // Dividing the count by 1000 truncates to whole seconds; a count of 45500 shows as 45.
    std::string message = "位置服务 " + TextToUtf8(settings.serviceHost) + " 在" +
                          std::to_string(kCommandPatience.count() / 1000) + "秒内没有应答，已放弃";
    if (!lastFailure.empty()) message += "（最后的错误：" + TextToUtf8(lastFailure) + "）";
    return message;
}

} // namespace iploc

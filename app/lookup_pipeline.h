// The batch run's engine: up to `jobs` lookups in flight, finished rows handed on strictly in
// row order, one request per distinct address, a shared back-off, and a prompt stop.
//
// The calling thread reads addresses ahead (a bounded window of rows) and hands rows on; a
// small pool of worker threads, each with its own reused connection (WebRequest keeps one
// per thread), sends the requests. A row is handed on once it and every row before it have
// an answer, so whatever receives them sees no gap and no shift.
#pragma once

#include "app/address_source.h"
#include "app/answer_memory.h"
#include "text/text.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace iploc {

class StopSignal;

// A row whose answer came, handed on in row order.
struct FinishedRow {
    std::int64_t row = 0;
    Text address; // the cell text exactly as read
    RememberedAnswer answer;
};

struct PipelineReport {
    std::int64_t rowsHanded = 0;    // rows the sink accepted
    std::int64_t requestsMade = 0;  // requests sent, retries included
    std::int64_t requestsSaved = 0; // rows answered by another row's request or from memory
    bool reachedEnd = false;        // every row up to the column's first empty cell was handed on
    bool sinkRefused = false;       // the sink refused a row; the run ended there
};

class LookupPipeline {
public:
    struct Options {
        int jobs = 8;                       // lookups in flight at most (1 = one at a time)
        std::size_t memoryCapacity = 65536; // answered addresses remembered at most
    };
    // Receives each finished row in order; false ends the run (nothing later is handed on).
    using RowSink = std::function<bool(const FinishedRow&)>;
    // Told when a failed attempt starts a pause of the whole run: the failing row (its first
    // row, when several rows wait for the same address), the status or error, and the pause.
    using RetryNotice =
        std::function<void(std::int64_t row, const Text& reason, std::chrono::milliseconds pause)>;

    LookupPipeline(Text urlPrefix, Options options, const StopSignal& stop);

    // Looks up rows from `firstRow` on until the column's first empty cell, a stop request
    // (requests in flight are aborted; rows answered before the first unanswered one are
    // still handed on) or a row the sink refuses. Runs on the calling thread; the workers
    // have ended when it returns.
    PipelineReport Run(AddressSource& source, std::int64_t firstRow, const RowSink& sink,
                       const RetryNotice& onRetry);

private:
    Text urlPrefix_;
    Options options_;
    const StopSignal& stop_;
};

} // namespace iploc

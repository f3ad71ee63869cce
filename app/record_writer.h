// Appends a batch run's records in row order on a thread of its own, so the store's commit
// of one row overlaps the request of the next.
//
// Records are stored strictly in the order pushed, each whole (a batch per transaction), so
// the store never holds a gap or a shifted row. The writer wakes for 64 records at a time (or
// after 20 ms) rather than for every one: a commit costs about as much as the inserts of a few
// dozen records, so at thousands of rows a second this keeps the store from costing more than
// the requests. A run that ends abruptly loses at most the rows still queued; they were not
// stored, so the next run starts with them again.
#pragma once

#include "store/record_store.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace iploc {

class RecordWriter {
public:
    // Called on the writer's thread once the record of `row` has been handled: appended, or
    // lost because no store is open.
    using StoredCallback = std::function<void(std::int64_t row)>;

    // `store` may be null (no store could be opened): records are then handled and lost.
    RecordWriter(RecordStore* store, StoredCallback onStored);
    ~RecordWriter(); // Finish()
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Queues the record of `row`, waiting while the queue is full. False, and nothing
    // queued, once an append has failed with the store open: later rows must not be stored
    // in its place.
    bool Push(std::int64_t row, ResultRecord record);
    bool Failed() const;
    // Waits until every queued record has been handled and ends the thread. Returns the
    // number of rows handled (appended, or lost without an open store). Later calls return
    // the same.
    std::int64_t Finish();
    // The row whose append failed; 0 when none did.
    std::int64_t FailedRow() const;
    // True when that append failed because another program held the store locked.
    bool FailedOnLock() const;

private:
    using Queue = std::deque<std::pair<std::int64_t, ResultRecord>>;

    void Run();
    // Appends `batch` in order, in one transaction; what the store said.
    StoreWrite Store(Queue& batch);

    static constexpr std::size_t kQueueLimit = 1024;
    // The writer wakes when this many records wait, or after kLongestDelay.
    static constexpr std::size_t kWakeCount = 64;
    static constexpr std::chrono::milliseconds kLongestDelay{20};

    RecordStore* store_;
    StoredCallback onStored_;
    mutable std::mutex mutex_;
    std::condition_variable recordsQueued_;
    std::condition_variable spaceFreed_;
    Queue queue_;
    bool finishing_ = false;
    std::int64_t failedRow_ = 0;
    bool failedOnLock_ = false;
    std::int64_t done_ = 0;
    std::thread thread_;
};

} // namespace iploc

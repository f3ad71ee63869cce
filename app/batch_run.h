// The batch run: column A of a workbook's first sheet looked up and appended to the result
// store in row order, resuming after the records already stored.
#pragma once

#include "app/address_source.h"
#include "app/lookup_pipeline.h"
#include "store/record_store.h"
#include "text/text.h"
#include "workbook/workbook_kinds.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace iploc {

class MainWindowInterface;
class RecordWriter;
class StopSignal;

struct BatchReport {
    std::int64_t firstRow = 0;             // the sheet row the run started at
    std::int64_t rowsDone = 0;             // rows looked up and stored by this run
    std::int64_t requestsSaved = 0;        // rows answered by another row's request or from memory
    std::int64_t requestsMade = 0;         // requests sent, retries included
    std::int64_t recordCount = 0;          // records in the store when the run ended
    std::int64_t refusedCount = 0;         // rows the service refused (stored with empty values)
    std::vector<std::int64_t> refusedRows; // the first of them, in row order
    bool stopped = false;                  // a stop request ended the run before column A's end
    bool storeWriteFailed = false;         // a record could not be appended; the run stopped there
    bool resumeRefused = false;            // the stored records belong to another workbook: not started
    WorkbookFault workbookFault = WorkbookFault::None; // the workbook could not be read: not started

    // The run looked at no row: the workbook could not be read or belongs to other records.
    bool NotStarted() const { return resumeRefused || workbookFault != WorkbookFault::None; }
};

// How many refused rows the end message names.
inline constexpr std::size_t kRefusedRowsNamed = 10;

class BatchRun {
public:
    // `store` may be null (no store could be opened): every row is looked up, nothing kept.
    BatchRun(MainWindowInterface& window, RecordStore* store, const StopSignal& stop, Text urlPrefix,
             int jobs);

    // Opens the workbook at `workbook` (column A of its first sheet) and runs on it; a workbook
    // that cannot be read is reported with its reason and nothing else happens.
    BatchReport Run(const std::filesystem::path& workbook);
    // Runs on the calling (worker) thread until column A's first empty cell, a stop request
    // or a record that cannot be stored. Rows are stored in row order, each once every row
    // before it is stored, so a stop never leaves a gap: the next run starts with the first
    // row that was not stored.
    BatchReport Run(AddressSource& addresses);

private:
    // Why the run must not go on after the stored records, or nullopt when they belong to
    // this workbook: the last record's "ip" must be cell A<k> (k = the record count),
    // trimmed and cut to the field's width as it was stored.
    std::optional<Text> ResumeRefusal(AddressSource& addresses, std::int64_t storedCount);
    // Looks up rows from report_.firstRow on and hands them to `writer` in row order; the
    // caption names a failing row while the run pauses for it.
    PipelineReport LookUpRows(AddressSource& addresses, RecordWriter& writer);
    bool Store(const FinishedRow& row, RecordWriter& writer);
    void ShowStoreFailure(const RecordWriter& writer);
    void ShowEnd(const BatchReport& report);

    MainWindowInterface& window_;
    RecordStore* store_;
    const StopSignal& stop_;
    Text urlPrefix_;
    int jobs_;
    BatchReport report_;
};

} // namespace iploc

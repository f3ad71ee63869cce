/*
 * Drives one batch run: reads the workbook, checks that the stored records continue this workbook,
 * then feeds rows through the lookup pipeline into a RecordWriter that appends them in row order
 * and updates the caption. report_ collects counts through the pipeline's store callback and is
 * returned from every exit, including the early refusals. The end message and the export and batch
 * buttons are set only when no stop request ended the run.
 */
#include "app/batch_run.h"

#include "app/main_window_interface.h"
#include "app/messages.h"
#include "app/record_writer.h"
#include "app/stop_signal.h"
#include "app/workbook_access.h"

#include <utility>

namespace iploc {
namespace {

// What a finished row stores: the cell text and the five values, each trimmed; a row the
// service refused keeps its address and empty values, so later rows stay in their places.
ResultRecord RecordOf(const FinishedRow& row) {
    ResultRecord record;
    record[0] = Trim(row.address);
    if (row.answer.refused) return record;
    // Value i goes to field i + 1 because field 0 holds the address.
    for (std::size_t i = 0; i < row.answer.values.size(); ++i)
        record[i + 1] = Trim(row.answer.values[i]);
    return record;
}

} // namespace

BatchRun::BatchRun(MainWindowInterface& window, RecordStore* store, const StopSignal& stop, Text urlPrefix,
                   int jobs)
    : window_(window), store_(store), stop_(stop), urlPrefix_(std::move(urlPrefix)), jobs_(jobs) {}

BatchReport BatchRun::Run(const std::filesystem::path& workbook) {
    WorkbookAddresses addresses(workbook);
    if (addresses.fault() != WorkbookFault::None) {
        report_.workbookFault = addresses.fault();
        report_.recordCount = store_ ? store_->Count() : 0;
        window_.ShowError(WorkbookUnreadableMessage(workbook, DescribeWorkbookFault(addresses.fault())));
        return report_;
    }
    return Run(addresses);
}

BatchReport BatchRun::Run(AddressSource& addresses) {
    const std::int64_t stored = store_ ? store_->Count() : 0;
    // Resumes after the stored records: with 120 records stored, the run starts at sheet row 121.
    report_.firstRow = stored + 1;
    if (const std::optional<Text> refusal = ResumeRefusal(addresses, stored)) {
        report_.resumeRefused = true;
        report_.recordCount = stored;
        window_.ShowError(*refusal);
        return report_;
    }
    RecordWriter writer(store_,
                        [this](std::int64_t storedRow) { window_.SetCaption(ProcessingCaption(storedRow)); });
    const PipelineReport pipelineReport = LookUpRows(addresses, writer);
    report_.rowsDone = writer.Finish();
    report_.requestsMade = pipelineReport.requestsMade;
    report_.requestsSaved = pipelineReport.requestsSaved;
    report_.storeWriteFailed = writer.FailedRow() != 0;
    // A run cut short by a failed write counts as a store failure, not as stopped.
    report_.stopped = !pipelineReport.reachedEnd && !report_.storeWriteFailed;
    report_.recordCount = store_ ? store_->Count() : 0;
    if (report_.storeWriteFailed) ShowStoreFailure(writer);
    if (!report_.stopped) ShowEnd(report_);
    return report_;
}

PipelineReport BatchRun::LookUpRows(AddressSource& addresses, RecordWriter& writer) {
    LookupPipeline pipeline(urlPrefix_, LookupPipeline::Options{.jobs = jobs_}, stop_);
    return pipeline.Run(
        addresses, report_.firstRow, [&](const FinishedRow& row) { return Store(row, writer); },
        [this](std::int64_t row, const Text& reason, std::chrono::milliseconds pause) {
            window_.SetCaption(RetryCaption(row, reason, pause));
        });
}

void BatchRun::ShowStoreFailure(const RecordWriter& writer) {
    const Text message = writer.FailedOnLock() ? StoreLockedWriteMessage(writer.FailedRow(), store_->file())
                                               : StoreWriteFailedMessage(writer.FailedRow());
    window_.ShowMessage(message, false);
}

std::optional<Text> BatchRun::ResumeRefusal(AddressSource& addresses, std::int64_t storedCount) {
    if (storedCount == 0 || store_ == nullptr) return std::nullopt;
    const std::optional<ResultRecord> last = store_->Last();
    if (!last) return std::nullopt; // the count said otherwise a moment ago: nothing to compare
    // Compares the last record with cell A<storedCount>, the row it should have come from: with
    // 120 records stored, cell A120, trimmed and cut to the field's width, must equal the last
    // record's first field.
    const Text cell = addresses.AddressOfRow(storedCount);
    // The first field's maxLength is the width the address was cut to when it was stored.
    const auto width = static_cast<std::size_t>(store_->fields().front().maxLength);
    if ((*last)[0] == CutToWidth(Trim(cell), width)) return std::nullopt;
    return OtherWorkbookMessage(storedCount, (*last)[0], cell);
}

bool BatchRun::Store(const FinishedRow& row, RecordWriter& writer) {
    // A failed push returns false, which ends the run there; the refusal counts change only for
    // rows that were pushed.
    if (!writer.Push(row.row, RecordOf(row))) return false;
    if (row.answer.refused) {
        // Only the first kRefusedRowsNamed refused rows are kept for the message, but every
        // refusal is counted.
        if (report_.refusedRows.size() < kRefusedRowsNamed) report_.refusedRows.push_back(row.row);
        ++report_.refusedCount;
    }
    return true;
}

void BatchRun::ShowEnd(const BatchReport& report) {
    const Text processed = ProcessedMessage(report.recordCount);
    const Text message = report.refusedCount == 0
                             ? processed
                             : processed + "\n" + RefusedRowsNote(report.refusedCount, report.refusedRows);
    window_.ShowMessage(message, false);
    window_.SetCaption(processed);
    // Once a run ends without a stop request, export becomes available and the batch button stays
    // disabled.
    window_.SetButtonEnabled(Button::Export, true);
    window_.SetButtonEnabled(Button::Batch, false);
}

} // namespace iploc

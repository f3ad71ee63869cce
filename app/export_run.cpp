/*
 * Runs one export on the caller's thread. It opens a record cursor when there is a store, builds
 * the optional summary sheet from that cursor, and then lets SaveWithRecords pull the records one
 * per callback call. The save's outcome picks one ending: a workbook fault shown with its reason,
 * a plain failure message, or success, which switches the buttons and closes the window.
 */
#include "app/export_run.h"

#include "app/main_window_interface.h"
#include "app/messages.h"
#include "app/summary_sheet.h"
#include "app/workbook_access.h"
#include "store/record_store.h"

#include <optional>

namespace iploc {

ExportReport RunExport(MainWindowInterface& window, RecordStore* store, const Settings& settings,
                       const Text& workbookPath, const LocalClock& clock, bool summarySheet) {
    std::optional<RecordCursor> records;
    // With no store, `records` stays empty: the summary gets a null cursor and the first callback
    // call ends the writing, so the workbook is saved without records.
    if (store != nullptr) records.emplace(store->Records());
    ExportReport report;
    report.path = ExportPath(settings, TimestampText(false, clock));
    const std::filesystem::path source = WorkbookPath(workbookPath);
    std::vector<AddedSheet> added;
    if (summarySheet) {
        // Counted in the snapshot the records are read from, before they are read.
        std::optional<AddedSheet> sheet = SummarySheet(records ? &*records : nullptr);
        if (!sheet) {
            window.ShowMessage(ExportFailedMessage(), false);
            return report;
        }
        added.push_back(std::move(*sheet));
    }
    const WorkbookSave save = SaveWithRecords(
        source, report.path,
        [&](ResultRecord& record) {
            // Returning false tells the save there are no more records; each true return has just
            // filled `record` and counted it.
            if (!records || !records->Next(record)) return false;
            window.SetCaption(ExportedCaption(++report.recordsWritten));
            // Lets the caption change be painted while the export keeps the UI thread busy.
            window.ProcessPendingEvents();
            return true;
        },
        added);
    report.saved = save.saved;
    report.workbookFault = save.fault;
    // The fault is checked before `saved`, so an unreadable workbook gets its own message rather
    // than the generic failure.
    if (save.fault != WorkbookFault::None) {
        window.ShowError(WorkbookUnreadableMessage(source, DescribeWorkbookFault(save.fault)));
        return report;
    }
    if (!report.saved) {
        // Saying "导出成功" here would report a failure as success.
        window.ShowMessage(ExportFailedMessage(), false);
        return report;
    }
    window.SetButtonEnabled(Button::Export, false);
    window.SetButtonEnabled(Button::Batch, true);
    window.ShowMessage(ExportSucceededMessage(), false);
    window.DestroyWindow();
    return report;
}

} // namespace iploc

// The export run: every stored record written into columns A to F of a workbook, which
// is saved under a new timestamped name in the program directory.
#pragma once

#include "app/settings.h"
#include "app/timestamp_text.h"
#include "text/text.h"
#include "workbook/workbook_kinds.h"

#include <cstdint>
#include <filesystem>

namespace iploc {

class MainWindowInterface;
class RecordStore;

struct ExportReport {
    std::filesystem::path path; // where the workbook was to be saved
    std::int64_t recordsWritten = 0;
    bool saved = false;                                // the file exists at `path` afterwards
    WorkbookFault workbookFault = WorkbookFault::None; // the workbook could not be read: nothing saved
};

// Runs on the calling (UI) thread. The records are those stored when the export starts,
// each once, in store order, read one at a time (a snapshot of the store, see RecordCursor);
// a batch run going on meanwhile keeps appending after them. `store` may be null (no store
// open): the workbook is then saved unchanged. No workbook at the path gives a new one, as
// written; a workbook that is there but cannot be read is reported with its reason and
// nothing is saved. On success the buttons change, "导出成功" is shown and the window is
// destroyed; when the file could not be written the user is told so and the window stays.
// With `summarySheet`, the workbook gets a sheet "统计" after its own: the same records counted by
// country, province and carrier (app/summary_sheet.h).
ExportReport RunExport(MainWindowInterface& window, RecordStore* store, const Settings& settings,
                       const Text& workbookPath, const LocalClock& clock, bool summarySheet = false);

} // namespace iploc

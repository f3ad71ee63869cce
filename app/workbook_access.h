// The workflows' access to a workbook: column A of its first sheet for the batch run, and the
// copy with the stored records that the export saves. Both open the workbook through an owned
// WorkbookSession, so opening and closing happen in one place.
#pragma once

#include "app/address_source.h"
#include "store/record_store.h"
#include "text/text.h"
#include "workbook/workbook_session.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace iploc {

// The path a workbook named in the edit box (code page 936 text) has on disk (UTF-8).
std::filesystem::path WorkbookPath(const Text& editText);

// Column A of the first sheet of a workbook, opened read-only with only that column in memory.
class WorkbookAddresses : public AddressSource {
public:
    explicit WorkbookAddresses(const std::filesystem::path& path);
    // Why the workbook could not be opened; None when it is open.
    WorkbookFault fault() const { return session_.fault(); }
    Text AddressOfRow(std::int64_t row) override;
    // The filled rows of column A from row 1 down to its first empty cell.
    std::int64_t FilledRows() const;

private:
    WorkbookSession session_;
};

// Saves a copy of the workbook at `source` as a new .xlsx at `target` with rows 1..N of columns
// A to F holding the records that `next` yields, in order, and every other cell as the sheet held
// it; the records are streamed, never all in memory. Nothing at `source` (or no path) gives a new
// workbook with just the records, as the written export does when the file cannot be opened.
// The `added` sheets follow the workbook's own. The fault of a workbook that is there but cannot
// be read, in which case nothing is saved; None when it was read. `saved` tells whether the file
// was written.
using RecordSource = std::function<bool(ResultRecord& record)>;
struct WorkbookSave {
    WorkbookFault fault = WorkbookFault::None;
    bool saved = false;
};
WorkbookSave SaveWithRecords(const std::filesystem::path& source, const std::filesystem::path& target,
                             const RecordSource& next, const std::vector<AddedSheet>& added = {});

} // namespace iploc

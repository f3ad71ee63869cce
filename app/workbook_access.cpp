/*
 * Wraps WorkbookSession for two uses. WorkbookAddresses reads column 1 cells one row at a time.
 * SaveWithRecords opens the source, falls back to an empty new session when it is not found, and
 * streams the records into the saved copy through a row callback.
 */
#include "app/workbook_access.h"

#include "text/encoding.h"

#include <system_error>

namespace iploc {

std::filesystem::path WorkbookPath(const Text& editText) {
    return std::filesystem::path(TextToUtf8(editText));
}

WorkbookAddresses::WorkbookAddresses(const std::filesystem::path& path)
    : session_(path, WorkbookScope::ColumnA) {}

Text WorkbookAddresses::AddressOfRow(std::int64_t row) {
    return session_.ReadCell(row, 1);
}

std::int64_t WorkbookAddresses::FilledRows() const {
    return session_.FilledRows(1);
}

WorkbookSave SaveWithRecords(const std::filesystem::path& source, const std::filesystem::path& target,
                             const RecordSource& next, const std::vector<AddedSheet>& added) {
    WorkbookSession opened(source);
    // Only NotFound leads to a fresh workbook; any other fault returns below with nothing saved.
    if (opened.fault() == WorkbookFault::NotFound) opened = WorkbookSession();
    if (!opened.IsOpen()) return WorkbookSave{opened.fault(), false};
    ResultRecord record;
    const bool written = opened.SaveAsWithRows(
        target, 1,
        [&](std::vector<Text>& row) {
            if (!next(record)) return false;
            row.assign(record.begin(), record.end());
            return true;
        },
        added);
    std::error_code error;
    // Saved means the session reported a write and the target now exists as a regular file; the
    // error_code form keeps that check from throwing.
    return WorkbookSave{WorkbookFault::None, written && std::filesystem::is_regular_file(target, error)};
}

} // namespace iploc

// WorkbookSession: one opened workbook, owned. The workflows use it directly; WorkbookAutomation is
// the order-of-calls façade over it.
//
//     WorkbookSession book(path, WorkbookScope::ColumnA);
//     if (!book.IsOpen()) report(DescribeWorkbookFault(book.fault()));
//     for (std::int64_t row = first; !(address = book.ReadCell(row, 1)).empty(); ++row) ...
//
// Workbooks are read and written by this program itself (docs/workbook.md): the kind of a file is
// told by its first bytes, and saving always writes a new .xlsx file.
#pragma once

#include "text/text.h"
#include "workbook/workbook_kinds.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace iploc {

// A sheet that a save adds after the workbook's own sheets: its cells row by row from A1.
struct AddedSheet {
    // An empty cell, a text (written as text, like WriteCell), or a number.
    using Cell = std::variant<std::monostate, Text, double>;
    Text name; // kept unless the workbook has a sheet of that name: "统计" then becomes "统计 (2)"
    std::vector<std::vector<Cell>> rows;
};

// An opened workbook with its first sheet current: opened in the constructor, closed in the
// destructor. Never throws. A session that failed to open reads every cell as empty, and so does a
// session that was moved from.
class WorkbookSession {
public:
    explicit WorkbookSession(const std::filesystem::path& path,
                             WorkbookScope scope = WorkbookScope::Everything);
    WorkbookSession(); // a new, empty workbook (nothing opened; fault() == None)
    ~WorkbookSession();
    WorkbookSession(WorkbookSession&&) noexcept;
    WorkbookSession& operator=(WorkbookSession&&) noexcept;

    bool IsOpen() const; // a file was opened, or this is the new empty workbook
    WorkbookFault fault() const;

    // Rows and columns count from 1 (column 1 = A). Empty text for an empty or missing cell, and
    // for a position outside the sheet.
    Text ReadCell(std::int64_t row, int column) const;
    // The number of filled rows of `column` from row 1 down to its first empty cell.
    std::int64_t FilledRows(int column) const;
    // Puts `text` into the cell as text ("12" stays the text "12"); empty text empties the cell.
    // Everything scope only (ignored otherwise).
    void WriteCell(std::int64_t row, int column, const Text& text);
    // Saves as a new .xlsx at `path`; the opened file is never written. False on failure, and in
    // ColumnA scope, which keeps too little of the workbook to save it.
    bool SaveAs(const std::filesystem::path& path);

    // Streaming export: saves a copy as a new .xlsx at `path` in which rows 1..N of the columns
    // from `firstColumn` on hold the rows that `next` yields, in order (N = the number of rows it
    // yields; each row's texts are written as text, like WriteCell), every other cell of the sheet
    // kept as SaveAs keeps it. `next` fills `row` and returns true, or returns false at the end.
    // Memory does not grow with N. The `added` sheets follow the workbook's own; the first sheet is
    // written exactly as without them. False when nothing could be saved. The session itself is
    // left as it was.
    using RowSource = std::function<bool(std::vector<Text>& row)>;
    bool SaveAsWithRows(const std::filesystem::path& path, int firstColumn, const RowSource& next,
                        const std::vector<AddedSheet>& added = {});

    // Sheet n (from 1) becomes current; false, and nothing changes, when there is no such
    // worksheet. Everything scope only.
    bool SelectSheet(int n);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace iploc

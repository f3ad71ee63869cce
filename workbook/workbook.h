// A workbook as the automation sees it: sheets in the workbook's order, cells read as the
// text a spreadsheet shows and written as text, and "save as" to a new .xlsx file.
#pragma once

#include "workbook/cell_address.h"
#include "workbook/cell_grid.h"
#include "workbook/workbook_kinds.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace iploc::workbook {

// Yields the next row of texts (UTF-8) into `row`; false at the end.
using RowSource = std::function<bool(std::vector<std::string>& row)>;

// Rows streamed into the first sheet of a saved copy: row n of the sheet from `firstColumn` on
// holds the n-th row `next` yields, over the sheet's own cells.
struct StreamedRows {
    std::uint32_t firstColumn = 1;
    const RowSource& next;
};

// A sheet of plain values: the sheets of a workbook read from an .xls file, and a sheet that a
// save adds after a workbook's own.
struct ValueSheet {
    std::string name; // UTF-8
    CellGrid cells;
};

class Workbook {
public:
    virtual ~Workbook() = default;
    virtual int SheetCount() const = 0;
    // Makes sheet `index` (from 0) ready for reading and writing; false when it cannot be
    // (no such sheet, a sheet without cells, a damaged part).
    virtual bool LoadSheet(int index) = 0;
    // The shown text (UTF-8) of a cell of a loaded sheet; empty for an empty cell.
    virtual std::string ReadCell(int sheet, CellRef cell) const = 0;
    // Puts `text` (UTF-8) into a cell of a loaded sheet as a text value; empty text empties it.
    virtual void WriteCell(int sheet, CellRef cell, std::string_view text) = 0;
    // Writes the workbook with its changes to a new .xlsx file at `path`.
    virtual bool SaveAs(const std::filesystem::path& path) const = 0;
    // The same, with rows 1..N of the first sheet from `firstColumn` on holding the rows `next`
    // yields (written as WriteCell writes), and `added` as further sheets after the workbook's own
    // (each named as UniqueSheetName in added_sheets.h makes it); the workbook itself is not changed.
    virtual bool SaveAsWithRows(const std::filesystem::path& path, std::uint32_t firstColumn,
                                const RowSource& next, const std::vector<ValueSheet>& added) const = 0;
};

struct OpenedWorkbook {
    std::unique_ptr<Workbook> workbook; // nullptr when the file could not be opened
    WorkbookFault fault = WorkbookFault::None;
};

// A new workbook with one empty sheet named "Sheet1".
std::unique_ptr<Workbook> NewEmptyWorkbook();
// The workbook in the file, told apart by its first bytes (zip: .xlsx, compound file: .xls), with
// its first sheet loaded; when it cannot be read, why. In ColumnA scope only column A of the first
// sheet is read, the workbook has that one sheet and cannot be written or saved.
OpenedWorkbook OpenWorkbookFile(const std::filesystem::path& path,
                                WorkbookScope scope = WorkbookScope::Everything);

} // namespace iploc::workbook

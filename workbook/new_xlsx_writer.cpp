// Writes a workbook of plain values into a new .xlsx file with libxlsxwriter.
#include "workbook/added_sheets.h"
#include "workbook/temporary_file.h"
#include "workbook/value_workbook.h"

#include <cmath>
#include <xlsxwriter.h>

namespace iploc::workbook {
namespace {

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookCloser>;

// A sheet name the format accepts: the given one when valid, else "Sheet<n>".
lxw_worksheet* AddSheet(lxw_workbook* workbook, const std::string& name, std::size_t position) {
    if (!name.empty() && workbook_validate_sheet_name(workbook, name.c_str()) == LXW_NO_ERROR)
        if (lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str())) return sheet;
    for (std::size_t n = position + 1;; ++n) {
        const std::string fallback = "Sheet" + std::to_string(n);
        if (workbook_validate_sheet_name(workbook, fallback.c_str()) == LXW_NO_ERROR)
            return workbook_add_worksheet(workbook, fallback.c_str());
    }
}

lxw_error WriteValue(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const GridValue& value) {
    switch (value.kind) {
    case GridValue::Kind::Number:
        // A damaged .xls can hold NaN or infinity, which no spreadsheet file may: written as the error.
        if (!std::isfinite(value.number)) return worksheet_write_string(sheet, row, col, "#NUM!", nullptr);
        return worksheet_write_number(sheet, row, col, value.number, nullptr);
    case GridValue::Kind::Boolean:
        return worksheet_write_boolean(sheet, row, col, value.number != 0, nullptr);
    default:
        if (value.text.empty()) return LXW_NO_ERROR; // an emptied cell
        return worksheet_write_string(sheet, row, col, value.text.c_str(), nullptr);
    }
}

bool WriteRow(lxw_worksheet* sheet, std::uint32_t row, const std::vector<GridCell>& cells) {
    for (const GridCell& cell : cells)
        if (WriteValue(sheet, lxw_row_t(row - 1), lxw_col_t(cell.column - 1), cell.value) != LXW_NO_ERROR)
            return false;
    return true;
}

bool WriteSheet(lxw_worksheet* sheet, const CellGrid& cells) {
    for (std::uint32_t row = 1; row < cells.RowLimit(); ++row)
        if (!WriteRow(sheet, row, cells.Row(row))) return false;
    return true;
}

// One row of the sheet's own cells with a streamed row over them: the streamed texts take the
// columns from `firstColumn` on, an empty one leaves its cell empty.
bool WriteMergedRow(lxw_worksheet* sheet, std::uint32_t row, const std::vector<GridCell>& cells,
                    std::uint32_t firstColumn, const std::vector<std::string>& streamed) {
    const std::uint64_t end = std::uint64_t(firstColumn) + streamed.size();
    if (end - 1 > kMaxColumns) return false; // wider than a sheet: nothing may be lost silently
    for (const GridCell& cell : cells)
        if ((cell.column < firstColumn || cell.column >= end) &&
            WriteValue(sheet, lxw_row_t(row - 1), lxw_col_t(cell.column - 1), cell.value) != LXW_NO_ERROR)
            return false;
    for (std::size_t i = 0; i < streamed.size(); ++i)
        if (!streamed[i].empty() &&
            worksheet_write_string(sheet, lxw_row_t(row - 1), lxw_col_t(firstColumn - 1 + i),
                                   streamed[i].c_str(), nullptr) != LXW_NO_ERROR)
            return false;
    return true;
}

// The sheet's cells row by row with the streamed rows merged in; false when a streamed row falls
// outside the sheet (past its last row or column), since saving then would lose records.
bool WriteSheetWithRows(lxw_worksheet* sheet, const CellGrid& cells, const StreamedRows& rows) {
    std::vector<std::string> streamed;
    bool more = true;
    for (std::uint32_t row = 1;; ++row) {
        streamed.clear();
        more = more && rows.next(streamed);
        if (!more) {
            for (; row < cells.RowLimit(); ++row)
                if (!WriteRow(sheet, row, cells.Row(row))) return false;
            return true;
        }
        if (row > kMaxRows || !WriteMergedRow(sheet, row, cells.Row(row), rows.firstColumn, streamed))
            return false;
    }
}

// The added sheets after the others, under names none of those has.
bool WriteAddedSheets(lxw_workbook* workbook, const std::vector<ValueSheet>& added) {
    std::vector<std::string> names;
    lxw_worksheet* sheet = nullptr;
    LXW_FOREACH_WORKSHEET(sheet, workbook) {
        names.emplace_back(sheet->name);
    }
    for (const ValueSheet& values : added) {
        names.push_back(UniqueSheetName(values.name, names));
        sheet = AddSheet(workbook, names.back(), names.size() - 1);
        if (!sheet || !WriteSheet(sheet, values.cells)) return false;
    }
    return true;
}

} // namespace

bool WriteNewXlsx(const std::vector<ValueSheet>& sheets, const std::filesystem::path& path,
                  const StreamedRows* rows, const std::vector<ValueSheet>& added) {
    // Written to a file of our own beside the target, which replaces the target once complete.
    TemporaryFile temporary(path);
    if (!temporary.Finish()) return false; // the writer below opens it by its name
    bool written = true;
    {
        // Constant memory: each row goes to the file when the next one starts.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        WorkbookPtr workbook(workbook_new_opt(temporary.path().c_str(), &options));
        if (!workbook) return false;
        for (std::size_t i = 0; i < sheets.size() && written; ++i) {
            lxw_worksheet* sheet = AddSheet(workbook.get(), sheets[i].name, i);
            written = sheet && (i == 0 && rows ? WriteSheetWithRows(sheet, sheets[i].cells, *rows)
                                               : WriteSheet(sheet, sheets[i].cells));
        }
        written = written && WriteAddedSheets(workbook.get(), added);
        written = workbook_close(workbook.release()) == LXW_NO_ERROR && written;
    }
    return written && temporary.MoveTo(path);
}

} // namespace iploc::workbook

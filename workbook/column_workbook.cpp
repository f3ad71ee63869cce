#include "workbook/column_workbook.h"

#include "workbook/xlsx_workbook.h"

#include <fstream>
#include <sstream>

namespace iploc::workbook {

std::string ColumnWorkbook::ReadCell(int sheet, CellRef cell) const {
    ColumnCells::Value value;
    if (sheet != 0 || cell.column != 1 || !cells_.Find(cell.row, value)) return {};
    if (!value.isSharedString) return std::string(value.shown);
    std::string_view text;
    return strings_.Find(value.sharedIndex, text) ? std::string(text) : std::string();
}

std::unique_ptr<Workbook> OpenColumnA(const std::filesystem::path& path, WorkbookFault& fault) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto whole = XlsxWorkbook::Open(bytes.str(), fault);
    if (!whole) return nullptr;
    ColumnCells cells;
    for (std::uint32_t row = 1; row <= kMaxRows; ++row) {
        const std::string shown = whole->ReadCell(0, {row, 1});
        if (!shown.empty()) cells.AddShown(row, shown);
    }
    return std::make_unique<ColumnWorkbook>(std::move(cells), SharedStrings());
}

std::unique_ptr<Workbook> ColumnAOf(const ValueSheet& sheet) {
    ColumnCells cells;
    for (std::uint32_t row = 1; row < sheet.cells.RowLimit(); ++row)
        if (const GridValue* value = sheet.cells.Find({row, 1})) cells.AddShown(row, ShownValue(*value));
    return std::make_unique<ColumnWorkbook>(std::move(cells), SharedStrings());
}

} // namespace iploc::workbook

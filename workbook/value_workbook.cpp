/*
 * Implements the in-memory workbook: reads turn stored values into the text a spreadsheet shows,
 * writes store text values, and both save paths hand the whole sheet list to WriteNewXlsx.
 */
#include "workbook/value_workbook.h"

#include "workbook/number_text.h"

namespace iploc::workbook {

std::string ShownValue(const GridValue& value) {
    switch (value.kind) {
    case GridValue::Kind::Number:
        return ShownNumber(value.number);
    case GridValue::Kind::Boolean:
        // Booleans live in the number field, and any nonzero value shows as TRUE.
        return value.number != 0 ? "TRUE" : "FALSE";
    default:
        // Text and any other kind show their stored text unchanged.
        return value.text;
    }
}

std::string ValueWorkbook::ReadCell(int sheet, CellRef cell) const {
    // A sheet index out of range reads as empty rather than failing.
    if (sheet < 0 || sheet >= SheetCount()) return {};
    const GridValue* value = sheets_[std::size_t(sheet)].cells.Find(cell);
    return value ? ShownValue(*value) : std::string();
}

void ValueWorkbook::WriteCell(int sheet, CellRef cell, std::string_view text) {
    if (sheet < 0 || sheet >= SheetCount()) return;
    // Written values are always of Text kind, even when the text is digits.
    sheets_[std::size_t(sheet)].cells.Set(cell, {GridValue::Kind::Text, std::string(text), 0});
}

bool ValueWorkbook::SaveAs(const std::filesystem::path& path) const {
    return WriteNewXlsx(sheets_, path);
}

bool ValueWorkbook::SaveAsWithRows(const std::filesystem::path& path, std::uint32_t firstColumn,
                                   const RowSource& next, const std::vector<ValueSheet>& added) const {
    // `rows` refers to `next`, which only lives for this call, and WriteNewXlsx is done with it
    // before returning.
    const StreamedRows rows{firstColumn, next};
    return WriteNewXlsx(sheets_, path, &rows, added);
}

std::unique_ptr<Workbook> NewEmptyWorkbook() {
    std::vector<ValueSheet> sheets(1);
    sheets[0].name = "Sheet1";
    return std::make_unique<ValueWorkbook>(std::move(sheets));
}

} // namespace iploc::workbook

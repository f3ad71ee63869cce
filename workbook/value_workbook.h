// A workbook held entirely as values in memory: the new empty workbook, and a workbook read
// from an .xls file. Saving writes a fresh .xlsx with these values.
#pragma once

#include "workbook/cell_grid.h"
#include "workbook/workbook.h"

#include <string>
#include <vector>

namespace iploc::workbook {

class ValueWorkbook : public Workbook {
public:
    explicit ValueWorkbook(std::vector<ValueSheet> sheets) : sheets_(std::move(sheets)) {}

    int SheetCount() const override { return int(sheets_.size()); }
    bool LoadSheet(int index) override { return index >= 0 && index < SheetCount(); }
    std::string ReadCell(int sheet, CellRef cell) const override;
    void WriteCell(int sheet, CellRef cell, std::string_view text) override;
    bool SaveAs(const std::filesystem::path& path) const override;
    bool SaveAsWithRows(const std::filesystem::path& path, std::uint32_t firstColumn, const RowSource& next,
                        const std::vector<ValueSheet>& added) const override;

private:
    std::vector<ValueSheet> sheets_;
};

// The text a spreadsheet shows for a value.
std::string ShownValue(const GridValue& value);
// Writes the sheets, in order, into a new .xlsx file at `path` (replacing any file there only
// once the new one is complete); the first sheet with `rows` when given, then the `added` sheets
// under names none of the others has. Rows are written one after another as they come, so memory
// does not grow with the streamed rows.
bool WriteNewXlsx(const std::vector<ValueSheet>& sheets, const std::filesystem::path& path,
                  const StreamedRows* rows = nullptr, const std::vector<ValueSheet>& added = {});

} // namespace iploc::workbook

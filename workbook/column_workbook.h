// The batch's read-only view of a workbook: column A of its first sheet and nothing else.
#pragma once

#include "workbook/column_cells.h"
#include "workbook/shared_strings.h"
#include "workbook/value_workbook.h"
#include "workbook/workbook.h"
#include "workbook/zip_package.h"

#include <filesystem>
#include <memory>

namespace iploc::workbook {

class ColumnWorkbook : public Workbook {
public:
    ColumnWorkbook(ColumnCells cells, SharedStrings strings)
        : cells_(std::move(cells)), strings_(std::move(strings)) {}

    int SheetCount() const override { return 1; }
    bool LoadSheet(int index) override { return index == 0; }
    std::string ReadCell(int sheet, CellRef cell) const override;
    void WriteCell(int, CellRef, std::string_view) override {}
    bool SaveAs(const std::filesystem::path&) const override { return false; }
    bool SaveAsWithRows(const std::filesystem::path&, std::uint32_t, const RowSource&,
                        const std::vector<ValueSheet>&) const override {
        return false;
    }

private:
    ColumnCells cells_;
    SharedStrings strings_; // the items column A uses
};

// Column A of the first sheet of the .xlsx file at `path`, which is read piece by piece (the file
// is not held); nullptr, with `fault` saying why, when it cannot be read.
std::unique_ptr<Workbook> OpenColumnA(const std::filesystem::path& path, WorkbookFault& fault);
// The same from a package already open.
std::unique_ptr<Workbook> ReadColumnA(const ZipPackageReader& package, WorkbookFault& fault);
// Column A of a sheet held as values.
std::unique_ptr<Workbook> ColumnAOf(const ValueSheet& sheet);

} // namespace iploc::workbook

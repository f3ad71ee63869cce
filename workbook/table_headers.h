// Keeping tables (list objects) valid when cells of their header row are written.
//
// A spreadsheet requires a table's header cells to hold the names of its columns, which are
// unique within the table, and repairs the file otherwise. When a header cell is written, the
// column takes the written text as its name, as it does when one types into a header cell;
// an empty or repeated name becomes "Column<n>" or gets a number appended, and the cell then
// holds that name.
#pragma once

#include "workbook/cell_address.h"
#include "workbook/zip_package.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
} // namespace pugi

namespace iploc::workbook {

// A cell written into a row: its column and its text (UTF-8; empty for an emptied cell).
struct WrittenCell {
    std::uint32_t column = 0;
    std::string_view text;
};

// The tables of one sheet, renamed row by row as the sheet is written.
class TableHeaders {
public:
    TableHeaders();
    ~TableHeaders();

    // Reads the table parts of the sheet at `sheetEntry`; false when one is unreadable.
    bool Load(const ZipPackageReader& package, const std::string& sheetEntry);
    // Names the columns of the tables whose header row is `row` after the cells `written` there
    // (by ascending column). A written cell whose text had to change for that gets its column's
    // name in `names` (column -> name).
    void Rename(std::uint32_t row, const std::vector<WrittenCell>& written,
                std::map<std::uint32_t, std::string>& names);
    // The renamed table parts: entry -> new XML.
    std::map<std::string, std::string> ChangedParts() const;

private:
    struct Table {
        std::string entry;
        std::unique_ptr<pugi::xml_document> document;
        CellRange range;
        bool changed = false;
    };
    std::vector<Table> tables_;
};

} // namespace iploc::workbook

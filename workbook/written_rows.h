// The cells written into each row of a sheet being saved: the cells the workbook had written into
// it, with the rows streamed into the saved copy over them. Streamed rows are pulled as the sheet
// is written, one at a time, so that their number does not weigh on memory.
#pragma once

#include "workbook/cell_grid.h"
#include "workbook/table_headers.h"
#include "workbook/workbook.h"

#include <deque>
#include <string>
#include <vector>

namespace iploc::workbook {

class WrittenRows {
public:
    // `rows` may be nullptr (nothing streamed); both must outlive this object.
    WrittenRows(const CellGrid& edits, const StreamedRows* rows) : edits_(edits), rows_(rows) {}

    // The written cells of `row` by ascending column, as views that hold until the next call.
    // Rows are asked for in ascending order.
    const std::vector<WrittenCell>& Row(std::uint32_t row);
    // Whether a row after `row` may still have written cells.
    bool MoreAfter(std::uint32_t row);
    // Whether a cell within `range` is written: anywhere among the workbook's written cells, and
    // from row `from` on among the streamed rows (earlier ones are gone). It reads streamed rows
    // ahead as far as it needs to, at most to the range's last row.
    bool AnyWithin(const CellRange& range, std::uint32_t from);
    // False once a streamed row fell outside the sheet (past its last row or column): saving
    // would then lose it.
    bool Fit() const { return fit_; }

private:
    const std::vector<std::string>* Streamed(std::uint32_t row);

    const CellGrid& edits_;
    const StreamedRows* rows_;
    std::deque<std::vector<std::string>> ahead_; // streamed rows pulled and not yet written
    std::uint32_t aheadFirst_ = 1;               // the row number of ahead_.front()
    bool ended_ = false;
    bool fit_ = true;
    std::vector<WrittenCell> current_;
};

} // namespace iploc::workbook

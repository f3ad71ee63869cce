/*
 * Merges, row by row, the cells a sheet already had written with rows pulled on demand from a
 * streamed source that starts at a fixed column. Streamed rows are read ahead into a deque only as
 * far as a caller asks, and are dropped once Row moves past them, so Row must be called in
 * ascending order. A streamed row that would land past the last row or column ends the stream and
 * clears the fit flag.
 */
#include "workbook/written_rows.h"

namespace iploc::workbook {

// Pulls rows until `row` is buffered or the source ends; a row before aheadFirst_ was already
// dropped and gives nullptr. Example: with aheadFirst_ 5 and rows 5 and 6 buffered, asking for row
// 8 pulls rows 7 and 8.
const std::vector<std::string>* WrittenRows::Streamed(std::uint32_t row) {
    if (!rows_ || row < aheadFirst_) return nullptr;
    while (!ended_ && aheadFirst_ + ahead_.size() <= row) {
        std::vector<std::string> next;
        if (!rows_->next(next)) {
            ended_ = true;
        } else if (aheadFirst_ + ahead_.size() > kMaxRows ||
                   rows_->firstColumn + std::uint64_t(next.size()) - 1 > kMaxColumns) {
            // The row being pulled is past the last row, or its last column (firstColumn + size -
            // 1) is past the last column; the stream ends here.
            fit_ = false;
            ended_ = true;
        } else {
            ahead_.push_back(std::move(next));
        }
    }
    return row - aheadFirst_ < ahead_.size() ? &ahead_[row - aheadFirst_] : nullptr;
}

const std::vector<WrittenCell>& WrittenRows::Row(std::uint32_t row) {
    // Drops buffered rows before `row`, which ascending calls never ask for again.
    for (; aheadFirst_ < row && !ahead_.empty(); ++aheadFirst_)
        ahead_.pop_front();
    current_.clear();
    const std::vector<GridCell>& edited = edits_.Row(row);
    const std::vector<std::string>* streamed = Streamed(row);
    const std::uint32_t first = rows_ ? rows_->firstColumn : 0;
    const std::uint32_t end = streamed ? first + std::uint32_t(streamed->size()) : first;
    // Edited cells left of the streamed span come first, then the streamed texts, then edited
    // cells at or past their end; edits inside the span are covered by the streamed texts.
    auto edit = edited.begin();
    for (; edit != edited.end() && edit->column < first; ++edit)
        current_.push_back({edit->column, edit->value.text});
    for (std::uint32_t column = first; column < end; ++column)
        current_.push_back({column, (*streamed)[column - first]});
    for (; edit != edited.end(); ++edit)
        if (edit->column >= end) current_.push_back({edit->column, edit->value.text});
    return current_;
}

bool WrittenRows::MoreAfter(std::uint32_t row) {
    // The stream check may pull the next row into the buffer.
    return row + 1 < edits_.RowLimit() || (row < kMaxRows && Streamed(row + 1) != nullptr);
}

bool WrittenRows::AnyWithin(const CellRange& range, std::uint32_t from) {
    for (std::uint32_t row = range.first.row; row <= range.last.row && row < edits_.RowLimit(); ++row)
        for (const GridCell& cell : edits_.Row(row))
            if (cell.column >= range.first.column && cell.column <= range.last.column) return true;
    if (!rows_) return false;
    // Streamed rows before `from` are gone, so the scan starts at the later of `from` and the
    // range's first row; a missing row means the stream ended, so no later row can match.
    for (std::uint32_t row = std::max(from, range.first.row); row <= range.last.row; ++row) {
        const std::vector<std::string>* streamed = Streamed(row);
        if (!streamed) return false;
        const std::uint64_t last = std::uint64_t(rows_->firstColumn) + streamed->size() - 1;
        if (!streamed->empty() && rows_->firstColumn <= range.last.column && last >= range.first.column)
            return true;
    }
    return false;
}

} // namespace iploc::workbook

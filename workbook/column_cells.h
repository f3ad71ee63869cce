// The cells of one column, by row, kept compactly: one text block and a slot per row. It is what
// the batch's read-only view of a workbook holds (column A of the first sheet), so its memory is
// bounded by that column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iploc::workbook {

class ColumnCells {
public:
    // Adds the text a spreadsheet shows for the cell of `row` (UTF-8). False when the row already
    // has a cell, or the column's text would outgrow the block.
    bool AddShown(std::uint32_t row, std::string_view shown);
    // Adds a cell that holds item `index` of the shared-string table. False when the row already
    // has a cell.
    bool AddSharedString(std::uint32_t row, std::uint64_t index);

    struct Value {
        bool isSharedString = false;
        std::string_view shown;        // when not a shared string
        std::uint64_t sharedIndex = 0; // when it is
    };
    // The cell of `row`; false when the row has none.
    bool Find(std::uint32_t row, Value& value) const;
    // Every shared-string index the cells use, ascending, each once.
    std::vector<std::uint64_t> SharedStringIndices() const;

private:
    enum class Kind : std::uint8_t { None, Shown, SharedString };
    struct Slot {
        std::uint32_t offset = 0; // into text_; the index for a shared string
        std::uint32_t length = 0; // the high part of the index for a shared string
    };
    bool Claim(std::uint32_t row, Kind kind);

    std::string text_;
    std::vector<Slot> slots_; // row r is slots_[r - 1]
    std::vector<Kind> kinds_;
};

} // namespace iploc::workbook

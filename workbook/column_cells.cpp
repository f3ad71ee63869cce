/*
 * Stores one column's cells by row. Each shown text is appended to a single block, and each row
 * gets a slot of two 32-bit numbers plus a kind byte. Claim guards every add, so a row takes at
 * most one cell. A shared-string index is split across the slot's two numbers, and Find and
 * SharedStringIndices join it again.
 */
#include "workbook/column_cells.h"

#include "workbook/cell_address.h"

#include <algorithm>

namespace iploc::workbook {

bool ColumnCells::Claim(std::uint32_t row, Kind kind) {
    // Rows are 1-based, so row 0 and rows past kMaxRows are refused before anything grows.
    if (row == 0 || row > kMaxRows) return false;
    if (row > kinds_.size()) {
        // Room for the longest sheet at once: the pages are touched only as rows come, and the
        // slots never move (which would briefly hold them twice).
        if (kinds_.capacity() < kMaxRows) {
            kinds_.reserve(kMaxRows);
            slots_.reserve(kMaxRows);
        }
        kinds_.resize(row, Kind::None);
        slots_.resize(row);
    }
    // A second cell for the same row is refused, and the first one stays.
    if (kinds_[row - 1] != Kind::None) return false;
    kinds_[row - 1] = kind;
    return true;
}

bool ColumnCells::AddShown(std::uint32_t row, std::string_view shown) {
    // The size check runs before Claim, so a refused text leaves the row unclaimed; offsets and
    // lengths must fit in 32 bits.
    if (text_.size() + shown.size() > UINT32_MAX || !Claim(row, Kind::Shown)) return false;
    slots_[row - 1] = {std::uint32_t(text_.size()), std::uint32_t(shown.size())};
    text_.append(shown);
    return true;
}

bool ColumnCells::AddSharedString(std::uint32_t row, std::uint64_t index) {
    if (!Claim(row, Kind::SharedString)) return false;
    // Index 5 becomes offset 5 and length 0; the index's high 32 bits go into length.
    slots_[row - 1] = {std::uint32_t(index), std::uint32_t(index >> 32)};
    return true;
}

bool ColumnCells::Find(std::uint32_t row, Value& value) const {
    if (row == 0 || row > kinds_.size() || kinds_[row - 1] == Kind::None) return false;
    const Slot& slot = slots_[row - 1];
    value.isSharedString = kinds_[row - 1] == Kind::SharedString;
    if (value.isSharedString)
        value.sharedIndex = (std::uint64_t(slot.length) << 32) | slot.offset;
    else
        value.shown = std::string_view(text_).substr(slot.offset, slot.length);
    return true;
}

std::vector<std::uint64_t> ColumnCells::SharedStringIndices() const {
    std::vector<std::uint64_t> indices;
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        if (kinds_[i] == Kind::SharedString)
            indices.push_back((std::uint64_t(slots_[i].length) << 32) | slots_[i].offset);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

} // namespace iploc::workbook

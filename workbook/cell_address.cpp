/*
 * Converts between cell addresses (column letters, then row digits, each optionally preceded by
 * "$") and 1-based row and column numbers, and between pairs of addresses and rectangles.
 * ParseCellAddress does the checked reading. IsAddressBeyondSheet repeats its shape test without
 * length caps, so it can tell an address that is too large from text that is not an address.
 * AppendCellAddress does the writing, and CellAddress, RangeAddress and the sheet writer build on
 * it.
 */
#include "workbook/cell_address.h"

#include <algorithm>
#include <charconv>

namespace iploc::workbook {

std::optional<CellRef> ParseCellAddress(std::string_view address) {
    std::size_t i = 0;
    if (i < address.size() && address[i] == '$') ++i;
    std::uint32_t column = 0;
    std::size_t letters = 0;
    for (; i < address.size() && IsAddressLetter(address[i]); ++i, ++letters) {
        if (letters == 3) return std::nullopt;
        // Letters count in base 26 with no zero digit: "AB" gives 1 * 26 + 2 = 28. The `| 0x20`
        // folds upper case to lower, so "ab" reads the same. The three-letter cap keeps the column
        // at or below 18278, so it cannot overflow.
        column = column * 26 + std::uint32_t((address[i] | 0x20) - 'a' + 1);
    }
    if (letters == 0) return std::nullopt;
    if (i < address.size() && address[i] == '$') ++i;
    std::uint32_t row = 0;
    std::size_t digits = 0;
    for (; i < address.size() && IsAddressDigit(address[i]); ++i, ++digits) {
        if (digits == 7) return std::nullopt; // more digits than the largest row has
        row = row * 10 + std::uint32_t(address[i] - '0');
    }
    // `address[i - digits]` is the first digit, so "A0" and "A01" are refused. `i !=
    // address.size()` refuses trailing characters such as "A1x".
    if (digits == 0 || i != address.size() || address[i - digits] == '0') return std::nullopt;
    if (row > kMaxRows || column > kMaxColumns) return std::nullopt;
    return CellRef{row, column};
}

bool IsAddressBeyondSheet(std::string_view address) {
    std::size_t i = address.starts_with('$') ? 1 : 0;
    const std::size_t lettersBegin = i;
    while (i < address.size() && IsAddressLetter(address[i]))
        ++i;
    const std::size_t letters = i - lettersBegin;
    if (i < address.size() && address[i] == '$') ++i;
    const std::size_t digitsBegin = i;
    while (i < address.size() && IsAddressDigit(address[i]))
        ++i;
    const std::size_t digits = i - digitsBegin;
    // A leading zero or stray characters mean this is no address at all, so the result is false.
    // Only a well-shaped address that still fails to parse is past the limits: "ZZZZ1" has four
    // letters, and "A99999999" is too long or too large.
    if (letters == 0 || digits == 0 || i != address.size() || address[digitsBegin] == '0') return false;
    return !ParseCellAddress(address);
}

std::string ColumnLetters(std::uint32_t column) {
    std::string letters;
    while (column > 0) {
        // Decrementing before taking the remainder gives bijective base 26. For 28: 27 % 26 gives
        // 'B', then 27 / 26 = 1; 0 % 26 gives 'A'. The result is "AB".
        --column;
        letters.insert(letters.begin(), char('A' + column % 26));
        column /= 26;
    }
    return letters;
}

std::string CellAddress(CellRef cell) {
    std::string address;
    AppendCellAddress(cell, address);
    return address;
}

void AppendCellAddress(CellRef cell, std::string& out) {
    char letters[8];
    std::size_t count = 0;
    // Same scheme as ColumnLetters, but letters are collected last-first into a buffer and written
    // out reversed. Column 0 writes no letters.
    for (std::uint32_t column = cell.column; column > 0 && count < sizeof letters; column /= 26)
        letters[count++] = char('A' + --column % 26);
    while (count > 0)
        out += letters[--count];
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, cell.row).ptr;
    out.append(digits, end);
}

CellRange RangeBetween(CellRef a, CellRef b) {
    return {{std::min(a.row, b.row), std::min(a.column, b.column)},
            {std::max(a.row, b.row), std::max(a.column, b.column)}};
}

std::string RangeAddress(const CellRange& range) {
    if (range.first == range.last) return CellAddress(range.first);
    return CellAddress(range.first) + ":" + CellAddress(range.last);
}

std::optional<CellRange> ParseRangeAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    auto first = ParseCellAddress(text.substr(0, colon));
    if (!first) return std::nullopt;
    // With no colon, `substr(0, npos)` is the whole text, and the range is that single cell.
    if (colon == std::string_view::npos) return CellRange{*first, *first};
    auto last = ParseCellAddress(text.substr(colon + 1));
    if (!last) return std::nullopt;
    // RangeBetween reorders the corners, so "C3:A1" becomes A1:C3.
    return RangeBetween(*first, *last);
}

} // namespace iploc::workbook

/*
 * Measures UTF-8 text in terminal columns, reading one code point at a time with ICU's U8_NEXT,
 * and shortens text to a column budget by keeping whole characters and appending "...".
 */
#include "text/terminal_width.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace iploc {
namespace {

int ColumnsOf(UChar32 c) {
    if (c < 0) return 1; // a byte that is not UTF-8
    const auto category = static_cast<UCharCategory>(u_charType(c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
        category == U_CONTROL_CHAR)
        return 0;
    // Ambiguous, narrow, half-width and neutral widths all count as one column.
    const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

} // namespace

int TerminalColumns(std::string_view utf8) {
    int columns = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        columns += ColumnsOf(c);
    }
    return columns;
}

std::string FitToColumns(std::string_view utf8, int columns) {
    if (TerminalColumns(utf8) <= columns) return std::string(utf8);
    static constexpr std::string_view kEllipsis = "...";
    // Columns left for text before the ellipsis: 5 columns leave 2, while 2 columns give -1 and an
    // empty result.
    const int room = columns - static_cast<int>(kEllipsis.size());
    if (room < 0) return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    int width = 0;
    std::int32_t kept = 0;
    // kept moves to i only after a character still fits, so a break leaves it at the end of the
    // last whole fitting character. For example, "中文字" at 5 columns gives room 2: 中 fits (kept 3),
    // 文 reaches 4 and breaks, so the result is "中...".
    for (std::int32_t i = 0; i < length; kept = i) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        width += ColumnsOf(c);
        if (width > room) break;
    }
    return std::string(utf8.substr(0, std::size_t(kept))) + std::string(kEllipsis);
}

} // namespace iploc

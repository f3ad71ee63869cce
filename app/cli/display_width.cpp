#include "app/cli/display_width.h"

#include <algorithm>
#include <array>
#include <utility>

namespace iploc {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Wide (W) and Fullwidth (F) blocks: CJK ideographs and symbols, kana, hangul,
// fullwidth forms. Ambiguous characters count as narrow, as terminals outside CJK locales show them.
constexpr std::array kWide{
    Range{0x1100, 0x115F},   Range{0x231A, 0x231B},   Range{0x2E80, 0x303E},   Range{0x3041, 0x33FF},
    Range{0x3400, 0x4DBF},   Range{0x4E00, 0x9FFF},   Range{0xA000, 0xA4CF},   Range{0xA960, 0xA97F},
    Range{0xAC00, 0xD7A3},   Range{0xF900, 0xFAFF},   Range{0xFE10, 0xFE19},   Range{0xFE30, 0xFE6F},
    Range{0xFF00, 0xFF60},   Range{0xFFE0, 0xFFE6},   Range{0x1F300, 0x1F64F}, Range{0x1F900, 0x1F9FF},
    Range{0x20000, 0x2FFFD}, Range{0x30000, 0x3FFFD},
};

// Combining marks and format characters that take no column of their own.
constexpr std::array kZero{
    Range{0x0300, 0x036F}, Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x200B, 0x200F},
    Range{0x202A, 0x202E}, Range{0x2060, 0x2064}, Range{0x20D0, 0x20FF}, Range{0xFE00, 0xFE0F},
    Range{0xFE20, 0xFE2F}, Range{0xFEFF, 0xFEFF},
};

template <std::size_t N>
bool InRanges(const std::array<Range, N>& ranges, char32_t c) {
    return std::any_of(ranges.begin(), ranges.end(), [c](Range r) { return c >= r.first && c <= r.last; });
}

int CharacterWidth(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    if (InRanges(kZero, c)) return 0;
    return InRanges(kWide, c) ? 2 : 1;
}

// The character at `pos` and its length in bytes; a malformed sequence is one byte of width one.
std::pair<char32_t, std::size_t> DecodeAt(std::string_view utf8, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || pos + length > utf8.size()) return {U'?', 1};
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(utf8[pos + i]);
        if ((next & 0xC0) != 0x80) return {U'?', 1};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

} // namespace

int DisplayWidth(std::string_view utf8) {
    int width = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto [c, length] = DecodeAt(utf8, pos);
        width += CharacterWidth(c);
        pos += length;
    }
    return width;
}

std::string FitToWidth(std::string_view utf8, int columns) {
    if (DisplayWidth(utf8) <= columns) return std::string(utf8);
    static constexpr std::string_view kEllipsis = "...";
    const int room = columns - static_cast<int>(kEllipsis.size());
    if (room < 0) return {};
    int width = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto [c, length] = DecodeAt(utf8, pos);
        if (width + CharacterWidth(c) > room) break;
        width += CharacterWidth(c);
        pos += length;
    }
    return std::string(utf8.substr(0, pos)) + std::string(kEllipsis);
}

} // namespace iploc

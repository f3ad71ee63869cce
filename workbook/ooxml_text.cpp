/*
 * Converts between UTF-8 cell text and the form .xlsx XML stores it in. DecodeCharacterEscapes
 * turns each valid "_xHHHH_" into its UTF-8 bytes. AppendCellXmlText does the reverse: it hands
 * runs of ordinary text to AppendEscapedXml and writes control bytes and escape-like underscores
 * as escapes, so decoding restores the text. LimitCellText and NeedsSpacePreserve are separate
 * checks used when writing.
 */
#include "workbook/ooxml_text.h"

#include "workbook/xml_scanner.h"

#include <cstdio>

namespace iploc::workbook {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // OR-ing with 0x20 folds ASCII upper case to lower, so 'A'..'F' and 'a'..'f' both map to
    // 10..15.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

// The code unit of an escape starting at `pos` ("_x" 4 hex digits "_"), or -1.
int EscapeAt(std::string_view text, std::size_t pos) {
    // An escape is exactly seven bytes with a lowercase 'x'. The bounds test comes first so no
    // index runs past the text; "_x000D_" gives 13.
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return -1;
    int value = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

void AppendUtf8(unsigned cp, std::string& out) {
    // At most three bytes are needed because an escape holds at most 0xFFFF; for example, 0xE9
    // becomes 0xC3 0xA9.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool IsXmlControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

} // namespace

void DecodeCharacterEscapes(std::string& text) {
    if (text.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const int unit = EscapeAt(text, i);
        // Lone surrogates cannot be carried in UTF-8; such escapes stay as written.
        if (unit < 0 || (unit >= 0xD800 && unit <= 0xDFFF)) {
            out += text[i++];
            continue;
        }
        AppendUtf8(unsigned(unit), out);
        // Decoding resumes after the escape, so "_x005F_x0041_" yields "_x0041_" and not "A".
        i += 7;
    }
    text = std::move(out);
}

void AppendCellXmlText(std::string_view text, std::string& out) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool control = IsXmlControl(c);
        // Only control bytes and underscores that begin a valid escape are rewritten. Such an
        // underscore becomes "_x005F_", so the text "_x0041_" is written as "_x005F_x0041_".
        if (!control && !(c == '_' && EscapeAt(text, i) >= 0)) continue;
        AppendEscapedXml(text.substr(run, i - run), out);
        char escape[8];
        std::snprintf(escape, sizeof escape, "_x%04X_", control ? unsigned(c) : 0x5Fu);
        out += escape;
        // The replaced character is a single byte, so the next plain run starts right after it.
        run = i + 1;
    }
    AppendEscapedXml(text.substr(run), out);
}

std::string_view LimitCellText(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;            // continuation byte
        const std::size_t width = c >= 0xF0 ? 2 : 1; // 4-byte sequences are surrogate pairs
        // The cut always falls at a lead byte. After 32766 ASCII characters an emoji would need
        // 32768 units, so the text ends before it.
        if (units + width > kMaxCellCharacters) return text.substr(0, i);
        units += width;
    }
    return text;
}

bool NeedsSpacePreserve(std::string_view text) {
    if (text.empty()) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return blank(text.front()) || blank(text.back()) || text.find("  ") != std::string_view::npos ||
           text.find('\n') != std::string_view::npos;
}

} // namespace iploc::workbook

#include "json/model_text.h"

#include "text/encoding.h"

#include <algorithm>

namespace iploc {
namespace {

// ASCII is the same in both encodings; most member names and many values are plain ASCII,
// so they skip the conversion.
bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsLoneSurrogateAt(std::string_view utf8, std::size_t pos) {
    return utf8[pos] == '\xED' && pos + 1 < utf8.size() && static_cast<unsigned char>(utf8[pos + 1]) >= 0xA0;
}

// Each lone surrogate becomes "?", as code page 936 has no form for it.
std::string WithoutLoneSurrogates(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size(); ++pos) {
        if (!IsLoneSurrogateAt(utf8, pos)) {
            out.push_back(utf8[pos]);
            continue;
        }
        out.push_back('?');
        pos += 2;
    }
    return out;
}

} // namespace

std::string ToModelText(std::string_view text) {
    return IsAscii(text) ? std::string(text) : TextToUtf8(text);
}

Text FromModelText(std::string_view utf8) {
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (IsAscii(utf8)) return Text(utf8);
    // ED begins every lone surrogate (and the characters U+D000 to U+D7FF).
    if (utf8.find('\xED') != std::string_view::npos) return Utf8ToText(WithoutLoneSurrogates(utf8));
    return Utf8ToText(utf8);
}

void AppendModelCharacter(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace iploc

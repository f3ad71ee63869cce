#include "json/script_forms.h"

#include "json/model_text.h"
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace iploc {
namespace {

constexpr std::string_view kReplacementEscape = "\\ufffd"; // as long as any \u escape
// A number token this long may overflow even without an exponent (1e308 has 309 digits).
constexpr std::size_t kLongestSafeNumber = 300;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNumberChar(char c) {
    return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code unit of the "\uXXXX" escape at `pos`, if there is one.
std::optional<char32_t> EscapedUnitAt(std::string_view text, std::size_t pos) {
    if (pos > text.size() || text.size() - pos < 6 || text[pos] != '\\' || text[pos + 1] != 'u')
        return std::nullopt;
    unsigned value = 0;
    const auto* first = text.data() + pos + 2;
    if (std::from_chars(first, first + 4, value, 16).ptr != first + 4) return std::nullopt;
    return static_cast<char32_t>(value);
}

std::size_t SkipDigits(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    return pos;
}

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool IsJsonNumber(std::string_view token) {
    std::size_t pos = token.starts_with('-') ? 1 : 0;
    if (pos == token.size() || !IsDigit(token[pos])) return false;
    pos = token[pos] == '0' ? pos + 1 : SkipDigits(token, pos);
    if (pos < token.size() && token[pos] == '.') {
        const auto digits = pos + 1;
        if ((pos = SkipDigits(token, digits)) == digits) return false;
    }
    if (pos < token.size() && (token[pos] == 'e' || token[pos] == 'E')) {
        if (++pos < token.size() && (token[pos] == '+' || token[pos] == '-')) ++pos;
        const auto digits = pos;
        if ((pos = SkipDigits(token, digits)) == digits) return false;
    }
    return pos == token.size();
}

// Whether a number token reads as an infinity. The "C" locale keeps '.' the decimal point
// whatever locale the program runs in.
std::optional<double> InfinityOf(std::string_view token) {
    if (token.size() <= kLongestSafeNumber && token.find_first_of("eE") == std::string_view::npos)
        return std::nullopt;
    if (!IsJsonNumber(token)) return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string copy(token);
    const double value =
        cLocale ? strtod_l(copy.c_str(), nullptr, cLocale) : std::strtod(copy.c_str(), nullptr);
    if (!std::isinf(value)) return std::nullopt;
    return value;
}

// The contents of a string token between its quotes, decoded; used for the strings that
// hold a lone surrogate. A malformed escape makes the parser refuse the whole text, so
// what it decodes to here does not matter, only that decoding stays within `raw`.
std::string DecodeString(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out.push_back(raw[i++]);
            continue;
        }
        const char c = raw[i + 1];
        if (c != 'u') {
            constexpr std::string_view kFrom = "bfnrt", kTo = "\b\f\n\r\t";
            const auto k = kFrom.find(c);
            out.push_back(k == std::string_view::npos ? c : kTo[k]); // \" \\ \/ stand for themselves
            i += 2;
            continue;
        }
        auto unit = EscapedUnitAt(raw, i);
        if (!unit) { // malformed, so the parser refuses the text anyway
            i += 2;
            continue;
        }
        i += 6;
        const auto low = EscapedUnitAt(raw, i);
        if (IsHighSurrogate(*unit) && low && IsLowSurrogate(*low)) {
            *unit = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
        }
        AppendModelCharacter(*unit, out);
    }
    return out;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    ScriptForms Run() {
        std::size_t pos = 0;
        while (pos < text_.size()) {
            const char c = text_[pos];
            if (c == '"') {
                pos = ScanString(pos);
            } else if (c == '-' || IsDigit(c)) {
                pos = ScanNumber(pos);
            } else {
                ++pos;
            }
        }
        return std::move(forms_);
    }

private:
    // Returns the offset after the closing quote.
    std::size_t ScanString(std::size_t open) {
        bool hasLone = false;
        std::size_t pos = open + 1;
        while ((pos = text_.find_first_of("\"\\", pos)) != std::string_view::npos && text_[pos] == '\\') {
            const auto unit = EscapedUnitAt(text_, pos);
            if (!unit || !IsSurrogate(*unit)) {
                pos += 2;
                continue;
            }
            const auto low = EscapedUnitAt(text_, pos + 6);
            if (IsHighSurrogate(*unit) && low && IsLowSurrogate(*low)) {
                pos += 12;
                continue;
            }
            Replace(pos, kReplacementEscape);
            hasLone = true;
            pos += 6;
        }
        const std::size_t close = pos == std::string_view::npos ? text_.size() : pos;
        if (hasLone)
            forms_.strings.push_back({stringCount_, DecodeString(text_.substr(open + 1, close - open - 1))});
        ++stringCount_;
        return close + 1;
    }

    std::size_t ScanNumber(std::size_t start) {
        std::size_t end = start;
        while (end < text_.size() && IsNumberChar(text_[end]))
            ++end;
        const auto token = text_.substr(start, end - start);
        if (const auto infinity = InfinityOf(token)) {
            forms_.numbers.push_back({numberCount_, *infinity});
            Replace(start, "0" + std::string(token.size() - 1, ' '));
        }
        ++numberCount_;
        return end;
    }

    void Replace(std::size_t pos, std::string_view accepted) {
        if (forms_.parserText.empty()) forms_.parserText.assign(text_);
        forms_.parserText.replace(pos, accepted.size(), accepted);
    }

    std::string_view text_;
    ScriptForms forms_;
    std::size_t numberCount_ = 0;
    std::size_t stringCount_ = 0;
};

} // namespace

ScriptForms FindScriptForms(std::string_view utf8) {
    return Scanner(utf8).Run();
}

} // namespace iploc

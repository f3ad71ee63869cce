/*
 * Turns a double into the text a General-format cell shows. ShownNumber takes digits from
 * std::to_chars in scientific form, splits them into a digit string and a decimal exponent, then
 * picks plain or exponent notation from that exponent. ShownNumberText trims spaces and a leading
 * '+' from value text and parses it before doing the same.
 */
#include "workbook/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace iploc::workbook {
namespace {

// Decimal digits and exponent of a value in scientific form: "1.2345e+07" gives "12345", 7.
struct Digits {
    std::string digits;
    int exponent = 0;
};

Digits SplitScientific(std::string_view scientific) {
    Digits result;
    const std::size_t e = scientific.find('e');
    for (char c : scientific.substr(0, e))
        if (c >= '0' && c <= '9') result.digits += c;
    // from_chars takes no leading '+', so it is stepped over; a '-' is read as the exponent's
    // sign.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                    scientific.data() + scientific.size(), result.exponent);
    // Trailing zeros go, but at least one digit stays: "3.00000000000000e-01" gives "3", -1.
    while (result.digits.size() > 1 && result.digits.back() == '0')
        result.digits.pop_back();
    return result;
}

// Shortest round-trip digits, or 15 significant digits when the shortest form needs more.
Digits SignificantDigits(double magnitude) {
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    Digits digits = SplitScientific({buffer, std::size_t(end - buffer)});
    // Past 15 digits the value is printed again with precision 14, one digit before the point and
    // 14 after. For example, 0.30000000000000004 has 17 digits, so it is rounded to
    // "3.00000000000000e-01", which splits to "3", -1 and shows as "0.3".
    if (digits.digits.size() <= 15) return digits;
    end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14).ptr;
    return SplitScientific({buffer, std::size_t(end - buffer)});
}

std::string PlainNotation(const Digits& d) {
    const int count = int(d.digits.size());
    // Examples: "15", -3 gives "0.0015"; "12", 3 gives "1200"; "12345", 2 gives "123.45".
    if (d.exponent < 0) return "0." + std::string(std::size_t(-d.exponent - 1), '0') + d.digits;
    if (d.exponent + 1 >= count) return d.digits + std::string(std::size_t(d.exponent + 1 - count), '0');
    return d.digits.substr(0, std::size_t(d.exponent + 1)) + "." +
           d.digits.substr(std::size_t(d.exponent + 1));
}

std::string ExponentNotation(const Digits& d) {
    std::string text = d.digits.substr(0, 1);
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    char exponent[16];
    // The exponent has at least two digits: "15", 20 gives "1.5E+20" and "2", -10 gives "2E-10".
    std::snprintf(exponent, sizeof exponent, "E%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
    return text + exponent;
}

} // namespace

std::string ShownNumber(double value) {
    if (!std::isfinite(value)) return "#NUM!"; // only a damaged file holds one; spreadsheets show this error
    if (value == 0) return "0";
    // Zero, negative zero included, was caught above, so the magnitude is positive and the sign is
    // prefixed afterwards.
    const Digits digits = SignificantDigits(std::fabs(value));
    const bool plain = digits.exponent >= -9 && digits.exponent < 15;
    return (value < 0 ? "-" : "") + (plain ? PlainNotation(digits) : ExponentNotation(digits));
}

std::string ShownNumberText(std::string_view valueText) {
    std::size_t begin = 0, end = valueText.size();
    while (begin < end && valueText[begin] == ' ')
        ++begin;
    while (end > begin && valueText[end - 1] == ' ')
        --end;
    const std::string_view trimmed = valueText.substr(begin, end - begin);
    const std::size_t skip = !trimmed.empty() && trimmed[0] == '+' ? 1 : 0;
    double value = 0;
    auto [ptr, ec] = std::from_chars(trimmed.data() + skip, trimmed.data() + trimmed.size(), value);
    // Text with anything after the number, or "inf" or "nan" (which from_chars reads), stays as
    // written; so does text that is only spaces.
    if (ec != std::errc() || ptr != trimmed.data() + trimmed.size() || !std::isfinite(value) ||
        trimmed.empty())
        return std::string(valueText);
    return ShownNumber(value);
}

} // namespace iploc::workbook

/*
 * Splits a request target into its path and its ip parameter. ParseLookupTarget decodes the part
 * before '?' and compares it with /json. FindParameter then walks the &-separated pairs and
 * decodes names and values with PercentDecode, reading '+' as a blank only in the query.
 */
#include "location_service/request_target.h"

namespace iploc {

namespace {

constexpr std::string_view kLookupPath = "/json";
constexpr std::string_view kIpName = "ip";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of the first parameter called `name` in `query`, decoded.
std::optional<std::string> FindParameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        // The first match wins: "ip=1&ip=2" gives "1". An encoded name such as "%69p" also
        // matches.
        if (PercentDecode(key, true) == name)
            return PercentDecode(
                equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

} // namespace

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two hex digits after '%'. "%zz" and a trailing "%4" are kept literally,
        // while "%00" decodes to a NUL byte.
        if (c == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += plusIsBlank && c == '+' ? ' ' : c;
    }
    return decoded;
}

LookupTarget ParseLookupTarget(std::string_view target) {
    const std::size_t question = target.find('?');
    LookupTarget result;
    // The path is compared after decoding, so "/%6Ason" is a lookup; "/json/" is not.
    result.isLookup = PercentDecode(target.substr(0, question), false) == kLookupPath;
    // "/json" without '?' is a lookup with no ip.
    if (result.isLookup && question != std::string_view::npos)
        result.ip = FindParameter(target.substr(question + 1), kIpName);
    return result;
}

} // namespace iploc

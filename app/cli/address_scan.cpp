#include "app/cli/address_scan.h"

#include <algorithm>

namespace iploc {
namespace {

// Runs longer than this are no addresses (the longest IPv6 text is 45 characters).
constexpr std::size_t kLongestRun = 64;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsWordChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool InRun(char c) {
    return IsHex(c) || c == '.' || c == ':';
}

std::size_t DigitsFrom(std::string_view text, std::size_t pos, std::size_t most) {
    std::size_t end = pos;
    while (end < text.size() && end - pos < most && IsDigit(text[end]))
        ++end;
    return end - pos;
}

// Counts the groups of `part` (colon-separated hex groups; the last may be an IPv4 tail worth
// two when `v4Tail`); false when a group is malformed.
bool CountGroups(std::string_view part, bool v4Tail, int& groups) {
    for (std::size_t pos = 0; !part.empty();) {
        const std::size_t colon = part.find(':', pos);
        const std::string_view group =
            part.substr(pos, colon == std::string_view::npos ? colon : colon - pos);
        if (colon == std::string_view::npos && v4Tail && group.find('.') != std::string_view::npos) {
            groups += 2;
            return IsIpv4Address(group);
        }
        if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), IsHex))
            return false;
        ++groups;
        if (colon == std::string_view::npos) return true;
        pos = colon + 1;
    }
    return true;
}

// After the address at [start, end) of a run that ends at runEnd: how far its token reaches, or
// 0 when the rest of the run makes it no address. A port may follow an IPv4 address; dots and
// colons after that are punctuation.
std::size_t RestOfRun(std::string_view line, std::size_t end, std::size_t runEnd, bool ipv4) {
    std::size_t tokenEnd = end;
    if (ipv4 && end < runEnd && line[end] == ':') {
        const std::size_t port = DigitsFrom(line, end + 1, 5);
        if (port > 0) tokenEnd = end + 1 + port;
    }
    for (std::size_t pos = tokenEnd; pos < runEnd; ++pos)
        if (line[pos] != '.' && line[pos] != ':') return 0;
    return tokenEnd;
}

// Extends a token over a closing bracket (and its port), a prefix length or an IPv6 zone.
std::size_t Extended(std::string_view line, const FoundAddress& found, bool ipv4) {
    std::size_t end = found.tokenEnd;
    if (end != found.end || end >= line.size()) return end;
    if (line[end] == ']' && found.begin > 0 && line[found.begin - 1] == '[') {
        ++end;
        if (end < line.size() && line[end] == ':') {
            const std::size_t port = DigitsFrom(line, end + 1, 5);
            if (port > 0) end += 1 + port;
        }
    } else if (line[end] == '/') {
        const std::size_t length = DigitsFrom(line, end + 1, 3);
        if (length > 0) end += 1 + length;
    } else if (line[end] == '%' && !ipv4) {
        std::size_t zone = end + 1;
        while (zone < line.size() && (IsWordChar(line[zone]) || line[zone] == '-' || line[zone] == '.'))
            ++zone;
        if (zone > end + 1) end = zone;
    }
    return end;
}

// The longest address at the start of [start, runEnd) whose rest is allowed.
bool LongestAddress(std::string_view line, std::size_t start, std::size_t runEnd, FoundAddress& found) {
    for (std::size_t end = runEnd; end > start; --end) {
        const std::string_view text = line.substr(start, end - start);
        const bool ipv4 = IsIpv4Address(text);
        if (!ipv4 && (!IsIpv6Address(text) || text == "::")) continue;
        const std::size_t tokenEnd = RestOfRun(line, end, runEnd, ipv4);
        if (tokenEnd == 0) return false; // the run goes on as something longer than an address
        found = FoundAddress{start, end, tokenEnd};
        found.tokenEnd = Extended(line, found, ipv4);
        return true;
    }
    return false;
}

} // namespace

bool IsIpv4Address(std::string_view text) {
    int parts = 0;
    for (std::size_t pos = 0;; ++parts) {
        const std::size_t dot = text.find('.', pos);
        const std::string_view part = text.substr(pos, dot == std::string_view::npos ? dot : dot - pos);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsDigit)) return false;
        if (part.size() > 1 && part[0] == '0') return false;
        if (part.size() == 3 && part > "255") return false;
        if (dot == std::string_view::npos) return parts == 3;
        pos = dot + 1;
    }
}

bool IsIpv6Address(std::string_view text) {
    const std::size_t gap = text.find("::");
    int groups = 0;
    if (gap == std::string_view::npos) return CountGroups(text, true, groups) && groups == 8;
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    return CountGroups(text.substr(0, gap), false, groups) &&
           CountGroups(text.substr(gap + 2), true, groups) && groups <= 7;
}

std::vector<FoundAddress> FindAddresses(std::string_view line) {
    std::vector<FoundAddress> found;
    for (std::size_t pos = 0; pos < line.size();) {
        if (!InRun(line[pos])) {
            ++pos;
            continue;
        }
        std::size_t runEnd = pos;
        while (runEnd < line.size() && InRun(line[runEnd]))
            ++runEnd;
        bool glued = pos > 0 && IsWordChar(line[pos - 1]);
        std::size_t start = pos;
        if (line[start] == ':' && (start + 1 == runEnd || line[start + 1] != ':')) {
            ++start; // "key:1.2.3.4": the colon separates
            glued = false;
        }
        while (!glued && start < runEnd && line[start] == '.')
            ++start; // "...1.2.3.4": dots before an address are punctuation
        const bool gluedAfter = runEnd < line.size() && IsWordChar(line[runEnd]);
        FoundAddress address;
        if (!glued && !gluedAfter && runEnd - start <= kLongestRun &&
            LongestAddress(line, start, runEnd, address)) {
            found.push_back(address);
            runEnd = std::max(runEnd, address.tokenEnd);
        }
        pos = runEnd;
    }
    return found;
}

} // namespace iploc

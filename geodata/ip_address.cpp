/*
 * Parses and formats IPv4 and IPv6 addresses. IPv4 text is read by hand in a strict dotted form,
 * while IPv6 text is copied into a terminated buffer and handed to inet_pton. ParseIpAddress trims
 * ASCII and ideographic blanks, then tries IPv4 before IPv6. MappedIpv4 turns an ::ffff: address
 * back into its IPv4 number.
 */
#include "geodata/ip_address.h"

#include <arpa/inet.h>
#include <cstring>

namespace iploc {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
// The longest IPv6 text ("ffff:...:255.255.255.255") is 45 characters.
constexpr std::size_t kMaxIpv6Text = 45;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiBlank(char c) {
    // '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads one decimal part at `pos` and moves `pos` past it.
std::optional<std::uint32_t> ReadPart(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    std::uint32_t value = 0;
    // At most three digits are read, so value stays at most 999. In "1234" the fourth digit is
    // left at pos, and the caller refuses it as neither a dot nor the end.
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < 3) {
        value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
        ++pos;
    }
    const std::size_t length = pos - start;
    if (length == 0 || value > 255) return std::nullopt;
    // "0" is accepted but "00" and "01" are not.
    if (length > 1 && text[start] == '0') return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
    std::uint32_t address = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        const auto value = ReadPart(text, pos);
        if (!value) return std::nullopt;
        address = (address << 8) | *value;
    }
    // Text left over after the fourth part, such as a trailing dot, is refused.
    if (pos != text.size()) return std::nullopt;
    return address;
}

std::optional<Ipv6Bytes> ParseIpv6(std::string_view text) {
    // inet_pton reads exactly RFC 4291's forms (and refuses leading zeros in an IPv4 tail);
    // it needs a terminated string, so the text must not hold a zero byte of its own.
    if (text.size() > kMaxIpv6Text || text.find('\0') != std::string_view::npos) return std::nullopt;
    // The buffer is zero-filled and one byte longer than the longest text allowed, so the copy is
    // always terminated.
    char terminated[kMaxIpv6Text + 1] = {};
    std::memcpy(terminated, text.data(), text.size());
    Ipv6Bytes bytes{};
    if (inet_pton(AF_INET6, terminated, bytes.data()) != 1) return std::nullopt;
    return bytes;
}

std::string_view TrimBlanks(std::string_view text) {
    for (;;) {
        // ASCII blanks and ideographic spaces may alternate, so each end loops until neither kind
        // is there.
        if (!text.empty() && IsAsciiBlank(text.front())) {
            text.remove_prefix(1);
        } else if (text.starts_with(kIdeographicSpace)) {
            text.remove_prefix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() && IsAsciiBlank(text.back())) {
            text.remove_suffix(1);
        } else if (text.ends_with(kIdeographicSpace)) {
            text.remove_suffix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    return text;
}

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    text = TrimBlanks(text);
    // Text in dotted IPv4 form is read as IPv4 and so never becomes an IPv6 address.
    if (const auto v4 = ParseIpv4(text)) return IpAddress::V4(*v4);
    if (const auto v6 = ParseIpv6(text)) return IpAddress::V6(*v6);
    return std::nullopt;
}

std::optional<std::uint32_t> MappedIpv4(const Ipv6Bytes& address) {
    for (int i = 0; i < 10; ++i) {
        if (address[i] != 0) return std::nullopt;
    }
    if (address[10] != 0xFF || address[11] != 0xFF) return std::nullopt;
    return std::uint32_t{address[12]} << 24 | std::uint32_t{address[13]} << 16 |
           std::uint32_t{address[14]} << 8 | address[15];
}

std::string FormatIpv4(std::uint32_t address) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) text += '.';
        text += std::to_string((address >> shift) & 0xFF);
    }
    return text;
}

std::string FormatIpv6(const Ipv6Bytes& address) {
    char text[INET6_ADDRSTRLEN] = {};
    // An empty string is returned when inet_ntop fails.
    if (!inet_ntop(AF_INET6, address.data(), text, sizeof text)) return {};
    return text;
}

} // namespace iploc

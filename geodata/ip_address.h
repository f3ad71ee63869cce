// IPv4 and IPv6 addresses: the strict written forms the service accepts, and the address type
// the databases are asked with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace iploc {

// An IPv6 address as its 16 bytes in network order (the first group in bytes 0 and 1).
using Ipv6Bytes = std::array<std::uint8_t, 16>;

class IpAddress {
public:
    static IpAddress V4(std::uint32_t address) { return IpAddress(address); }
    static IpAddress V6(const Ipv6Bytes& bytes) { return IpAddress(bytes); }

    bool isV4() const { return isV4_; }
    // The IPv4 address as a number (first part in the high byte); 0 for an IPv6 address.
    std::uint32_t v4() const { return v4_; }
    // The IPv6 address; all zero for an IPv4 address.
    const Ipv6Bytes& v6() const { return v6_; }

    bool operator==(const IpAddress&) const = default;

private:
    explicit IpAddress(std::uint32_t address) : isV4_(true), v4_(address) {}
    explicit IpAddress(const Ipv6Bytes& bytes) : isV4_(false), v6_(bytes) {}

    bool isV4_ = true;
    std::uint32_t v4_ = 0;
    Ipv6Bytes v6_{};
};

// The address written as four decimal parts 0-255 joined by dots, as a number
// (first part in the high byte). Anything else is refused: blanks, signs, empty
// parts, a trailing dot, hexadecimal or octal forms, and leading zeros ("010"),
// which some parsers read as octal and others as decimal.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

// An IPv6 address in the text form of RFC 4291 (groups of 1-4 hexadecimal digits, one "::",
// an IPv4 tail in the strict form above). No blanks, no zone ("%eth0"), no brackets, no prefix.
std::optional<Ipv6Bytes> ParseIpv6(std::string_view text);

// `text` without the blanks around it: ASCII white space and the ideographic space U+3000
// (UTF-8 bytes E3 80 80), which cells of a workbook often carry.
std::string_view TrimBlanks(std::string_view text);

// An IPv4 or IPv6 address with blanks around it allowed (TrimBlanks); the address itself must be
// in the strict form of ParseIpv4 or ParseIpv6.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// The IPv4 address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands for.
std::optional<std::uint32_t> MappedIpv4(const Ipv6Bytes& address);

// The address in the form ParseIpv4 accepts ("192.168.0.1").
std::string FormatIpv4(std::uint32_t address);
// The address in its shortest RFC 5952 form ("2001:db8::1").
std::string FormatIpv6(const Ipv6Bytes& address);

} // namespace iploc

// Finding IPv4 and IPv6 addresses in free text (log lines, traceroute output) for `iploc annotate`.
//
// An address is a run of hex digits, dots and colons that is a whole IPv4 address (four decimal
// parts 0-255, no leading zeros) or IPv6 address (RFC 4291 text form, an IPv4 tail allowed) and
// stands as a word of its own:
// - not glued to a letter, digit or underscore ("v1.2.3.4", "1.2.3.4x", "fe80::1g" are no
//   addresses), and not part of a longer dotted or colon-separated run ("1.2.3.4.5", a ninth
//   group, a version number);
// - a single colon before it is a separator ("client:1.2.3.4"); dots and colons after it are
//   punctuation ("from 8.8.8.8.", "host 2001:db8::1: refused");
// - "::" alone is not taken (it is punctuation in most text) and neither are times or MAC
//   addresses, which are no valid IPv6 form.
// What belongs to an address is kept with it, so its note goes after all of it: a port after an
// IPv4 address ("1.2.3.4:80"), the closing bracket and port of "[2001:db8::1]:443", a prefix
// length ("10.0.0.0/8") and an IPv6 zone ("fe80::1%eth0").
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace iploc {

struct FoundAddress {
    std::size_t begin = 0; // the address itself: [begin, end)
    std::size_t end = 0;
    std::size_t tokenEnd = 0; // past what belongs to it (port, bracket, prefix length, zone)
};

// Every address in `line`, in order; positions are byte offsets into `line` (UTF-8 or any
// ASCII-compatible text).
std::vector<FoundAddress> FindAddresses(std::string_view line);

bool IsIpv4Address(std::string_view text);
bool IsIpv6Address(std::string_view text);

} // namespace iploc

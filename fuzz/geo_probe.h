// Asking a database reader about addresses that matter for a fuzzed file: both ends of each
// family's address space and addresses taken from the input itself, so that lookups reach the
// ranges the input describes.
#pragma once

#include "fuzz/fuzz_input.h"
#include "geodata/geo_reader.h"

#include <cstring>

namespace iploc::fuzz {

inline void ProbeReader(const GeoReader& reader, std::string_view input) {
    const auto check = [](const std::optional<Location>& location) {
        // A database that knows an address gives at least one value.
        Expect(!location || !location->empty(), "a known address has all five values empty");
    };
    check(reader.Find(IpAddress::V4(0)));
    check(reader.Find(IpAddress::V4(0xFFFFFFFF)));
    check(reader.Find(IpAddress::V6(Ipv6Bytes{})));
    Ipv6Bytes last;
    last.fill(0xFF);
    check(reader.Find(IpAddress::V6(last)));
    for (std::size_t at = 0; at + 16 <= input.size() && at < 512; at += 16) {
        std::uint32_t v4 = 0;
        std::memcpy(&v4, input.data() + at, sizeof v4);
        Ipv6Bytes v6;
        std::memcpy(v6.data(), input.data() + at, v6.size());
        check(reader.Find(IpAddress::V4(v4)));
        check(reader.Find(IpAddress::V6(v6)));
    }
}

} // namespace iploc::fuzz

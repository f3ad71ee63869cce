// Small IP databases built by the tests themselves, in each format the readers take.
#pragma once

#include "geodata/ip_address.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace iploc::test {

// One range and its '|'-separated text. Ranges are given in order and do not overlap.
struct TextRange {
    IpAddress first;
    IpAddress last;
    std::string text;
};

// An ip2region .db: header, records (city id 7), index. IPv4 ranges only.
std::string BuildDb(const std::vector<TextRange>& ranges);

// An ip2region .xdb of `structure` 2 or 3; structure 3 files hold IPv4 or IPv6 ranges (all of
// one family), structure 2 files IPv4 ranges.
std::string BuildXdb(int structure, const std::vector<TextRange>& ranges);

// MaxMind DB data values, encoded.
std::string MmdbText(const std::string& text);
std::string MmdbMap(const std::vector<std::pair<std::string, std::string>>& members);
std::string MmdbArray(const std::vector<std::string>& items);

// One network of a MaxMind DB and its encoded data.
struct MmdbNetwork {
    IpAddress address;
    int prefixLength; // of the address's own family
    std::string data;
};

// A MaxMind DB (record size 24) of the given networks (disjoint); an IPv6 tree when
// `ipVersion` is 6, with IPv4 networks under ::/96 as the format lays them out.
std::string BuildMmdb(int ipVersion, const std::vector<MmdbNetwork>& networks);

} // namespace iploc::test

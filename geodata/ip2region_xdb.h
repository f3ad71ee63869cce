// The ip2region .xdb format, structures 2 and 3, IPv4 and IPv6.
//
// A 256-byte header (little-endian): u16 structure version at 0 (2 or 3), u16 index policy at
// 2, u32 creation time at 4, u32 offsets of the first and the last segment entry at 8 and 12;
// from structure 3 on, u16 IP version at 16 (4 or 6) and u16 runtime pointer bytes at 18.
// Structure 2 files are IPv4. Then a vector index of 256 x 256 (first, last) u32 pairs, chosen
// by the address's first two bytes, giving the first and the last segment entry whose range
// begins with those bytes ((0, 0) when there is none). Segment entries are 14 bytes for IPv4
// (start u32, end u32 as little-endian numbers, length u16, offset u32) and 38 bytes for IPv6
// (16-byte start and end in network byte order, then length and offset); start and end are both
// included. Each entry points at a '|'-separated UTF-8 text: 国家|区域|省份|城市|ISP in
// structure 2, 国家|省份|城市|ISP|ISO 3166 alpha-2 code in structure 3.
#pragma once

#include "geodata/geo_reader.h"

#include <memory>
#include <string>
#include <string_view>

namespace iploc {

// Whether the first bytes name a structure version this reader knows (2 or 3). Only a hint:
// ReadIp2regionXdb checks the whole file.
bool LooksLikeIp2regionXdb(std::string_view bytes);

// A reader of the .xdb in `bytes`, after checking the header, that every vector index slot
// points at whole segment entries inside the segment index, that the segments are in order and
// do not overlap, and that every text lies inside the file. Empty with `error` saying what is
// wrong otherwise.
std::unique_ptr<GeoReader> ReadIp2regionXdb(DatabaseBytes bytes, std::string& error);

} // namespace iploc

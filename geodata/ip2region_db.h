// The ip2region .db format (the file of the ip2region 2.x packages), IPv4 only.
//
// An 8-byte header holds the offsets of the first and the last index entry (little-endian
// u32). Index entries are 12 bytes: start u32, end u32 (both addresses included), and a u32
// whose low 24 bits are the offset of the entry's record and high 8 bits its length. A record
// is a 4-byte city id followed by UTF-8 text 国家|区域|省份|城市|ISP, "0" for a value not known.
#pragma once

#include "geodata/geo_reader.h"

#include <memory>
#include <string>
#include <string_view>

namespace iploc {

// Whether the first bytes have the shape of a .db header (two offsets of 12-byte entries, in
// order). Only a hint: ReadIp2regionDb checks the whole index.
bool LooksLikeIp2regionDb(std::string_view bytes);

// A reader of the .db in `bytes`, after checking that the index lies inside the file, its
// ranges are in order and do not overlap, and every record lies inside the file. Empty with
// `error` saying what is wrong otherwise.
std::unique_ptr<GeoReader> ReadIp2regionDb(DatabaseBytes bytes, std::string& error);

} // namespace iploc

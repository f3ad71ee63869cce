// The special-purpose address ranges (loopback, private networks, documentation, ...)
// that are known without any database.
#pragma once

#include "geodata/range_table.h"

namespace iploc {

// The built-in ranges, IPv4 and IPv6. Each is labelled in "country" ("本机地址", "局域网", ...);
// the other four values are empty.
const AddressRanges& SpecialRanges();

} // namespace iploc

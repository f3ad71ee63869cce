/*
 * Finds an address in the special ranges, then the overlay, then each database in order, after
 * turning an IPv4-mapped IPv6 address into its IPv4 address.
 */
#include "geodata/locator.h"

#include "geodata/special_ranges.h"

namespace iploc {

Location Locator::Find(const IpAddress& asked) const {
    IpAddress address = asked;
    if (!asked.isV4()) {
        if (const auto mapped = MappedIpv4(asked.v6())) address = IpAddress::V4(*mapped);
    }
    if (const Location* special = SpecialRanges().Find(address)) return *special;
    if (const Location* corrected = overlay_.Find(address)) return *corrected;
    for (const auto& database : databases_) {
        if (auto location = database->Find(address)) return std::move(*location);
    }
    return {};
}

} // namespace iploc

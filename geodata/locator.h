// Finds the location of an address: the built-in special-purpose ranges first, then the
// correction overlay, then the databases in the order given.
#pragma once

#include "geodata/geo_reader.h"
#include "geodata/range_table.h"

#include <memory>
#include <vector>

namespace iploc {

class Locator {
public:
    // Only the built-in ranges.
    Locator() = default;
    Locator(AddressRanges overlay, std::vector<std::unique_ptr<GeoReader>> databases)
        : overlay_(std::move(overlay)), databases_(std::move(databases)) {}

    // The location of `address`: from the first source that knows it, all five values empty when
    // none does. An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is located as the IPv4 address.
    // Safe to call from several threads at once.
    Location Find(const IpAddress& address) const;

    std::size_t overlayRanges() const { return overlay_.size(); }
    std::size_t databaseCount() const { return databases_.size(); }

private:
    AddressRanges overlay_;
    std::vector<std::unique_ptr<GeoReader>> databases_;
};

} // namespace iploc

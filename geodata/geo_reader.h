// The one interface every IP database reader offers.
#pragma once

#include "geodata/ip_address.h"
#include "geodata/location.h"

#include <memory>
#include <optional>
#include <string_view>

namespace iploc {

class GeoReader {
public:
    virtual ~GeoReader() = default;

    // The five values the database holds for `address`, or nothing when it does not know the
    // address (no range holds it, the range's values are all empty, or the address is of a
    // family the database does not cover). Safe to call from several threads at once.
    virtual std::optional<Location> Find(const IpAddress& address) const = 0;

    // The format's name for messages ("ip2region .db", ...).
    virtual std::string_view formatName() const = 0;
};

// The bytes of a database and what keeps them alive (a mapping, or nothing when the caller
// keeps them alive itself, as the fuzz targets do).
struct DatabaseBytes {
    std::string_view bytes;
    std::shared_ptr<const void> keeper;
};

} // namespace iploc

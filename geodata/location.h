// The five values the service answers for an address.
#pragma once

#include <string>

namespace iploc {

// UTF-8 texts; an empty one is a value the source does not give.
struct Location {
    std::string country;
    std::string province;
    std::string city;
    std::string area;
    std::string isp;

    bool operator==(const Location&) const = default;
    bool empty() const {
        return country.empty() && province.empty() && city.empty() && area.empty() && isp.empty();
    }
};

} // namespace iploc

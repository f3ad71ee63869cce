#include "location_service/locator.h"

#include "location_service/special_ranges.h"

namespace iploc {

// Special ranges are asked first and so take precedence over loaded_. An address found in neither
// gets the shared empty Location.
const Location& Locator::Find(std::uint32_t address) const {
    static const Location unknown;
    if (const Range* special = SpecialRanges().Find(address)) return special->location;
    if (const Range* range = loaded_.Find(address)) return range->location;
    return unknown;
}

} // namespace iploc

// Chinese country names from ISO 3166 alpha-2 codes, for databases that hold only a code or
// name places in English.
#pragma once

#include <string>
#include <string_view>

namespace iploc {

// The simplified Chinese name of the country or region with the two-letter `code` (either
// case), from ICU's display names ("US" -> "美国"); empty when the code is not one ICU names.
std::string ChineseCountryName(std::string_view code);

} // namespace iploc

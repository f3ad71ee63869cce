// The '|'-separated region texts of the ip2region databases.
#pragma once

#include "geodata/location.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace iploc {

// The five fields of `text`; empty when it does not hold exactly five.
std::optional<std::array<std::string_view, 5>> SplitRegionText(std::string_view text);

// A field's value: "0", which these databases write for "not known", becomes empty.
std::string FieldValue(std::string_view field);

// 国家|区域|省份|城市|ISP, the order of the .db and of structure-2 .xdb files.
std::optional<Location> LocationFromCountryAreaText(std::string_view text);

// 国家|省份|城市|ISP|code (ISO 3166 alpha-2), the order of structure-3 .xdb files, whose places
// outside China are in English: the country is named in Chinese from its code where the code
// is known, else it is the text's own country field.
std::optional<Location> LocationFromCountryCodeText(std::string_view text);

} // namespace iploc

/*
 * Turns the five-field, '|'-separated region texts of ip2region databases into a Location:
 * SplitRegionText cuts the fields, FieldValue blanks each "0", and the two layouts differ in field
 * order and country source.
 */
#include "geodata/region_text.h"

#include "geodata/country_names.h"

namespace iploc {

std::optional<std::array<std::string_view, 5>> SplitRegionText(std::string_view text) {
    std::array<std::string_view, 5> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t bar = text.find('|');
        const bool last = i + 1 == fields.size();
        // Fields 0 to 3 need a following bar and the last needs none, so "a|b|c|d" and
        // "a|b|c|d|e|f" both fail.
        if (last != (bar == std::string_view::npos)) return std::nullopt;
        fields[i] = text.substr(0, bar);
        if (!last) text.remove_prefix(bar + 1);
    }
    return fields;
}

std::string FieldValue(std::string_view field) {
    return field == "0" ? std::string() : std::string(field);
}

std::optional<Location> LocationFromCountryAreaText(std::string_view text) {
    const auto fields = SplitRegionText(text);
    if (!fields) return std::nullopt;
    const auto& [country, area, province, city, isp] = *fields;
    // The text holds area second, but Location takes it fourth.
    return Location{FieldValue(country), FieldValue(province), FieldValue(city), FieldValue(area),
                    FieldValue(isp)};
}

std::optional<Location> LocationFromCountryCodeText(std::string_view text) {
    const auto fields = SplitRegionText(text);
    if (!fields) return std::nullopt;
    const auto& [country, province, city, isp, code] = *fields;
    std::string countryName = ChineseCountryName(FieldValue(code));
    // An empty name from the code falls back to the text's own country; this layout has no area.
    if (countryName.empty()) countryName = FieldValue(country);
    return Location{std::move(countryName), FieldValue(province), FieldValue(city), std::string(),
                    FieldValue(isp)};
}

} // namespace iploc

/*
 * Builds the service's JSON bodies with nlohmann's ordered_json, so members appear in the order
 * they are set, and picks the status for a lookup: 400 for a missing or unparsable ip, otherwise
 * 200 with the trimmed address and its location.
 */
#include "location_service/answer.h"

#include "geodata/ip_address.h"

#include <nlohmann/json.hpp>

namespace iploc {

namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& json) {
    // Compact output; invalid UTF-8 becomes U+FFFD instead of throwing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

HttpAnswer AnswerLookup(const Locator& locator, const std::string* ip) {
    if (!ip) return {400, ErrorJson("missing ip parameter")};
    const auto address = ParseIpAddress(*ip);
    // The error echoes the ip as sent, blanks included.
    if (!address) return {400, ErrorJson("invalid address", ip)};
    return {200, LocationJson(TrimBlanks(*ip), locator.Find(*address))};
}

std::string LocationJson(std::string_view ip, const Location& location) {
    Json json = Json::object();
    json["ip"] = ip;
    json["country"] = location.country;
    json["province"] = location.province;
    json["city"] = location.city;
    json["area"] = location.area;
    json["isp"] = location.isp;
    return Dump(json);
}

std::string ErrorJson(std::string_view error, const std::string* ip) {
    Json json = Json::object();
    json["error"] = error;
    if (ip) json["ip"] = *ip;
    return Dump(json);
}

} // namespace iploc

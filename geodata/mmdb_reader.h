// MaxMind DB (.mmdb) files, IPv4 and IPv6, read through libmaxminddb.
#pragma once

#include "geodata/geo_reader.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace iploc {

// Whether `bytes` carry the metadata marker of a MaxMind DB in their last 128 KiB.
bool LooksLikeMmdb(std::string_view bytes);

// A reader of the .mmdb at `path` (mapped by libmaxminddb), after libmaxminddb's own checks
// of its metadata and search tree size. Empty with `error` saying what is wrong otherwise.
//
// The values: country = country.names (zh-CN, else en), else the Chinese name of the country's
// code (country.iso_code or a top-level country_code); province = subdivisions[0].names; city =
// city.names (zh-CN, else en); isp = isp, else organization, else
// autonomous_system_organization; area is empty.
std::unique_ptr<GeoReader> OpenMmdb(const std::filesystem::path& path, std::string& error);

} // namespace iploc

// Opening an IP database file whatever its format.
#pragma once

#include "geodata/geo_reader.h"

#include <filesystem>
#include <memory>
#include <string>

namespace iploc {

// A reader of the database at `path`, its format told by the file's content, not its name:
// MaxMind .mmdb (its metadata marker), ip2region .xdb (structure version 2 or 3 at the start),
// ip2region .db (a header of index offsets). The file is mapped read-only, never copied, and
// checked through before it is used. Empty with `error` = "<path>: <what is wrong>" when it
// cannot be read, is damaged or truncated, or is none of these formats.
std::unique_ptr<GeoReader> OpenGeoDatabase(const std::filesystem::path& path, std::string& error);

} // namespace iploc

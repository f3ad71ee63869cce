// Where the installed IP databases are.
//
// The build copies the data files to <build>/share/iploc and `cmake --install` puts them in
// <prefix>/share/iploc, while the executables are in <build>/bin and <prefix>/bin: so every
// executable finds the data at <directory of the executable>/../share/iploc, in the build tree
// and installed alike.
#pragma once

#include <filesystem>
#include <vector>

namespace iploc {

// The IPv4 database (ip2region .db) and the IPv4 + IPv6 country database (.mmdb).
inline constexpr const char* kIpv4DatabaseFile = "ip2region.db";
inline constexpr const char* kCountryDatabaseFile = "geo-whois-asn-country.mmdb";

// <directory of `executable`>/../share/iploc, normalised.
std::filesystem::path DataDirOf(const std::filesystem::path& executable);

// DataDirOf the running executable (/proc/self/exe); empty when that cannot be read.
std::filesystem::path InstalledDataDir();

// The databases asked when none is named, in the order they are asked: the .db (IPv4), then
// the .mmdb (IPv6, and IPv4 where the .db knows nothing).
std::vector<std::filesystem::path> DefaultDatabaseFiles();

} // namespace iploc

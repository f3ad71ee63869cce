#include "geodata/geo_database.h"

#include "geodata/ip2region_db.h"
#include "geodata/ip2region_xdb.h"
#include "geodata/mapped_file.h"
#include "geodata/mmdb_reader.h"

namespace iploc {

namespace {

std::unique_ptr<GeoReader> ReadMappedFile(const std::filesystem::path& path, std::string& error) {
    auto file = MappedFile::Open(path, error);
    if (!file) return nullptr;
    const std::string_view bytes = file->bytes();
    if (bytes.empty()) {
        error = "the file is empty";
        return nullptr;
    }
    // The .mmdb marker is the strongest sign, then the .xdb version field; a .db header is
    // least distinctive, so it is tried last.
    if (LooksLikeMmdb(bytes)) return OpenMmdb(path, error);
    auto keeper = std::make_shared<const MappedFile>(std::move(*file));
    if (LooksLikeIp2regionXdb(bytes)) return ReadIp2regionXdb({bytes, keeper}, error);
    if (LooksLikeIp2regionDb(bytes)) return ReadIp2regionDb({bytes, keeper}, error);
    error = "not an IP database this program reads (ip2region .db or .xdb, MaxMind .mmdb)";
    return nullptr;
}

} // namespace

std::unique_ptr<GeoReader> OpenGeoDatabase(const std::filesystem::path& path, std::string& error) {
    auto reader = ReadMappedFile(path, error);
    if (!reader) error = path.string() + ": " + error;
    return reader;
}

} // namespace iploc

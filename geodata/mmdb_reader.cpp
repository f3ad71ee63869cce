/*
 * Reads MaxMind DB files through libmaxminddb. OpenMmdb opens the file in mmap mode and wraps it
 * in an MmdbReader. Find turns the address into a sockaddr, looks it up, and decodes the record's
 * text values into a Location. Decoded Locations are cached by record offset behind a shared
 * mutex, so concurrent finds mostly take only a shared lock.
 */
#include "geodata/mmdb_reader.h"

#include "geodata/country_names.h"

#include <cerrno>
#include <cstring>
#include <maxminddb.h>
#include <mutex>
#include <netinet/in.h>
#include <shared_mutex>
#include <sys/socket.h>
#include <unordered_map>

namespace iploc {

namespace {

constexpr std::string_view kMetadataMarker = "\xAB\xCD\xEFMaxMind.com";
// 128 KiB from the end of the file, the part LooksLikeMmdb searches.
constexpr std::size_t kMetadataSearchSize = 128 * 1024;
// Decoded data records kept per reader; a country database has a few hundred, a city database
// many more, of which the first ones met are kept.
constexpr std::size_t kMaxCachedRecords = 65536;

using Path = const char* const[];
constexpr Path kCountryZh = {"country", "names", "zh-CN", nullptr};
constexpr Path kCountryEn = {"country", "names", "en", nullptr};
constexpr Path kCountryIso = {"country", "iso_code", nullptr};
constexpr Path kCountryCode = {"country_code", nullptr};
constexpr Path kProvinceZh = {"subdivisions", "0", "names", "zh-CN", nullptr};
constexpr Path kProvinceEn = {"subdivisions", "0", "names", "en", nullptr};
constexpr Path kCityZh = {"city", "names", "zh-CN", nullptr};
constexpr Path kCityEn = {"city", "names", "en", nullptr};
constexpr Path kIsp = {"isp", nullptr};
constexpr Path kOrganization = {"organization", nullptr};
constexpr Path kAsOrganization = {"autonomous_system_organization", nullptr};

struct MmdbCloser {
    void operator()(MMDB_s* mmdb) const {
        MMDB_close(mmdb);
        // MMDB_close releases what the open database holds but not the MMDB_s itself, which was
        // allocated with new.
        delete mmdb;
    }
};
using MmdbPtr = std::unique_ptr<MMDB_s, MmdbCloser>;

// The text at `path` below `entry`; empty when it is missing or not text.
std::string TextAt(MMDB_entry_s entry, const char* const* path) {
    MMDB_entry_data_s data{};
    // A failed lookup, a missing key and a value of another type all give an empty text.
    if (MMDB_aget_value(&entry, &data, path) != MMDB_SUCCESS || !data.has_data ||
        data.type != MMDB_DATA_TYPE_UTF8_STRING) {
        return {};
    }
    return std::string(data.utf8_string, data.data_size);
}

// The first non-empty text among `paths`.
template <typename... Paths>
std::string FirstText(const MMDB_entry_s& entry, const Paths&... paths) {
    std::string text;
    ((text.empty() ? (void)(text = TextAt(entry, paths)) : (void)0), ...);
    return text;
}

std::string CountryName(const MMDB_entry_s& entry) {
    if (std::string name = FirstText(entry, kCountryZh, kCountryEn); !name.empty()) return name;
    const std::string code = FirstText(entry, kCountryIso, kCountryCode);
    // When no Chinese name is known for the code, the code itself is used.
    std::string name = ChineseCountryName(code);
    return name.empty() ? code : name;
}

Location DecodeLocation(const MMDB_entry_s& entry) {
    // The Location fields in order: country, province, city, area (always empty here), isp.
    return Location{CountryName(entry), FirstText(entry, kProvinceZh, kProvinceEn),
                    FirstText(entry, kCityZh, kCityEn), std::string(),
                    FirstText(entry, kIsp, kOrganization, kAsOrganization)};
}

// The values of data records already decoded, by the record's offset. Many networks share one
// record, and decoding asks libmaxminddb for up to eleven paths, so this makes most lookups a
// tree walk and a hash probe.
class RecordCache {
public:
    std::optional<Location> Get(std::uint32_t offset) const {
        std::shared_lock lock(mutex_);
        const auto found = records_.find(offset);
        if (found == records_.end()) return std::nullopt;
        return found->second;
    }

    void Put(std::uint32_t offset, const Location& location) {
        std::unique_lock lock(mutex_);
        // Once full, new records are simply not stored and none is evicted, so the cache keeps the
        // first 65536 offsets it meets.
        if (records_.size() < kMaxCachedRecords) records_.emplace(offset, location);
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::uint32_t, Location> records_;
};

class MmdbReader final : public GeoReader {
public:
    explicit MmdbReader(MmdbPtr mmdb) : mmdb_(std::move(mmdb)) {}

    std::optional<Location> Find(const IpAddress& address) const override {
        int error = MMDB_SUCCESS;
        const MMDB_lookup_result_s result = Lookup(address, error);
        if (error != MMDB_SUCCESS || !result.found_entry) return std::nullopt;
        // Two threads missing the same offset both decode it; emplace keeps whichever Put comes
        // first.
        std::optional<Location> location = cache_.Get(result.entry.offset);
        if (!location) {
            location = DecodeLocation(result.entry);
            cache_.Put(result.entry.offset, *location);
        }
        // Empty decodings are cached too, but still return nullopt so Locator tries the next
        // source.
        if (location->empty()) return std::nullopt;
        return location;
    }

    std::string_view formatName() const override { return "MaxMind .mmdb"; }

private:
    MMDB_lookup_result_s Lookup(const IpAddress& address, int& error) const {
        if (address.isV4()) {
            sockaddr_in v4{};
            v4.sin_family = AF_INET;
            // v4() holds the first part in the high byte, and htonl turns that into the network
            // order s_addr needs.
            v4.sin_addr.s_addr = htonl(address.v4());
            return MMDB_lookup_sockaddr(mmdb_.get(), reinterpret_cast<const sockaddr*>(&v4), &error);
        }
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        std::memcpy(v6.sin6_addr.s6_addr, address.v6().data(), address.v6().size());
        return MMDB_lookup_sockaddr(mmdb_.get(), reinterpret_cast<const sockaddr*>(&v6), &error);
    }

    MmdbPtr mmdb_;
    mutable RecordCache cache_;
};

} // namespace

bool LooksLikeMmdb(std::string_view bytes) {
    // Only the last 128 KiB is searched, or the whole input when it is shorter.
    const std::size_t from = bytes.size() > kMetadataSearchSize ? bytes.size() - kMetadataSearchSize : 0;
    return bytes.substr(from).find(kMetadataMarker) != std::string_view::npos;
}

std::unique_ptr<GeoReader> OpenMmdb(const std::filesystem::path& path, std::string& error) {
    // Until MMDB_open succeeds there is nothing to close: on failure it frees what it took.
    auto opening = std::make_unique<MMDB_s>();
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, opening.get());
    if (status != MMDB_SUCCESS) {
        error = std::string("MaxMind .mmdb: ") + MMDB_strerror(status);
        if (status == MMDB_IO_ERROR || status == MMDB_FILE_OPEN_ERROR) {
            // errno is appended only for the two statuses that come from a failed system call.
            error += std::string(" (") + std::strerror(errno) + ")";
        }
        return nullptr;
    }
    // release hands ownership to MmdbPtr, so MmdbCloser both closes and deletes the database.
    return std::make_unique<MmdbReader>(MmdbPtr(opening.release()));
}

} // namespace iploc

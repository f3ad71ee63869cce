// Nanoseconds per lookup for each database reader against the plainest in-memory structure
// holding the same ranges: a sorted array of (first, last, five values), binary-searched, the
// values copied out (a reader returns them by value too). Every lookup asks for one of 65536
// uniformly random IPv4 addresses (the same list on both sides).
//
//   .db   the installed ip2region.db, against its own ranges in an array
//   .xdb  the same ranges written as a structure-2 .xdb (built in memory), against that array
//   .mmdb the installed country .mmdb, against an array of its IPv4 networks (walked out of its
//         search tree through libmaxminddb) and their values
//
//   build/bin/geodata_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "geodata/geo_database.h"
#include "geodata/ip2region_xdb.h"
#include "geodata/region_text.h"
#include "tests/geodata/database_builders.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <maxminddb.h>
#include <random>
#include <sstream>

namespace iploc {
namespace {

const std::filesystem::path kDataDir = IPLOC_GEODATA_DIR;

struct PlainRange {
    std::uint32_t first;
    std::uint32_t last;
    Location location;
};

struct Baseline {
    std::vector<PlainRange> ranges; // sorted, disjoint

    std::optional<Location> Find(std::uint32_t address) const {
        const auto after = std::upper_bound(
            ranges.begin(), ranges.end(), address,
            [](std::uint32_t value, const PlainRange& range) { return value < range.first; });
        if (after == ranges.begin() || address > (after - 1)->last) return std::nullopt;
        return (after - 1)->location;
    }
};

const std::vector<IpAddress>& Addresses() {
    static const std::vector<IpAddress> addresses = [] {
        std::mt19937 random(20240601);
        std::vector<IpAddress> list;
        for (int i = 0; i < 65536; ++i)
            list.push_back(IpAddress::V4(static_cast<std::uint32_t>(random())));
        return list;
    }();
    return addresses;
}

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The ranges and texts of the installed .db, read straight from its index.
std::vector<test::TextRange> DbRanges() {
    const std::string db = Contents(kDataDir / "ip2region.db");
    std::vector<test::TextRange> ranges;
    for (std::size_t entry = U32(db, 0); entry <= U32(db, 4); entry += 12) {
        const std::uint32_t data = U32(db, entry + 8);
        ranges.push_back({IpAddress::V4(U32(db, entry)), IpAddress::V4(U32(db, entry + 4)),
                          db.substr((data & 0xFFFFFF) + 4, (data >> 24) - 4)});
    }
    return ranges;
}

const std::vector<test::TextRange>& SharedDbRanges() {
    static const std::vector<test::TextRange> ranges = DbRanges();
    return ranges;
}

const Baseline& DbBaseline() {
    static const Baseline baseline = [] {
        Baseline built;
        for (const auto& range : SharedDbRanges()) {
            built.ranges.push_back(PlainRange{range.first.v4(), range.last.v4(),
                                              LocationFromCountryAreaText(range.text).value_or(Location{})});
        }
        return built;
    }();
    return baseline;
}

// Every IPv4 network of the .mmdb's search tree that leads to data, found by walking the tree
// from the node of ::/96 (where the format keeps IPv4).
void WalkNetworks(const MMDB_s& mmdb, std::uint32_t node, std::uint32_t first, int depth,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>& networks) {
    MMDB_search_node_s children{};
    if (MMDB_read_node(&mmdb, node, &children) != MMDB_SUCCESS) return;
    const std::uint64_t records[] = {children.left_record, children.right_record};
    const std::uint8_t types[] = {children.left_record_type, children.right_record_type};
    for (int side = 0; side < 2; ++side) {
        const std::uint32_t start = first | (side ? 1u << (31 - depth) : 0u);
        if (types[side] == MMDB_RECORD_TYPE_SEARCH_NODE && depth < 31) {
            WalkNetworks(mmdb, static_cast<std::uint32_t>(records[side]), start, depth + 1, networks);
        } else if (types[side] == MMDB_RECORD_TYPE_DATA) {
            const std::uint32_t size = depth == 0 ? 0x7FFFFFFF : (1u << (31 - depth)) - 1;
            networks.emplace_back(start, start + size);
        }
    }
}

const Baseline& MmdbBaseline(const GeoReader& reader) {
    static const Baseline baseline = [&] {
        MMDB_s mmdb{};
        if (MMDB_open((kDataDir / "geo-whois-asn-country.mmdb").c_str(), MMDB_MODE_MMAP, &mmdb) !=
            MMDB_SUCCESS) {
            return Baseline{};
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> networks;
        WalkNetworks(mmdb, mmdb.ipv4_start_node.node_value, 0, 0, networks);
        MMDB_close(&mmdb);
        Baseline built;
        for (const auto& [first, last] : networks) {
            built.ranges.push_back(
                PlainRange{first, last, reader.Find(IpAddress::V4(first)).value_or(Location{})});
        }
        return built;
    }();
    return baseline;
}

void RunReader(benchmark::State& state, const GeoReader& reader) {
    const auto& addresses = Addresses();
    std::size_t i = 0;
    for (auto _ : state) {
        auto location = reader.Find(addresses[i++ & 0xFFFF]);
        benchmark::DoNotOptimize(location);
    }
}

void RunBaseline(benchmark::State& state, const Baseline& baseline, std::size_t expectedRanges) {
    if (baseline.ranges.size() < expectedRanges)
        state.SkipWithError("the baseline's ranges could not be read");
    const auto& addresses = Addresses();
    std::size_t i = 0;
    for (auto _ : state) {
        auto location = baseline.Find(addresses[i++ & 0xFFFF].v4());
        benchmark::DoNotOptimize(location);
    }
    state.SetLabel(std::to_string(baseline.ranges.size()) + " ranges");
}

std::unique_ptr<GeoReader> OpenOrNull(const std::filesystem::path& path) {
    std::string error;
    return OpenGeoDatabase(path, error);
}

void DbReaderLookup(benchmark::State& state) {
    static const auto reader = OpenOrNull(kDataDir / "ip2region.db");
    if (!reader) return state.SkipWithError("cannot open ip2region.db");
    RunReader(state, *reader);
}
BENCHMARK(DbReaderLookup);

void XdbReaderLookup(benchmark::State& state) {
    static const std::string bytes = test::BuildXdb(2, SharedDbRanges());
    static const auto reader = [] {
        std::string error;
        return ReadIp2regionXdb({bytes, nullptr}, error);
    }();
    if (!reader) return state.SkipWithError("cannot read the built .xdb");
    RunReader(state, *reader);
}
BENCHMARK(XdbReaderLookup);

void DbRangesBinarySearch(benchmark::State& state) {
    RunBaseline(state, DbBaseline(), 1000);
}
BENCHMARK(DbRangesBinarySearch);

void MmdbReaderLookup(benchmark::State& state) {
    static const auto reader = OpenOrNull(kDataDir / "geo-whois-asn-country.mmdb");
    if (!reader) return state.SkipWithError("cannot open the .mmdb");
    RunReader(state, *reader);
}
BENCHMARK(MmdbReaderLookup);

void MmdbRangesBinarySearch(benchmark::State& state) {
    static const auto reader = OpenOrNull(kDataDir / "geo-whois-asn-country.mmdb");
    if (!reader) return state.SkipWithError("cannot open the .mmdb");
    RunBaseline(state, MmdbBaseline(*reader), 1000);
}
BENCHMARK(MmdbRangesBinarySearch);

} // namespace
} // namespace iploc

BENCHMARK_MAIN();

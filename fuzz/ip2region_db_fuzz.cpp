// The ip2region .db reader on a fuzzed file held in memory: the checks at open, then lookups.
#include "fuzz/geo_probe.h"
#include "geodata/ip2region_db.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file = iploc::fuzz::AsView(data, size);
    std::string error;
    const auto reader = iploc::ReadIp2regionDb({file, nullptr}, error);
    iploc::fuzz::Expect(reader ? error.empty() : !error.empty(), "a refused file without a message");
    if (reader) iploc::fuzz::ProbeReader(*reader, file);
    return 0;
}

// Opening a fuzzed file as the service does (format told by content), which for a MaxMind DB
// means libmaxminddb's checks at open, then lookups through the .mmdb reader.
#include "fuzz/geo_probe.h"
#include "fuzz/temp_file.h"
#include "geodata/geo_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = iploc::fuzz::AsView(data, size);
    const auto path = iploc::fuzz::WriteScratchFile("fuzz.mmdb", input);
    std::string error;
    const auto reader = iploc::OpenGeoDatabase(path, error);
    iploc::fuzz::Expect(reader ? error.empty() : error.rfind(path.string() + ": ", 0) == 0,
                        "a refused file without a message naming it");
    if (reader) iploc::fuzz::ProbeReader(*reader, input);
    return 0;
}

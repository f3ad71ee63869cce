// The ip2region .xdb reader on a fuzzed file held in memory: the checks at open, then lookups.
//
// A real .xdb holds a 512 KiB vector index, far more than a fuzz input should be. So an input
// is first tried as a whole file, and then expanded: its first 256 bytes are the header, then
// come a u16 count n and n slots (u16 slot number, u32 first, u32 last) written into an
// otherwise empty vector index, and the rest is placed after the vector index (at byte 524544),
// where segment entries and texts live. fuzz/corpus/ip2region_xdb holds inputs of that form.
#include "fuzz/geo_probe.h"
#include "geodata/ip2region_xdb.h"

namespace {

constexpr std::size_t kHeaderSize = 256;
constexpr std::size_t kSlotSize = 8;
constexpr std::size_t kSegmentsStart = kHeaderSize + 65536 * kSlotSize;
constexpr std::size_t kSlotRecordSize = 10;

std::uint16_t U16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::string Expand(std::string_view input) {
    std::string file(kSegmentsStart, '\0');
    file.replace(0, kHeaderSize, input.substr(0, kHeaderSize));
    input.remove_prefix(kHeaderSize);
    const std::size_t count = input.size() >= 2 ? U16(input, 0) : 0;
    input.remove_prefix(std::min<std::size_t>(2, input.size()));
    for (std::size_t i = 0; i < count && input.size() >= kSlotRecordSize; ++i) {
        file.replace(kHeaderSize + U16(input, 0) * kSlotSize, kSlotSize, input.substr(2, kSlotSize));
        input.remove_prefix(kSlotRecordSize);
    }
    return file.append(input);
}

void Read(std::string_view file, std::string_view input) {
    std::string error;
    const auto reader = iploc::ReadIp2regionXdb({file, nullptr}, error);
    iploc::fuzz::Expect(reader ? error.empty() : !error.empty(), "a refused file without a message");
    if (reader) iploc::fuzz::ProbeReader(*reader, input.substr(std::min(kHeaderSize, input.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = iploc::fuzz::AsView(data, size);
    Read(input, input);
    if (input.size() >= kHeaderSize) Read(Expand(input), input);
    return 0;
}

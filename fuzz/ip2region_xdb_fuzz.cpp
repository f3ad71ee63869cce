// The ip2region .xdb reader on a fuzzed file held in memory: the checks at open, then lookups.
//
// A real .xdb holds a 512 KiB vector index, far more than a fuzz input should be. So an input
// is first tried as a whole file, and then expanded: its first 256 bytes are the header, then
// come a u16 count n and n slots (u16 slot number, u32 first, u32 last) written into an
// otherwise empty vector index, and the rest is placed after the vector index (at byte 524544),
// where segment entries and texts live. fuzz/corpus/ip2region_xdb holds inputs of that form.
#include "fuzz/geo_probe.h"
#include "geodata/ip2region_xdb.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sanitizer/asan_interface.h>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 256;
constexpr std::size_t kSlotSize = 8;
constexpr std::size_t kSegmentsStart = kHeaderSize + 65536 * kSlotSize;
constexpr std::size_t kSlotRecordSize = 10;
constexpr std::size_t kMaxTail = 1 << 20;

std::uint16_t U16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// One zeroed buffer for every expanded file: a fresh 512 KiB allocation per input would cost
// more than the reading. The bytes past the file are poisoned, so that AddressSanitizer still
// reports a read beyond the end of the file.
class ExpandedFile {
public:
    ExpandedFile() : buffer_(new char[kSegmentsStart + kMaxTail]()) {}

    std::string_view Fill(std::string_view input) {
        std::memcpy(buffer_.get(), input.data(), kHeaderSize);
        input.remove_prefix(kHeaderSize);
        const std::size_t count = input.size() >= 2 ? U16(input, 0) : 0;
        input.remove_prefix(std::min<std::size_t>(2, input.size()));
        for (std::size_t i = 0; i < count && input.size() >= kSlotRecordSize; ++i) {
            const std::size_t slot = kHeaderSize + U16(input, 0) * kSlotSize;
            std::memcpy(buffer_.get() + slot, input.data() + 2, kSlotSize);
            slots_.push_back(slot);
            input.remove_prefix(kSlotRecordSize);
        }
        tail_ = std::min(input.size(), kMaxTail);
        std::memcpy(buffer_.get() + kSegmentsStart, input.data(), tail_);
        ASAN_POISON_MEMORY_REGION(buffer_.get() + kSegmentsStart + tail_, kMaxTail - tail_);
        return {buffer_.get(), kSegmentsStart + tail_};
    }

    // Back to all zeros.
    void Clear() {
        ASAN_UNPOISON_MEMORY_REGION(buffer_.get() + kSegmentsStart + tail_, kMaxTail - tail_);
        std::memset(buffer_.get(), 0, kHeaderSize);
        for (const std::size_t slot : slots_)
            std::memset(buffer_.get() + slot, 0, kSlotSize);
        std::memset(buffer_.get() + kSegmentsStart, 0, tail_);
        slots_.clear();
    }

private:
    std::unique_ptr<char[]> buffer_;
    std::vector<std::size_t> slots_;
    std::size_t tail_ = 0;
};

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
    if (input.size() >= kHeaderSize) {
        static ExpandedFile expanded;
        Read(expanded.Fill(input), input);
        expanded.Clear();
    }
    return 0;
}

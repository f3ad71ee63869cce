/*
 * Reads ip2region .db files, IPv4 only. ReadIp2regionDb first checks the header's shape, then
 * checks that the last index entry fits in the file, then validates every entry once with
 * CheckEntries. Only after that does it build an Ip2regionDb, which keeps the mapped bytes alive
 * through DatabaseBytes. Find binary-searches the index, which is known at that point to hold
 * sorted, disjoint ranges, and decodes the matching entry's record into a Location.
 */
#include "geodata/ip2region_db.h"

#include "geodata/little_endian.h"
#include "geodata/region_text.h"

namespace iploc {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kCityIdSize = 4;

struct Entry {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t recordOffset;
    std::uint32_t recordLength; // city id included
};

Entry EntryAt(std::string_view bytes, std::size_t offset) {
    const std::uint32_t data = U32At(bytes, offset + 8);
    // The third word packs the record: for example 0x0A001234 gives offset 0x001234 from the low
    // 24 bits and length 10 from the high 8.
    return {U32At(bytes, offset), U32At(bytes, offset + 4), data & 0xFFFFFF, data >> 24};
}

class Ip2regionDb final : public GeoReader {
public:
    Ip2regionDb(DatabaseBytes bytes, std::size_t firstEntry, std::size_t count)
        : bytes_(std::move(bytes)), firstEntry_(firstEntry), count_(count) {}

    std::optional<Location> Find(const IpAddress& address) const override {
        if (!address.isV4()) return std::nullopt;
        const std::uint32_t value = address.v4();
        std::size_t low = 0;
        std::size_t high = count_;
        // The search relies on the ranges being strictly ascending and disjoint, as CheckEntries
        // required at open, so at most one entry can contain the address, in about log2(count_)
        // probes.
        while (low < high) {
            // Written as low plus half the gap so that low + high can never overflow.
            const std::size_t middle = low + (high - low) / 2;
            const Entry entry = EntryAt(bytes_.bytes, firstEntry_ + middle * kEntrySize);
            if (value < entry.start) {
                high = middle;
            } else if (value > entry.end) {
                low = middle + 1;
            } else {
                return RecordLocation(entry);
            }
        }
        return std::nullopt;
    }

    std::string_view formatName() const override { return "ip2region .db"; }

private:
    std::optional<Location> RecordLocation(const Entry& entry) const {
        // Checked when the file was opened; checked again since it costs nothing.
        if (entry.recordLength < kCityIdSize || !Fits(bytes_.bytes, entry.recordOffset, entry.recordLength)) {
            return std::nullopt;
        }
        // The text after the 4-byte city id is the location text; a record of exactly 4 bytes
        // gives empty text.
        auto location = LocationFromCountryAreaText(
            bytes_.bytes.substr(entry.recordOffset + kCityIdSize, entry.recordLength - kCityIdSize));
        // A record whose text yields no values is reported as unknown, the same as an address no
        // range holds.
        if (!location || location->empty()) return std::nullopt;
        return location;
    }

    DatabaseBytes bytes_;
    std::size_t firstEntry_;
    std::size_t count_;
};

std::string Bytes(std::uint64_t first, std::uint64_t last) {
    return "bytes " + std::to_string(first) + "-" + std::to_string(last);
}

// What is wrong with entry `index`, or empty.
std::string CheckEntry(std::string_view bytes, const Entry& entry, const Entry* previous) {
    if (entry.start > entry.end) return "its start address comes after its end address";
    // Each range must start past the previous end, so ranges never overlap or repeat and Find's
    // binary search is well defined.
    if (previous && entry.start <= previous->end) return "its range does not follow the one before it";
    if (entry.recordLength < kCityIdSize) return "its record is shorter than the 4-byte city id";
    if (!Fits(bytes, entry.recordOffset, entry.recordLength)) {
        return "its record (" +
               Bytes(entry.recordOffset, std::uint64_t{entry.recordOffset} + entry.recordLength - 1) +
               ") lies outside the file";
    }
    return {};
}

std::string CheckEntries(std::string_view bytes, std::size_t firstEntry, std::size_t count) {
    // Starts zeroed but is only compared from the second entry on, since the first is checked with
    // no predecessor.
    Entry previous{};
    for (std::size_t i = 0; i < count; ++i) {
        const Entry entry = EntryAt(bytes, firstEntry + i * kEntrySize);
        if (std::string fault = CheckEntry(bytes, entry, i > 0 ? &previous : nullptr); !fault.empty()) {
            return "index entry " + std::to_string(i) + ": " + fault;
        }
        previous = entry;
    }
    return {};
}

} // namespace

bool LooksLikeIp2regionDb(std::string_view bytes) {
    if (bytes.size() < kHeaderSize) return false;
    const std::uint32_t first = U32At(bytes, 0);
    const std::uint32_t last = U32At(bytes, 4);
    // first below 8 would put the index inside the header, and a gap that is not a multiple of 12
    // cannot hold whole entries.
    return first >= kHeaderSize && last >= first && (last - first) % kEntrySize == 0;
}

std::unique_ptr<GeoReader> ReadIp2regionDb(DatabaseBytes bytes, std::string& error) {
    const std::string_view data = bytes.bytes;
    if (!LooksLikeIp2regionDb(data)) {
        error = "ip2region .db: the header does not give the offsets of an index of 12-byte entries";
        return nullptr;
    }
    const std::uint32_t first = U32At(data, 0);
    const std::uint32_t last = U32At(data, 4);
    // Only the last entry is bounds-checked: the entries run contiguously from first up to last,
    // so if this one fits, the whole index does.
    if (!Fits(data, last, kEntrySize)) {
        error = "ip2region .db: the index (" + Bytes(first, std::uint64_t{last} + kEntrySize - 1) +
                ") runs past the end of the file (" + std::to_string(data.size()) +
                " bytes): the file is truncated or is not an ip2region .db";
        return nullptr;
    }
    // Both ends count: first 8 and last 32 give 24 / 12 + 1 = 3 entries, at offsets 8, 20 and 32.
    const std::size_t count = (last - first) / kEntrySize + 1;
    if (std::string fault = CheckEntries(data, first, count); !fault.empty()) {
        error = "ip2region .db: " + fault;
        return nullptr;
    }
    return std::make_unique<Ip2regionDb>(std::move(bytes), first, count);
}

} // namespace iploc

/*
 * Validates an ip2region .xdb image once, then answers lookups from it without further bounds
 * checks on the index. ReadIp2regionXdb reads the header and picks the IPv4 or IPv6 entry layout.
 * MakeReader then checks the segment index bounds, every vector index slot and each segment in
 * turn, and only then builds an Ip2regionXdb that owns the bytes. Find picks a vector slot from
 * the address's first two bytes, binary searches that slot's entries, and decodes the matching
 * entry's text with the layout chosen by the structure version.
 */
#include "geodata/ip2region_xdb.h"

#include "geodata/little_endian.h"
#include "geodata/region_text.h"

#include <cstring>

namespace iploc {

namespace {

constexpr std::size_t kHeaderSize = 256;
constexpr std::size_t kSlotSize = 8;
constexpr std::size_t kSlotCount = 256 * 256;
// 256 + 65536 × 8 = 524544: the first byte after the vector index, and the earliest place a
// segment entry may start.
constexpr std::size_t kSegmentsStart = kHeaderSize + kSlotCount * kSlotSize;

// How the two families' segment entries are laid out: start, end, u16 length, u32 offset.
struct Ipv4Segments {
    using Address = std::uint32_t;
    static constexpr std::size_t kAddressSize = 4;
    static constexpr bool kIpv4 = true;

    static Address Read(std::string_view bytes, std::size_t offset) { return U32At(bytes, offset); }
    static std::size_t Slot(Address address) { return address >> 16; }
};

struct Ipv6Segments {
    using Address = Ipv6Bytes;
    static constexpr std::size_t kAddressSize = 16;
    static constexpr bool kIpv4 = false;

    static Address Read(std::string_view bytes, std::size_t offset) {
        Address address;
        // The bytes are kept in network order, so std::array's lexicographic comparison orders
        // addresses numerically, which the binary search and CheckSegment rely on.
        std::memcpy(address.data(), bytes.data() + offset, address.size());
        return address;
    }
    // The first two bytes as a big-endian pair, matching the IPv4 slot (high 16 bits).
    static std::size_t Slot(const Address& address) { return std::size_t{address[0]} << 8 | address[1]; }
};

template <typename Segments>
struct Entry {
    // Offsets inside one entry: IPv4 end at 4, length at 8, text offset at 10, 14 bytes in all;
    // IPv6 at 16, 32 and 34, 38 bytes in all.
    static constexpr std::size_t kEnd = Segments::kAddressSize;
    static constexpr std::size_t kLength = 2 * Segments::kAddressSize;
    static constexpr std::size_t kOffset = kLength + 2;
    static constexpr std::size_t kSize = kOffset + 4;
};

enum class TextLayout { CountryArea, CountryCode };

template <typename Segments>
class Ip2regionXdb final : public GeoReader {
    using Address = typename Segments::Address;
    using Layout = Entry<Segments>;

public:
    Ip2regionXdb(DatabaseBytes bytes, TextLayout layout) : bytes_(std::move(bytes)), layout_(layout) {}

    std::optional<Location> Find(const IpAddress& address) const override {
        // A reader answers only its own family, so Locator moves on to the next database for the
        // other family.
        if (address.isV4() != Segments::kIpv4) return std::nullopt;
        Address key;
        if constexpr (Segments::kIpv4) {
            key = address.v4();
        } else {
            key = address.v6();
        }
        const std::string_view data = bytes_.bytes;
        // CheckHeader guaranteed the file holds the whole vector index, so both slot reads are in
        // bounds.
        const std::size_t slot = kHeaderSize + Segments::Slot(key) * kSlotSize;
        const std::uint32_t first = U32At(data, slot);
        const std::uint32_t last = U32At(data, slot + 4);
        // (0, 0) marks a slot with no segments; CheckVectorIndex skipped such slots, so no other
        // pair needs this test.
        if (first == 0 && last == 0) return std::nullopt;
        std::size_t low = 0;
        // The slot's entry count, with both ends inclusive: first == last gives 1. The search runs
        // over the half-open range [low, high) of entry numbers.
        std::size_t high = (last - first) / Layout::kSize + 1;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const std::size_t entry = first + middle * Layout::kSize;
            // A match needs start <= key <= end. Because segments ascend without overlap (checked
            // at open), at most one entry matches.
            if (key < Segments::Read(data, entry)) {
                high = middle;
            } else if (Segments::Read(data, entry + Layout::kEnd) < key) {
                low = middle + 1;
            } else {
                return TextLocation(entry);
            }
        }
        return std::nullopt;
    }

    std::string_view formatName() const override { return "ip2region .xdb"; }

private:
    std::optional<Location> TextLocation(std::size_t entry) const {
        const std::string_view data = bytes_.bytes;
        const std::uint16_t length = U16At(data, entry + Layout::kLength);
        const std::uint32_t offset = U32At(data, entry + Layout::kOffset);
        if (!Fits(data, offset, length)) return std::nullopt; // checked at open; costs nothing here
        const std::string_view text = data.substr(offset, length);
        auto location = layout_ == TextLayout::CountryArea ? LocationFromCountryAreaText(text)
                                                           : LocationFromCountryCodeText(text);
        // A text that does not parse or yields five empty values counts as unknown, so the next
        // source gets a chance.
        if (!location || location->empty()) return std::nullopt;
        return location;
    }

    DatabaseBytes bytes_;
    TextLayout layout_;
};

// ipVersion defaults to 4 because structure 2 headers have no IP version field.
struct Header {
    std::uint16_t version = 0;
    std::uint16_t ipVersion = 4;
    std::uint32_t firstSegment = 0;
    std::uint32_t lastSegment = 0;
};

std::string Span(std::uint64_t first, std::uint64_t last) {
    return "bytes " + std::to_string(first) + "-" + std::to_string(last);
}

std::string CheckHeader(std::string_view data, Header& header) {
    // Checking the size first puts every header read and every vector slot read below
    // kSegmentsStart inside the file.
    if (data.size() < kSegmentsStart) {
        return "the file (" + std::to_string(data.size()) +
               " bytes) is shorter than its header and vector index (" + std::to_string(kSegmentsStart) +
               " bytes): it is truncated";
    }
    header.version = U16At(data, 0);
    if (header.version != 2 && header.version != 3) {
        return "structure version " + std::to_string(header.version) +
               " is not one this program reads (2 or 3)";
    }
    // Only structure 3 stores the IP version, at byte 16.
    if (header.version == 3) header.ipVersion = U16At(data, 16);
    if (header.ipVersion != 4 && header.ipVersion != 6) {
        return "the header's IP version " + std::to_string(header.ipVersion) + " is neither 4 nor 6";
    }
    header.firstSegment = U32At(data, 8);
    header.lastSegment = U32At(data, 12);
    return {};
}

template <typename Segments>
std::string CheckSegmentIndex(std::string_view data, const Header& header) {
    constexpr std::size_t size = Entry<Segments>::kSize;
    const std::uint32_t first = header.firstSegment;
    const std::uint32_t last = header.lastSegment;
    // last < first is tested before the subtraction, so the unsigned difference cannot wrap. The
    // modulus keeps the span a whole number of entries.
    if (first < kSegmentsStart || last < first || (last - first) % size != 0) {
        return "the header's segment index offsets (" + std::to_string(first) + ", " + std::to_string(last) +
               ") do not describe " + std::to_string(size) + "-byte entries after the vector index";
    }
    // With the last entry fully inside the file and first <= last, every entry from first to last
    // lies inside the file.
    if (!Fits(data, last, size)) {
        // The end is computed in 64 bits so last + size - 1 cannot wrap past 32 bits.
        return "the segment index (" + Span(first, std::uint64_t{last} + size - 1) +
               ") runs past the end of the file (" + std::to_string(data.size()) + " bytes): it is truncated";
    }
    return {};
}

template <typename Segments>
std::string CheckVectorIndex(std::string_view data, const Header& header) {
    constexpr std::size_t size = Entry<Segments>::kSize;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const std::uint32_t first = U32At(data, kHeaderSize + slot * kSlotSize);
        const std::uint32_t last = U32At(data, kHeaderSize + slot * kSlotSize + 4);
        if (first == 0 && last == 0) continue;
        // Each non-empty slot must lie inside the segment index and land on entry boundaries, so
        // every entry Find computes starts on a real entry.
        if (first < header.firstSegment || last < first || last > header.lastSegment ||
            (first - header.firstSegment) % size != 0 || (last - first) % size != 0) {
            return "vector index slot " + std::to_string(slot) + " (" + std::to_string(first) + ", " +
                   std::to_string(last) + ") does not point at whole entries of the segment index";
        }
    }
    return {};
}

// What is wrong with the segment at `entry`, or empty.
template <typename Segments>
std::string CheckSegment(std::string_view data, std::size_t entry,
                         const typename Segments::Address* previousEnd) {
    using Layout = Entry<Segments>;
    const auto start = Segments::Read(data, entry);
    const auto end = Segments::Read(data, entry + Layout::kEnd);
    if (end < start) return "its start address comes after its end address";
    // The strict < refuses both overlap and a repeated end, while gaps between ranges are allowed.
    if (previousEnd && !(*previousEnd < start)) return "its range does not follow the one before it";
    const std::uint16_t length = U16At(data, entry + Layout::kLength);
    const std::uint32_t offset = U32At(data, entry + Layout::kOffset);
    if (!Fits(data, offset, length)) {
        return "its text (" + Span(offset, std::uint64_t{offset} + length - 1) + ") lies outside the file";
    }
    return {};
}

template <typename Segments>
std::string CheckSegments(std::string_view data, const Header& header) {
    constexpr std::size_t size = Entry<Segments>::kSize;
    // Relies on CheckSegmentIndex having run: the span is non-negative, a multiple of size, and
    // inside the file.
    const std::size_t count = (header.lastSegment - header.firstSegment) / size + 1;
    // Its value is not read for segment 0, which gets nullptr.
    typename Segments::Address previousEnd{};
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = header.firstSegment + i * size;
        if (std::string fault = CheckSegment<Segments>(data, entry, i > 0 ? &previousEnd : nullptr);
            !fault.empty()) {
            return "segment " + std::to_string(i) + ": " + fault;
        }
        previousEnd = Segments::Read(data, entry + Entry<Segments>::kEnd);
    }
    return {};
}

template <typename Segments>
std::unique_ptr<GeoReader> MakeReader(DatabaseBytes bytes, const Header& header, std::string& error) {
    const std::string_view data = bytes.bytes;
    // The checks run in this order because each relies on what the one before proved about the
    // segment index bounds.
    error = CheckSegmentIndex<Segments>(data, header);
    if (error.empty()) error = CheckVectorIndex<Segments>(data, header);
    if (error.empty()) error = CheckSegments<Segments>(data, header);
    if (!error.empty()) return nullptr;
    // Structure 2 texts hold country|area|…, structure 3 texts hold country|province|…|code, as
    // the header describes.
    const TextLayout layout = header.version == 2 ? TextLayout::CountryArea : TextLayout::CountryCode;
    return std::make_unique<Ip2regionXdb<Segments>>(std::move(bytes), layout);
}

} // namespace

bool LooksLikeIp2regionXdb(std::string_view bytes) {
    // Reads only the version; a file shorter than two bytes cannot hold it.
    if (bytes.size() < 2) return false;
    const std::uint16_t version = U16At(bytes, 0);
    return version == 2 || version == 3;
}

std::unique_ptr<GeoReader> ReadIp2regionXdb(DatabaseBytes bytes, std::string& error) {
    Header header;
    error = CheckHeader(bytes.bytes, header);
    std::unique_ptr<GeoReader> reader;
    if (error.empty()) {
        // The bytes move into whichever MakeReader runs; on a failed check they are released with
        // its arguments.
        reader = header.ipVersion == 4 ? MakeReader<Ipv4Segments>(std::move(bytes), header, error)
                                       : MakeReader<Ipv6Segments>(std::move(bytes), header, error);
    }
    // The format prefix goes on every failure, from the header check or from MakeReader's checks.
    if (!reader) error = "ip2region .xdb: " + error;
    return reader;
}

} // namespace iploc

/*
 * Builds small IP database files as in-memory byte strings for the reader tests: ip2region .db and
 * .xdb files from ordered text ranges, and MaxMind DB files from networks whose data is already
 * encoded. Each ip2region builder reserves a zeroed header, appends texts and then index entries,
 * and patches the header offsets last, once they are known, writing fields little-endian. The
 * MaxMind builder puts the networks in a binary trie and writes it as 24-bit big-endian records.
 * Then come a 16-byte separator, the deduplicated data section and the metadata.
 */
#include "tests/geodata/database_builders.h"

#include <array>
#include <map>

namespace iploc::test {

namespace {

// Writes the low 16 bits of value at out[at], low byte first; higher bits are dropped, and out
// must already hold at + 2 bytes because nothing is appended.
void PutU16(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// Overwrites four bytes already present, low byte first, so the header patches and AppendU32 can
// fill space reserved earlier.
void PutU32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void AppendU32(std::string& out, std::uint32_t value) {
    out.append(4, '\0');
    PutU32(out, out.size() - 4, value);
}

// The address's bytes in network order (4 or 16).
std::string NetworkBytes(const IpAddress& address) {
    if (!address.isV4()) return std::string(address.v6().begin(), address.v6().end());
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(address.v4() >> (24 - 8 * i) & 0xFF);
    return bytes;
}

std::size_t Slot(const IpAddress& address) {
    const std::string bytes = NetworkBytes(address);
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])) << 8 |
           static_cast<unsigned char>(bytes[1]);
}

// One segment entry is two IPv4 ends (little-endian u32s) or two IPv6 ends (16 network-order bytes
// each), then a 2-byte text length and a 4-byte text offset. That makes 14 or 38 bytes, the step
// BuildXdb uses; the family comes from range.first alone.
std::string XdbEntry(const TextRange& range, std::uint32_t textOffset) {
    std::string entry;
    if (range.first.isV4()) {
        AppendU32(entry, range.first.v4());
        AppendU32(entry, range.last.v4());
    } else {
        entry += NetworkBytes(range.first) + NetworkBytes(range.last);
    }
    entry.append(2, '\0');
    PutU16(entry, entry.size() - 2, static_cast<std::uint32_t>(range.text.size()));
    AppendU32(entry, textOffset);
    return entry;
}

} // namespace

// With one 10-byte text, the record sits at 8, the index at 22 and the file ends at 34. Both
// header words then hold 22.
std::string BuildDb(const std::vector<TextRange>& ranges) {
    std::string file(8, '\0');
    std::vector<std::uint32_t> records;
    for (const TextRange& range : ranges) {
        records.push_back(static_cast<std::uint32_t>(file.size()));
        AppendU32(file, 7); // city id
        file += range.text;
    }
    const auto first = static_cast<std::uint32_t>(file.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        AppendU32(file, ranges[i].first.v4());
        AppendU32(file, ranges[i].last.v4());
        // The record offset fills the low 24 bits and its length (text plus the 4-byte city id)
        // the top 8, so offsets must stay under 2^24 and texts at most 251 bytes.
        AppendU32(file, records[i] | static_cast<std::uint32_t>(ranges[i].text.size() + 4) << 24);
    }
    PutU32(file, 0, first);
    PutU32(file, 4, static_cast<std::uint32_t>(file.size() - 12));
    return file;
}

std::string BuildXdb(int structure, const std::vector<TextRange>& ranges) {
    // 256 header bytes plus 65536 slots of two u32 offsets gives 524544, where the texts begin.
    constexpr std::size_t kSegmentsStart = 256 + 65536 * 8;
    // The family is read from the first range only, and an empty list builds an IPv4 file.
    const bool ipv6 = !ranges.empty() && !ranges.front().first.isV4();
    std::string file(kSegmentsStart, '\0');
    PutU16(file, 0, static_cast<std::uint32_t>(structure));
    PutU16(file, 2, 1); // vector index policy
    PutU32(file, 4, 1700000000);
    if (structure >= 3) {
        PutU16(file, 16, ipv6 ? 6 : 4);
        PutU16(file, 18, 4);
    }
    std::vector<std::uint32_t> texts;
    for (const TextRange& range : ranges) {
        texts.push_back(static_cast<std::uint32_t>(file.size()));
        file += range.text;
    }
    const auto firstSegment = static_cast<std::uint32_t>(file.size());
    const std::size_t entrySize = ipv6 ? 38 : 14;
    // Each slot holds the offsets of the first and last entries whose ranges touch it. 0 means
    // unset and cannot clash with a real offset, since entries start past 524544.
    std::vector<std::array<std::uint32_t, 2>> slots(65536, {0, 0});
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto offset = static_cast<std::uint32_t>(firstSegment + i * entrySize);
        for (std::size_t slot = Slot(ranges[i].first); slot <= Slot(ranges[i].last); ++slot) {
            if (slots[slot][0] == 0) slots[slot][0] = offset;
            slots[slot][1] = offset;
        }
        file += XdbEntry(ranges[i], texts[i]);
    }
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        PutU32(file, 256 + slot * 8, slots[slot][0]);
        PutU32(file, 256 + slot * 8 + 4, slots[slot][1]);
    }
    PutU32(file, 8, firstSegment);
    // Header byte 12 gets the offset of the last entry, not the end of the file.
    PutU32(file, 12, static_cast<std::uint32_t>(file.size() - entrySize));
    return file;
}

namespace {

// A control byte (and extended type and size bytes) of the MaxMind DB data format.
std::string Control(int type, std::size_t size) {
    std::string out;
    // Types above 7 use the extended form: type bits 0 here, then a byte of type - 7, so an array
    // (11) writes 4.
    const int typeBits = type <= 7 ? type : 0;
    const auto put = [&](int sizeBits) { out += static_cast<char>(typeBits << 5 | sizeBits); };
    // Sizes under 29 fit in the low five bits. 29–284 write 29 plus one byte of size - 29, and 285
    // to 65820 write 30 plus two big-endian bytes of size - 285. A 300-byte text gives 0x5E, 0x00,
    // 0x0F.
    if (size < 29) {
        put(static_cast<int>(size));
    } else if (size < 285) {
        put(29);
    } else {
        put(30);
    }
    // The extended type byte goes before any size bytes, the order the format reads them in.
    if (type > 7) out += static_cast<char>(type - 7);
    if (size >= 285) {
        out += static_cast<char>((size - 285) >> 8);
        out += static_cast<char>((size - 285) & 0xFF);
    } else if (size >= 29) {
        out += static_cast<char>(size - 29);
    }
    return out;
}

// Uses the fewest big-endian bytes, so zero encodes as no bytes with size 0.
std::string Unsigned(int type, std::uint64_t value) {
    std::string bytes;
    for (; value != 0; value >>= 8)
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    return Control(type, bytes.size()) + bytes;
}

} // namespace

std::string MmdbText(const std::string& text) {
    return Control(2, text.size()) + text;
}

// Values must arrive encoded; only the keys are encoded here, as strings (type 2).
std::string MmdbMap(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = Control(7, members.size());
    for (const auto& [key, value] : members)
        out += MmdbText(key) + value;
    return out;
}

std::string MmdbArray(const std::vector<std::string>& items) {
    std::string out = Control(11, items.size());
    for (const std::string& item : items)
        out += item;
    return out;
}

namespace {

// A binary trie of the networks; a child is a node number, kEmpty, or -2 - (data index).
constexpr int kEmpty = -1;

struct Trie {
    std::vector<std::array<int, 2>> nodes{{kEmpty, kEmpty}};

    // Walks all bits but the last, making nodes where a child is below zero, then stores the leaf
    // on the last bit's side; a leaf met on the way would be replaced by a node, so networks must
    // be disjoint. Bits 0100 create nodes 1–3 and put the leaf on node 3's left.
    void Insert(const std::string& bits, int dataIndex) {
        int node = 0;
        for (std::size_t i = 0; i + 1 < bits.size(); ++i) {
            const int side = bits[i] - '0';
            if (nodes[node][side] < 0) {
                nodes.push_back({kEmpty, kEmpty}); // may move the nodes: index them afresh below
                nodes[node][side] = static_cast<int>(nodes.size() - 1);
            }
            node = nodes[node][side];
        }
        nodes[node][bits.back() - '0'] = -2 - dataIndex;
    }
};

// The first `count` bits of the network's address in the tree, as '0' and '1'.
std::string TreeBits(const MmdbNetwork& network, int ipVersion) {
    std::string bits;
    if (ipVersion == 6 && network.address.isV4()) bits.assign(96, '0');
    const std::string bytes = NetworkBytes(network.address);
    const int count = network.prefixLength + static_cast<int>(bits.size());
    for (unsigned char byte : bytes) {
        for (int bit = 7; bit >= 0; --bit)
            bits += static_cast<char>('0' + (byte >> bit & 1));
    }
    return bits.substr(0, static_cast<std::size_t>(count));
}

std::string Metadata(std::size_t nodeCount, int ipVersion) {
    // record_size 24 matches the three bytes BuildMmdb writes per record, and node_count must
    // equal the trie's node total.
    return "\xAB\xCD\xEFMaxMind.com" +
           MmdbMap({{"binary_format_major_version", Unsigned(5, 2)},
                    {"binary_format_minor_version", Unsigned(5, 0)},
                    {"build_epoch", Unsigned(9, 1700000000)},
                    {"database_type", MmdbText("iploc-test")},
                    {"description", MmdbMap({{"en", MmdbText("built by the tests")}})},
                    {"ip_version", Unsigned(5, static_cast<std::uint64_t>(ipVersion))},
                    {"languages", MmdbArray({MmdbText("en"), MmdbText("zh-CN")})},
                    {"node_count", Unsigned(6, nodeCount)},
                    {"record_size", Unsigned(5, 24)}});
}

} // namespace

std::string BuildMmdb(int ipVersion, const std::vector<MmdbNetwork>& networks) {
    Trie trie;
    std::string data;
    std::map<std::string, std::uint32_t> dataOffsets; // identical data is stored once
    std::vector<std::uint32_t> offsets;
    for (const MmdbNetwork& network : networks) {
        const auto [found, added] =
            dataOffsets.emplace(network.data, static_cast<std::uint32_t>(data.size()));
        if (added) data += network.data;
        // The trie leaf stores the network's index i; offsets[i] maps it to the data offset when
        // records are written.
        offsets.push_back(found->second);
        trie.Insert(TreeBits(network, ipVersion), static_cast<int>(offsets.size() - 1));
    }
    const auto nodeCount = static_cast<std::uint32_t>(trie.nodes.size());
    std::string file;
    for (const auto& node : trie.nodes) {
        for (const int child : node) {
            const std::uint32_t record = child == kEmpty ? nodeCount
                                         : child >= 0
                                             ? static_cast<std::uint32_t>(child)
                                             : nodeCount + 16 + offsets[static_cast<std::size_t>(-2 - child)];
            // Each record is three big-endian bytes, left then right, six per node; every value
            // must fit in 24 bits.
            for (int shift = 16; shift >= 0; shift -= 8)
                file += static_cast<char>(record >> shift & 0xFF);
        }
    }
    // These 16 zero bytes separate tree and data and are the + 16 counted in each data record.
    file.append(16, '\0');
    return file + data + Metadata(nodeCount, ipVersion);
}

} // namespace iploc::test

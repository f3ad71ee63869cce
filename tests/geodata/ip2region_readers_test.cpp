// The ip2region .db and .xdb readers on small files built by the tests.
#include "tests/geodata/test_databases.h"

#include <functional>
#include <gtest/gtest.h>

namespace iploc {
namespace {

using test::Ip;
using test::Text;

// IPv4 ranges with both ends of the address space, a gap, a single address and a range that
// spans many vector index slots.
std::vector<test::TextRange> Ipv4Ranges(bool withCodes) {
    // withCodes picks the second form, in which a country code comes last; it is used for
    // structure 3 files.
    const auto text = [&](const char* areaOrder, const char* codeOrder) {
        return withCodes ? codeOrder : areaOrder;
    };
    return {
        Text("0.0.0.0", "0.255.255.255", text("零|0|0|0|0", "零|0|0|0|0")),
        Text("1.0.0.0", "1.0.0.255", text("中国|华北|北京市|北京市|电信", "中国|北京市|北京市|电信|CN")),
        Text("1.0.1.0", "1.2.255.255", text("美国|0|加州|0|Level3", "United States|California|0|Level3|US")),
        Text("10.0.0.7", "10.0.0.7", text("单|0|0|0|0", "Single|0|0|0|0")),
        Text("255.255.255.0", "255.255.255.255", text("末|0|0|0|0", "End|0|0|0|JP")),
    };
}

// One probe: an address and the location expected for it.
struct Case {
    const char* address;
    Location location; // country "-": not known
};

// Find's empty answer is replaced by this before comparing, so unknown cases compare against it.
const Location kUnknown{"-", "", "", "", ""};

// Each probe is traced by its address. An unknown case passes both when the reader returns nothing
// and when it returns kUnknown itself.
void ExpectAnswers(const GeoReader& reader, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto found = reader.Find(Ip(c.address));
        EXPECT_EQ(found.value_or(kUnknown), c.location);
    }
}

// The area-order text country|area|province|city|isp lands as country, province, city, area, isp,
// and each "0" becomes empty. The probes hit both ends of every range and the addresses just
// beside the gap and the single address.
TEST(Ip2regionReaders, DbAndStructure2XdbAnswerTheSameRanges) {
    const Location beijing{"中国", "北京市", "北京市", "华北", "电信"};
    const Location us{"美国", "加州", "", "", "Level3"};
    const std::vector<Case> cases = {
        {"0.0.0.0", {"零", "", "", "", ""}},
        {"0.255.255.255", {"零", "", "", "", ""}},
        {"1.0.0.0", beijing},
        {"1.0.0.255", beijing},
        {"1.0.1.0", us},
        {"1.1.128.9", us},
        {"1.2.255.255", us},
        {"1.3.0.0", kUnknown},
        {"10.0.0.6", kUnknown},
        {"10.0.0.7", {"单", "", "", "", ""}},
        {"10.0.0.8", kUnknown},
        {"255.255.254.255", kUnknown},
        {"255.255.255.255", {"末", "", "", "", ""}},
        {"::1", kUnknown}, // IPv6: not in an IPv4 file
    };
    const auto db = test::DbReader(Ipv4Ranges(false));
    const auto xdb = test::XdbReader(2, Ipv4Ranges(false));
    // Asserted because the dereferences below need both readers.
    ASSERT_TRUE(db && xdb);
    EXPECT_EQ(db->formatName(), "ip2region .db");
    EXPECT_EQ(xdb->formatName(), "ip2region .xdb");
    ExpectAnswers(*db, cases);
    ExpectAnswers(*xdb, cases);
}

// Code-order text is country|province|city|isp|code. A known code replaces the country with a
// Chinese name, and the area stays empty.
TEST(Ip2regionReaders, Structure3XdbNamesCountriesFromTheirCodes) {
    const auto xdb = test::XdbReader(3, Ipv4Ranges(true));
    ASSERT_TRUE(xdb);
    ExpectAnswers(*xdb, {
                            {"1.0.0.0", {"中国", "北京市", "北京市", "", "电信"}},
                            {"1.2.255.255", {"美国", "California", "", "", "Level3"}},
                            {"10.0.0.7", {"Single", "", "", "", ""}}, // no code: the text's own name
                            {"255.255.255.255", {"日本", "", "", "", ""}},
                            {"1.3.0.0", kUnknown},
                            {"2001:db8::1", kUnknown},
                        });
}

// The probes cover both ends of the IPv6 space, the address after ::ffff and the address before
// 2001:4860::. They also cover a range spanning slots 0x2001 to 0x2400 and the address after the
// one-address range.
TEST(Ip2regionReaders, Structure3XdbReadsIpv6) {
    const auto xdb = test::XdbReader(
        3, {
               Text("::", "::ffff", "Zero|0|0|0|0"),
               Text("2001:4860::", "2001:4860:ffff:ffff:ffff:ffff:ffff:ffff", "United States|0|0|Google|US"),
               Text("2001:4861::", "2400:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Wide|0|0|0|0"),
               Text("240e::", "240e::", "中国|0|0|电信|CN"),
               Text("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                    "End|0|0|0|0"),
           });
    ASSERT_TRUE(xdb);
    ExpectAnswers(*xdb, {
                            {"::", {"Zero", "", "", "", ""}},
                            {"::ffff", {"Zero", "", "", "", ""}},
                            {"::1:0", kUnknown},
                            {"2001:4860:4860::8888", {"美国", "", "", "", "Google"}},
                            {"2001:485f:ffff:ffff:ffff:ffff:ffff:ffff", kUnknown},
                            {"2001:4861::", {"Wide", "", "", "", ""}},
                            {"2200:1::", {"Wide", "", "", "", ""}},
                            {"2400:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {"Wide", "", "", "", ""}},
                            {"240e::", {"中国", "", "", "", "电信"}},
                            {"240e::1", kUnknown},
                            {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {"End", "", "", "", ""}},
                            {"1.0.0.0", kUnknown}, // IPv4: not in an IPv6 file
                        });
}

// The same little-endian layout the builders write; U32 reads it back so a damage can shift a
// stored value.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A named mutation of a good file and a text the reader's error must contain.
struct Damage {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* error;
};

TEST(Ip2regionReaders, RefusesDamagedAndTruncatedDbFiles) {
    const std::string good = test::BuildDb(Ipv4Ranges(false));
    // The header's first word is where the index begins; entries are 12 bytes.
    const auto entry = [&](std::size_t i) { return U32(good, 0) + 12 * i; };
    const Damage damages[] = {
        {"cut short", [](std::string& db) { db.resize(db.size() - 5); }, "the index (bytes "},
        {"cut to its header", [](std::string& db) { db.resize(8); },
         "runs past the end of the file (8 bytes)"},
        {"shorter than a header", [](std::string& db) { db.resize(7); },
         "the header does not give the offsets"},
        {"index not in entries", [&](std::string& db) { PutU32(db, 4, U32(db, 4) - 1); },
         "the header does not give"},
        {"start after end", [&](std::string& db) { PutU32(db, entry(1), 0x02000000); },
         "index entry 1: its start address comes after its end address"},
        {"ranges out of order", [&](std::string& db) { PutU32(db, entry(2), 0x01000001); },
         "index entry 2: its range does not follow the one before it"},
        {"record outside the file", [&](std::string& db) { PutU32(db, entry(3) + 8, 0x20FFFFF0); },
         "index entry 3: its record (bytes 16777200-16777231) lies outside the file"},
        {"record without a city id", [&](std::string& db) { PutU32(db, entry(0) + 8, 0x03000008); },
         "index entry 0: its record is shorter than the 4-byte city id"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Each damage starts from a fresh copy, so one mutation never masks another.
        std::string bytes = good;
        d.damage(bytes);
        std::string error;
        EXPECT_FALSE(ReadIp2regionDb(test::Owned(bytes), error));
        // rfind at position 0 only matches at the start, so this checks that the error begins with
        // the format's prefix.
        EXPECT_EQ(error.rfind("ip2region .db: ", 0), 0u) << error;
        EXPECT_NE(error.find(d.error), std::string::npos) << error;
    }
}

TEST(Ip2regionReaders, RefusesDamagedAndTruncatedXdbFiles) {
    const std::string good = test::BuildXdb(3, Ipv4Ranges(true));
    const std::uint32_t first = U32(good, 8);
    // IPv4 segment entries are 14 bytes, starting at the offset stored at header byte 8.
    const auto segment = [&](std::size_t i) { return first + 14 * i; };
    // Slots are 8 bytes after the 256-byte header, and 1.0.x.x is slot 0x0100.
    const std::size_t slotOfOne = 256 + 0x0100 * 8; // the slot of 1.0.x.x
    const Damage damages[] = {
        {"cut short", [](std::string& xdb) { xdb.resize(xdb.size() - 1); }, "the segment index (bytes "},
        {"cut inside the vector index", [](std::string& xdb) { xdb.resize(4096); },
         "the file (4096 bytes) is shorter than its header and vector index (524544 bytes): it is truncated"},
        {"unknown structure", [](std::string& xdb) { xdb[0] = 4; },
         "structure version 4 is not one this program reads"},
        {"unknown IP version", [](std::string& xdb) { xdb[16] = 5; },
         "the header's IP version 5 is neither 4 nor 6"},
        {"segments before the vector index", [](std::string& xdb) { PutU32(xdb, 8, 1000); },
         "the header's segment index offsets (1000, "},
        {"segment index not in entries", [&](std::string& xdb) { PutU32(xdb, 12, U32(xdb, 12) + 1); },
         "do not describe 14-byte entries"},
        {"slot past the last segment",
         [&](std::string& xdb) { PutU32(xdb, slotOfOne + 4, U32(xdb, 12) + 14); }, "vector index slot 256 ("},
        {"slot inside an entry", [&](std::string& xdb) { PutU32(xdb, slotOfOne, U32(xdb, slotOfOne) + 2); },
         "does not point at whole entries of the segment index"},
        {"start after end", [&](std::string& xdb) { PutU32(xdb, segment(1), 0x01000100); },
         "segment 1: its start address comes after its end address"},
        {"segments out of order", [&](std::string& xdb) { PutU32(xdb, segment(3), 0x01000000); },
         "segment 3: its range does not follow the one before it"},
        {"text outside the file", [&](std::string& xdb) { PutU32(xdb, segment(4) + 10, 0x7FFFFFFF); },
         "segment 4: its text (bytes 2147483647-"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string bytes = good;
        d.damage(bytes);
        std::string error;
        EXPECT_FALSE(ReadIp2regionXdb(test::Owned(bytes), error));
        // Same prefix check as for .db files, with the .xdb prefix.
        EXPECT_EQ(error.rfind("ip2region .xdb: ", 0), 0u) << error;
        EXPECT_NE(error.find(d.error), std::string::npos) << error;
    }
}

} // namespace
} // namespace iploc

/*
 * Tests RangeTable lookup and overlap refusal, and how ReadRanges and LoadRangeFile parse the
 * seven-field range CSV. MakeRange and CountryAt let each case be written as dotted-quad text and
 * a country name. ReadError feeds a CSV string to ReadRanges, expects it to fail and returns the
 * message. Tables are built from ranges given in any order, and file input comes from in-memory
 * streams except in the last test, which reads the sample file and a missing path.
 */
#include "geodata/range_file.h"
#include "geodata/range_table.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace iploc {
namespace {

// Dereferences the parsed addresses without a check, so every literal passed here must be a valid
// IPv4 address; `line` becomes the range's source line, which the overlap test looks for in the
// report.
Range MakeRange(const char* first, const char* last, const char* country, std::size_t line = 0) {
    Range range{*ParseIpv4(first), *ParseIpv4(last), Location{}, line};
    range.location.country = country;
    return range;
}

// The country of the range holding `address`, or "-" when none does.
std::string CountryAt(const RangeTable& table, const char* address) {
    // Find gives a pointer into the table, or null for an address that lies in a gap; the country
    // is copied out as a string.
    const Range* range = table.Find(*ParseIpv4(address));
    return range ? range->location.country : "-";
}

TEST(RangeTable, FindsAddressesAtEveryBoundary) {
    // Given out of order; adjacent ranges and a single-address range.
    const auto table = RangeTable::Build({
        MakeRange("1.0.0.21", "1.0.0.30", "B"),
        MakeRange("1.0.0.40", "1.0.0.40", "C"),
        MakeRange("1.0.0.10", "1.0.0.20", "A"),
        MakeRange("255.255.255.0", "255.255.255.255", "D"),
    });
    // Build returns an empty result when it refuses the ranges, so the lookups below need a table
    // to be there.
    ASSERT_TRUE(table);
    const struct {
        const char* address;
        const char* country;
    } cases[] = {
        {"0.0.0.0", "-"},  {"1.0.0.9", "-"},  {"1.0.0.10", "A"},        {"1.0.0.20", "A"},
        {"1.0.0.21", "B"}, {"1.0.0.30", "B"}, {"1.0.0.31", "-"},        {"1.0.0.39", "-"},
        {"1.0.0.40", "C"}, {"1.0.0.41", "-"}, {"255.255.254.255", "-"}, {"255.255.255.255", "D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountryAt(*table, c.address), c.country) << c.address;
    }
    // A default-constructed table holds no ranges, so even address 0 finds nothing.
    EXPECT_EQ(RangeTable().Find(0), nullptr);
}

TEST(RangeTable, RefusesOverlapsAndNamesBothRanges) {
    const struct {
        const char* first;
        const char* last;
    } clashes[] = {
        {"1.0.0.20", "1.0.0.25"}, {"1.0.0.5", "1.0.0.10"}, {"1.0.0.12", "1.0.0.13"}, {"0.0.0.0", "9.0.0.0"}};
    for (const auto& clash : clashes) {
        SCOPED_TRACE(clash.first);
        RangeTable::Overlap overlap;
        const auto table = RangeTable::Build(
            {MakeRange("1.0.0.10", "1.0.0.20", "A", 7), MakeRange(clash.first, clash.last, "B", 9)},
            &overlap);
        EXPECT_FALSE(table);
        EXPECT_EQ(std::min(overlap.earlier.sourceLine, overlap.later.sourceLine), 7u);
        EXPECT_EQ(std::max(overlap.earlier.sourceLine, overlap.later.sourceLine), 9u);
    }
}

// The stream name "t.csv" is the prefix every message is expected to carry.
std::string ReadError(const std::string& csv) {
    std::istringstream in(csv);
    std::string error;
    EXPECT_FALSE(ReadRanges(in, "t.csv", error)) << csv;
    return error;
}

TEST(RangeFile, ReadsRangesWithHeaderCommentsAndQuoting) {
    // The input holds a '#' comment, a header row, spaces around an address, a quoted ISP with an
    // embedded comma and doubled quotes, a blank line, and a quoted start address with empty
    // location fields.
    std::istringstream in("# sample\n"
                          "Start,End,Country,Province,City,Area,Isp\n"
                          "1.0.0.0, 1.0.0.255 ,中国,北京市,北京市,朝阳区,\"电信, \"\"光网\"\"\"\n"
                          "\n"
                          "\"2.0.0.0\",2.0.0.0,,,,,\n");
    std::string error;
    const auto table = ReadRanges(in, "t.csv", error);
    ASSERT_TRUE(table) << error;
    // Only the two data lines become ranges; the comment, the header and the blank line do not
    // count.
    EXPECT_EQ(table->size(), 2u);
    const Range* range = table->v4.Find(*ParseIpv4("1.0.0.255"));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->location, (Location{"中国", "北京市", "北京市", "朝阳区", "电信, \"光网\""}));
    EXPECT_EQ(range->sourceLine, 3u);
    ASSERT_NE(table->v4.Find(*ParseIpv4("2.0.0.0")), nullptr);
    // Empty location fields give a default Location.
    EXPECT_EQ(table->v4.Find(*ParseIpv4("2.0.0.0"))->location, Location{});
}

TEST(RangeFile, ReadsIpv6RangesBesideIpv4Ones) {
    std::istringstream in("1.0.0.0,1.0.0.255,v4,,,,\n"
                          "2001:db8::, 2001:db8::ffff ,v6 a,,,,\n"
                          "2001:db8::1:0,2001:db8::1:0,v6 b,,,,\n"
                          "::ffff:0.0.0.0,::ffff:0.0.0.255,mapped,,,,\n");
    std::string error;
    const auto ranges = ReadRanges(in, "t.csv", error);
    ASSERT_TRUE(ranges) << error;
    // The ::ffff: mapped range goes into the v6 table, not v4, so v4 holds one range and v6 holds
    // three.
    EXPECT_EQ(ranges->v4.size(), 1u);
    EXPECT_EQ(ranges->v6.size(), 3u);
    const auto countryAt = [&](const char* text) {
        // Find on the combined ranges returns the matching location, or null, and the lambda maps
        // null to "-".
        const Location* location = ranges->Find(*ParseIpAddress(text));
        return location ? location->country : "-";
    };
    EXPECT_EQ(countryAt("2001:db8::"), "v6 a");
    EXPECT_EQ(countryAt("2001:db8::ffff"), "v6 a");
    EXPECT_EQ(countryAt("2001:db8::1:0"), "v6 b");
    EXPECT_EQ(countryAt("2001:db8::1:1"), "-");
    EXPECT_EQ(countryAt("1.0.0.1"), "v4");
    // ::1 lies outside every v6 range, including the mapped one.
    EXPECT_EQ(countryAt("::1"), "-");
}

TEST(RangeFile, RefusesFaultyLinesNamingFileAndLine) {
    const std::string good = "1.0.0.0,1.0.0.255,a,b,c,d,e\n";
    // The cases cover too few and too many fields, bad addresses (an octet of 256, a leading zero,
    // header words), mixed families, a start after its end, overlap by a duplicate line and by a
    // later range that reaches back, invalid UTF-8 and an unclosed quote.
    const struct {
        std::string csv;
        const char* error;
    } cases[] = {
        {good + "2.0.0.0,2.0.0.1,a,b,c,d\n", "t.csv:2: expected 7 fields"},
        {good + "2.0.0.0,2.0.0.1,a,b,c,d,e,f\n", "t.csv:2: expected 7 fields"},
        {"# c\n2.0.0.256,2.0.0.1,a,b,c,d,e\n", "t.csv:2: start address \"2.0.0.256\" is not"},
        {"1.0.0.0,::1,a,b,c,d,e\n", "t.csv:1: the start and end addresses are not of the same family"},
        {"::9,::1,a,b,c,d,e\n", "t.csv:1: the start address ::9 comes after the end address ::1"},
        {"::1,::9,a,,,,\n::5,::5,b,,,,\n",
         "t.csv:2: the range shares addresses with the range on line 1 (from ::5)"},
        {"2.0.0.0,2.0.0.01,a,b,c,d,e\n", "t.csv:1: end address \"2.0.0.01\" is not"},
        {"2.0.0.9,2.0.0.1,a,b,c,d,e\n",
         "t.csv:1: the start address 2.0.0.9 comes after the end address 2.0.0.1"},
        {good + good, "t.csv:2: the range shares addresses with the range on line 1"},
        {"9.0.0.0,9.0.0.9,a,b,c,d,e\n" + good + "0.0.0.0,1.0.0.0,,,,,\n",
         "t.csv:3: the range shares addresses with the range on line 2"},
        {good + "2.0.0.0,2.0.0.1,a,\xC0\xAF,c,d,e\n", "t.csv:2: field 4 is not UTF-8 text"},
        {good + "2.0.0.0,2.0.0.1,a,b,c,d,\"e\n", "t.csv:2: a quoted field is not closed"},
        {good + "start,end,country,province,city,area,isp\n", "t.csv:2: start address \"start\" is not"},
    };
    for (const auto& c : cases) {
        // rfind(prefix, 0) == 0 is a starts-with test, so each expected message gives only its
        // start, for example "is not" without the rest of the wording.
        EXPECT_EQ(ReadError(c.csv).rfind(c.error, 0), 0u) << ReadError(c.csv);
    }
}

TEST(RangeFile, LoadsTheSampleTableAndReportsMissingFiles) {
    std::string error;
    // IPLOC_SERVICE_SAMPLE_RANGES is a path the build defines; the test asks only that it hold
    // more than 20 IPv4 ranges.
    const auto sample = LoadRangeFile(IPLOC_SERVICE_SAMPLE_RANGES, error);
    ASSERT_TRUE(sample) << error;
    EXPECT_GT(sample->v4.size(), 20u);

    // The same error string is reused, and the failed load replaces its contents with the
    // path-prefixed message.
    EXPECT_FALSE(LoadRangeFile("/nonexistent/ranges.csv", error));
    EXPECT_EQ(error, "/nonexistent/ranges.csv: cannot open the range file");
}

} // namespace
} // namespace iploc

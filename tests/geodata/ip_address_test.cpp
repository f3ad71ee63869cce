/*
 * Checks the address parsers and formatters: dotted quads and IPv6 text forms round-trip, blanks
 * (including the ideographic space) are trimmed around either family, and IPv4-mapped IPv6
 * addresses yield their IPv4 value. Malformed forms are refused.
 */
#include "geodata/ip_address.h"

#include <gtest/gtest.h>

namespace iploc {
namespace {

// Every case goes both ways: parsing gives the number and formatting gives back the same text.
TEST(Ipv4Address, ReadsDottedQuads) {
    const struct {
        const char* text;
        std::uint32_t address;
    } cases[] = {
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"1.2.3.4", 0x01020304},
        {"192.168.0.1", 0xC0A80001},
        {"10.0.100.200", 0x0A0064C8},
        {"100.10.1.0", 0x640A0100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIpv4(c.text), c.address);
        EXPECT_EQ(FormatIpv4(c.address), c.text);
    }
}

// Refusals include surrounding or inner blanks, leading zeros, signs, hex, a prefix length and a
// bare 32-bit number.
TEST(Ipv4Address, RefusesEverythingElse) {
    const char* cases[] = {
        "",          " 1.2.3.4",           "1.2.3.4 ",   "1.2 .3.4",  "1.2.3",     "1.2.3.4.5",
        "1.2.3.4.",  ".1.2.3.4",           "1..2.3",     "256.1.1.1", "1.2.3.256", "1.2.3.999",
        "010.1.1.1", "1.2.3.00",           "1.2.3.04",   "+1.2.3.4",  "1.-2.3.4",  "0x1.2.3.4",
        "1.2.3.4/8", "1234.1.1.1",         "1.2.3.0004", "1.2.3.a",   "::1",       "1,2,3,4",
        "1.2.3.4\n", "\xEF\xBC\x91.2.3.4", "localhost",  "16909060",
    };
    for (const char* text : cases) {
        EXPECT_EQ(ParseIpv4(text), std::nullopt) << '"' << text << '"';
    }
    // The view includes a trailing NUL, so the parser reads by length and does not stop at the
    // NUL.
    EXPECT_EQ(ParseIpv4(std::string_view("1.2.3.4\0", 8)), std::nullopt);
}

// Output is lower case, with leading zeros dropped and the zero run compressed; a single trailing
// zero group is written out, not as ::.
TEST(Ipv6Address, ReadsTheTextFormsAndWritesTheShortOne) {
    const struct {
        const char* text;
        const char* shortest;
    } cases[] = {
        {"::", "::"},
        {"::1", "::1"},
        {"2001:4860:4860::8888", "2001:4860:4860::8888"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:0db8:0000:0000:0000:ff00:0042:8329", "2001:db8::ff00:42:8329"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto bytes = ParseIpv6(c.text);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(FormatIpv6(*bytes), c.shortest);
    }
    // Bytes are in network order: the first group's high byte comes first and the last group's low
    // byte ends the array.
    EXPECT_EQ(ParseIpv6("2001:4860::8888")->at(0), 0x20);
    EXPECT_EQ(ParseIpv6("2001:4860::8888")->at(15), 0x88);
}

// Refusals include zone suffixes, brackets, prefix lengths, a leading zero in the embedded IPv4,
// and too many or too few groups.
TEST(Ipv6Address, RefusesMalformedForms) {
    const char* cases[] = {
        "",     ":",        ":::",           "1::2::3",   "1:2:3:4:5:6:7:8:9", "12345::",
        "g::1", "::1%eth0", "[::1]",         "::1/128",   "::ffff:01.2.3.4",   "::ffff:1.2.3",
        " ::1", "::1 ",     "1:2:3:4:5:6:7", "fe80::1::", "::ffff:1.2.3.4.5",  "2001:db8::1:",
    };
    for (const char* text : cases) {
        EXPECT_EQ(ParseIpv6(text), std::nullopt) << '"' << text << '"';
    }
    EXPECT_EQ(ParseIpv6(std::string_view("::1\0", 4)), std::nullopt);
    // A long run of colons is refused rather than read as groups.
    EXPECT_EQ(ParseIpv6(std::string(100, ':')), std::nullopt);
}

// Only blanks at the ends are trimmed; the trimmed text must still pass the strict parsers.
TEST(IpAddress, TrimsAsciiAndIdeographicBlanksAroundEitherFamily) {
    const std::string ideographic = "\xE3\x80\x80";
    EXPECT_EQ(ParseIpAddress(" \t1.2.3.4\r\n"), IpAddress::V4(0x01020304));
    EXPECT_EQ(ParseIpAddress(ideographic + " 1.2.3.4" + ideographic + ideographic),
              IpAddress::V4(0x01020304));
    EXPECT_EQ(ParseIpAddress(ideographic + "::1 "), IpAddress::V6(*ParseIpv6("::1")));
    EXPECT_EQ(TrimBlanks(ideographic + " a b " + ideographic), "a b");
    // Blanks inside, half an ideographic space, and the strict rules still refuse.
    for (const std::string& text : {std::string("1.2. 3.4"), std::string("\xE3\x80") + "1.2.3.4",
                                    std::string("   "), std::string("01.2.3.4"), ideographic}) {
        EXPECT_EQ(ParseIpAddress(text), std::nullopt) << text;
    }
}

// Only the ::ffff:0:0/96 prefix counts as mapped; the ::/96 form and other prefixes give nothing.
TEST(IpAddress, TellsIpv4MappedAddresses) {
    EXPECT_EQ(MappedIpv4(*ParseIpv6("::ffff:8.8.8.8")), 0x08080808u);
    EXPECT_EQ(MappedIpv4(*ParseIpv6("::ffff:0:0")), 0u);
    EXPECT_EQ(MappedIpv4(*ParseIpv6("::8.8.8.8")), std::nullopt);
    EXPECT_EQ(MappedIpv4(*ParseIpv6("1::ffff:8.8.8.8")), std::nullopt);
    EXPECT_EQ(MappedIpv4(*ParseIpv6("::fffe:8.8.8.8")), std::nullopt);
}

} // namespace
} // namespace iploc

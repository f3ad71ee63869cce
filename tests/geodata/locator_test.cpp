/*
 * Checks the Locator: its built-in special blocks label exact edges in both families, and
 * IPv4-mapped addresses are looked up as IPv4. Lookups try the built-in blocks, then the overlay
 * ranges, then each database in order. A database whose fields are all "0" does not count as
 * knowing an address, and an address nobody knows gives an empty location.
 */
#include "geodata/locator.h"
#include "tests/geodata/test_databases.h"

#include <gtest/gtest.h>

namespace iploc {
namespace {

using test::Ip;
using test::Text;

// Each block is probed at its first and last address and at the addresses just outside it, to
// catch off-by-one edges.
TEST(SpecialRanges, LabelsEveryBlockToItsEdges) {
    const struct {
        const char* address;
        const char* label; // "" = not special
    } cases[] = {
        {"0.0.0.0", "本网络"},
        {"0.255.255.255", "本网络"},
        {"1.0.0.0", ""},
        {"9.255.255.255", ""},
        {"10.0.0.0", "局域网"},
        {"10.255.255.255", "局域网"},
        {"11.0.0.0", ""},
        {"100.63.255.255", ""},
        {"100.64.0.0", "共享地址"},
        {"100.127.255.255", "共享地址"},
        {"100.128.0.0", ""},
        {"126.255.255.255", ""},
        {"127.0.0.0", "本机地址"},
        {"127.0.0.1", "本机地址"},
        {"127.255.255.255", "本机地址"},
        {"128.0.0.0", ""},
        {"169.253.255.255", ""},
        {"169.254.0.0", "链路本地地址"},
        {"169.254.255.255", "链路本地地址"},
        {"169.255.0.0", ""},
        {"172.15.255.255", ""},
        {"172.16.0.0", "局域网"},
        {"172.31.255.255", "局域网"},
        {"172.32.0.0", ""},
        {"192.0.0.0", "保留地址"},
        {"192.0.0.255", "保留地址"},
        {"192.0.1.0", ""},
        {"192.0.2.0", "文档地址"},
        {"192.0.2.255", "文档地址"},
        {"192.0.3.0", ""},
        {"192.167.255.255", ""},
        {"192.168.0.0", "局域网"},
        {"192.168.255.255", "局域网"},
        {"192.169.0.0", ""},
        {"198.17.255.255", ""},
        {"198.18.0.0", "基准测试地址"},
        {"198.19.255.255", "基准测试地址"},
        {"198.20.0.0", ""},
        {"198.51.99.255", ""},
        {"198.51.100.0", "文档地址"},
        {"198.51.100.255", "文档地址"},
        {"198.51.101.0", ""},
        {"203.0.112.255", ""},
        {"203.0.113.0", "文档地址"},
        {"203.0.113.255", "文档地址"},
        {"203.0.114.0", ""},
        {"223.255.255.255", ""},
        {"224.0.0.0", "组播地址"},
        {"239.255.255.255", "组播地址"},
        {"240.0.0.0", "保留地址"},
        {"255.255.255.254", "保留地址"},
        {"255.255.255.255", "广播地址"},
        {"::", "未指定地址"},
        {"::1", "本机地址"},
        {"::2", ""},
        {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", ""},
        {"2001:db8::", "文档地址"},
        {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "文档地址"},
        {"2001:db9::", ""},
        {"3fff::", "文档地址"},
        {"3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff", "文档地址"},
        {"3fff:1000::", ""},
        {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", ""},
        {"fc00::", "局域网"},
        {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "局域网"},
        {"fe00::", ""},
        {"fe80::", "链路本地地址"},
        {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "链路本地地址"},
        {"fec0::", ""},
        {"ff00::", "组播地址"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "组播地址"},
        // IPv4-mapped addresses are labelled as the IPv4 address they carry.
        {"::ffff:127.0.0.1", "本机地址"},
        {"::ffff:8.8.8.8", ""},
    };
    // A default-built Locator has no overlay or databases, so only the built-in labels answer.
    const Locator locator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Location expected;
        expected.country = c.label;
        // Only the country carries the label; non-special addresses expect an all-empty Location,
        // which is how the Locator answers an address nobody knows.
        EXPECT_EQ(locator.Find(*ParseIpAddress(c.address)), expected);
    }
}

TEST(Locator, AsksBuiltInRangesThenTheOverlayThenEachDatabaseInOrder) {
    Range lan{*ParseIpv4("10.0.0.0"), *ParseIpv4("10.0.0.255"), Location{"中国", "", "", "", "局域网络"}, 1};
    Range corrected{*ParseIpv4("1.0.0.0"), *ParseIpv4("1.0.0.255"), Location{"overlay", "", "", "", ""}, 2};
    std::vector<std::unique_ptr<GeoReader>> databases;
    databases.push_back(test::DbReader({Text("1.0.0.0", "1.0.1.255", "first|0|0|0|0"),
                                        Text("2.0.0.0", "2.0.0.255", "0|0|0|0|0"),
                                        Text("10.0.0.0", "10.255.255.255", "db lan|0|0|0|0")}));
    databases.push_back(test::XdbReader(3, {Text("1.0.0.0", "3.0.0.255", "second|p|c|isp|")}));
    // Two overlay ranges and two databases, in the order they are asked.
    const Locator locator(AddressRanges{*RangeTable::Build({lan, corrected}), {}}, std::move(databases));
    EXPECT_EQ(locator.databaseCount(), 2u);
    EXPECT_EQ(locator.overlayRanges(), 2u);
    const struct {
        const char* address;
        const char* country;
    } cases[] = {
        {"10.0.0.1", "局域网"},      // built in, before the overlay and the databases
        {"1.0.0.255", "overlay"},    // the overlay, before the databases
        {"1.0.1.0", "first"},        // the first database that knows the address
        {"2.0.0.1", "second"},       // the first database's values are all "0": not known there
        {"3.0.0.255", "second"},     //
        {"::ffff:1.0.1.0", "first"}, // IPv4-mapped: located as the IPv4 address
        {"3.0.1.0", ""},             // nobody knows it
        {"2001:4860::1", ""},        // an IPv6 address nobody knows is answered, empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(locator.Find(Ip(c.address)).country, c.country);
    }
    // The structure-3 text second|p|c|isp| fills country, province, city and ISP, leaving the area
    // and the code empty.
    EXPECT_EQ(locator.Find(Ip("3.0.0.1")), (Location{"second", "p", "c", "", "isp"}));
}

} // namespace
} // namespace iploc

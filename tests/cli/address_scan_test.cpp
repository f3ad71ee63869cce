// What counts as an address inside free text.
#include "app/cli/address_scan.h"

#include <gtest/gtest.h>

namespace iploc {
namespace {

// The addresses found in `line`, each with what belongs to it after a "|".
std::vector<std::string> Found(const std::string& line) {
    std::vector<std::string> found;
    for (const FoundAddress& address : FindAddresses(line)) {
        std::string text = line.substr(address.begin, address.end - address.begin);
        if (address.tokenEnd > address.end)
            text += "|" + line.substr(address.end, address.tokenEnd - address.end);
        found.push_back(text);
    }
    return found;
}

TEST(FindAddresses, TakesWholeAddressesStandingAsWords) {
    using List = std::vector<std::string>;
    const struct {
        const char* line;
        List found;
    } cases[] = {
        {"ping 8.8.8.8", {"8.8.8.8"}},
        {"from 8.8.8.8.", {"8.8.8.8"}},                 // a sentence's full stop
        {"host 2001:db8::1: refused", {"2001:db8::1"}}, // a colon after it
        {"client:1.2.3.4 said", {"1.2.3.4"}},           // a colon before it
        {"1.2.3.4:80 and 10.0.0.0/8", {"1.2.3.4|:80", "10.0.0.0|/8"}},
        {"[2001:db8::1]:443", {"2001:db8::1|]:443"}},
        {"fe80::1%eth0 up", {"fe80::1|%eth0"}},
        {"::1 and ::ffff:1.2.3.4", {"::1", "::ffff:1.2.3.4"}},
        {" 1  a.b (36.1.0.1)  0.3 ms", {"36.1.0.1"}}, // traceroute
        {"a,1.1.1.1;2.2.2.2\t3.3.3.3", {"1.1.1.1", "2.2.2.2", "3.3.3.3"}},
        {"v1.2.3.4 1.2.3.4x 1.2.3.4.5 x_1.2.3.4", {}},  // glued or longer runs
        {"256.1.1.1 1.2.3 01.2.3.4 1..2.3", {}},        // not IPv4
        {"fe80::1g 1:2:3:4:5:6:7:8:9 :: 12:30:45", {}}, // not IPv6, "::" alone, a time
        {"mac 00:1a:2b:3c:4d:5e", {}},
        {"version 2.0.1.3.4", {}},
        {"中文1.2.3.4中文", {"1.2.3.4"}}, // non-ASCII text around it is no word
    };
    for (const auto& c : cases)
        EXPECT_EQ(Found(c.line), c.found) << c.line;
}

TEST(FindAddresses, ChecksTheFormOfEachKind) {
    for (const char* good : {"0.0.0.0", "255.255.255.255", "1.2.3.4"})
        EXPECT_TRUE(IsIpv4Address(good)) << good;
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.0.0.1", "01.2.3.4", "1.2.3.-4", "1.2.3.4 "})
        EXPECT_FALSE(IsIpv4Address(bad)) << bad;
    for (const char* good : {"::", "::1", "2001:db8::1", "1:2:3:4:5:6:7:8", "::ffff:1.2.3.4", "1::"})
        EXPECT_TRUE(IsIpv6Address(good)) << good;
    for (const char* bad :
         {"", ":", "1:2:3:4:5:6:7:8:9", "1::2::3", "12345::", "g::1", "1:2:3:4:5:6:7:1.2.3.4"})
        EXPECT_FALSE(IsIpv6Address(bad)) << bad;
}

} // namespace
} // namespace iploc

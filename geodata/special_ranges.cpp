#include "geodata/special_ranges.h"

#include <cstdlib>
#include <string_view>

namespace iploc {

namespace {

struct SpecialRange {
    std::string_view first;
    std::string_view last;
    std::string_view label;
};

// From the IANA special-purpose address registries (RFC 6890 and the RFCs it lists),
// plus multicast (RFC 5771). The limited broadcast address is cut out of 240/4 so
// that the table stays free of overlaps.
constexpr SpecialRange kSpecialIpv4[] = {
    {"0.0.0.0", "0.255.255.255", "本网络"},             // 0.0.0.0/8
    {"10.0.0.0", "10.255.255.255", "局域网"},           // 10.0.0.0/8
    {"100.64.0.0", "100.127.255.255", "共享地址"},      // 100.64.0.0/10
    {"127.0.0.0", "127.255.255.255", "本机地址"},       // 127.0.0.0/8
    {"169.254.0.0", "169.254.255.255", "链路本地地址"}, // 169.254.0.0/16
    {"172.16.0.0", "172.31.255.255", "局域网"},         // 172.16.0.0/12
    {"192.0.0.0", "192.0.0.255", "保留地址"},           // 192.0.0.0/24, protocol assignments
    {"192.0.2.0", "192.0.2.255", "文档地址"},           // 192.0.2.0/24, TEST-NET-1
    {"192.168.0.0", "192.168.255.255", "局域网"},       // 192.168.0.0/16
    {"198.18.0.0", "198.19.255.255", "基准测试地址"},   // 198.18.0.0/15
    {"198.51.100.0", "198.51.100.255", "文档地址"},     // 198.51.100.0/24, TEST-NET-2
    {"203.0.113.0", "203.0.113.255", "文档地址"},       // 203.0.113.0/24, TEST-NET-3
    {"224.0.0.0", "239.255.255.255", "组播地址"},       // 224.0.0.0/4
    {"240.0.0.0", "255.255.255.254", "保留地址"},       // 240.0.0.0/4
    {"255.255.255.255", "255.255.255.255", "广播地址"}, // limited broadcast
};

// IPv6 counterparts of the blocks above. IPv4-mapped addresses (::ffff:0:0/96) are not listed:
// the locator answers them as the IPv4 address they carry.
constexpr SpecialRange kSpecialIpv6[] = {
    {"::", "::", "未指定地址"},                                            // ::/128
    {"::1", "::1", "本机地址"},                                            // ::1/128
    {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "文档地址"},  // 2001:db8::/32
    {"3fff::", "3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff", "文档地址"},      // 3fff::/20
    {"fc00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "局域网"},       // fc00::/7
    {"fe80::", "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "链路本地地址"}, // fe80::/10
    {"ff00::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "组播地址"},     // ff00::/8
};

template <typename Address>
Address Parse(std::string_view text) {
    const auto address = [&] {
        if constexpr (std::is_same_v<Address, std::uint32_t>) {
            return ParseIpv4(text);
        } else {
            return ParseIpv6(text);
        }
    }();
    if (!address) std::abort(); // the tables above are fixed; a typo there is a build fault
    return *address;
}

template <typename Address, std::size_t N>
BasicRangeTable<Address> BuildTable(const SpecialRange (&specials)[N]) {
    std::vector<BasicRange<Address>> ranges;
    for (const SpecialRange& special : specials) {
        BasicRange<Address> range{Parse<Address>(special.first), Parse<Address>(special.last), Location{}, 0};
        range.location.country = special.label;
        ranges.push_back(std::move(range));
    }
    auto table = BasicRangeTable<Address>::Build(std::move(ranges));
    if (!table) std::abort(); // likewise: the fixed tables must not overlap
    return std::move(*table);
}

} // namespace

const AddressRanges& SpecialRanges() {
    static const AddressRanges ranges{BuildTable<std::uint32_t>(kSpecialIpv4),
                                      BuildTable<Ipv6Bytes>(kSpecialIpv6)};
    return ranges;
}

} // namespace iploc

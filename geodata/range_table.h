// Address ranges with their locations, searched by binary search: one table per address family
// (IPv4 addresses as numbers, IPv6 addresses as their bytes), and the pair of them.
#pragma once

#include "geodata/ip_address.h"
#include "geodata/location.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace iploc {

// The addresses first..last (both included) and their location.
template <typename Address>
struct BasicRange {
    Address first{};
    Address last{};
    Location location;
    std::size_t sourceLine = 0; // where the range was read, for messages; 0 if built in
};

template <typename Address>
class BasicRangeTable {
public:
    using Range = BasicRange<Address>;

    // Two ranges of a table that share addresses.
    struct Overlap {
        Range earlier;
        Range later;
    };

    BasicRangeTable() = default;

    // A table of `ranges`, given in any order. Ranges must not share addresses:
    // when two do, the result is empty and `overlap` (if given) names them.
    static std::optional<BasicRangeTable> Build(std::vector<Range> ranges, Overlap* overlap = nullptr) {
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
            return a.first != b.first ? a.first < b.first : a.last < b.last;
        });
        for (std::size_t i = 1; i < ranges.size(); ++i) {
            if (ranges[i].first <= ranges[i - 1].last) {
                if (overlap) *overlap = Overlap{ranges[i - 1], ranges[i]};
                return std::nullopt;
            }
        }
        BasicRangeTable table;
        table.ranges_ = std::move(ranges);
        return table;
    }

    // The range that holds `address`, or nullptr.
    const Range* Find(const Address& address) const {
        // The first range that starts after the address; the one before it is the only candidate.
        const auto after =
            std::upper_bound(ranges_.begin(), ranges_.end(), address,
                             [](const Address& value, const Range& range) { return value < range.first; });
        if (after == ranges_.begin()) return nullptr;
        const Range& candidate = *(after - 1);
        return address <= candidate.last ? &candidate : nullptr;
    }

    std::size_t size() const { return ranges_.size(); }

private:
    std::vector<Range> ranges_; // sorted by first address, disjoint
};

using Range = BasicRange<std::uint32_t>;
using RangeTable = BasicRangeTable<std::uint32_t>;
using Range6 = BasicRange<Ipv6Bytes>;
using RangeTable6 = BasicRangeTable<Ipv6Bytes>;

// An IPv4 table and an IPv6 table, asked by the family of the address.
struct AddressRanges {
    RangeTable v4;
    RangeTable6 v6;

    const Location* Find(const IpAddress& address) const {
        if (address.isV4()) {
            const Range* range = v4.Find(address.v4());
            return range ? &range->location : nullptr;
        }
        const Range6* range = v6.Find(address.v6());
        return range ? &range->location : nullptr;
    }
    std::size_t size() const { return v4.size() + v6.size(); }
};

} // namespace iploc

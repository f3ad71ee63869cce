// Readers over databases built in memory by the tests, and addresses written as text.
#pragma once

#include "geodata/geo_reader.h"
#include "geodata/ip2region_db.h"
#include "geodata/ip2region_xdb.h"
#include "tests/geodata/database_builders.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace iploc::test {

inline IpAddress Ip(const char* text) {
    const auto address = ParseIpAddress(text);
    if (!address) ADD_FAILURE() << "not an address: " << text;
    return address.value_or(IpAddress::V4(0));
}

inline TextRange Text(const char* first, const char* last, std::string text) {
    return TextRange{Ip(first), Ip(last), std::move(text)};
}

// The bytes, owned by the DatabaseBytes so that the reader keeps them alive.
inline DatabaseBytes Owned(std::string bytes) {
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    return DatabaseBytes{*owned, owned};
}

inline std::unique_ptr<GeoReader> DbReader(const std::vector<TextRange>& ranges) {
    std::string error;
    auto reader = ReadIp2regionDb(Owned(BuildDb(ranges)), error);
    EXPECT_TRUE(reader) << error;
    return reader;
}

inline std::unique_ptr<GeoReader> XdbReader(int structure, const std::vector<TextRange>& ranges) {
    std::string error;
    auto reader = ReadIp2regionXdb(Owned(BuildXdb(structure, ranges)), error);
    EXPECT_TRUE(reader) << error;
    return reader;
}

} // namespace iploc::test

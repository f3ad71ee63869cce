// The .mmdb reader on small MaxMind DB files built by the tests: which values it takes from
// which keys.
#include "geodata/mmdb_reader.h"
#include "tests/geodata/test_databases.h"
#include "tests/support/scratch_dir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace iploc {
namespace {

using test::ScratchDir;

using test::Ip;
using test::MmdbArray;
using test::MmdbMap;
using test::MmdbText;

// Builds {"names": {"en": ..., "zh-CN": ...}}, leaving out zh-CN when it is empty.
std::string Names(const std::string& en, const std::string& zh = {}) {
    std::vector<std::pair<std::string, std::string>> names{{"en", MmdbText(en)}};
    if (!zh.empty()) names.emplace_back("zh-CN", MmdbText(zh));
    return MmdbMap({{"names", MmdbMap(names)}});
}

std::vector<test::MmdbNetwork> Networks() {
    const std::string city = MmdbMap({
        {"city", Names("Mountain View", "芒廷维尤")},
        {"country",
         MmdbMap({{"iso_code", MmdbText("US")},
                  {"names", MmdbMap({{"en", MmdbText("United States")}, {"zh-CN", MmdbText("美国")}})}})},
        {"isp", MmdbText("Google")},
        {"organization", MmdbText("Google LLC")},
        {"subdivisions", MmdbArray({Names("California", "加利福尼亚州"), Names("Santa Clara")})},
    });
    return {
        {Ip("1.0.0.0"), 24, city},
        {Ip("2.0.0.0"), 8,
         MmdbMap({{"city", Names("Paris")},
                  {"country",
                   MmdbMap({{"iso_code", MmdbText("FR")}, {"names", MmdbMap({{"en", MmdbText("France")}})}})},
                  {"organization", MmdbText("Orange")}})},
        {Ip("3.0.0.0"), 16, MmdbMap({{"country", MmdbMap({{"iso_code", MmdbText("DE")}})}})},
        {Ip("4.0.0.0"), 8, MmdbMap({{"country_code", MmdbText("JP")}})},
        {Ip("5.0.0.0"), 8, MmdbMap({{"autonomous_system_organization", MmdbText("Cloudflare")}})},
        {Ip("6.0.0.0"), 8, MmdbMap({})},
        {Ip("7.0.0.0"), 8, MmdbMap({{"country_code", MmdbText("Q1")}})},
        {Ip("255.255.255.255"), 32, MmdbMap({{"country_code", MmdbText("KR")}})},
        {Ip("2001:4860::"), 32, MmdbMap({{"country_code", MmdbText("US")}})},
    };
}

// Writes the bytes to test.mmdb in the scratch directory and opens it. A failure is reported with
// the reader's error, but the null reader is still returned, so callers assert on it.
std::unique_ptr<GeoReader> OpenBuilt(const ScratchDir& temp, const std::string& bytes) {
    const auto path = temp.path() / "test.mmdb";
    std::ofstream(path, std::ios::binary) << bytes;
    std::string error;
    auto reader = OpenMmdb(path, error);
    EXPECT_TRUE(reader) << error;
    return reader;
}

TEST(MmdbReader, TakesChineseNamesThenEnglishThenTheCodesChineseName) {
    ScratchDir temp;
    const auto reader = OpenBuilt(temp, test::BuildMmdb(6, Networks()));
    ASSERT_TRUE(reader);
    const Location unknown{"-", "", "", "", ""};
    const struct {
        const char* address;
        Location location;
    } cases[] = {
        {"1.0.0.0", {"美国", "加利福尼亚州", "芒廷维尤", "", "Google"}},
        {"1.0.0.255", {"美国", "加利福尼亚州", "芒廷维尤", "", "Google"}},
        {"1.0.1.0", unknown},
        {"2.255.255.255", {"France", "", "Paris", "", "Orange"}},
        {"3.0.0.1", {"德国", "", "", "", ""}},
        {"4.1.2.3", {"日本", "", "", "", ""}},
        {"5.0.0.0", {"", "", "", "", "Cloudflare"}},
        {"6.0.0.0", unknown}, // a record without any of the values
        {"7.0.0.0", {"Q1", "", "", "", ""}},
        {"0.0.0.0", unknown},
        {"255.255.255.255", {"韩国", "", "", "", ""}},
        {"2001:4860:4860::8888", {"美国", "", "", "", ""}},
        {"2001:4861::", unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(reader->Find(Ip(c.address)).value_or(unknown), c.location);
    }
}

// An IPv4 tree (ipVersion 4) answers nothing for IPv6 addresses, including the IPv4-mapped form of
// an address it does know.
TEST(MmdbReader, AnIpv4FileDoesNotKnowIpv6Addresses) {
    ScratchDir temp;
    const auto reader = OpenBuilt(
        temp, test::BuildMmdb(4, {{Ip("4.0.0.0"), 8, MmdbMap({{"country_code", MmdbText("JP")}})}}));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Find(Ip("4.0.0.1")).value_or(Location{}).country, "日本");
    EXPECT_EQ(reader->Find(Ip("2001:4860::1")), std::nullopt);
    EXPECT_EQ(reader->Find(Ip("::ffff:4.0.0.1")), std::nullopt);
}

TEST(MmdbReader, DamageInsideTheDataIsAnUnknownAddressNotACrash) {
    ScratchDir temp;
    std::string bytes = test::BuildMmdb(4, {{Ip("4.0.0.0"), 8, MmdbMap({{"country_code", MmdbText("JP")}})},
                                            {Ip("5.0.0.0"), 8, MmdbMap({{"country_code", MmdbText("KR")}})}});
    // The data of 5.0.0.0/8 follows the 16-byte separator and the data of 4.0.0.0/8: make the
    // first key of its map a pointer far past the data section.
    const std::size_t separator = bytes.find(std::string(16, '\0'));
    ASSERT_NE(separator, std::string::npos);
    const std::size_t firstKey = separator + 16 + MmdbMap({{"country_code", MmdbText("JP")}}).size() + 1;
    // Overwrites the key's control byte and its first four letters with the pointer bytes.
    bytes.replace(firstKey, 5, "\x38\xFF\xFF\xFF\xF0");
    const auto reader = OpenBuilt(temp, bytes);
    ASSERT_TRUE(reader);
    // The damage is confined to the second record; the first still answers.
    EXPECT_EQ(reader->Find(Ip("4.0.0.1")).value_or(Location{}).country, "日本");
    EXPECT_EQ(reader->Find(Ip("5.0.0.1")), std::nullopt);
}

} // namespace
} // namespace iploc

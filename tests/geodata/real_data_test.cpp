// The readers on the real databases the build installs (data/geo/, from scripts/install-deps.sh),
// and the opening of files by their content.
#include "geodata/data_location.h"
#include "geodata/geo_database.h"
#include "tests/geodata/test_databases.h"
#include "tests/support/scratch_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace iploc {
namespace {

using test::ScratchDir;

namespace fs = std::filesystem;
using test::Ip;

// IPLOC_GEODATA_DIR comes from the build, and both database files must be installed there for
// these tests to run.
const fs::path kDataDir = IPLOC_GEODATA_DIR;
const fs::path kDb = kDataDir / kIpv4DatabaseFile;
const fs::path kMmdb = kDataDir / kCountryDatabaseFile;

// Reads the whole file as bytes so that tests can cut or patch it and write it back.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes through a temporary stream, which is flushed and closed at the end of this statement,
// before anything opens the file.
void Write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A failed open is recorded as a non-fatal failure and null is returned, so callers that check
// with ASSERT stop cleanly.
std::unique_ptr<GeoReader> Open(const fs::path& path) {
    std::string error;
    auto reader = OpenGeoDatabase(path, error);
    EXPECT_TRUE(reader) << error;
    return reader;
}

// The five values joined, as the lookup tool shows them; "-" when the database does not know
// the address.
std::string Joined(const GeoReader& reader, const char* address) {
    const auto location = reader.Find(Ip(address));
    if (!location) return "-";
    // Empty fields add nothing, so {"美国","","","","Level3"} joins to 美国Level3.
    return location->country + location->province + location->city + location->area + location->isp;
}

TEST(RealData, Ip2regionDbKnowsPublicAddresses) {
    const auto db = Open(kDb);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->formatName(), "ip2region .db");
    // Compares one full Location, since the joined cases below cannot show which field a value
    // came from.
    EXPECT_EQ(db->Find(Ip("8.8.8.8")), (Location{"美国", "", "", "", "Level3"}));
    const struct {
        const char* address;
        const char* joined;
    } cases[] = {
        {"8.8.8.8", "美国Level3"},
        {"114.114.114.114", "中国江苏省南京市"},
        {"223.5.5.5", "中国浙江省杭州市阿里云"},
        {"1.0.0.255", "澳大利亚"},           // last address of 1.0.0.0/24
        {"1.0.1.0", "中国福建省福州市电信"}, // first address of 1.0.1.0 - 1.0.3.255
        {"1.0.3.255", "中国福建省福州市电信"},
        {"0.0.0.0", "内网IP内网IP"}, // the file's own label, in city and isp
        {"255.255.255.255", "内网IP内网IP"},
        {"2001:4860:4860::8888", "-"}, // IPv4 only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Joined(*db, c.address), c.joined) << c.address;
    }
}

TEST(RealData, CountryMmdbKnowsIpv4AndIpv6InChinese) {
    const auto mmdb = Open(kMmdb);
    ASSERT_TRUE(mmdb);
    EXPECT_EQ(mmdb->formatName(), "MaxMind .mmdb");
    // An IPv6 lookup checks that the .mmdb answers both families, while the .db case above gives
    // "-" for IPv6.
    EXPECT_EQ(mmdb->Find(Ip("2001:4860:4860::8888")), (Location{"美国", "", "", "", ""}));
    const struct {
        const char* address;
        const char* joined;
    } cases[] = {
        {"8.8.8.8", "美国"},       {"114.114.114.114", "中国"},
        {"240e::1", "中国"},       {"1.0.4.0", "澳大利亚"}, // first and last address of 1.0.4.0/22
        {"1.0.7.255", "澳大利亚"}, {"1.0.8.0", "中国"},
        {"0.0.0.0", "-"},          {"255.255.255.255", "-"},
        {"4000::1", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Joined(*mmdb, c.address), c.joined) << c.address;
    }
}

TEST(RealData, TellsTheFormatByContentNotByName) {
    ScratchDir temp;
    // Each real file is copied under the other format's extension, so a reader picked by file name
    // would give the wrong format name.
    fs::copy_file(kDb, temp.path() / "looks-like.mmdb");
    fs::copy_file(kMmdb, temp.path() / "looks-like.db");
    EXPECT_EQ(Open(temp.path() / "looks-like.mmdb")->formatName(), "ip2region .db");
    EXPECT_EQ(Open(temp.path() / "looks-like.db")->formatName(), "MaxMind .mmdb");
    // A small xdb built in memory checks that the third format is also told apart by content, even
    // though its name ends in .db.
    Write(temp.path() / "small.db", test::BuildXdb(2, {test::Text("1.0.0.0", "1.0.0.255", "x|0|0|0|0")}));
    EXPECT_EQ(Open(temp.path() / "small.db")->formatName(), "ip2region .xdb");
}

// The message OpenGeoDatabase gives for a file holding `bytes`, after "<path>: ".
std::string OpenError(const ScratchDir& temp, const std::string& bytes) {
    const fs::path path = temp.path() / "file";
    Write(path, bytes);
    std::string error;
    EXPECT_FALSE(OpenGeoDatabase(path, error));
    const std::string prefix = path.string() + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    // min keeps substr from throwing when the message is shorter than the prefix, a case the
    // EXPECT above has already reported.
    return error.substr(std::min(prefix.size(), error.size()));
}

TEST(RealData, RefusesTruncatedDamagedAndForeignFilesNamingThem) {
    ScratchDir temp;
    const std::string db = Contents(kDb);
    const std::string mmdb = Contents(kMmdb);
    // Half of the .db file leaves its index running past the end, and the message gives the
    // index's byte range and the size after the cut.
    EXPECT_EQ(
        OpenError(temp, db.substr(0, db.size() / 2)),
        "ip2region .db: the index (bytes 529968-8733059) runs past the end of the file (4366547 bytes): "
        "the file is truncated or is not an ip2region .db");
    EXPECT_EQ(OpenError(temp, mmdb.substr(0, mmdb.size() - 100)),
              "MaxMind .mmdb: The MaxMind DB file's data section contains bad data (unknown data type or "
              "corrupt data)");
    // Cut in half, the metadata is gone: nothing says it was a database.
    EXPECT_EQ(OpenError(temp, mmdb.substr(0, mmdb.size() / 2)),
              "not an IP database this program reads (ip2region .db or .xdb, MaxMind .mmdb)");
    std::string badMetadata = mmdb;
    const std::size_t nodeCount = badMetadata.rfind("node_count");
    ASSERT_NE(nodeCount, std::string::npos);
    // Overwrites four bytes just after the last "node_count" key so that the metadata value is
    // damaged; only the format prefix is checked, not the rest of the message.
    badMetadata.replace(nodeCount + 11, 4, "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(OpenError(temp, badMetadata).rfind("MaxMind .mmdb: ", 0), 0u);
    // A range CSV is none of the database formats, so it gets the same refusal as any unknown
    // content.
    EXPECT_EQ(OpenError(temp, "start,end,country\n1.0.0.0,1.0.0.255,中国\n"),
              "not an IP database this program reads (ip2region .db or .xdb, MaxMind .mmdb)");
    // An empty file gets its own message rather than the unknown-format one.
    EXPECT_EQ(OpenError(temp, ""), "the file is empty");

    std::string error;
    EXPECT_FALSE(OpenGeoDatabase(temp.path() / "missing.db", error));
    // The system's error text follows "cannot open: "; here that is the usual POSIX wording for a
    // missing file.
    EXPECT_EQ(error, (temp.path() / "missing.db").string() + ": cannot open: No such file or directory");
    // A directory exists but is refused as not a regular file.
    EXPECT_FALSE(OpenGeoDatabase(temp.path(), error));
    EXPECT_EQ(error, temp.path().string() + ": not a regular file");
}

TEST(RealData, DataDirIsBesideTheExecutablesDirectory) {
    // DataDirOf goes from the executable's directory to its parent and then into share/iploc, so
    // /work/build/bin/geodata_tests gives /work/build/share/iploc.
    EXPECT_EQ(DataDirOf("/usr/bin/iploc-service"), fs::path("/usr/share/iploc"));
    EXPECT_EQ(DataDirOf("/work/build/bin/geodata_tests"), fs::path("/work/build/share/iploc"));
    // The default list starts with the IPv4 database file and ends with the country database file.
    EXPECT_EQ(DefaultDatabaseFiles().front().filename(), kIpv4DatabaseFile);
    EXPECT_EQ(DefaultDatabaseFiles().back().filename(), kCountryDatabaseFile);
}

} // namespace
} // namespace iploc

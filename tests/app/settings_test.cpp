/*
 * Checks where ProgramDirectoryFor puts the store. The fixture makes a fresh temporary root for
 * each test and removes it afterwards. One table-driven test then compares the directory chosen
 * for several executable locations with either that folder or the user-data fallback.
 */
#include "app/settings.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

namespace iploc {
namespace {

namespace fs = std::filesystem;

class ProgramDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "iploc-settings-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern's buffer becomes the
        // created directory's name. A null return stops the test before root_ is set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the folder and any missing parents, so the case starts from a directory that exists;
    // "missing" below is never created.
    fs::path Folder(const std::string& name) {
        fs::create_directories(root_ / name);
        return root_ / name;
    }

    fs::path root_;
};

TEST_F(ProgramDirectoryTest, AFolderOfItsOwnKeepsTheStoreAndABinDirectoryDoesNot) {
    const fs::path userData = root_ / "user-data";
    struct Case {
        fs::path executableDirectory;
        fs::path expected;
    };
    const Case cases[] = {
        {Folder("tools/iploc"), root_ / "tools/iploc"}, // unpacked copy: its own folder
        {Folder("local/bin"), userData},                // installed beside other programs
        {Folder("build/bin"), userData},                // the build tree's bin as well
        {root_ / "missing", userData},                  // nowhere to write
        {fs::path(), userData},                         // executable's directory unknown
    };
    // Streaming the directory names the failing case in the message.
    for (const Case& c : cases)
        EXPECT_EQ(ProgramDirectoryFor(c.executableDirectory, userData), c.expected) << c.executableDirectory;
}

} // namespace
} // namespace iploc

// What the store does with a file at its path that it did not write, or cannot use.
#include "store/result_store.h"
#include "store/store_file.h"
#include "store_test_support.h"

#include <gtest/gtest.h>
#include <regex>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace iploc::store_test {
namespace {

// Runs `sql` on a new database at `file` through SQLite directly.
void MakeSqliteFile(const std::filesystem::path& file, const std::string& sql) {
    // sqlite3_open also opens an existing file, so LeavesAloneWhatItCannotUse uses this to change
    // only the user_version of a store made by MakeStore.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The error message is read before sqlite3_close, while the handle still exists.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class StoreFileTest : public StoreTest {
protected:
    // A closed store of ours holding `records` records.
    void MakeStore(int records) {
        CreateAndOpen();
        // The two 50-character fields make each record bulky, so 2000 records fill more than the
        // 16384 bytes that TruncatedStoreIsMovedAside asserts.
        const ResultRecord record = {"10.0.0.1", Text(50, 'c'), Text(50, 'p'), "", "", ""};
        for (int n = 0; n < records; ++n)
            ASSERT_TRUE(Store().AppendRecord(record));
        // Closing leaves the file at rest, so a test can read, damage or reopen its bytes.
        ASSERT_TRUE(Store().Close(Alias()));
    }

    // Opening fails, the file (with its "-wal" companion when `walBytes` is given) is moved aside with its
    // bytes intact and a note on stderr, and a new store can then be made at the path.
    void ExpectMovedAside(const std::string& bytes, const std::string& walBytes = {}) {
        // Capturing stderr lets the note be checked and keeps it out of the test's own output.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Store().Open(file_, Alias()));
        const std::string note = testing::internal::GetCapturedStderr();
        EXPECT_NE(note.find("moved it aside"), std::string::npos) << note;

        EXPECT_FALSE(std::filesystem::exists(file_));
        // The moved file keeps the store's name with "unreadable-" and a suffix; the regex below
        // requires eight digits, a dash, six digits and an optional dash and number.
        const auto aside = NamesStartingWith(dir_, "数据暂存库.edb.unreadable-");
        ASSERT_FALSE(aside.empty());
        static const std::regex kName(R"(数据暂存库\.edb\.unreadable-\d{8}-\d{6}(-\d+)?)");
        EXPECT_TRUE(std::regex_match(aside.front(), kName)) << aside.front();
        // The aside copy must be exactly the bytes the test wrote, so the store may not repair or
        // rewrite what it moves.
        EXPECT_EQ(ReadFileBytes(dir_ / aside.front()), bytes);
        if (!walBytes.empty()) {
            EXPECT_EQ(ReadFileBytes(dir_ / (aside.front() + "-wal")), walBytes);
        }
        // No companion journal may stay at the path next to the new store made below.
        EXPECT_FALSE(std::filesystem::exists(file_.string() + "-wal"));

        // Create and then Open must both succeed at the freed path, and the new store starts with
        // no records.
        ASSERT_TRUE(Store().Create(file_, ResultFields()));
        ASSERT_TRUE(Store().Open(file_, Alias()));
        EXPECT_EQ(Store().RecordCount(), 0);
    }
};

TEST_F(StoreFileTest, TextFileIsMovedAsideWithItsCompanion) {
    // Plain text with a "-wal" beside it: both files must move, and each keeps its contents.
    WriteFileBytes(file_, "ip,country\n1.2.3.4,cn\n");
    WriteFileBytes(file_.string() + "-wal", "not a journal");
    ExpectMovedAside("ip,country\n1.2.3.4,cn\n", "not a journal");
}

TEST_F(StoreFileTest, EmptyFileIsMovedAside) {
    // Zero bytes: Open must still fail and move the file, so an empty file does not count as a
    // fresh store.
    WriteFileBytes(file_, "");
    ExpectMovedAside("");
}

TEST_F(StoreFileTest, OtherSqliteDatabaseIsMovedAside) {
    // ReadFileBytes runs before ExpectMovedAside, so the expected bytes are those of the database
    // before the move.
    MakeSqliteFile(file_, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('keep me');");
    ExpectMovedAside(ReadFileBytes(file_));
}

TEST_F(StoreFileTest, DatabaseWithOurMarkerButNoRecordTableIsMovedAside) {
    // This file has the store's application_id, user_version 1 and a store_fields table, but no
    // record table, so the marker alone must not make Open accept it.
    MakeSqliteFile(file_,
                   "PRAGMA application_id = " + std::to_string(store_file::kStoreApplicationId) +
                       "; PRAGMA user_version = 1;"
                       "CREATE TABLE store_fields(position INTEGER PRIMARY KEY, name TEXT, max_length INT);"
                       "INSERT INTO store_fields VALUES(1, 'ip', 20);");
    ExpectMovedAside(ReadFileBytes(file_));
}

TEST_F(StoreFileTest, TruncatedStoreIsMovedAside) {
    MakeStore(2000);
    std::string bytes = ReadFileBytes(file_);
    // Halving keeps the first half, e.g. a 40960-byte store becomes 20480 bytes, so the header
    // survives but pages are missing.
    ASSERT_GT(bytes.size(), 16384u);
    bytes.resize(bytes.size() / 2);
    WriteFileBytes(file_, bytes);
    ExpectMovedAside(bytes);
}

TEST_F(StoreFileTest, StoreWithDamagedPagesIsMovedAside) {
    MakeStore(2000);
    std::string bytes = ReadFileBytes(file_);
    // Counting in 4096-byte blocks, the loop below overwrites bytes 16384 to 24575 with 0xA5, and
    // the assert makes sure the file runs past them, so the length and header stay as they were.
    ASSERT_GT(bytes.size(), 8u * 4096);
    for (std::size_t i = 4 * 4096; i < 6 * 4096; ++i)
        bytes[i] = static_cast<char>(0xA5);
    WriteFileBytes(file_, bytes);
    ExpectMovedAside(bytes);
}

TEST_F(StoreFileTest, EveryMoveGetsItsOwnName) {
    // Three junk files in turn at one path: each failed Open must give its file a name of its own,
    // else a later move would replace an earlier one.
    for (const char* junk : {"first", "second", "third"}) {
        WriteFileBytes(file_, junk);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Store().Open(file_, Alias()));
        testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> kept;
    for (const auto& name : NamesStartingWith(dir_, "数据暂存库.edb.unreadable-"))
        kept.push_back(ReadFileBytes(dir_ / name));
    // The aside names sort by their suffix, not by content, so the contents are sorted before
    // comparing.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(StoreFileTest, OrphanJournalIsMovedAsideBeforeANewStoreIsMade) {
    // A journal with no database beside it: Open fails, and stderr is captured around Create,
    // which moves the journal aside before it makes the store.
    WriteFileBytes(file_.string() + "-wal", "frames of another file");
    EXPECT_FALSE(Store().Open(file_, Alias()));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Store().Create(file_, ResultFields()));
    testing::internal::GetCapturedStderr();
    const auto aside = NamesStartingWith(dir_, "数据暂存库.edb.unreadable-");
    // Exactly one file is moved, and it holds the journal's bytes.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir_ / aside.front()), "frames of another file");
    ASSERT_TRUE(Store().Open(file_, Alias()));
    EXPECT_EQ(Store().RecordCount(), 0);
}

// Files the store cannot judge or use now are left exactly where they are.
TEST_F(StoreFileTest, LeavesAloneWhatItCannotUse) {
    // A directory at the path must make both calls fail without moving it.
    std::filesystem::create_directory(file_);
    EXPECT_FALSE(Store().Open(file_, Alias()));
    EXPECT_FALSE(Store().Create(file_, ResultFields()));
    EXPECT_TRUE(std::filesystem::is_directory(file_));
    std::filesystem::remove(file_);

    MakeStore(3);
    // Setting user_version to 2 must make Open and Create refuse and leave the file; setting it
    // back to 1 shows that the three records are still there.
    MakeSqliteFile(file_, "PRAGMA user_version = 2");
    EXPECT_FALSE(Store().Open(file_, Alias())) << "a store written by a newer version";
    EXPECT_FALSE(Store().Create(file_, ResultFields()));
    MakeSqliteFile(file_, "PRAGMA user_version = 1");
    ASSERT_TRUE(Store().Open(file_, Alias()));
    EXPECT_EQ(Store().RecordCount(), 3);
    ASSERT_TRUE(Store().Close(Alias()));

    std::filesystem::permissions(file_, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    // access() shows whether this process can still write the read-only file; the refusal is
    // checked only when it cannot.
    if (::access(file_.c_str(), W_OK) != 0) { // root may write anyway
        EXPECT_FALSE(Store().Open(file_, Alias())) << "a store that cannot be written";
    }
    // Permissions are restored whichever branch ran above.
    std::filesystem::permissions(file_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // None of the refusals above may leave a file beside the store whose name adds a dot suffix to
    // the store's name.
    EXPECT_TRUE(NamesStartingWith(dir_, "数据暂存库.edb.").empty());
}

// Another process holding the store locked makes Open fail; the store stays where it is.
TEST_F(StoreFileTest, LockedStoreIsNotMovedAside) {
    MakeStore(3);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &holder), SQLITE_OK);
    // EXCLUSIVE locking mode with an open exclusive transaction keeps this connection's lock until
    // sqlite3_close.
    ASSERT_EQ(
        sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // RecordStore::Open reports why it failed; Locked is a failure that must not move the file.
    EXPECT_EQ(RecordStore::Open(file_).problem, StoreProblem::Locked);
    EXPECT_FALSE(Store().Create(file_, ResultFields()));
    sqlite3_close(holder);

    EXPECT_TRUE(NamesStartingWith(dir_, "数据暂存库.edb.").empty());
    // Once the holder has closed, the same file opens with its three records.
    ASSERT_TRUE(Store().Open(file_, Alias()));
    EXPECT_EQ(Store().RecordCount(), 3);
}

} // namespace
} // namespace iploc::store_test

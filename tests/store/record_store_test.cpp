// RecordStore: the store object the application owns — opening it against other processes,
// the lock reported as a lock, the last record, and the snapshot cursor the export reads.
#include "store/record_store.h"
#include "store_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace iploc::store_test {
namespace {

// Every field carries n, so records differ from one another and their order can be checked.
ResultRecord Numbered(int n) {
    const Text tag = NumberText(n);
    return {"10.0.0." + tag, "c" + tag, "p" + tag, "ci" + tag, "a" + tag, "i" + tag};
}

std::vector<ResultRecord> Read(RecordCursor& cursor) {
    std::vector<ResultRecord> records;
    for (ResultRecord record; cursor.Next(record);)
        records.push_back(record);
    return records;
}

// Processes that open (creating when missing) the same fresh path at the same moment.
// Each child blocks on a pipe until the parent closes it, so they start together.
TEST_F(StoreTest, ProcessesCreatingTheStoreAtOnceAllOpenTheSameStore) {
    // Fifteen rounds of four simultaneous openers give the creation race many chances to show
    // itself.
    constexpr int kRounds = 15;
    constexpr int kChildren = 4;
    for (int round = 0; round < kRounds; ++round) {
        const auto file = dir_ / ("race" + std::to_string(round) + ".edb");
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kChildren; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(gate[1]);
                char byte;
                // read returns at end of file once every write end is closed; the child closes its
                // own copy first, otherwise it would never see that end.
                [[maybe_unused]] const ssize_t got = ::read(gate[0], &byte, 1); // until the gate opens
                StoreOpening opening = RecordStore::OpenOrCreate(file, ResultFields());
                const bool stored =
                    opening.store && opening.store->Append(std::vector{Numbered(i)}) == StoreWrite::Stored;
                ::_exit(stored ? 0 : 10 + static_cast<int>(opening.problem));
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        // The parent has closed both ends of the gate, so all children are now running.
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << status;
        }
        StoreOpening opening = RecordStore::Open(file);
        ASSERT_TRUE(opening.store) << opening.detail;
        EXPECT_EQ(opening.store->Count(), kChildren) << "every process appended to one store";
        // No name of the form store file plus a dot means no opener treated the file as damaged
        // and moved it aside.
        EXPECT_TRUE(NamesStartingWith(dir_, file.filename().string() + ".").empty()) << "nothing moved aside";
    }
}

TEST_F(StoreTest, ALockedStoreIsReportedAsLocked) {
    ASSERT_TRUE(RecordStore::Create(file_, ResultFields()));
    sqlite3* holder = nullptr;
    // A second, direct SQLite connection to the same file plays the other process holding the
    // lock.
    ASSERT_EQ(sqlite3_open(file_.c_str(), &holder), SQLITE_OK);
    // Writers are kept out: an append waits, then says the store is locked; nothing is stored.
    {
        StoreOpening opening = RecordStore::Open(file_);
        ASSERT_TRUE(opening.store);
        // The exclusive transaction starts after Open, so only the append runs into the lock.
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(opening.store->Append(std::vector{Numbered(1)}), StoreWrite::Locked);
        ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        // After the rollback the count is 0, so the locked append left nothing behind.
        EXPECT_EQ(opening.store->Count(), 0);
    }
    // Everyone is kept out: opening waits, then says so, and the file is left where it is.
    ASSERT_EQ(
        sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // With locking_mode=EXCLUSIVE the holder keeps its lock after BEGIN, so even opening is shut
    // out; this must be reported as Locked, not as a damaged file.
    const StoreOpening opening = RecordStore::OpenOrCreate(file_, ResultFields());
    EXPECT_FALSE(opening.store);
    EXPECT_EQ(opening.problem, StoreProblem::Locked) << opening.detail;
    // Closing the holder releases the lock, after which a plain Open succeeds again.
    sqlite3_close(holder);
    EXPECT_TRUE(NamesStartingWith(dir_, "数据暂存库.edb.").empty());
    EXPECT_TRUE(RecordStore::Open(file_).store);
}

TEST_F(StoreTest, OpeningSaysWhyThereIsNoStore) {
    EXPECT_EQ(RecordStore::Open(file_).problem, StoreProblem::Missing);
    EXPECT_FALSE(std::filesystem::exists(file_)) << "open never creates";
    WriteFileBytes(file_, "not a store");
    testing::internal::CaptureStderr();
    // The capture swallows anything written to stderr while the file is moved aside.
    EXPECT_EQ(RecordStore::Open(file_).problem, StoreProblem::MovedAside);
    testing::internal::GetCapturedStderr();
    std::filesystem::create_directory(file_);
    // A directory at the store path is reported as Unavailable.
    EXPECT_EQ(RecordStore::OpenOrCreate(file_, ResultFields()).problem, StoreProblem::Unavailable);
    std::filesystem::remove(file_);
    // A store in a directory that does not exist fails as CreateFailed.
    EXPECT_EQ(RecordStore::OpenOrCreate(dir_ / "no-such-dir" / "s.edb", ResultFields()).problem,
              StoreProblem::CreateFailed);
}

TEST_F(StoreTest, LastRecordIsTheLastAppended) {
    StoreOpening opening = RecordStore::OpenOrCreate(file_, ResultFields());
    ASSERT_TRUE(opening.store);
    RecordStore& store = *opening.store;
    EXPECT_EQ(store.Last(), std::nullopt);
    ASSERT_EQ(store.Append(std::vector{Numbered(1), Numbered(2)}), StoreWrite::Stored);
    EXPECT_EQ(store.Last(), Numbered(2));
    ResultRecord tooLong = Numbered(3);
    // 25 sevens in the ip field come back as 20, the field's width.
    tooLong[0] = Text(25, '7');
    ASSERT_EQ(store.Append(std::vector{tooLong}), StoreWrite::Stored);
    EXPECT_EQ(store.Last()->front(), Text(20, '7')) << "as stored, cut to the width";
    ASSERT_TRUE(store.Clear());
    EXPECT_EQ(store.Last(), std::nullopt);
}

TEST_F(StoreTest, CursorReadsTheRecordsStoredWhenItWasMade) {
    StoreOpening opening = RecordStore::OpenOrCreate(file_, ResultFields());
    ASSERT_TRUE(opening.store);
    RecordStore& store = *opening.store;
    std::vector<ResultRecord> first;
    for (int n = 1; n <= 1500; ++n)
        first.push_back(Numbered(n));
    ASSERT_EQ(store.Append(first), StoreWrite::Stored);

    RecordCursor cursor = store.Records();
    ASSERT_TRUE(cursor.ok());
    EXPECT_EQ(cursor.size(), 1500);
    ResultRecord record;
    ASSERT_TRUE(cursor.Next(record));
    EXPECT_EQ(record, Numbered(1));
    // Appends while the cursor reads are not part of its snapshot, and do not wait for it.
    ASSERT_EQ(store.Append(std::vector{Numbered(9001), Numbered(9002)}), StoreWrite::Stored);
    std::vector<ResultRecord> rest = Read(cursor);
    ASSERT_EQ(rest.size(), 1499u);
    // first.begin() + 1 skips record 1, which the earlier Next already returned.
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), first.begin() + 1));
    EXPECT_FALSE(cursor.Next(record)) << "stays at its end";

    RecordCursor later = store.Records();
    EXPECT_EQ(later.size(), 1502);
    // A cursor made after the appends sees 1500 + 2 = 1502 records and ends with the later append.
    EXPECT_EQ(Read(later).back(), Numbered(9002));
    EXPECT_TRUE(store.Clear());
    RecordCursor empty = store.Records();
    EXPECT_TRUE(empty.ok());
    // On a cleared store the cursor is still ok and yields no records.
    EXPECT_TRUE(Read(empty).empty());
}

} // namespace
} // namespace iploc::store_test

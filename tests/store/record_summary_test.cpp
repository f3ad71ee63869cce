// Counting the stored records by one field: the grouping on the stored bytes, the order of the
// groups, what a read beside a writer sees, and the stores it refuses without touching them.
#include "store/record_store.h"
#include "store/record_summary.h"
#include "store_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace iploc::store_test {
namespace {

ResultRecord Located(const std::string& country, const std::string& isp) {
    return {"1.1.1.1", Utf8ToText(country), Text(), Text(), Text(), Utf8ToText(isp)};
}

ValueCount Group(const std::string& utf8, std::int64_t count) {
    return {Utf8ToText(utf8), count};
}

// Eight records: 中国 ×3, 美国 ×2, empty ×2, 日本 ×1; carriers 电信 ×4, 联通 ×4.
std::vector<ResultRecord> KnownRecords() {
    return {Located("中国", "电信"), Located("美国", "联通"), Located("", "电信"), Located("中国", "联通"),
            Located("日本", "电信"), Located("美国", "联通"), Located("", "电信"), Located("中国", "联通")};
}

class SummaryTest : public StoreTest {
protected:
    std::unique_ptr<RecordStore> Filled(const std::vector<ResultRecord>& records) {
        StoreOpening opening = RecordStore::OpenOrCreate(file_, ResultFields());
        EXPECT_TRUE(opening.store) << opening.detail;
        if (opening.store) {
            EXPECT_EQ(opening.store->Append(records), StoreWrite::Stored);
        }
        return std::move(opening.store);
    }
};

TEST_F(SummaryTest, GroupsTheStoredBytesLargestFirstAndEqualCountsByValue) {
    auto store = Filled(KnownRecords());
    const StoreSummary countries = SummarizeStore(file_, "COUNTRY");
    ASSERT_EQ(countries.problem, SummaryProblem::None) << countries.detail;
    EXPECT_EQ(countries.counts.total, 8);
    // 美国 (C3C0 B9FA) and the empty value tie at 2: the empty value sorts first; 中国 is D6D0.
    EXPECT_EQ(countries.counts.groups,
              (std::vector{Group("中国", 3), Group("", 2), Group("美国", 2), Group("日本", 1)}));
    // Equal counts: 电信 (B5E7 D0C5) before 联通 (C1AA CDA8), in byte order.
    EXPECT_EQ(SummarizeStore(file_, "isp").counts.groups, (std::vector{Group("电信", 4), Group("联通", 4)}));
}

TEST_F(SummaryTest, AMissingStoreCountsAsEmptyAndIsNotCreated) {
    const StoreSummary summary = SummarizeStore(file_, "country");
    EXPECT_EQ(summary.problem, SummaryProblem::None);
    EXPECT_EQ(summary.counts.total, 0);
    EXPECT_TRUE(summary.counts.groups.empty());
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(SummaryTest, RefusesWhatItCannotCountAndLeavesTheFileAlone) {
    WriteFileBytes(file_, "not a store at all, just some text long enough to look like a file");
    EXPECT_EQ(SummarizeStore(file_, "country").problem, SummaryProblem::NotAStore);
    EXPECT_EQ(ReadFileBytes(file_), "not a store at all, just some text long enough to look like a file");
    EXPECT_EQ(NamesStartingWith(dir_, file_.filename().string() + "."), std::vector<std::string>{});

    std::filesystem::remove(file_);
    auto store = Filled(KnownRecords());
    const StoreSummary unknown = SummarizeStore(file_, "planet");
    EXPECT_EQ(unknown.problem, SummaryProblem::NoSuchField);
}

// A batch run holds the write lock while it commits; the summary reads beside it without waiting
// and sees what was committed, and the writer is not held up by the summary either.
TEST_F(SummaryTest, ReadsBesideAnOpenWriteTransaction) {
    auto store = Filled(KnownRecords());
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "BEGIN IMMEDIATE; INSERT INTO records(ip, country) VALUES(x'31', x'D6D0B9FA');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const StoreSummary during = SummarizeStore(file_, "country");
    EXPECT_EQ(during.problem, SummaryProblem::None) << during.detail;
    EXPECT_EQ(during.counts.total, 8);
    EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    EXPECT_EQ(SummarizeStore(file_, "country").counts.groups.front(), Group("中国", 4));
}

TEST_F(SummaryTest, ACursorCountsItsOwnSnapshot) {
    auto store = Filled(KnownRecords());
    RecordCursor cursor = store->Records();
    ASSERT_EQ(store->Append(std::vector{Located("中国", "电信")}), StoreWrite::Stored);
    const auto counts = cursor.CountByValue("country");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->total, cursor.size());
    EXPECT_EQ(counts->groups.front(), Group("中国", 3));
    EXPECT_FALSE(cursor.CountByValue("planet"));
    EXPECT_EQ(SummarizeStore(file_, "country").counts.total, 9);
}

} // namespace
} // namespace iploc::store_test

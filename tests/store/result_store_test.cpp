/*
 * Tests the current-store interface reached through Store(). It covers creating a file without
 * opening it, opening under an alias, forward-only navigation over a current record, and reading
 * and writing fields by name. It also checks how values are cut to field widths, clearing,
 * closing, single and batch appends, and a writer thread running beside a reader. The StoreTest
 * fixture supplies file_, dir_, Alias(), CreateAndOpen() and ReadCurrent(). After a close or a
 * failed call, every operation reports failure or an empty value until a store is opened again.
 */
#include "store/result_store.h"
#include "store_test_support.h"
#include "text/encoding.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace iploc::store_test {
namespace {

const Text kZhong = "\xD6\xD0"; // 中 in code page 936

// Every value ends in n's digits, so adjacent records differ in each field; the fifth field stays
// empty.
ResultRecord Sample(int n) {
    const Text tag = NumberText(n);
    return {"10.0.0." + tag,
            Utf8ToText("中国") + tag,
            Utf8ToText("广东") + tag,
            Utf8ToText("深圳") + tag,
            "",
            Utf8ToText("电信") + tag};
}

TEST_F(StoreTest, CreateWritesAnEmptyStoreWithoutOpeningIt) {
    EXPECT_FALSE(Store().Open(file_, Alias())) << "nothing to open yet";
    EXPECT_FALSE(std::filesystem::exists(file_)) << "open must not create the file";

    ASSERT_TRUE(Store().Create(file_, ResultFields()));
    EXPECT_TRUE(std::filesystem::is_regular_file(file_));
    // Create leaves nothing open; RecordCount also reports 0 for a closed store, as the closing
    // test shows.
    EXPECT_FALSE(Store().IsOpen());
    EXPECT_EQ(Store().RecordCount(), 0);

    ASSERT_TRUE(Store().Open(file_, Alias()));
    EXPECT_EQ(Store().RecordCount(), 0);
    // GoToFirst fails on an empty store, so there is no current record to read or write.
    EXPECT_FALSE(Store().GoToFirst());
    ASSERT_TRUE(Store().AppendRecord(Sample(1)));
    EXPECT_FALSE(Store().Create(file_, ResultFields())) << "an existing store is never replaced";
    EXPECT_EQ(Store().RecordCount(), 1);
    EXPECT_TRUE(NamesStartingWith(dir_, "数据暂存库.edb.").empty());
}

TEST_F(StoreTest, CreateRefusesUnusableFieldLists) {
    // Each list breaks a rule Create checks: no fields, an empty name, names equal but for case, a
    // zero width, the name rec_no, and a name holding a NUL byte.
    const std::vector<std::vector<FieldSpec>> lists = {
        {},          {{"ip", 20}, {"", 50}}, {{"ip", 20}, {"IP", 50}},
        {{"ip", 0}}, {{"rec_no", 10}},       {{Text("a\0b", 3), 10}},
    };
    for (const auto& fields : lists) {
        EXPECT_FALSE(Store().Create(file_, fields)) << fields.size() << " fields";
        // A refused field list leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(file_));
    }
}

TEST_F(StoreTest, NavigatesInStoreOrder) {
    CreateAndOpen();
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(Store().AppendRecord(Sample(n)));
    EXPECT_EQ(Store().RecordCount(), 3);

    ASSERT_TRUE(Store().GoToFirst());
    EXPECT_EQ(ReadCurrent(), Sample(1));
    EXPECT_TRUE(Store().Skip());
    EXPECT_EQ(ReadCurrent(), Sample(2));
    // Skip(0) succeeds without moving; a negative count fails and also leaves the position alone.
    EXPECT_TRUE(Store().Skip(0));
    EXPECT_EQ(ReadCurrent(), Sample(2));
    EXPECT_FALSE(Store().Skip(-1)) << "only forward";
    EXPECT_EQ(ReadCurrent(), Sample(2));

    // An append does not move the current record, so an export walking the store is not disturbed.
    ASSERT_TRUE(Store().AppendRecord(Sample(4)));
    EXPECT_EQ(ReadCurrent(), Sample(2));
    EXPECT_EQ(Store().RecordCount(), 4);

    // Two steps from record 2 reach record 4, which was appended after the walk began.
    EXPECT_TRUE(Store().Skip(2));
    EXPECT_EQ(ReadCurrent(), Sample(4));
    // From the last record one Skip still succeeds and lands past the end, where fields read empty
    // and writes fail; the next Skip fails.
    EXPECT_TRUE(Store().Skip()) << "to one past the last record";
    EXPECT_EQ(Store().ReadField("ip"), "");
    EXPECT_FALSE(Store().WriteField("ip", "1.1.1.1")) << "no current record past the end";
    EXPECT_FALSE(Store().Skip());

    ASSERT_TRUE(Store().GoToFirst());
    // From record 1 of 4, Skip(100) succeeds but stops one past the end, where the whole record
    // reads blank.
    EXPECT_TRUE(Store().Skip(100)) << "stops one past the last record";
    EXPECT_EQ(ReadCurrent(), ResultRecord{});
}

TEST_F(StoreTest, BlankRecordTakesFieldWritesAndKeepsThemAfterReopening) {
    CreateAndOpen();
    ASSERT_TRUE(Store().AppendRecord(Sample(1)));
    // Unlike AppendRecord, AddBlankRecord makes the new record current.
    ASSERT_TRUE(Store().AddBlankRecord());
    EXPECT_EQ(Store().RecordCount(), 2);
    EXPECT_EQ(ReadCurrent(), ResultRecord{}) << "the blank record is current";

    EXPECT_TRUE(Store().WriteField("IP", "1.2.3.4")) << "field names ignore ASCII case";
    EXPECT_TRUE(Store().WriteField("isp", Utf8ToText("联通")));
    EXPECT_TRUE(Store().WriteField("isp", Utf8ToText("移动"))) << "a second write replaces the first";
    // An unknown field name fails to write and reads back empty.
    EXPECT_FALSE(Store().WriteField("zip", "1"));
    EXPECT_EQ(Store().ReadField("zip"), "");
    EXPECT_EQ(Store().ReadField("ip"), "1.2.3.4");

    ASSERT_TRUE(Store().Close(Alias()));
    ASSERT_TRUE(Store().Open(file_, Alias()));
    EXPECT_EQ(ReadCurrent(), Sample(1)) << "opening makes the first record current";
    ASSERT_TRUE(Store().Skip());
    // Fields never written on the blank record read back empty.
    EXPECT_EQ(ReadCurrent(), (ResultRecord{"1.2.3.4", "", "", "", "", Utf8ToText("移动")}));
}

TEST_F(StoreTest, CutsValuesToTheirWidthsWithoutSplittingACharacter) {
    // zhong(n) is n copies of the two-byte kZhong, so zhong(25) fills exactly 50 bytes.
    auto zhong = [](int count) {
        Text text;
        for (int i = 0; i < count; ++i)
            text += kZhong;
        return text;
    };
    const Text a19(19, 'a'), a49(49, 'a');
    // Each case gives the value written and what must come back: ip keeps at most 20 bytes and
    // country at most 50, cut before any two-byte character that would cross the width.
    struct Case {
        const char* field;
        Text value, stored;
    } cases[] = {
        {"ip", Text(20, '1'), Text(20, '1')},
        {"ip", Text(21, '1'), Text(20, '1')},
        {"ip", a19 + kZhong, a19}, // 中 would straddle byte 20
        {"ip", Text(18, 'a') + kZhong + "b", Text(18, 'a') + kZhong},
        {"country", zhong(25), zhong(25)},
        {"country", zhong(26), zhong(25)},
        {"country", "a" + zhong(25), "a" + zhong(24)}, // the cut at 50 would split the last 中
        {"city", a49 + kZhong, a49},
        {"area", "ab\x81", "ab\x81"}, // a lone lead byte that fits stays
        {"isp", Text("\x80\xFF\x01 \t\r\n", 7), Text("\x80\xFF\x01 \t\r\n", 7)}, // bytes kept exactly
    };
    CreateAndOpen();
    // Each case makes two records: a blank one filled through WriteField, then a whole one through
    // AppendRecord, so both paths must cut alike.
    for (const Case& c : cases) {
        ASSERT_TRUE(Store().AddBlankRecord());
        ASSERT_TRUE(Store().WriteField(c.field, c.value));
        ResultRecord whole{};
        for (std::size_t i = 0; i < whole.size(); ++i)
            if (ResultFields()[i].name == c.field) whole[i] = c.value;
        ASSERT_TRUE(Store().AppendRecord(whole));
    }
    ASSERT_TRUE(Store().Close(Alias()));
    // Reopening makes the first record current, and the loop then moves two records per case.
    ASSERT_TRUE(Store().Open(file_, Alias()));
    for (const Case& c : cases) {
        EXPECT_EQ(Store().ReadField(c.field), c.stored) << c.field << " written field by field: " << c.value;
        Store().Skip();
        EXPECT_EQ(Store().ReadField(c.field), c.stored) << c.field << " appended whole: " << c.value;
        Store().Skip();
    }
}

// Adds the store file and its -wal file; a missing file adds nothing, because file_size reports
// the problem through the error code instead of throwing.
std::uintmax_t StoreBytes(const std::filesystem::path& file) {
    std::uintmax_t total = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file.string() + suffix, error);
        if (!error) total += size;
    }
    return total;
}

TEST_F(StoreTest, ClearRemovesEveryRecordAndShrinksTheFile) {
    EXPECT_FALSE(Store().Clear()) << "no store open";
    CreateAndOpen();
    // Wide values make 3000 records take up enough bytes for the shrink checked below to show.
    const ResultRecord wide = {Text(20, '9'), Text(50, 'c'), Text(50, 'p'),
                               Text(50, 'y'), Text(50, 'a'), Text(50, 'i')};
    for (int n = 0; n < 3000; ++n)
        ASSERT_TRUE(Store().AppendRecord(wide));
    // A current record is set before clearing, so the test can check that Clear drops it.
    ASSERT_TRUE(Store().GoToFirst());
    const auto before = StoreBytes(file_);

    ASSERT_TRUE(Store().Clear());
    EXPECT_EQ(Store().RecordCount(), 0);
    EXPECT_EQ(Store().ReadField("ip"), "") << "the cleared record is no longer current";
    EXPECT_FALSE(Store().GoToFirst());
    const auto after = StoreBytes(file_);
    // The store and its WAL together must shrink to less than a twentieth of their size before
    // clearing.
    EXPECT_LT(after * 20, before) << before << " bytes before, " << after << " after";

    // A cleared store still takes records and keeps them across a reopen.
    ASSERT_TRUE(Store().AppendRecord(Sample(7)));
    ASSERT_TRUE(Store().Close(Alias()));
    ASSERT_TRUE(Store().Open(file_, Alias()));
    EXPECT_EQ(Store().RecordCount(), 1);
    EXPECT_EQ(ReadCurrent(), Sample(7));
}

TEST_F(StoreTest, ClosesOnlyUnderItsAliasAndThenDoesNothing) {
    CreateAndOpen();
    ASSERT_TRUE(Store().AppendRecord(Sample(1)));
    // Closing under another alias fails and leaves the store open.
    EXPECT_FALSE(Store().Close("other"));
    EXPECT_TRUE(Store().IsOpen());
    ASSERT_TRUE(Store().Close(Alias()));
    EXPECT_FALSE(Store().IsOpen());
    EXPECT_FALSE(Store().Close(Alias()));

    // On a closed store every operation fails or reads empty, and RecordCount is 0.
    EXPECT_EQ(Store().RecordCount(), 0);
    EXPECT_FALSE(Store().GoToFirst());
    EXPECT_FALSE(Store().Skip());
    EXPECT_FALSE(Store().AddBlankRecord());
    EXPECT_FALSE(Store().WriteField("ip", "1"));
    EXPECT_EQ(Store().ReadField("ip"), "");
    EXPECT_FALSE(Store().AppendRecord(Sample(2)));
    EXPECT_FALSE(Store().Clear());

    // Records survive the close, and reopening makes the first one current again.
    ASSERT_TRUE(Store().Open(file_, Alias()));
    EXPECT_EQ(Store().RecordCount(), 1);
    EXPECT_EQ(ReadCurrent(), Sample(1));
}

TEST_F(StoreTest, OneStoreAtATime) {
    const auto other = dir_ / "other.edb";
    CreateAndOpen();
    ASSERT_TRUE(Store().AppendRecord(Sample(1)));
    ASSERT_TRUE(Store().Create(other, ResultFields()));

    // A failed open of a missing file keeps the store already open in use.
    EXPECT_FALSE(Store().Open(dir_ / "missing.edb", "b"));
    EXPECT_EQ(Store().RecordCount(), 1) << "a failed open keeps the open store";

    // Opening another file under alias b makes it the current store; after that only b closes it,
    // and the first alias no longer does.
    ASSERT_TRUE(Store().Open(other, "b"));
    EXPECT_EQ(Store().RecordCount(), 0) << "the newly opened store is the one acted on";
    EXPECT_FALSE(Store().Close(Alias()));
    EXPECT_TRUE(Store().Close("b"));
}

TEST_F(StoreTest, StoreWithOtherFieldsTakesNoResultRecords) {
    // Fields named name (width 4) and note (width 8) match none of the result record's fields.
    ASSERT_TRUE(Store().Create(file_, {{"name", 4}, {"note", 8}}));
    ASSERT_TRUE(Store().Open(file_, Alias()));
    EXPECT_FALSE(Store().AppendRecord(Sample(1)));
    ASSERT_TRUE(Store().AddBlankRecord());
    EXPECT_TRUE(Store().WriteField("note", "0123456789"));
    // note keeps 8 of the 10 digits, its width.
    EXPECT_EQ(Store().ReadField("note"), "01234567");
    EXPECT_FALSE(Store().WriteField("ip", "1"));
}

TEST_F(StoreTest, AppendsABatchOfRecordsAllOrNone) {
    CreateAndOpen();
    ASSERT_TRUE(Store().AppendRecord(Sample(1)));
    const std::vector<ResultRecord> batch = {Sample(2), Sample(3), Sample(4)};
    ASSERT_TRUE(Store().AppendRecords(batch));
    EXPECT_EQ(Store().RecordCount(), 4);
    ASSERT_TRUE(Store().GoToFirst());
    for (int n = 1; n <= 4; ++n, Store().Skip())
        EXPECT_EQ(ReadCurrent(), Sample(n));

    // Values are cut to their widths in a batch as in a single append.
    ResultRecord tooLong = Sample(6);
    tooLong[0] = Text(30, '1');
    // The 30-byte ip in the second record is cut to 20, and the batch still succeeds.
    EXPECT_TRUE(Store().AppendRecords(std::vector<ResultRecord>{Sample(5), tooLong}));
    EXPECT_EQ(Store().RecordCount(), 6);
    ASSERT_TRUE(Store().GoToFirst());
    // Skip(5) from the first record lands on the sixth, the one that was cut.
    ASSERT_TRUE(Store().Skip(5));
    EXPECT_EQ(Store().ReadField("ip"), Text(20, '1'));
    ASSERT_TRUE(Store().Close(Alias()));
    EXPECT_FALSE(Store().AppendRecords(batch)) << "no store open";
}

TEST_F(StoreTest, BatchIntoAStoreWithOtherFieldsStoresNothing) {
    ASSERT_TRUE(Store().Create(file_, {{"name", 4}, {"note", 8}}));
    ASSERT_TRUE(Store().Open(file_, Alias()));
    // The batch fails as a whole, so the count stays at 0.
    EXPECT_FALSE(Store().AppendRecords(std::vector<ResultRecord>{Sample(1), Sample(2)}));
    EXPECT_EQ(Store().RecordCount(), 0);
}

// An export walks the store while a batch appends from another thread.
TEST_F(StoreTest, ThreadsShareTheStore) {
    CreateAndOpen();
    constexpr int kRecords = 2000;
    std::atomic<bool> done{false};
    // The writer appends one record at a time while the main thread walks from the first record
    // again and again.
    std::thread writer([&] {
        for (int n = 1; n <= kRecords; ++n)
            EXPECT_TRUE(Store().AppendRecord(Sample(n)));
        done = true;
    });
    int walks = 0;
    // At least one walk runs even if the writer finishes first.
    while (!done || walks == 0) {
        ++walks;
        int position = 0;
        // A walk ends when Skip lands past the end, where ip reads empty; every stored ip is
        // non-empty, so an empty one can only mean the end.
        for (bool at = Store().GoToFirst(); at && !Store().ReadField("ip").empty(); Store().Skip()) {
            ++position;
            // Record k must be Sample(k): appends from the writer land only after the records
            // already there.
            ASSERT_EQ(Store().ReadField("ip"), Sample(position).front());
            ASSERT_EQ(Store().ReadField("isp"), Sample(position).back());
        }
        // The count is read after the walk, so it cannot be smaller than the number of records the
        // walk saw.
        EXPECT_LE(position, Store().RecordCount());
    }
    writer.join();
    EXPECT_EQ(Store().RecordCount(), kRecords);
}

} // namespace
} // namespace iploc::store_test

/*
 * Checks CsvReader on text held in memory: ReadAll calls Next until it returns false, keeps every
 * record read before that, and can also return the reader's error text and error line. The tests
 * cover plain and quoted fields (doubled quotes, commas and line breaks inside quotes), skipped
 * comment and blank lines, a UTF-8 byte order mark at the start, CRLF line ends, the message and
 * line for each kind of malformed record, and a reader that keeps failing after its first error.
 */
#include "geodata/csv_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace iploc {
namespace {

using ::testing::ElementsAre;

// Next returns false both at a clean end and at an error, so the caller tells them apart only by
// error(), which is empty after a clean end.
std::vector<CsvRecord> ReadAll(const std::string& text, std::string* error = nullptr,
                               std::size_t* errorLine = nullptr) {
    std::istringstream in(text);
    CsvReader reader(in);
    std::vector<CsvRecord> records;
    CsvRecord record;
    while (reader.Next(record))
        records.push_back(record);
    if (error) *error = reader.error();
    if (errorLine) *errorLine = reader.errorLine();
    return records;
}

TEST(CsvRecords, ReadsPlainAndQuotedFields) {
    // Starting from "unset" shows that ReadAll really overwrote the error with an empty string and
    // did not just leave it alone.
    std::string error = "unset";
    const auto records = ReadAll("a,b,c\n"
                                 "\"x,y\",\"say \"\"hi\"\"\",\"\"\n"
                                 ",,\n"
                                 "\"two\nlines\",z\n"
                                 "last",
                                 &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_THAT(records[0].fields, ElementsAre("a", "b", "c"));
    EXPECT_THAT(records[1].fields, ElementsAre("x,y", "say \"hi\"", ""));
    EXPECT_THAT(records[2].fields, ElementsAre("", "", ""));
    EXPECT_THAT(records[3].fields, ElementsAre("two\nlines", "z"));
    EXPECT_THAT(records[4].fields, ElementsAre("last"));
    // A record that spans lines is counted from its first line, and the next one after it.
    EXPECT_EQ(records[3].line, 4u);
    EXPECT_EQ(records[4].line, 6u);
}

TEST(CsvRecords, SkipsCommentsBlankLinesAndByteOrderMarkAndAcceptsCrLf) {
    // The comment line is skipped whole, quotes and commas included; the line holding only spaces
    // and a tab counts as blank; "#,not,a,record" is a comment too; and the CRLF inside quotes
    // comes back as "\n".
    const auto records = ReadAll("\xEF\xBB\xBF# comment, with \"quotes\"\r\n"
                                 "\r\n"
                                 "  \t\n"
                                 "a,\xE4\xB8\xAD\xE5\x9B\xBD\r\n"
                                 "#,not,a,record\n"
                                 "b,\"c\r\nd\"\r\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_THAT(records[0].fields, ElementsAre("a", "\xE4\xB8\xAD\xE5\x9B\xBD"));
    // The line number still counts the three skipped lines above the record.
    EXPECT_EQ(records[0].line, 4u);
    EXPECT_THAT(records[1].fields, ElementsAre("b", "c\nd"));
    EXPECT_EQ(records[1].line, 6u);
}

TEST(CsvRecords, ByteOrderMarkOnlyCountsAtTheStart) {
    // A byte order mark that is not at the very start of the input stays in the field as ordinary
    // bytes.
    const auto records = ReadAll("a\n\xEF\xBB\xBF"
                                 "b\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fields[0], "\xEF\xBB\xBF"
                                    "b");
}

// goodRecords is how many records Next returned before failing. For an unclosed quote the line is
// where the record began (2); for the other errors it is where the bad text sits, as in the last
// case (2).
TEST(CsvRecords, StopsAtMalformedRecordsNamingTheLine) {
    const struct {
        const char* text;
        std::size_t goodRecords;
        const char* error;
        std::size_t line;
    } cases[] = {
        {"a,b\n\"open,c\nstill open\n", 1, "a quoted field is not closed", 2},
        {"a,b\n\n\"x\"y,z\n", 1, "text after the closing quote of a field", 3},
        {"ab\"c,d\n", 0, "a quote inside a field that is not quoted", 1},
        {"\"a\nb\" c\n", 0, "text after the closing quote of a field", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        std::size_t line = 0;
        EXPECT_EQ(ReadAll(c.text, &error, &line).size(), c.goodRecords);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(line, c.line);
    }
}

// The second Next fails too, and errorLine stays 1 rather than the reader moving on to "fine".
TEST(CsvRecords, StaysFailedAfterAnError) {
    std::istringstream in("x\"y\nfine\n");
    CsvReader reader(in);
    CsvRecord record;
    EXPECT_FALSE(reader.Next(record));
    EXPECT_FALSE(reader.Next(record));
    EXPECT_EQ(reader.errorLine(), 1u);
}

} // namespace
} // namespace iploc

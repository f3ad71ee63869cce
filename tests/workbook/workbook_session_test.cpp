// WorkbookSession: why a file does not open, reading and writing by row and column, the read-only
// column A view, and the streaming export read back with openpyxl.
#include "tests/workbook/workbook_test_support.h"
#include "text/encoding.h"
#include "workbook/workbook_session.h"
#include "workbook/xlsx_package.h"
#include "workbook/zip_package.h"

#include <fstream>
#include <gtest/gtest.h>

namespace iploc {
namespace {

using testing::CellValue;
using testing::FileBytes;
using testing::ReadBackWithOpenpyxl;
using testing::ScratchDir;
using testing::WorkbookFixture;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is opened in binary mode, writes the bytes as given and closes at the
    // end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A package whose workbook part lists the sheets given (as <sheet> elements, or none).
void WritePackage(const std::filesystem::path& path, const std::string& sheets, bool withWorkbook = true) {
    // The readme is always added, so even without a workbook part the result is a valid zip
    // holding only unrelated entries.
    workbook::ZipPackageWriter zip;
    zip.AddBytes("readme.txt", "not a workbook");
    if (withWorkbook) {
        // The package relationship points at xl/workbook.xml, the part written next, which holds
        // the given sheet list.
        zip.AddBytes(
            "_rels/.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Target="xl/workbook.xml" )"
            R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"/>)"
            R"(</Relationships>)");
        zip.AddBytes(
            "xl/workbook.xml",
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets>)" +
                sheets + "</sheets></workbook>");
    }
    // ASSERT in a void helper only returns from the helper. The calling test still goes on, with
    // the failure recorded.
    ASSERT_TRUE(zip.Commit(path));
}

TEST(WorkbookSession, FaultsOfFilesThatDoNotOpen) {
    ScratchDir dir;
    const std::string half = FileBytes(WorkbookFixture("column_a.xlsx"));
    // Half of a valid package is still zip-like at its start but is cut short, which the cases
    // expect as Damaged.
    WriteFile(dir / "half.xlsx", half.substr(0, half.size() / 2));
    WriteFile(dir / "text.xlsx", "ip\n8.8.8.8\n");
    WriteFile(dir / "empty.xlsx", "");
    WritePackage(dir / "plain.zip.xlsx", "", false);
    // The workbook part exists but lists no sheet, which must be reported as NoSheet rather than
    // as damage.
    WritePackage(dir / "no_sheet.xlsx", "");
    struct Case {
        std::filesystem::path path;
        WorkbookFault fault;
    } cases[] = {
        {dir / "missing.xlsx", WorkbookFault::NotFound},
        {dir.path(), WorkbookFault::NotFound},
        {"", WorkbookFault::NotFound},
        {"/proc/self/mem", WorkbookFault::Unreadable}, // a read there fails with an I/O error
        {dir / "text.xlsx", WorkbookFault::NotAWorkbook},
        {dir / "empty.xlsx", WorkbookFault::NotAWorkbook},
        {dir / "plain.zip.xlsx", WorkbookFault::NotAWorkbook},
        {dir / "half.xlsx", WorkbookFault::Damaged},
        {WorkbookFixture("malformed_xml.xlsx"), WorkbookFault::Damaged},
        {WorkbookFixture("entities.xlsx"), WorkbookFault::Damaged},
        {WorkbookFixture("truncated.xls"), WorkbookFault::Damaged},
        {WorkbookFixture("fat_loop.xls"), WorkbookFault::Damaged},
        {WorkbookFixture("bomb_declared.xlsx"), WorkbookFault::TooLarge},
        {WorkbookFixture("huge_reference.xlsx"), WorkbookFault::TooLarge},
        {dir / "no_sheet.xlsx", WorkbookFault::NoSheet},
    };
    for (const auto& c : cases) {
        // Both scopes must refuse each file with the same fault.
        for (WorkbookScope scope : {WorkbookScope::Everything, WorkbookScope::ColumnA}) {
            const WorkbookSession book(c.path, scope);
            const auto context = c.path.string() + (scope == WorkbookScope::ColumnA ? " (column A)" : "");
            EXPECT_FALSE(book.IsOpen()) << context;
            EXPECT_EQ(book.fault(), c.fault) << context;
            // Every fault has a non-empty description to show the user.
            EXPECT_FALSE(DescribeWorkbookFault(book.fault()).empty()) << context;
            // A session that did not open reads empty text and counts no filled rows.
            EXPECT_EQ(book.ReadCell(1, 1), "") << context;
            EXPECT_EQ(book.FilledRows(1), 0) << context;
        }
    }
}

TEST(WorkbookSession, ReadsAndWritesByRowAndColumn) {
    // The .xls fixture has no text formula in A9, so its column ends there once A7 is filled.
    for (auto [name, filledAfterWrite] : {std::pair{"column_a.xlsx", 12}, {"column_a.xls", 8}}) {
        WorkbookSession book(WorkbookFixture(name));
        ASSERT_TRUE(book.IsOpen()) << name;
        EXPECT_EQ(book.fault(), WorkbookFault::None);
        EXPECT_EQ(book.ReadCell(1, 1), "10.0.0.1") << name;
        EXPECT_EQ(book.ReadCell(8, 1), Utf8ToText("北京")) << name;
        // FilledRows counts down from row 1 to the first empty cell. A1..A6 are filled (A6 holds
        // only spaces) and A7 is empty, so the count is 6.
        EXPECT_EQ(book.FilledRows(1), 6) << name; // A7 is the first empty cell
        // Row 0, column 0, row 1048577 and column 16385 are all outside the sheet and read empty.
        for (auto [row, column] : {std::pair<std::int64_t, int>{0, 1}, {1, 0}, {1048577, 1}, {1, 16385}})
            EXPECT_EQ(book.ReadCell(row, column), "") << name << " " << row << "," << column;
        // Filling A7 joins column A up to the next empty cell: A13 in the .xlsx (12 rows) and A9
        // in the .xls (8 rows).
        book.WriteCell(7, 1, Utf8ToText("上海"));
        // C1 lies outside column A, so this write does not change the count, but it must still
        // read back.
        book.WriteCell(1, 3, "12");
        EXPECT_EQ(book.ReadCell(7, 1), Utf8ToText("上海"));
        EXPECT_EQ(book.FilledRows(1), filledAfterWrite) << name;
        EXPECT_EQ(book.ReadCell(1, 3), "12");
    }
}

TEST(WorkbookSession, ColumnAScopeReadsColumnAOnlyAndSavesNothing) {
    ScratchDir dir;
    for (const char* name : {"column_a.xlsx", "column_a.xls", "shared_parts.xlsx", "implicit_positions.xlsx",
                             "string_index.xlsx", "table.xlsx"}) {
        // The full session is the reference for what column A must hold.
        const WorkbookSession whole(WorkbookFixture(name));
        WorkbookSession column(WorkbookFixture(name), WorkbookScope::ColumnA);
        ASSERT_TRUE(column.IsOpen()) << name;
        for (std::int64_t row = 1; row <= 14; ++row) {
            EXPECT_EQ(column.ReadCell(row, 1), whole.ReadCell(row, 1)) << name << " A" << row;
            // In ColumnA scope, columns B and C read empty even where the file has content.
            EXPECT_EQ(column.ReadCell(row, 2), "") << name << " B" << row;
            EXPECT_EQ(column.ReadCell(row, 3), "") << name << " C" << row;
        }
        EXPECT_EQ(column.FilledRows(1), whole.FilledRows(1)) << name;
        // The write is ignored in this scope, so A1 still reads as in the full session.
        column.WriteCell(1, 1, "ignored");
        EXPECT_EQ(column.ReadCell(1, 1), whole.ReadCell(1, 1)) << name;
        // SaveAs refuses in this scope and must not create the target file.
        EXPECT_FALSE(column.SaveAs(dir / "out.xlsx")) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.xlsx")) << name;
    }
}

// A value's text is its character data only: a comment or processing instruction inside <v> is no
// part of it (the full reader once took the bytes between <v> and </v> as they stood).
TEST(WorkbookSession, ValuesWithMarkupInsideReadAlikeInBothScopes) {
    ScratchDir dir;
    // A comment, a processing instruction, CDATA and a repeated <v> element are each placed inside
    // a value.
    testing::WriteWorkbook(dir / "markup.xlsx",
                           R"(<row r="1"><c r="A1"><v>1<!-- x -->2</v></c></row>)"
                           R"(<row r="2"><c r="A2" t="str"><v>a<?pi x?>b</v></c></row>)"
                           R"(<row r="3"><c r="A3" t="str"><v><![CDATA[<c>]]></v></c></row>)"
                           R"(<row r="4"><c r="A4" t="str"><v>x</v><v>y</v></c></row>)");
    for (WorkbookScope scope : {WorkbookScope::Everything, WorkbookScope::ColumnA}) {
        const WorkbookSession book(dir / "markup.xlsx", scope);
        // The cell text is the character data alone, joined across the markup: "1" and "2" read
        // "12", and the two <v> elements read "xy".
        EXPECT_EQ(book.ReadCell(1, 1), "12");
        EXPECT_EQ(book.ReadCell(2, 1), "ab");
        EXPECT_EQ(book.ReadCell(3, 1), "<c>");
        EXPECT_EQ(book.ReadCell(4, 1), "xy");
    }
}

// Rows of the export: record r is "ip r", "中国 r", "isp r".
WorkbookSession::RowSource Records(int count) {
    // The counter lives in the lambda, so each call yields the next record. After count records it
    // returns false, which ends the rows.
    return [count, next = 1](std::vector<Text>& row) mutable {
        if (next > count) return false;
        const std::string n = std::to_string(next++);
        // Each record fills three columns, with Chinese text in the middle one.
        row = {"ip " + n, Utf8ToText("中国 " + n), "isp " + n};
        return true;
    };
}

TEST(WorkbookSession, SaveAsWithRowsKeepsEverythingElse) {
    ScratchDir dir;
    const auto source = WorkbookFixture("styled.xlsx");
    // The source's bytes are kept so they can be compared after the save.
    const std::string before = FileBytes(source);
    WorkbookSession book(source);
    // The write goes into the session before the save, and the saved file must carry it (G2
    // below).
    book.WriteCell(2, 7, "written before"); // G2, beside the rows
    // Column 1 and four records put the rows in A1:C4.
    ASSERT_TRUE(book.SaveAsWithRows(dir / "out.xlsx", 1, Records(4)));
    EXPECT_EQ(FileBytes(source), before) << "the opened file must stay as it was";
    EXPECT_EQ(book.ReadCell(1, 1), "old 1/1") << "the session itself is left as it was";

    const auto saved = ReadBackWithOpenpyxl(dir / "out.xlsx");
    ASSERT_TRUE(saved.is_object()) << "openpyxl could not read the saved file";
    // The sheet list stays the same: the rows go into the first sheet, named Data here.
    EXPECT_EQ(saved["sheets"], nlohmann::json({"Data", "Notes"}));
    for (int row = 1; row <= 4; ++row) {
        const std::string n = std::to_string(row);
        EXPECT_EQ(CellValue(saved, "Data!A" + n), "ip " + n);
        EXPECT_EQ(CellValue(saved, "Data!B" + n), "中国 " + n);
        EXPECT_EQ(CellValue(saved, "Data!C" + n), "isp " + n);
    }
    // D1 lies right of the three columns written, so it keeps its old value.
    EXPECT_EQ(CellValue(saved, "Data!D1"), "old 1/4") << "columns past the rows keep their cells";
    EXPECT_EQ(CellValue(saved, "Data!A5"), "row five") << "rows past the records keep their cells";
    EXPECT_EQ(CellValue(saved, "Data!G1"), "keep me");
    EXPECT_EQ(CellValue(saved, "Data!G2"), "written before");
    EXPECT_EQ(CellValue(saved, "Data!H1"), "=LEN(G1)");
    // Overwriting A1's value keeps its bold style.
    EXPECT_TRUE(saved["cells"]["Data!A1"]["bold"]) << "a written cell keeps its style";
    EXPECT_EQ(CellValue(saved, "Notes!A1"), "notes stay");
}

// Rows yielding the given texts (UTF-8), one row each.
WorkbookSession::RowSource Rows(std::vector<std::vector<std::string>> rows) {
    // The rows move into the lambda, and next walks them one per call.
    return [rows = std::move(rows), next = std::size_t(0)](std::vector<Text>& row) mutable {
        if (next == rows.size()) return false;
        // The row vector may still hold the previous row, so it is cleared before filling.
        row.clear();
        for (const std::string& text : rows[next])
            row.push_back(Utf8ToText(text));
        ++next;
        return true;
    };
}

// The streamed rows reach formulas and tables as cells written one by one do: the cells sharing
// an overwritten master formula keep their own copy, an array formula whose range a later row
// writes into gives way, a written table header renames its column.
TEST(WorkbookSession, SaveAsWithRowsKeepsFormulasAndTablesValid) {
    ScratchDir dir;
    WorkbookSession formulas(WorkbookFixture("shared_parts.xlsx"));
    ASSERT_TRUE(
        formulas.SaveAsWithRows(dir / "formulas.xlsx", 2, Rows({{"replaced"}, {"x", "y", "z", "in E2"}})));
    auto saved = ReadBackWithOpenpyxl(dir / "formulas.xlsx");
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(CellValue(saved, "Main!B1"), "replaced");
    EXPECT_EQ(CellValue(saved, "Main!B2"), "x");
    // B3 was not written and keeps its formula, though the formula it shared was overwritten.
    EXPECT_EQ(CellValue(saved, "Main!B3"), "=A3*2");
    EXPECT_EQ(CellValue(saved, "Main!D2"), "z");
    EXPECT_EQ(CellValue(saved, "Main!E1"), 20); // the array formula gave way, its result stays
    EXPECT_EQ(CellValue(saved, "Main!E2"), "in E2");
    EXPECT_EQ(CellValue(saved, "Main!C3"), "   ");

    WorkbookSession table(WorkbookFixture("table.xlsx"));
    // The header row has two "中国" values and an empty one. The duplicate becomes "中国2" and the
    // empty one "Column3".
    ASSERT_TRUE(table.SaveAsWithRows(dir / "table.xlsx", 1, Rows({{"中国", "中国", ""}, {"10.9.9.9"}})));
    saved = ReadBackWithOpenpyxl(dir / "table.xlsx");
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["tables"]["Hosts!HostTable"]["columns"], nlohmann::json({"中国", "中国2", "Column3"}));
    EXPECT_EQ(CellValue(saved, "Hosts!B1"), "中国2");
    EXPECT_EQ(CellValue(saved, "Hosts!A2"), "10.9.9.9");
    // The second row gives only A2, so B2 keeps its old value "CN".
    EXPECT_EQ(CellValue(saved, "Hosts!B2"), "CN");
}

TEST(WorkbookSession, SaveAsWithRowsFromEveryKindOfSource) {
    ScratchDir dir;
    struct Case {
        const char* name;
        // Each case builds its session in place: a new workbook, an .xls and an .xlsx.
        WorkbookSession book;
        std::string kept; // a cell of the first sheet outside the rows, and its value
        nlohmann::json value;
    } cases[] = {
        {"new workbook", WorkbookSession(), "", nullptr},
        {"xls", WorkbookSession(WorkbookFixture("column_a.xls")), "A8", "北京"},
        {"xlsx", WorkbookSession(WorkbookFixture("column_a.xlsx")), "A8", "北京"},
    };
    for (auto& c : cases) {
        const auto out = dir / (std::string(c.name) + ".xlsx");
        // Column 2 and three records put values in B1:D3. Record 1 starts at B1, record 3's middle
        // value is at C3, and record 2's last is at D2.
        ASSERT_TRUE(c.book.SaveAsWithRows(out, 2, Records(3))) << c.name;
        const auto saved = ReadBackWithOpenpyxl(out);
        ASSERT_TRUE(saved.is_object()) << c.name;
        // Sheet names differ between the sources, so the first sheet's name is taken from what
        // openpyxl read back.
        const std::string sheet = saved["sheets"][0].get<std::string>() + "!";
        EXPECT_EQ(CellValue(saved, sheet + "B1"), "ip 1") << c.name;
        EXPECT_EQ(CellValue(saved, sheet + "C3"), "中国 3") << c.name;
        EXPECT_EQ(CellValue(saved, sheet + "D2"), "isp 2") << c.name;
        // Only three records were given, so row 4 of column B stays empty.
        EXPECT_EQ(CellValue(saved, sheet + "B4"), nullptr) << c.name;
        if (!c.kept.empty()) {
            EXPECT_EQ(CellValue(saved, sheet + c.kept), c.value) << c.name;
        }
    }
}

// Rows past the sheet's last column, a column that is none, the opened file as the target and a
// source that throws: nothing is saved and nothing is left behind.
void ExpectRefusals(WorkbookSession& book, const std::filesystem::path& opened) {
    ScratchDir dir;
    // The source yields one row of three cells and then ends.
    const auto wide = [sent = false](std::vector<Text>& row) mutable {
        row.assign(3, "x");
        return !std::exchange(sent, true);
    };
    // Three cells from column 16383 would reach column 16385, past the last column 16384, so the
    // save is refused.
    EXPECT_FALSE(book.SaveAsWithRows(dir / "wide.xlsx", 16383, wide)) << "past the last column";
    // Column 0 is no column.
    EXPECT_FALSE(book.SaveAsWithRows(dir / "zero.xlsx", 0, Records(1)));
    // An empty path means a new workbook with no opened file, so that case is skipped.
    if (!opened.empty()) {
        EXPECT_FALSE(book.SaveAsWithRows(opened, 1, Records(1))) << "onto the opened file";
    }
    // The source throws on its third call, after two rows were handed out. The save must fail and
    // leave no partial file.
    const auto failing = [n = 0](std::vector<Text>& row) mutable -> bool {
        if (++n == 3) throw std::runtime_error("the store went away");
        row = {"r"};
        return true;
    };
    EXPECT_FALSE(book.SaveAsWithRows(dir / "failing.xlsx", 1, failing));
    // The scratch directory must be empty: each entry found is reported as a failure.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST(WorkbookSession, SaveAsWithRowsRefusesWhatWouldLoseRecords) {
    WorkbookSession opened(WorkbookFixture("styled.xlsx"));
    ExpectRefusals(opened, WorkbookFixture("styled.xlsx"));
    WorkbookSession empty;
    ExpectRefusals(empty, {});
}

// The first sheet's part of a saved package, as stored.
std::string FirstSheetPart(const std::filesystem::path& path) {
    // Any failing step (package, layout or entry) gives an empty string. The non-empty check below
    // makes sure the comparison is not of two empty strings.
    auto package = workbook::ZipPackageReader::Open(FileBytes(path));
    auto layout = package ? workbook::ReadPackageLayout(*package) : std::nullopt;
    auto part = layout ? package->Read(layout->sheets.front().entryName, 1 << 30) : std::nullopt;
    return part.value_or("");
}

// The export's summary sheet: added after the workbook's own sheets under a name none of them has
// (compared without regard to case), numbers kept as numbers, and the first sheet's part byte for
// byte what the same save without it writes.
TEST(WorkbookSession, SaveAsWithRowsAddsSheetsAndLeavesTheFirstAsItWas) {
    ScratchDir dir;
    // The rows hold text, numbers, an empty row and a cell with no value (monostate).
    const AddedSheet added{"notes",
                           {{Utf8ToText("国家"), Utf8ToText("个数")},
                            {Utf8ToText("中国"), 3.0, 37.5},
                            {},
                            {std::monostate(), Text(" padded ")}}};
    struct Case {
        const char* name;
        std::filesystem::path source; // empty: the new workbook
        const char* addedName;
    } cases[] = {
        {"new workbook", {}, "notes"},
        {"xls", WorkbookFixture("column_a.xls"), "notes"},
        {"xlsx with a sheet Notes", WorkbookFixture("styled.xlsx"), "notes (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkbookSession book = c.source.empty() ? WorkbookSession() : WorkbookSession(c.source);
        // The same rows are saved without and then with the added sheet, so the two first-sheet
        // parts can be compared byte for byte.
        ASSERT_TRUE(book.SaveAsWithRows(dir / "plain.xlsx", 1, Records(3)));
        ASSERT_TRUE(book.SaveAsWithRows(dir / "summary.xlsx", 1, Records(3), {added}));
        EXPECT_EQ(FirstSheetPart(dir / "summary.xlsx"), FirstSheetPart(dir / "plain.xlsx"));
        EXPECT_FALSE(FirstSheetPart(dir / "plain.xlsx").empty());

        const auto plain = ReadBackWithOpenpyxl(dir / "plain.xlsx");
        const auto saved = ReadBackWithOpenpyxl(dir / "summary.xlsx");
        ASSERT_TRUE(saved.is_object() && plain.is_object());
        nlohmann::json sheets = plain["sheets"];
        // The expected list is the plain save's sheets with the added one appended at the end.
        sheets.push_back(c.addedName);
        EXPECT_EQ(saved["sheets"], sheets);
        const std::string sheet = std::string(c.addedName) + "!";
        EXPECT_EQ(CellValue(saved, sheet + "A1"), "国家");
        EXPECT_EQ(CellValue(saved, sheet + "B1"), "个数");
        EXPECT_EQ(CellValue(saved, sheet + "A2"), "中国");
        // 3.0 reads back as the number 3, not as text.
        EXPECT_EQ(CellValue(saved, sheet + "B2"), 3);
        EXPECT_EQ(CellValue(saved, sheet + "C2"), 37.5);
        // Row 3 is the empty row and A4 has no value, so A4 is empty, while B4 keeps its spaces.
        EXPECT_EQ(CellValue(saved, sheet + "A4"), nullptr);
        EXPECT_EQ(CellValue(saved, sheet + "B4"), " padded ");
        // The rows still reach the first sheet in the save with the added sheet.
        EXPECT_EQ(CellValue(saved, plain["sheets"][0].get<std::string>() + "!A3"), "ip 3");
    }
}

TEST(WorkbookSession, MovedSessionsKeepTheirWorkbook) {
    WorkbookSession first(WorkbookFixture("column_a.xlsx"));
    // Moving hands over the open workbook, and the new session reads it at once.
    WorkbookSession second = std::move(first);
    EXPECT_EQ(second.ReadCell(1, 1), "10.0.0.1");
    EXPECT_FALSE(first.IsOpen()); // NOLINT(bugprone-use-after-move): a moved-from session reads empty
    EXPECT_EQ(first.ReadCell(1, 1), "");
    // Move-assigning back restores the workbook to the first session.
    first = std::move(second);
    EXPECT_EQ(first.ReadCell(1, 1), "10.0.0.1");
}

} // namespace
} // namespace iploc

// Inputs the fuzzers (fuzz/xlsx_fuzz.cpp, fuzz/xls_fuzz.cpp) found faults with, cut down to
// what shows each fault.
#include "tests/workbook/workbook_test_support.h"
#include "text/encoding.h"
#include "workbook/compound_file.h"
#include "workbook/workbook_automation.h"
#include "workbook/workbook_session.h"
#include "workbook/zip_package.h"

#include <gtest/gtest.h>
#include <string>

namespace iploc {
namespace {

using testing::ScratchDir;

// A compound file header declaring 4096-byte sectors and one allocation-table sector, in a
// file shorter than one such sector.
std::string ShortFileWithLargeSectors() {
    std::string file(512, '\0');
    file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    file[30] = 12; // sector size 2^12
    file[44] = 1;  // one allocation-table sector, sector 0 (bytes 76..79 stay zero)
    return file;
}

TEST(WorkbookFuzzRegressions, CompoundFileShorterThanOneSectorIsRefused) {
    std::optional<std::string> stream;
    EXPECT_NO_THROW(stream = workbook::ReadCompoundStream(ShortFileWithLargeSectors(), "Workbook"));
    EXPECT_FALSE(stream);
}

Text ReadCell(const std::filesystem::path& path, const Text& address) {
    WorkbookAutomation book;
    book.CreateApplication();
    book.BindWorkbook();
    book.OpenWorkbook(path);
    book.SelectSheet(1);
    book.SetStartCell(address);
    return book.ReadCellText();
}

TEST(WorkbookFuzzRegressions, EmptyingACellKeepsTheCellsWithoutAddressBehindItInTheirColumns) {
    ScratchDir dir;
    const auto input = dir / "input.xlsx";
    const auto output = dir / "output.xlsx";
    // A1 with its address and B1 without one: a cell without "r" stands in the column after the
    // cell before it.
    testing::WriteWorkbook(
        input,
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c t="inlineStr"><is><t>b</t></is></c></row>)");
    ASSERT_EQ(ReadCell(input, "B1"), "b");

    WorkbookAutomation book;
    book.CreateApplication();
    book.BindWorkbook();
    book.OpenWorkbook(input);
    book.SelectSheet(1);
    book.SetStartCell("A1");
    book.SetEndCell("A1");
    book.WriteCellText("");
    book.SaveWorkbookAs(output);
    book.CloseWorkbooks();

    EXPECT_EQ(ReadCell(output, "A1"), "");
    EXPECT_EQ(ReadCell(output, "B1"), "b");
}

// A sheet with an address past the last column and a malformed shared-string part: the full
// reader reads both parts at once, the column A reader one after the other; both must name the
// sheet's fault.
TEST(WorkbookFuzzRegressions, BothScopesNameTheSheetsFaultWhenTheStringsAreBrokenToo) {
    ScratchDir dir;
    const auto path = dir / "both.xlsx";
    testing::WriteWorkbook(path, R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="mlfor2"/></row>)",
                           "<sst><si><t>a</si></sst>");
    for (WorkbookScope scope : {WorkbookScope::Everything, WorkbookScope::ColumnA})
        EXPECT_EQ(WorkbookSession(path, scope).fault(), WorkbookFault::TooLarge);
}

// A row given twice, then a cell address past the last column: the full reader finds repeated rows
// only once it has read them all, so the column A reader must not tell the repeat first.
TEST(WorkbookFuzzRegressions, ARepeatedRowIsToldOnlyWhenNothingElseIsWrong) {
    ScratchDir dir;
    const auto path = dir / "repeated.xlsx";
    testing::WriteWorkbook(path,
                           R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="2"><c r="kkkkA6"/></row>)");
    for (WorkbookScope scope : {WorkbookScope::Everything, WorkbookScope::ColumnA})
        EXPECT_EQ(WorkbookSession(path, scope).fault(), WorkbookFault::TooLarge);
    testing::WriteWorkbook(path, R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="2"><c r="A2"/></row>)");
    for (WorkbookScope scope : {WorkbookScope::Everything, WorkbookScope::ColumnA})
        EXPECT_EQ(WorkbookSession(path, scope).fault(), WorkbookFault::Damaged);
}

// Calculation-chain relationships that lead to a sheet: one names the first sheet's part, one is the
// relationship through which the second sheet is listed. Overwriting a formula drops the real
// calculation chain, which must take neither a sheet's part nor a sheet's relationship with it.
TEST(WorkbookFuzzRegressions, DroppingTheCalculationChainLeavesTheSheetsWhole) {
    ScratchDir dir;
    const std::string calcChain =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
    testing::HandMadeWorkbook book;
    book.rows = R"(<row r="1"><c r="A1"><f>1+2</f><v>3</v></c></row>)";
    book.sheets = R"(<sheet name="T" sheetId="2" r:id="rId4"/>)";
    book.relationships = R"(<Relationship Id="rId3" Target="worksheets/sheet1.xml" Type=")" + calcChain +
                         R"("/>)" + R"(<Relationship Id="rId4" Target="worksheets/sheet2.xml" Type=")" +
                         calcChain + R"("/>)" + R"(<Relationship Id="rId5" Target="calcChain.xml" Type=")" +
                         calcChain + R"("/>)";
    book.parts = {{"xl/worksheets/sheet2.xml", "<worksheet><sheetData/></worksheet>"},
                  {"xl/calcChain.xml", R"(<calcChain><c r="A1" i="1"/></calcChain>)"}};
    book.Write(dir / "in.xlsx");
    WorkbookSession session(dir / "in.xlsx");
    session.WriteCell(1, 1, "8.8.8.8");
    ASSERT_TRUE(session.SaveAs(dir / "out.xlsx"));
    const WorkbookSession saved(dir / "out.xlsx");
    EXPECT_EQ(saved.fault(), WorkbookFault::None);
    EXPECT_EQ(saved.ReadCell(1, 1), "8.8.8.8");
    auto package = workbook::ZipPackageReader::Open(testing::FileBytes(dir / "out.xlsx"));
    ASSERT_TRUE(package);
    EXPECT_EQ(package->FindEntry("xl/calcChain.xml"), "");
    EXPECT_NE(package->FindEntry("xl/worksheets/sheet2.xml"), "");
}

// A worksheet relationship without an Id ahead of the one the sheet is listed through: a sheet
// added on save must get a relationship of its own that the saved workbook resolves.
TEST(WorkbookFuzzRegressions, AnAddedSheetDoesNotCopyARelationshipWithoutAnId) {
    ScratchDir dir;
    testing::HandMadeWorkbook book;
    book.rows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>1.2.3.4</t></is></c></row>)";
    book.leadingRelationships =
        R"(<Relationship Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
        R"(Target="worksheets/sheet1.xml"/>)";
    book.Write(dir / "in.xlsx");
    WorkbookSession session(dir / "in.xlsx");
    ASSERT_EQ(session.fault(), WorkbookFault::None);
    const AddedSheet summary{Utf8ToText("统计"), {{Text("count"), 7.0}}};
    const WorkbookSession::RowSource none = [](std::vector<Text>&) { return false; };
    ASSERT_TRUE(session.SaveAsWithRows(dir / "out.xlsx", 2, none, {summary}));

    WorkbookSession saved(dir / "out.xlsx");
    ASSERT_EQ(saved.fault(), WorkbookFault::None);
    EXPECT_EQ(saved.ReadCell(1, 1), "1.2.3.4");
    ASSERT_TRUE(saved.SelectSheet(2));
    EXPECT_EQ(saved.ReadCell(1, 2), "7");
    EXPECT_EQ(testing::ReadBackWithOpenpyxl(dir / "out.xlsx")["sheets"],
              nlohmann::json::parse(R"(["S", "统计"])"));
}

} // namespace
} // namespace iploc

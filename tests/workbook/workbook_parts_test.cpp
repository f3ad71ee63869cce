// The pieces under the workbook automation: number display, cell addresses, formula moving,
// the XML scanner and the sheet index.
#include "workbook/added_sheets.h"
#include "workbook/cell_address.h"
#include "workbook/compound_file.h"
#include "workbook/formula_shift.h"
#include "workbook/number_text.h"
#include "workbook/ooxml_text.h"
#include "workbook/sheet_index.h"
#include "workbook/xml_scanner.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace iploc::workbook {
namespace {

// Cases show the rules. A free name is kept as it is, even "Data" while "Data (2)" is taken. A
// taken name gets " (2)", and "sheet1" counts as taken by "Sheet1". Names that are refused fall
// back to "Sheet5": the empty name, one holding '/', one in quotes, and one of 32 characters.
// Sheet2 is free but is not chosen, so the fallback number follows the four taken names rather
// than the first gap.
TEST(UniqueSheetName, KeepsTheNameUnlessTakenOrRefused) {
    // Holds a non-ASCII name, so the clash check covers Chinese text, and "Data (2)", so a
    // suffix-looking name does not block its base.
    const std::vector<std::string> taken = {"Sheet1", "统计", "Data (2)", "Sheet3"};
    const std::string long31 = "abcdefghijklmnopqrstuvwxyz01234"; // 31 characters, the most allowed
    // One case: the name asked for and the name UniqueSheetName must return.
    struct Case {
        std::string wanted;
        std::string name;
    } cases[] = {
        {"汇总", "汇总"},
        {"统计", "统计 (2)"},
        {"sheet1", "sheet1 (2)"}, // spreadsheets compare names
                                  // without regard to case
        {"Data", "Data"},
        {long31, long31},
        {"Sheet3", "Sheet3 (2)"},
        {"", "Sheet5"},
        {"a/b", "Sheet5"},
        {"'quoted'", "Sheet5"},
        {long31 + "x", "Sheet5"},
    };
    // The failure message names the wanted text, so a failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(UniqueSheetName(c.wanted, taken), c.name) << c.wanted;
    // The suffix " (2)" is four characters, so a clashing 31-character name is cut to 27 before
    // it: 27 + 4 = 31, the limit.
    EXPECT_EQ(UniqueSheetName(long31, {long31}), "abcdefghijklmnopqrstuvwxyz0 (2)");
    // The name is 31 Chinese characters (93 UTF-8 bytes). The expected result keeps 27 characters
    // plus " (2)", so length is counted in characters and the cut falls between whole characters.
    const std::string chinese31 = "统计统计统计统计统计统计统计统计统计统计统计统计统计统计统计统";
    EXPECT_EQ(UniqueSheetName(chinese31, {chinese31}),
              "统计统计统计统计统计统计统计统计统计统计统计统计统计统 (2)");
}

// Stored cell text is shown the way a general number format shows it. A ".0" tail and a minus on
// zero are dropped, and exponents are written out while the number stays within 15 digits. Values
// are rounded to 15 significant digits, so 0.30000000000000004 shows as 0.3. Spaces and a leading
// '+' go. Text that is no finite number comes back unchanged: "abc", "1.5.2", "inf", "nan" and the
// out-of-range "1e400".
TEST(ShownNumber, GeneralFormat) {
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"12", "12"},
        {"12.0", "12"},
        {"1.5", "1.5"},
        {"-0.25", "-0.25"},
        {"0", "0"},
        {"-0", "0"},
        {"1e3", "1000"},
        {"1.5E+3", "1500"},
        {"0.30000000000000004", "0.3"},
        {"123456789012345", "123456789012345"},
        {"999999999999999", "999999999999999"},
        {"1234567890123456", "1.23456789012346E+15"},
        {"1e15", "1E+15"},
        {"1e20", "1E+20"},
        {"-1.5e100", "-1.5E+100"},
        {"0.000000001", "0.000000001"},
        {"1.5e-10", "1.5E-10"},
        {"3.14159265358979", "3.14159265358979"},
        {"0.1", "0.1"},
        {"  7 ", "7"},
        {"+4", "4"},
        {"abc", "abc"},
        {"", ""},
        {"1.5.2", "1.5.2"},
        {"inf", "inf"},
        {"nan", "nan"},
        {"1e400", "1e400"},
    };
    // Each stored text is checked on its own, with the input named on failure.
    for (const auto& c : cases)
        EXPECT_EQ(ShownNumberText(c.stored), c.shown) << c.stored;
}

// Rows and columns count from 1 and are capped at 1048576 rows and 16384 columns (XFD). Lowercase
// letters and '$' marks are accepted. A zero or zero-led row, more than three letters, a missing
// part, a sign, a space or trailing characters all refuse the text. AA1 gives column 27: A..Z are
// 1..26, then AA = 1×26 + 1.
TEST(CellAddresses, ParseAndFormat) {
    struct Case {
        const char* text;
        std::uint32_t row, column; // 0: not an address
    } cases[] = {
        {"A1", 1, 1},
        {"$B$7", 7, 2},
        {"b7", 7, 2},
        {"Z1", 1, 26},
        {"AA1", 1, 27},
        {"XFD1048576", 1048576, 16384},
        {"XFE1", 0, 0},
        {"A1048577", 0, 0},
        {"A0", 0, 0},
        {"A01", 0, 0},
        {"A99999999999", 0, 0},
        {"AAAA1", 0, 0},
        {"1A", 0, 0},
        {"A", 0, 0},
        {"", 0, 0},
        {"A1$", 0, 0},
        {"A-1", 0, 0},
        {"A 1", 0, 0},
    };
    for (const auto& c : cases) {
        // The result is empty for text that is not an address, so it is tested as a boolean before
        // use.
        auto parsed = ParseCellAddress(c.text);
        if (c.row == 0) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            // ASSERT ends the test here rather than dereferencing an empty result.
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(parsed->row, c.row) << c.text;
            EXPECT_EQ(parsed->column, c.column) << c.text;
        }
    }
    // Braces are {row, column}. Column 28 = 1×26 + 2 gives "AB", then row 12 follows.
    EXPECT_EQ(CellAddress({12, 28}), "AB12");
    EXPECT_EQ(CellAddress({1048576, 16384}), "XFD1048576");
    // RangeBetween takes its two corners in any order. {3,3} and {1,2} span rows 1..3 and columns
    // 2..3, which read "B1:C3".
    EXPECT_EQ(RangeAddress(RangeBetween({3, 3}, {1, 2})), "B1:C3");
}

// Relative parts move by the given rows and columns and '$'-marked parts stay. In "$A$1+A$1+$A1",
// moved 2 rows and 1 column, A$1 moves only its column (A to B) and $A1 only its row (1 to 3).
// Whole columns move by columns only and whole rows by rows only. Moving A1 up one row would reach
// row 0, which comes out as "#REF!". Quoted text, structured table references, names, TRUE,
// function names like LOG10 and the exponent in 1.5E+3 are left alone.
TEST(FormulaShift, RelativeReferencesMoveAbsoluteOnesStay) {
    struct Case {
        const char* formula;
        long rows, columns;
        const char* moved;
    } cases[] = {
        {"A1*2", 1, 0, "A2*2"},
        {"$A$1+A$1+$A1", 2, 1, "$A$1+B$1+$A3"},
        {"SUM(A1:B2)", 1, 1, "SUM(B2:C3)"},
        {"LOG10(A1)", 1, 0, "LOG10(A2)"}, // a function name that looks like a cell
        {"\"A1\"&A1", 1, 0, "\"A1\"&A2"}, // text stays text
        {"'Sheet 1'!A1+Sheet2!B2", 1, 0, "'Sheet 1'!A2+Sheet2!B3"},
        {"SUM(A:A)+SUM(1:1)", 1, 1, "SUM(B:B)+SUM(2:2)"},
        {"A1", -1, 0, "#REF!"},
        {"Table1[[#This Row],[A1]]", 1, 0, "Table1[[#This Row],[A1]]"},
        {"1.5E+3+A1", 0, 1, "1.5E+3+B1"},
        {"TRUE+myName", 3, 3, "TRUE+myName"},
    };
    // The mover is called with the case's rows and columns, and the formula is named on failure.
    for (const auto& c : cases)
        EXPECT_EQ(ShiftFormula(c.formula, c.rows, c.columns), c.moved) << c.formula;
}

// Each document is read to its first End or Error and must finish with Error. A fault after good
// tokens, such as the second root in "<a/><b/>", still counts. The cases cover an unquoted value,
// no space between attributes, an unknown entity, the character references &#0; and &#xD800;, text
// or a DOCTYPE before the root, a raw '<' in a value, an unclosed CDATA or comment, an empty
// document and an attribute without a value.
TEST(XmlScanner, RefusesWhatIsNotWellFormed) {
    const char* documents[] = {
        "<a>",
        "<a></b>",
        "<a x=1/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a>&bogus;</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a/><b/>",
        "text<a/>",
        "<!DOCTYPE a><a/>",
        "<a x=\"<\"/>",
        "<a><![CDATA[x</a>",
        "",
        "<a><!-- open </a>",
        "<a x=\"1\" x2/>",
    };
    for (const char* document : documents) {
        XmlScanner scanner(document);
        XmlScanner::Token token;
        // The empty body only pulls tokens; the loop stops at the first End or Error.
        while ((token = scanner.Next()) != XmlScanner::Token::End && token != XmlScanner::Token::Error) {
        }
        EXPECT_EQ(token, XmlScanner::Token::Error) << document;
    }
}

TEST(XmlScanner, ReadsPrefixedElementsAttributesAndText) {
    // The byte order mark, the declaration and the comment give no tokens, so the first token is
    // the root start. Single quotes and spaces around '=' are accepted, and AttributeValue decodes
    // &amp;.
    XmlScanner scanner("\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><x:a xmlns:x=\"u\" r = 'A&amp;1'>"
                       "&lt;&#x4E2D;&#20013;<![CDATA[<raw>]]><x:b/></x:a>\n");
    ASSERT_EQ(scanner.Next(), XmlScanner::Token::StartElement);
    EXPECT_EQ(scanner.LocalName(), "a");
    EXPECT_EQ(scanner.Prefix(), "x");
    EXPECT_EQ(scanner.AttributeValue("r"), "A&1");
    std::string text;
    // The text comes in two tokens, the references and then the CDATA section. AppendText adds
    // each decoded piece to the same string.
    ASSERT_EQ(scanner.Next(), XmlScanner::Token::Text);
    scanner.AppendText(text);
    ASSERT_EQ(scanner.Next(), XmlScanner::Token::Text);
    scanner.AppendText(text);
    // &#x4E2D; and &#20013; are one character, since 0x4E2D = 4×4096 + 14×256 + 2×16 + 13 = 20013.
    // CDATA keeps "<raw>" as text.
    EXPECT_EQ(text, "<中中<raw>");
    ASSERT_EQ(scanner.Next(), XmlScanner::Token::StartElement);
    // An empty element reports StartElement with IsEmptyElement set and is still followed by its
    // own EndElement.
    EXPECT_TRUE(scanner.IsEmptyElement());
    EXPECT_EQ(scanner.Next(), XmlScanner::Token::EndElement);
    EXPECT_EQ(scanner.Next(), XmlScanner::Token::EndElement);
    // The newline after the root gives no text token: End follows the root's end.
    EXPECT_EQ(scanner.Next(), XmlScanner::Token::End);
}

// Every token of a document as text: kind, depth, name, attributes and decoded text.
std::string Tokens(XmlScanner& scanner) {
    // The record is built from each token in turn, so any difference in kind, nesting, name,
    // attributes or text shows up as a difference in the strings.
    std::string out;
    while (true) {
        const XmlScanner::Token token = scanner.Next();
        // The kind is written as its integer value, and the depth is read after each token, so
        // nesting is compared too.
        out += "|" + std::to_string(int(token)) + ":" + std::to_string(scanner.Depth()) + ":";
        // End and Error close the record, so the returned string also shows how and where the scan
        // stopped.
        if (token == XmlScanner::Token::End || token == XmlScanner::Token::Error) return out;
        // Text tokens add their decoded text in place of a name, since they have none.
        if (token == XmlScanner::Token::Text) {
            scanner.AppendText(out);
            continue;
        }
        // A trailing "/" marks an empty element, and each attribute's value is looked up again by
        // local name.
        out += std::string(scanner.QualifiedName()) + (scanner.IsEmptyElement() ? "/" : "");
        for (const XmlAttribute& attribute : scanner.Attributes())
            out += " " + std::string(attribute.localName) + "=" + scanner.AttributeValue(attribute.localName);
    }
}

// A document streamed through a window of any size reads token for token as the whole document
// does, wherever the window's end cuts: names, attribute values, references, comments and CDATA
// holding '<', a byte order mark, and faults near the end.
TEST(XmlScanner, StreamedDocumentsReadAsWholeOnes) {
    const std::string longValue(300000, 'v'); // longer than the read-ahead
    // The documents include faults at or near the end, so the streamed scan must report Error at
    // the same point as the whole scan.
    const std::string documents[] = {
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- a < b --><x:a xmlns:x=\"u\" r = 'A&amp;1'>"
        "&lt;&#x4E2D;&#20013;<![CDATA[<raw>]]><x:b/><?pi <x?>tail</x:a>\n<!-- after -->",
        "<ws><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></ws>",
        "<a v=\"" + longValue + "\">" + longValue + "<b/>" + longValue + "</a>",
        "<a><b></a>",
        "<a>text",
        "<a x=\"1\" x2/>",
        "<a/><b/>",
        "<a/>  ",
        "<a><![CDATA[x</a>",
        "<a>&#xD800;</a>",
    };
    for (const std::string& document : documents) {
        XmlScanner whole(document);
        const std::string expected = Tokens(whole);
        // Windows from one byte up to 65536 are tried, and the source below also hands out at most
        // 5 bytes a call. Names, references, comments and CDATA are therefore cut at many offsets.
        for (std::size_t readAhead : {1, 2, 3, 7, 65536}) {
            std::size_t at = 0;
            XmlScanner streamed;
            // The reader callback fills at most size bytes and returns the count. Once the
            // document is used up it returns 0, and the expected tokens show that this is read as
            // the end of input.
            streamed.ResetStream(
                [&](char* buffer, std::size_t size) {
                    // Three limits apply: the space asked for, 5 bytes, and what is left. For
                    // example, 3 bytes left and 65536 asked gives 3, then 0 on the next call.
                    const std::size_t count = std::min({size, std::size_t(5), document.size() - at});
                    std::copy_n(document.data() + at, count, buffer);
                    at += count;
                    return std::ptrdiff_t(count);
                },
                readAhead);
            EXPECT_EQ(Tokens(streamed), expected) << document.substr(0, 60) << " read ahead " << readAhead;
            // A source that only ever returned counts of 0 or more must not be reported as failed.
            EXPECT_FALSE(streamed.SourceFailed());
        }
    }
}

TEST(XmlScanner, StreamThatFailsOrOutgrowsTheWindow) {
    XmlScanner failing;
    int calls = 0;
    // The first call yields "<a><b>" and every later call returns -1.
    failing.ResetStream([&](char* buffer, std::size_t) -> std::ptrdiff_t {
        if (++calls > 1) return -1;
        std::copy_n("<a><b>", 6, buffer);
        return 6;
    });
    EXPECT_NE(Tokens(failing).find("|4:"), std::string::npos);
    // A negative count from the source is remembered, so a failed read can be told apart from a
    // document that is merely cut short.
    EXPECT_TRUE(failing.SourceFailed());

    XmlScanner endless; // one text node that never ends
    // The source fills every byte asked for and never returns 0, so the text after "<a>" has no
    // end.
    endless.ResetStream([first = true](char* buffer, std::size_t size) mutable {
        std::fill_n(buffer, size, 'x');
        // std::exchange returns true only on the first call, so only the first buffer starts with
        // "<a>".
        if (std::exchange(first, false)) buffer[0] = '<', buffer[1] = 'a', buffer[2] = '>';
        return std::ptrdiff_t(size);
    });
    ASSERT_EQ(endless.Next(), XmlScanner::Token::StartElement);
    // The text grows past what the window can hold, and the scan gives Error instead of growing
    // without bound. TokenTooLarge marks that cause.
    EXPECT_EQ(endless.Next(), XmlScanner::Token::Error);
    EXPECT_TRUE(endless.TokenTooLarge());
}

TEST(SheetIndex, ImplicitPositionsDisorderAndRepeats) {
    const std::string head = "<worksheet><sheetData>", tail = "</sheetData></worksheet>";
    // One index is reused for every Build below, and each bad document must still be refused.
    SheetIndex index;
    // Rows and cells without r take the next position; rows out of order are put in order.
    ASSERT_TRUE(index.Build(head +
                            "<row r=\"5\"><c r=\"C5\"/><c/></row><row><c/></row><row r=\"2\"><c r=\"B2\"/>"
                            "<c r=\"A2\"/></row>" +
                            tail));
    for (CellRef cell : {CellRef{5, 3}, CellRef{5, 4}, CellRef{6, 1}, CellRef{2, 1}, CellRef{2, 2}})
        EXPECT_NE(index.Find(cell), nullptr) << CellAddress(cell);
    // A5 was never given, so nothing is found there.
    EXPECT_EQ(index.Find({5, 1}), nullptr);
    // Rows are kept in row order: row 2 comes first though the document wrote it last.
    EXPECT_EQ(index.Rows().front().row, 2u);
    // firstCell indexes Cells(), and a row's cells are in column order, so A2 leads row 2 though
    // it was written after B2.
    EXPECT_EQ(index.Cells()[index.Rows().front().firstCell].column, 1u);

    // The cases are a repeated row, a repeated cell, a cell whose row differs from its row
    // element, row 0, row 1048577 past the last, and a worksheet with no sheetData.
    const std::string bad[] = {
        head + "<row r=\"1\"/><row r=\"1\"/>" + tail,                  // a row twice
        head + "<row r=\"1\"><c r=\"A1\"/><c r=\"A1\"/></row>" + tail, // a cell twice
        head + "<row r=\"1\"><c r=\"A2\"/></row>" + tail,              // a cell in the wrong row
        head + "<row r=\"0\"/>" + tail,
        head + "<row r=\"1048577\"/>" + tail,
        "<worksheet/>", // no sheetData
    };
    for (const auto& xml : bad)
        EXPECT_FALSE(index.Build(xml)) << xml;
}

TEST(CompoundFile, DamagedContainersAreRefused) {
    // A header of 512 zero bytes; only the fields set below differ.
    std::string header(512, '\0');
    header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    header[30] = 12; // 4096-byte sectors in a file shorter than one
    header[44] = 1;  // one allocation-table sector
    EXPECT_FALSE(ReadCompoundStream(header, "Workbook"));
    // The field at 30 holds a power of two (12 gives 4096), so 9 gives 512-byte sectors. The
    // 512-byte string is then exactly the header.
    header[30] = 9;
    EXPECT_FALSE(ReadCompoundStream(header, "Workbook")); // no sector after the header
    EXPECT_FALSE(ReadCompoundStream("", "Workbook"));
    // 4096 bytes of 'x' are long enough but do not start with the expected header bytes.
    EXPECT_FALSE(ReadCompoundStream(std::string(4096, 'x'), "Workbook"));
}

TEST(CellText, EscapesAndLimits) {
    std::string out;
    // '<' becomes "&lt;" and byte 0x01 becomes "_x0001_". A literal "_x0041_" in the text gets its
    // leading '_' written as "_x005F_", so it is not read back as an escape.
    AppendCellXmlText("a<b\x01_x0041_", out);
    EXPECT_EQ(out, "a&lt;b_x0001__x005F_x0041_");
    std::string decoded = "_x0001__x005F_x0041__x00zz_";
    // Decoding undoes the escaping: "_x005F_" turns back into '_', which leaves "_x0041_" as
    // literal text. The malformed "_x00zz_" stays as it is.
    DecodeCharacterEscapes(decoded);
    EXPECT_EQ(decoded, "\x01_x0041__x00zz_");
    const std::string ascii(40000, 'a');
    // Each ASCII byte is one UTF-16 unit, so 40000 bytes are cut to kMaxCellCharacters bytes.
    EXPECT_EQ(LimitCellText(ascii).size(), kMaxCellCharacters);
    std::string wide;
    // 20000 four-byte sequences of two UTF-16 units each. The limit counts units, so
    // kMaxCellCharacters / 2 sequences of 4 bytes remain.
    for (int i = 0; i < 20000; ++i)
        wide += "\xF0\x9F\x98\x80"; // two UTF-16 units each
    EXPECT_EQ(LimitCellText(wide).size(), kMaxCellCharacters / 2 * 4);
}

} // namespace
} // namespace iploc::workbook

// The batch's view of a fuzzed .xlsx package: column A read straight from the compressed sheet
// must give what the full reader gives, cell for cell, and refuse what it refuses for the same
// reason. Each XML part is also scanned streamed, through a window cut at places the input
// chooses, and must read token for token as the whole part does.
//
// Inputs are laid out as for xlsx_fuzz.cpp: a zip file, or parts ("name\0content\0...").
#include "fuzz/fuzz_input.h"
#include "fuzz/zip_builder.h"
#include "workbook/column_workbook.h"
#include "workbook/xlsx_workbook.h"
#include "workbook/xml_scanner.h"

namespace {

using iploc::fuzz::Expect;
using iploc::workbook::CellRef;
using iploc::workbook::XmlScanner;

constexpr std::size_t kMaxPartSize = std::size_t(1) << 22;

// The tokens of a document, one text (enough to tell two readings apart).
std::string Tokens(XmlScanner& scanner) {
    std::string out;
    for (int count = 0; count < 100000; ++count) {
        const XmlScanner::Token token = scanner.Next();
        out += char('0' + int(token));
        out += std::to_string(scanner.Depth());
        if (token == XmlScanner::Token::End || token == XmlScanner::Token::Error) return out;
        if (token == XmlScanner::Token::Text) {
            scanner.AppendText(out);
            continue;
        }
        out += scanner.QualifiedName();
        for (const auto& attribute : scanner.Attributes())
            out += " " + std::string(attribute.localName) + "=" + std::string(attribute.rawValue);
    }
    return out;
}

void ScanStreamedAndWhole(std::string_view document, std::size_t readAhead) {
    XmlScanner whole(document);
    std::size_t at = 0;
    XmlScanner streamed;
    streamed.ResetStream(
        [&](char* buffer, std::size_t size) {
            const std::size_t count = std::min({size, readAhead + 3, document.size() - at});
            std::copy_n(document.data() + at, count, buffer);
            at += count;
            return std::ptrdiff_t(count);
        },
        readAhead);
    Expect(Tokens(streamed) == Tokens(whole), "a streamed part reads as the whole part");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(iploc::fuzz::AsView(data, size));
    if (!bytes.starts_with("PK")) bytes = iploc::fuzz::BuildZip(iploc::fuzz::ReadZipParts(bytes));
    const std::size_t readAhead = 1 + size % 61;
    auto package = iploc::workbook::ZipPackageReader::Open(bytes);
    if (!package) return 0;
    for (const std::string& name : package->EntryNames())
        if (auto part = package->Read(name, kMaxPartSize)) ScanStreamedAndWhole(*part, readAhead);

    iploc::WorkbookFault columnFault = iploc::WorkbookFault::None, wholeFault = iploc::WorkbookFault::None;
    auto column = iploc::workbook::ReadColumnA(*package, columnFault);
    auto whole = iploc::workbook::XlsxWorkbook::Open(std::move(bytes), wholeFault);
    Expect(columnFault == wholeFault, "both readers refuse a package for the same reason");
    Expect((column != nullptr) == (whole != nullptr), "both readers open the same packages");
    if (!column || !whole) return 0;
    for (std::uint32_t row = 1; row <= 64; ++row)
        Expect(column->ReadCell(0, CellRef{row, 1}) == whole->ReadCell(0, CellRef{row, 1}),
               "column A reads alike in both scopes");
    Expect(column->ReadCell(0, CellRef{1, 2}).empty(), "the column A view has no other column");
    return 0;
}

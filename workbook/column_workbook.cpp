/*
 * Builds the batch's column-A view of a workbook. The first sheet's part is streamed through the
 * column parser, then the shared-string table is streamed, keeping only the items those cells
 * name; ColumnWorkbook answers reads from the two. Faults from opening a part, from the scanner
 * and from the parser end up in one WorkbookFault, and the scanner's own failures take precedence
 * over the parser's.
 */
#include "workbook/column_workbook.h"

#include "workbook/column_reader.h"
#include "workbook/xlsx_package.h"
#include "workbook/xml_scanner.h"

namespace iploc::workbook {
namespace {

// Streams the part `entry` through a scanner handed to `read`; false, with `fault` set, when the
// part does not open or `read` fails (on the part's data, its size, or what it found).
template <typename Read>
bool StreamPart(const ZipPackageReader& package, const std::string& entry, WorkbookFault& fault, Read read) {
    PartError error = PartError::None;
    auto stream = package.OpenStream(entry, kMaxSheetPartSize, error);
    if (!stream) return fault = FaultOfPart(error), false;
    XmlScanner scanner;
    scanner.ResetStream([&](char* buffer, std::size_t size) { return stream->Read(buffer, size); });
    // Damaged is the default for a failed read. A source error and then an oversized token
    // override it in that order, so TooLarge wins when both are set.
    fault = WorkbookFault::Damaged;
    if (read(scanner)) return fault = WorkbookFault::None, true;
    if (scanner.SourceFailed()) fault = FaultOfPart(stream->error());
    if (scanner.TokenTooLarge()) fault = WorkbookFault::TooLarge;
    return false;
}

} // namespace

std::string ColumnWorkbook::ReadCell(int sheet, CellRef cell) const {
    ColumnCells::Value value;
    // Any sheet other than 0, any column other than A, or a row with no stored cell reads as empty
    // text.
    if (sheet != 0 || cell.column != 1 || !cells_.Find(cell.row, value)) return {};
    if (!value.isSharedString) return std::string(value.shown);
    std::string_view text;
    return strings_.Find(value.sharedIndex, text) ? std::string(text) : std::string();
}

std::unique_ptr<Workbook> ReadColumnA(const ZipPackageReader& package, WorkbookFault& fault) {
    auto layout = ReadPackageLayout(package, &fault);
    if (!layout) return nullptr;
    if (!layout->sheets[0].isWorksheet) return fault = WorkbookFault::NoSheet, nullptr;
    std::optional<ColumnCells> cells;
    const bool sheetRead = StreamPart(package, layout->sheets[0].entryName, fault, [&](XmlScanner& scanner) {
        WorkbookFault parsed = WorkbookFault::None;
        cells = ReadColumnACells(scanner, parsed);
        // The parser's fault is kept only when the scanner itself did not fail; otherwise
        // StreamPart sets the fault afterwards.
        if (!cells && !scanner.SourceFailed() && !scanner.TokenTooLarge()) fault = parsed;
        return cells.has_value();
    });
    if (!sheetRead) return nullptr;
    // The table is read (and checked) even when column A uses none of it, as the full reader does.
    SharedStrings strings;
    if (!layout->sharedStringsEntry.empty() &&
        !StreamPart(package, layout->sharedStringsEntry, fault, [&](XmlScanner& scanner) {
            // cells is set here, since this runs only after the sheet read succeeded.
            return strings.LoadSelected(scanner, cells->SharedStringIndices());
        }))
        return nullptr;
    return std::make_unique<ColumnWorkbook>(std::move(*cells), std::move(strings));
}

std::unique_ptr<Workbook> OpenColumnA(const std::filesystem::path& path, WorkbookFault& fault) {
    auto package = ZipPackageReader::OpenFile(path);
    if (!package) return fault = WorkbookFault::Damaged, nullptr;
    return ReadColumnA(*package, fault);
}

std::unique_ptr<Workbook> ColumnAOf(const ValueSheet& sheet) {
    ColumnCells cells;
    // RowLimit is exclusive. Each cell is stored as its shown text, so the view needs no
    // shared-string table.
    for (std::uint32_t row = 1; row < sheet.cells.RowLimit(); ++row)
        if (const GridValue* value = sheet.cells.Find({row, 1})) cells.AddShown(row, ShownValue(*value));
    return std::make_unique<ColumnWorkbook>(std::move(cells), SharedStrings());
}

} // namespace iploc::workbook

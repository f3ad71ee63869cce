/*
 * Opens an .xlsx workbook from its bytes, loads sheets on demand, and saves it with the cells
 * written to it. Open builds the zip reader and the package layout, then loads the first sheet and
 * the shared strings at the same time. sheets_ has one slot per layout sheet, filled by LoadSheet.
 * ReadCell and WriteCell act only on filled slots, and a written value takes precedence over the
 * sheet's XML. SaveAs and SaveAsWithRows pass the loaded sheets to SaveXlsxPackage in layout
 * order, with nullptr for the rest.
 */
#include "workbook/xlsx_workbook.h"

#include "workbook/cell_xml.h"
#include "workbook/xlsx_saver.h"
#include "workbook/xml_scanner.h"

#include <future>

namespace iploc::workbook {

std::unique_ptr<XlsxWorkbook> XlsxWorkbook::Open(std::string fileBytes, WorkbookFault& fault) {
    fault = WorkbookFault::Damaged; // a file that starts like a zip archive but does not open as one
    auto package = ZipPackageReader::Open(std::move(fileBytes));
    if (!package) return nullptr;
    auto layout = ReadPackageLayout(*package, &fault);
    if (!layout) return nullptr;
    // Without a worksheet first (a chart sheet in front) there is no first sheet to read.
    if (!layout->sheets[0].isWorksheet) return fault = WorkbookFault::NoSheet, nullptr;
    std::unique_ptr<XlsxWorkbook> workbook(new XlsxWorkbook(std::move(package), std::move(*layout)));
    // The shared strings and the first sheet are the two big parts: they load side by side.
    WorkbookFault stringsFault = WorkbookFault::None;
    // The task refers to `workbook` and `stringsFault`; strings.get() below waits for it before
    // either can go out of scope. Each load reports into its own fault variable.
    auto strings =
        std::async(std::launch::async, [&]() { return workbook->LoadSharedStrings(stringsFault); });
    const bool sheetLoaded = workbook->LoadSheet(0, &fault);
    const bool stringsLoaded = strings.get();
    // When both fail, the sheet's fault is the one told, as the column A reader (which reads the
    // sheet first) tells it.
    if (!sheetLoaded) return nullptr;
    if (!stringsLoaded) return fault = stringsFault, nullptr;
    fault = WorkbookFault::None;
    return workbook;
}

bool XlsxWorkbook::LoadSharedStrings(WorkbookFault& fault) {
    // A workbook without a shared strings part loads without error.
    if (layout_.sharedStringsEntry.empty()) return true;
    PartError error = PartError::None;
    auto xml = package_->ReadBeside(layout_.sharedStringsEntry, kMaxSheetPartSize, &error);
    if (!xml) return fault = FaultOfPart(error), false;
    if (!strings_.Load(*xml)) return fault = WorkbookFault::Damaged, false;
    return true;
}

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<ZipPackageReader> package, PackageLayout layout)
    : package_(std::move(package)), layout_(std::move(layout)), sheets_(layout_.sheets.size()) {}

bool XlsxWorkbook::LoadSheet(int index) {
    return LoadSheet(index, nullptr);
}

bool XlsxWorkbook::LoadSheet(int index, WorkbookFault* fault) {
    WorkbookFault ignored;
    WorkbookFault& why = fault ? *fault : ignored;
    why = WorkbookFault::NoSheet;
    // Out-of-range indexes, and sheets that are not worksheets, are NoSheet.
    if (index < 0 || index >= SheetCount() || !layout_.sheets[std::size_t(index)].isWorksheet) return false;
    if (sheets_[std::size_t(index)]) return true;
    PartError error = PartError::None;
    auto xml = package_->Read(layout_.sheets[std::size_t(index)].entryName, kMaxSheetPartSize, &error);
    if (!xml) return why = FaultOfPart(error), false;
    auto sheet = std::make_unique<LoadedSheet>();
    sheet->xml = std::move(*xml);
    // An index that fails because of its limits gives TooLarge, and any other failure gives
    // Damaged. The slot stays empty, so a later call tries again.
    if (!sheet->index.Build(sheet->xml))
        return why = sheet->index.BeyondLimits() ? WorkbookFault::TooLarge : WorkbookFault::Damaged, false;
    sheets_[std::size_t(index)] = std::move(sheet);
    why = WorkbookFault::None;
    return true;
}

const LoadedSheet* XlsxWorkbook::Loaded(int sheet) const {
    return sheet >= 0 && sheet < SheetCount() ? sheets_[std::size_t(sheet)].get() : nullptr;
}

std::string XlsxWorkbook::ReadCell(int sheet, CellRef cell) const {
    const LoadedSheet* loaded = Loaded(sheet);
    if (!loaded) return {};
    // A written value wins over the sheet's XML.
    if (const GridValue* written = loaded->edits.Find(cell)) return written->text;
    const IndexedCell* indexed = loaded->index.Find(cell);
    if (!indexed) return {};
    const std::uint8_t fast = IndexedCell::kValueSpan | IndexedCell::kNoValueSpan;
    // Fast path: the value is cut straight out of the XML when the index recorded its span without
    // the no-value flag and the type code is within kCellTypes. Entity decoding runs only if the
    // text holds an '&'.
    if ((indexed->flags & fast) == IndexedCell::kValueSpan && indexed->typeCode < std::size(kCellTypes)) {
        const std::string_view raw =
            std::string_view(loaded->xml).substr(indexed->begin + indexed->valueOffset, indexed->valueLength);
        std::string value;
        if (raw.find('&') == std::string_view::npos)
            value = raw;
        else
            DecodeXmlText(raw, value);
        return ShownValue(kCellTypes[indexed->typeCode], value, strings_);
    }
    // Otherwise the cell element is parsed in full, and a cell that fails to parse reads as empty.
    CellXml content;
    if (!ReadCellXml(std::string_view(loaded->xml).substr(indexed->begin, indexed->length), content))
        return {};
    return ShownText(content, strings_);
}

void XlsxWorkbook::WriteCell(int sheet, CellRef cell, std::string_view text) {
    // A write to a sheet that is not loaded is ignored.
    if (!Loaded(sheet)) return;
    sheets_[std::size_t(sheet)]->edits.Set(cell, {GridValue::Kind::Text, std::string(text), 0});
}

bool XlsxWorkbook::SaveAs(const std::filesystem::path& path) const {
    std::vector<const LoadedSheet*> sheets;
    for (const auto& sheet : sheets_)
        sheets.push_back(sheet.get());
    return SaveXlsxPackage(*package_, layout_, sheets, path);
}

bool XlsxWorkbook::SaveAsWithRows(const std::filesystem::path& path, std::uint32_t firstColumn,
                                  const RowSource& next, const std::vector<ValueSheet>& added) const {
    std::vector<const LoadedSheet*> sheets;
    for (const auto& sheet : sheets_)
        sheets.push_back(sheet.get());
    // These rows are streamed into the first sheet when saving.
    const StreamedRows rows{firstColumn, next};
    return SaveXlsxPackage(*package_, layout_, sheets, path, &rows, added);
}

} // namespace iploc::workbook

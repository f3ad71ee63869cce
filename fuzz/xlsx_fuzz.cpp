// The .xlsx reader on a fuzzed package held in memory, then the export's use of it: cells written
// into the first sheet and records streamed in, the workbook saved as a new file and read back in
// both scopes.
//
// An input that starts like a zip file is the package itself. Any other input is a list of
// parts ("name\0content\0..."), stored into a zip here: mutations then reach the XML, which
// inside a real package a checksum and the compression would guard.
#include "fuzz/fuzz_input.h"
#include "fuzz/temp_file.h"
#include "fuzz/zip_builder.h"
#include "workbook/xlsx_workbook.h"

#include <algorithm>

namespace {

using iploc::WorkbookFault;
using iploc::WorkbookScope;
using iploc::fuzz::Expect;
using iploc::workbook::CellRef;
using iploc::workbook::Workbook;

constexpr std::uint32_t kRecords = 3;

void ReadColumnA(const Workbook& workbook, int sheet) {
    for (std::uint32_t row = 1; row <= 24; ++row)
        (void)workbook.ReadCell(sheet, CellRef{row, 1});
    (void)workbook.ReadCell(sheet, CellRef{2, 6});
    (void)workbook.ReadCell(sheet, CellRef{iploc::workbook::kMaxRows, iploc::workbook::kMaxColumns});
}

std::string Record(std::uint32_t row, std::size_t column) {
    return "r" + std::to_string(row) + "c" + std::to_string(column + 1);
}

// A written text reads back as written, or with a number appended when a table header had a column
// of that name already (table_headers.h).
bool ReadsAsWritten(const std::string& read, const std::string& written) {
    return read.starts_with(written);
}

// What the export does: a cell written and one emptied, records streamed over the first rows, a
// copy saved and read back, in full and as the batch reads it.
void SaveAndReadBack(Workbook& workbook) {
    workbook.WriteCell(0, CellRef{kRecords + 2, 2}, "edited");
    workbook.WriteCell(0, CellRef{kRecords + 1, 1}, "");
    std::uint32_t next = 0;
    const iploc::workbook::RowSource records = [&](std::vector<std::string>& row) {
        if (++next > kRecords) return false;
        row.resize(6);
        for (std::size_t column = 0; column < row.size(); ++column)
            row[column] = Record(next, column);
        return true;
    };
    const auto saved = iploc::fuzz::ScratchPath("saved.xlsx");
    // A sheet added after the workbook's own, under a name none of them has.
    iploc::workbook::ValueSheet added{"统计", {}};
    added.cells.Set(CellRef{1, 1}, {iploc::workbook::GridValue::Kind::Number, "", 7});
    if (!workbook.SaveAsWithRows(saved, 1, records, {added})) return;
    auto whole = iploc::workbook::OpenWorkbookFile(saved);
    auto column = iploc::workbook::OpenWorkbookFile(saved, WorkbookScope::ColumnA);
    Expect(whole.workbook != nullptr && column.workbook != nullptr, "a saved workbook opens again");
    Expect(whole.workbook->SheetCount() == workbook.SheetCount() + 1,
           "the added sheet is saved after the others");
    for (std::uint32_t row = 1; row <= kRecords; ++row) {
        Expect(ReadsAsWritten(whole.workbook->ReadCell(0, CellRef{row, 1}), Record(row, 0)),
               "a streamed record reads back as written");
        Expect(ReadsAsWritten(whole.workbook->ReadCell(0, CellRef{row, 6}), Record(row, 5)),
               "a streamed record reads back in full");
    }
    Expect(ReadsAsWritten(whole.workbook->ReadCell(0, CellRef{kRecords + 2, 2}), "edited"),
           "a written cell reads back as written");
    const std::string emptied = whole.workbook->ReadCell(0, CellRef{kRecords + 1, 1});
    Expect(emptied.empty() || emptied.starts_with("Column"), "an emptied cell reads back empty");
    for (std::uint32_t row = 1; row <= kRecords + 4; ++row)
        Expect(column.workbook->ReadCell(0, CellRef{row, 1}) == whole.workbook->ReadCell(0, CellRef{row, 1}),
               "column A of a saved workbook reads alike in both scopes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string package(iploc::fuzz::AsView(data, size));
    if (!package.starts_with("PK")) package = iploc::fuzz::BuildZip(iploc::fuzz::ReadZipParts(package));
    WorkbookFault fault = WorkbookFault::None;
    auto workbook = iploc::workbook::XlsxWorkbook::Open(std::move(package), fault);
    Expect((workbook != nullptr) == (fault == WorkbookFault::None),
           "a workbook opens exactly when no fault is given");
    if (!workbook) return 0;
    const int sheets = std::min(workbook->SheetCount(), 8);
    for (int sheet = sheets - 1; sheet >= 0; --sheet) {
        if (workbook->LoadSheet(sheet)) ReadColumnA(*workbook, sheet);
    }
    if (sheets > 0 && workbook->LoadSheet(0)) SaveAndReadBack(*workbook);
    return 0;
}

/*
 * Stands in for a spreadsheet application's objects using flags and an optional WorkbookSession,
 * converting code-page paths to UTF-8 at the boundary. Addresses are parsed when they are set, so
 * reads use the parsed start cell and writes use the parsed range. A bad address leaves these
 * empty, and the operation then does nothing. HasWorkbook needs both a running application and a
 * session, so after QuitApplication or ReleaseApplication every operation is silent.
 */
#include "workbook/workbook_automation.h"

#include "text/encoding.h"

namespace iploc {
namespace {

// Most cells one write may fill: a stray address must not make the program fill the sheet.
constexpr std::uint64_t kMaxCellsPerWrite = 1 << 20;

std::filesystem::path FileSystemPath(const Text& path) {
    return std::filesystem::path(TextToUtf8(path));
}

} // namespace

WorkbookAutomation::WorkbookAutomation() = default;
WorkbookAutomation::~WorkbookAutomation() = default;

bool WorkbookAutomation::HasWorkbook() const {
    return applicationRunning_ && workbook_.has_value();
}

void WorkbookAutomation::CreateApplication() {
    applicationRunning_ = true;
    applicationVisible_ = true;
}

void WorkbookAutomation::HideApplication() {
    if (applicationRunning_) applicationVisible_ = false;
}

void WorkbookAutomation::BindWorkbook() {
    if (!applicationRunning_) return;
    // Replaces any workbook already held with a fresh empty one.
    workbook_.emplace();
}

void WorkbookAutomation::OpenWorkbook(const Text& path) {
    OpenWorkbook(FileSystemPath(path));
}

void WorkbookAutomation::OpenWorkbook(const std::filesystem::path& path) {
    if (!applicationRunning_) return;
    WorkbookSession opened(path);
    // A file that cannot be read leaves the current workbook in place.
    if (opened.IsOpen()) workbook_ = std::move(opened);
}

void WorkbookAutomation::ActivateWorkbook() {}

void WorkbookAutomation::SelectSheet(int n) {
    if (HasWorkbook()) workbook_->SelectSheet(n);
}

void WorkbookAutomation::SetStartCell(const Text& address) {
    startCell_ = address;
    // A start address that does not parse leaves start_ empty, so ReadCellText gives empty text.
    start_ = workbook::ParseCellAddress(startCell_);
}

void WorkbookAutomation::SetEndCell(const Text& address) {
    endCell_ = address;
    // Cleared first so a bad end address leaves no stale range; the range uses start_, so
    // SetStartCell must come first.
    range_.reset();
    auto last = workbook::ParseCellAddress(endCell_);
    if (start_ && last) range_ = workbook::RangeBetween(*start_, *last);
}

Text WorkbookAutomation::ReadCellText() {
    const auto cell = start_;
    if (!HasWorkbook() || !cell) return {};
    return workbook_->ReadCell(cell->row, int(cell->column));
}

void WorkbookAutomation::WriteCellText(const Text& text) {
    // For example, A1:XFD1048576 is far over 1<<20 (1,048,576) cells, so the write is dropped
    // whole rather than done in part.
    if (!HasWorkbook() || !range_ || range_->CellCount() > kMaxCellsPerWrite) return;
    // Rows, then columns, both bounds inclusive.
    for (std::uint32_t row = range_->first.row; row <= range_->last.row; ++row)
        for (std::uint32_t column = range_->first.column; column <= range_->last.column; ++column)
            workbook_->WriteCell(row, int(column), text);
}

void WorkbookAutomation::SaveWorkbookAs(const Text& path) {
    SaveWorkbookAs(FileSystemPath(path));
}

void WorkbookAutomation::SaveWorkbookAs(const std::filesystem::path& path) {
    if (HasWorkbook()) workbook_->SaveAs(path);
}

void WorkbookAutomation::CloseWorkbooks() {
    workbook_.reset();
}

void WorkbookAutomation::ReleaseWorkbook() {
    CloseWorkbooks();
    startCell_.clear();
    start_.reset();
    endCell_.clear();
    range_.reset();
}

void WorkbookAutomation::QuitApplication() {
    CloseWorkbooks();
    applicationRunning_ = false;
}

void WorkbookAutomation::ReleaseApplication() {
    // Unlike QuitApplication it keeps the session, but HasWorkbook now fails, so the session is
    // unused until CreateApplication runs again.
    applicationRunning_ = false;
}

} // namespace iploc

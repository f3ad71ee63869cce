#include "app/workbook_access.h"

#include "workbook/workbook_automation.h"

#include <array>
#include <system_error>

namespace iploc {
namespace {

// The column of each field, in the order of the record ("ip", "country", ... "isp").
constexpr std::array<char, 6> kColumns{'A', 'B', 'C', 'D', 'E', 'F'};

std::unique_ptr<WorkbookAutomation> OpenFirstSheet(const Text& path) {
    auto workbook = std::make_unique<WorkbookAutomation>();
    workbook->CreateApplication();
    workbook->HideApplication();
    workbook->BindWorkbook();
    workbook->OpenWorkbook(path);
    workbook->ActivateWorkbook();
    workbook->SelectSheet(1);
    return workbook;
}

void Close(WorkbookAutomation& workbook) {
    workbook.CloseWorkbooks();
    workbook.ReleaseWorkbook();
    workbook.QuitApplication();
    workbook.ReleaseApplication();
}

void SelectCell(WorkbookAutomation& workbook, char column, std::int64_t row) {
    const Text cell = column + NumberText(row);
    workbook.SetStartCell(cell);
    workbook.SetEndCell(cell);
}

} // namespace

WorkbookAddresses::WorkbookAddresses(const Text& path) : workbook_(OpenFirstSheet(path)) {}

WorkbookAddresses::~WorkbookAddresses() {
    Close(*workbook_);
}

Text WorkbookAddresses::AddressOfRow(std::int64_t row) {
    SelectCell(*workbook_, 'A', row);
    return workbook_->ReadCellText();
}

bool SaveWithRecords(const Text& sourcePath, const std::filesystem::path& target, const RecordSource& next) {
    const std::unique_ptr<WorkbookAutomation> workbook = OpenFirstSheet(sourcePath);
    ResultRecord record;
    for (std::int64_t row = 1; next(record); ++row) {
        for (std::size_t column = 0; column < kColumns.size(); ++column) {
            SelectCell(*workbook, kColumns[column], row);
            workbook->WriteCellText(record[column]);
        }
    }
    workbook->SaveWorkbookAs(target);
    Close(*workbook);
    std::error_code error;
    return std::filesystem::is_regular_file(target, error);
}

} // namespace iploc

#include "workbook/workbook_session.h"

#include "text/encoding.h"
#include "workbook/ooxml_text.h"
#include "workbook/workbook.h"

#include <climits>
#include <exception>
#include <unordered_map>

namespace iploc {
namespace {

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Cell texts are mostly ASCII (addresses, numbers), which reads the same in both encodings.
Text CellTextToText(std::string utf8) {
    return IsAscii(utf8) ? utf8 : Utf8ToText(utf8);
}

// A text as a cell holds it: UTF-8, cut at the most characters a cell takes.
void AssignCellText(const Text& text, std::string& cell) {
    if (IsAscii(text))
        cell.assign(workbook::LimitCellText(text));
    else
        cell.assign(workbook::LimitCellText(TextToUtf8(text)));
}

// Texts as cells hold them, for the rows of an export: their columns (country, province, city,
// carrier) repeat a few hundred values over and over, so each is converted once. The cache is
// emptied when it grows past its bound, which keeps its memory small whatever the rows hold.
class CellTextCache {
public:
    void Assign(const Text& text, std::string& cell) {
        if (text.size() > kMaxLength || IsAscii(text)) return AssignCellText(text, cell);
        auto it = cache_.find(text);
        if (it == cache_.end()) {
            if (cache_.size() >= kMaxEntries) cache_.clear();
            std::string converted;
            AssignCellText(text, converted);
            it = cache_.emplace(text, std::move(converted)).first;
        }
        cell = it->second;
    }

private:
    static constexpr std::size_t kMaxEntries = 4096;
    static constexpr std::size_t kMaxLength = 64; // longer texts are rare and not worth keeping
    std::unordered_map<Text, std::string> cache_;
};

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

// The position as the workbook code takes it; nullopt outside the sheet.
std::optional<workbook::CellRef> Position(std::int64_t row, int column) {
    if (row < 1 || row > workbook::kMaxRows || column < 1 || std::uint32_t(column) > workbook::kMaxColumns)
        return std::nullopt;
    return workbook::CellRef{std::uint32_t(row), std::uint32_t(column)};
}

// An added sheet as the workbook code takes it; nullopt when a cell would fall outside a sheet.
std::optional<workbook::ValueSheet> ToValueSheet(const AddedSheet& sheet) {
    workbook::ValueSheet values;
    AssignCellText(sheet.name, values.name);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
            const AddedSheet::Cell& cell = sheet.rows[r][c];
            if (std::holds_alternative<std::monostate>(cell)) continue;
            const auto position = Position(std::int64_t(r) + 1, int(std::min<std::size_t>(c + 1, INT_MAX)));
            if (!position) return std::nullopt;
            workbook::GridValue value;
            if (const double* number = std::get_if<double>(&cell)) {
                value = {workbook::GridValue::Kind::Number, {}, *number};
            } else {
                AssignCellText(std::get<Text>(cell), value.text);
            }
            values.cells.Set(*position, std::move(value));
        }
    }
    return values;
}

} // namespace

struct WorkbookSession::State {
    std::unique_ptr<workbook::Workbook> book; // nullptr when the file could not be opened
    WorkbookFault fault = WorkbookFault::None;
    WorkbookScope scope = WorkbookScope::Everything;
    std::filesystem::path openedFile; // empty for the new workbook
    int sheet = 0;                    // the current sheet, from 0
};

WorkbookSession::WorkbookSession(const std::filesystem::path& path, WorkbookScope scope)
    : state_(std::make_unique<State>()) {
    state_->scope = scope;
    try {
        auto opened = workbook::OpenWorkbookFile(path, scope);
        state_->book = std::move(opened.workbook);
        state_->fault = opened.fault;
    } catch (const std::exception&) { // out of memory on a huge file, mostly
        state_->book.reset();
        state_->fault = WorkbookFault::TooLarge;
    }
    if (state_->book)
        state_->openedFile = path;
    else if (state_->fault == WorkbookFault::None)
        state_->fault = WorkbookFault::Damaged;
}

WorkbookSession::WorkbookSession() : state_(std::make_unique<State>()) {
    state_->book = workbook::NewEmptyWorkbook();
}

WorkbookSession::~WorkbookSession() = default;
WorkbookSession::WorkbookSession(WorkbookSession&&) noexcept = default;
WorkbookSession& WorkbookSession::operator=(WorkbookSession&&) noexcept = default;

bool WorkbookSession::IsOpen() const {
    return state_ && state_->book;
}

WorkbookFault WorkbookSession::fault() const {
    return state_ ? state_->fault : WorkbookFault::None;
}

Text WorkbookSession::ReadCell(std::int64_t row, int column) const {
    const auto cell = Position(row, column);
    if (!IsOpen() || !cell) return {};
    try {
        return CellTextToText(state_->book->ReadCell(state_->sheet, *cell));
    } catch (const std::exception&) {
        return {};
    }
}

std::int64_t WorkbookSession::FilledRows(int column) const {
    if (!IsOpen() || !Position(1, column)) return 0;
    std::int64_t rows = 0;
    try {
        while (
            rows < workbook::kMaxRows &&
            !state_->book->ReadCell(state_->sheet, {std::uint32_t(rows + 1), std::uint32_t(column)}).empty())
            ++rows;
    } catch (const std::exception&) {
    }
    return rows;
}

void WorkbookSession::WriteCell(std::int64_t row, int column, const Text& text) {
    const auto cell = Position(row, column);
    if (!IsOpen() || !cell || state_->scope != WorkbookScope::Everything) return;
    try {
        std::string value;
        AssignCellText(text, value);
        state_->book->WriteCell(state_->sheet, *cell, value);
    } catch (const std::exception&) {
    }
}

bool WorkbookSession::SaveAs(const std::filesystem::path& path) {
    if (!IsOpen() || path.empty() || SameFile(path, state_->openedFile)) return false;
    try {
        return state_->book->SaveAs(path);
    } catch (const std::exception&) {
        return false;
    }
}

bool WorkbookSession::SaveAsWithRows(const std::filesystem::path& path, int firstColumn,
                                     const RowSource& next, const std::vector<AddedSheet>& added) {
    if (!IsOpen() || path.empty() || SameFile(path, state_->openedFile) || !Position(1, firstColumn) || !next)
        return false;
    std::vector<Text> texts;
    CellTextCache cache;
    const workbook::RowSource cells = [&](std::vector<std::string>& row) {
        texts.clear();
        if (!next(texts)) return false;
        row.resize(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            cache.Assign(texts[i], row[i]);
        return true;
    };
    try {
        std::vector<workbook::ValueSheet> sheets;
        for (const AddedSheet& sheet : added) {
            auto values = ToValueSheet(sheet);
            if (!values) return false;
            sheets.push_back(std::move(*values));
        }
        return state_->book->SaveAsWithRows(path, std::uint32_t(firstColumn), cells, sheets);
    } catch (...) { // also what `next` throws: the save is abandoned
        return false;
    }
}

bool WorkbookSession::SelectSheet(int n) {
    if (!IsOpen() || state_->scope != WorkbookScope::Everything || n < 1) return false;
    try {
        if (!state_->book->LoadSheet(n - 1)) return false;
        state_->sheet = n - 1;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace iploc

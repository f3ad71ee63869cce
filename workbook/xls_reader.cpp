/*
 * Reads every worksheet of an .xls file into value grids by running FreeXL in a child process,
 * then adds formula results, booleans and errors parsed from the file in this process. The child
 * reads the sheets through FreeXL and flattens them to bytes with Serialize; the parent rebuilds
 * them with Deserialize, which rejects any malformed or out-of-range cell, so broken child output
 * yields no sheets rather than a partial grid. The formula values are then matched to the sheets
 * by name and overwrite the cells FreeXL set.
 */
#include "workbook/xls_reader.h"

#include "workbook/child_process.h"
#include "workbook/compound_file.h"
#include "workbook/xls_formula_values.h"

#include <cstring>
#include <freexl.h>
#include <fstream>
#include <iterator>
#include <memory>

namespace iploc::workbook {
namespace {

// FreeXL reads a damaged file past its buffers (seen with sanitizers on randomly damaged
// copies), so it runs in a child process with these limits.
constexpr std::chrono::seconds kReadTimeLimit{60};
// At most 1 GiB of serialized sheets may come back from the child, and files over 512 MiB are not
// parsed for formula values.
constexpr std::size_t kMaxValueBytes = std::size_t(1) << 30;
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t(512) << 20;

// Lets a unique_ptr close the FreeXL handle on every return path of ReadWithFreeXl.
struct XlsCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};
using XlsPtr = std::unique_ptr<const void, XlsCloser>;

// Integers and doubles become numbers, and every text-like kind, dates and times included, becomes
// text; other types and null texts give no value, so nothing is stored for them.
std::optional<GridValue> ValueOf(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return GridValue{GridValue::Kind::Number, {}, double(cell.value.int_value)};
    case FREEXL_CELL_DOUBLE:
        return GridValue{GridValue::Kind::Number, {}, cell.value.double_value};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        if (cell.value.text_value == nullptr) return std::nullopt;
        return GridValue{GridValue::Kind::Text, cell.value.text_value, 0};
    default:
        return std::nullopt;
    }
}

bool ReadSheet(const void* handle, unsigned index, ValueSheet& sheet) {
    const char* name = nullptr;
    // A failure on any one sheet fails the whole read, so no workbook comes back with sheets
    // missing.
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(index), &name) != FREEXL_OK ||
        freexl_select_active_worksheet(handle, static_cast<unsigned short>(index)) != FREEXL_OK)
        return false;
    sheet.name = name ? name : "";
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) return false;
    // Rows past kMaxRows are skipped; FreeXL counts rows and columns from 0, the grid from 1.
    for (unsigned int row = 0; row < rows && row < kMaxRows; ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, row, column, &cell) != FREEXL_OK) return false;
            if (auto value = ValueOf(cell)) sheet.cells.Set({row + 1, column + 1u}, std::move(*value));
        }
    }
    return true;
}

std::optional<std::vector<ValueSheet>> ReadWithFreeXl(const std::filesystem::path& path) {
    const void* raw = nullptr;
    if (freexl_open(path.c_str(), &raw) != FREEXL_OK || raw == nullptr) return std::nullopt;
    XlsPtr handle(raw);
    unsigned int count = 0;
    // A workbook with no sheets counts as a failed read.
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) return std::nullopt;
    std::vector<ValueSheet> sheets(count);
    for (unsigned i = 0; i < count; ++i)
        if (!ReadSheet(raw, i, sheets[i])) return std::nullopt;
    return sheets;
}

// The sheets as bytes for the trip from the child process: per sheet its name, then per cell
// a 1, row, column, kind, number and text; a 0 ends the sheet's cells.
template <typename T>
void Put(std::string& out, T value) {
    // Copies the value's bytes as they lie in memory; Reader::Get reads them back with the same
    // types in the same order.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, const std::string& text) {
    // A text is its 32-bit length followed by its bytes.
    Put(out, std::uint32_t(text.size()));
    out += text;
}

std::string Serialize(const std::vector<ValueSheet>& sheets) {
    std::string out;
    for (const ValueSheet& sheet : sheets) {
        PutText(out, sheet.name);
        for (std::uint32_t row = 1; row < sheet.cells.RowLimit(); ++row)
            for (const GridCell& cell : sheet.cells.Row(row)) {
                // Each cell starts with a 1 so the reader can tell it from the 0 that closes the
                // sheet.
                Put(out, std::uint8_t(1));
                Put(out, row);
                Put(out, cell.column);
                Put(out, std::uint8_t(cell.value.kind));
                Put(out, cell.value.number);
                PutText(out, cell.value.text);
            }
        Put(out, std::uint8_t(0));
    }
    return out;
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ == bytes_.size(); }
    template <typename T>
    bool Get(T& value) {
        // Compared as remaining bytes, so a large size cannot overflow pos_ + size.
        if (bytes_.size() - pos_ < sizeof value) return false;
        std::memcpy(&value, bytes_.data() + pos_, sizeof value);
        pos_ += sizeof value;
        return true;
    }
    bool GetText(std::string& text) {
        std::uint32_t size = 0;
        if (!Get(size) || bytes_.size() - pos_ < size) return false;
        text.assign(bytes_.substr(pos_, size));
        pos_ += size;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

bool GetCell(Reader& reader, ValueSheet& sheet) {
    CellRef cell;
    std::uint8_t kind = 0;
    GridValue value;
    if (!reader.Get(cell.row) || !reader.Get(cell.column) || !reader.Get(kind) || !reader.Get(value.number) ||
        !reader.GetText(value.text))
        return false;
    // Positions outside the sheet and kinds above 3 are refused before the cast, so damaged child
    // output stores nothing invalid.
    if (cell.row == 0 || cell.row > kMaxRows || cell.column == 0 || cell.column > kMaxColumns || kind > 3)
        return false;
    value.kind = GridValue::Kind(kind);
    sheet.cells.Set(cell, std::move(value));
    return true;
}

std::optional<std::vector<ValueSheet>> Deserialize(std::string_view bytes) {
    Reader reader(bytes);
    std::vector<ValueSheet> sheets;
    while (!reader.AtEnd()) {
        ValueSheet& sheet = sheets.emplace_back();
        if (!reader.GetText(sheet.name)) return std::nullopt;
        // Reads cell markers until a byte other than 1 or the end of the bytes.
        for (std::uint8_t more = 0; reader.Get(more) && more == 1;)
            if (!GetCell(reader, sheet)) return std::nullopt;
    }
    // Output holding no sheet counts as failure, as an empty workbook does in ReadWithFreeXl.
    if (sheets.empty()) return std::nullopt;
    return sheets;
}

// Adds what FreeXL does not read: formula results, booleans and error codes.
void AddFormulaAndBooleanValues(const std::filesystem::path& path, std::vector<ValueSheet>& sheets) {
    std::error_code error;
    // The whole file is read into memory, so its size is checked first; a failed size query also
    // skips this step.
    if (std::filesystem::file_size(path, error) > kMaxFileSize || error) return;
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the compound-file stream named Workbook is parsed; without one the sheets keep FreeXL's
    // values alone.
    auto stream = ReadCompoundStream(file, "Workbook");
    if (!stream) return;
    auto values = ReadFormulaAndBooleanValues(*stream);
    for (ValueSheet& sheet : sheets) {
        // Sheets are matched by their UTF-8 names, so a name that differs from the BOUNDSHEET name
        // gets no extra values.
        auto found = values.find(sheet.name);
        if (found == values.end()) continue;
        for (RecordValue& record : found->second)
            sheet.cells.Set(record.cell, std::move(record.value));
    }
}

} // namespace

std::optional<std::vector<ValueSheet>> ReadXlsSheets(const std::filesystem::path& path) {
    // The lambda runs in the child; only its serialized bytes come back, and when none do the read
    // fails.
    auto bytes = RunInChildProcess(
        [&]() -> std::optional<std::string> {
            auto sheets = ReadWithFreeXl(path);
            if (!sheets) return std::nullopt;
            return Serialize(*sheets);
        },
        kReadTimeLimit, kMaxValueBytes);
    if (!bytes) return std::nullopt;
    auto sheets = Deserialize(*bytes);
    // Formula values are added in this process, and only once the child's sheets have decoded.
    if (sheets) AddFormulaAndBooleanValues(path, *sheets);
    return sheets;
}

} // namespace iploc::workbook

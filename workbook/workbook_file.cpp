// Opening a workbook file of either kind, and telling why one cannot be opened.
#include "workbook/column_workbook.h"
#include "workbook/value_workbook.h"
#include "workbook/xls_reader.h"
#include "workbook/xlsx_workbook.h"

#include <cerrno>
#include <cstdio>

namespace iploc::workbook {
namespace {

// Largest workbook file we read.
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t(512) << 20;

constexpr std::string_view kZipMagic = "PK\x03\x04";
constexpr std::string_view kCompoundFileMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads up to `count` bytes (all of them when `count` is the file's size); nullopt on a read error.
std::optional<std::string> ReadStart(std::FILE* file, std::size_t count) {
    std::string bytes(count, '\0');
    const std::size_t got = std::fread(bytes.data(), 1, count, file);
    if (got < count && std::ferror(file)) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

// What is at `path`: a regular file that opens for reading, or the fault.
WorkbookFault CheckPath(const std::filesystem::path& path, std::uintmax_t& size) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (path.empty() || status.type() == std::filesystem::file_type::not_found ||
        std::filesystem::is_directory(status))
        return WorkbookFault::NotFound;
    if (error) return WorkbookFault::Unreadable; // e.g. a folder on the way that may not be entered
    if (!std::filesystem::is_regular_file(status)) return WorkbookFault::NotAWorkbook;
    size = std::filesystem::file_size(path, error);
    if (error) return WorkbookFault::Unreadable;
    return size > kMaxFileSize ? WorkbookFault::TooLarge : WorkbookFault::None;
}

OpenedWorkbook OpenXlsx(const std::filesystem::path& path, std::FILE* file, std::uintmax_t size,
                        WorkbookScope scope) {
    OpenedWorkbook opened;
    if (scope == WorkbookScope::ColumnA) {
        opened.workbook = OpenColumnA(path, opened.fault);
        return opened;
    }
    // The whole file is held, so that saving copies the very bytes that were read.
    std::rewind(file);
    auto bytes = ReadStart(file, std::size_t(size));
    if (!bytes) return {nullptr, WorkbookFault::Unreadable};
    opened.workbook = XlsxWorkbook::Open(std::move(*bytes), opened.fault);
    return opened;
}

OpenedWorkbook OpenXls(const std::filesystem::path& path, WorkbookScope scope) {
    OpenedWorkbook opened;
    // A compound file that does not read as a workbook is taken for a damaged one: telling a
    // broken workbook from a sound compound file of another kind is not worth a second reader.
    auto sheets = ReadXlsSheets(path);
    if (!sheets) return {nullptr, WorkbookFault::Damaged};
    if (scope == WorkbookScope::ColumnA) {
        opened.workbook = ColumnAOf(std::move(sheets->front()));
    } else {
        opened.workbook = std::make_unique<ValueWorkbook>(std::move(*sheets));
    }
    return opened;
}

} // namespace

OpenedWorkbook OpenWorkbookFile(const std::filesystem::path& path, WorkbookScope scope) {
    std::uintmax_t size = 0;
    if (const WorkbookFault fault = CheckPath(path, size); fault != WorkbookFault::None)
        return {nullptr, fault};
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return {nullptr, errno == ENOENT ? WorkbookFault::NotFound : WorkbookFault::Unreadable};
    const auto head = ReadStart(file.get(), kCompoundFileMagic.size());
    if (!head) return {nullptr, WorkbookFault::Unreadable};
    if (head->starts_with(kZipMagic)) return OpenXlsx(path, file.get(), size, scope);
    if (*head == kCompoundFileMagic) return OpenXls(path, scope);
    return {nullptr, WorkbookFault::NotAWorkbook};
}

} // namespace iploc::workbook

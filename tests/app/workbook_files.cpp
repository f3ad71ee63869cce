/*
 * Builds and inspects .xlsx files for tests by running python3 with openpyxl as a child process.
 * Values to write go to the script through a temporary JSON layout file next to the target, which
 * is removed after the run. Reads come back as JSON printed on standard output and are converted
 * to C++ strings. WriteUnreadableWorkbooks makes four broken inputs and pairs each with the text
 * DescribeWorkbookFault gives for its fault kind.
 */
#include "tests/app/workbook_files.h"

#include "tests/app/child_process.h"
#include "workbook/workbook_kinds.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace iploc::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Fills column A from row 1 with layout['column'], skipping JSON null so that cell stays empty. It
// then sets each [address, value] pair of layout['extra']. argv[1] is the layout file and argv[2]
// the output workbook.
constexpr const char* kWriteScript = R"(
import json, sys, openpyxl
layout = json.load(open(sys.argv[1], encoding='utf-8'))
book = openpyxl.Workbook()
sheet = book.active
for row, value in enumerate(layout['column'], start=1):
    if value is not None:
        sheet.cell(row=row, column=1).value = value
for address, value in layout['extra']:
    sheet[address] = value
book.save(sys.argv[2])
)";

// With a cell address as argv[2], it prints that one value. Otherwise it prints every row up to
// max_row across columns A to F. Every value is turned into text, and None becomes "".
constexpr const char* kReadScript = R"(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
if len(sys.argv) > 2:
    value = sheet[sys.argv[2]].value
    print(json.dumps('' if value is None else str(value)))
else:
    rows = []
    for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=6):
        rows.append(['' if c.value is None else str(c.value) for c in row])
    print(json.dumps(rows))
)";

// Runs one of the scripts above; the JSON it prints, if any.
nlohmann::json RunPython(const char* script, const std::vector<std::string>& args) {
    // "-c" runs the script text itself, and the args follow it, so the first of args arrives as
    // sys.argv[1].
    std::vector<std::string> argv{kPython, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult result = RunProgram(argv, {});
    // A nonzero exit throws with the script's stderr, so a failing interpreter run never passes as
    // an empty result.
    if (result.status != 0) throw std::runtime_error("python3 failed: " + result.err);
    // Empty output, as from the zip-writing snippet, gives a null JSON value instead of a parse
    // error.
    return result.out.empty() ? nlohmann::json() : nlohmann::json::parse(result.out);
}

} // namespace

void WriteColumnA(const std::filesystem::path& path, const std::vector<std::optional<std::string>>& column,
                  const std::vector<std::pair<std::string, std::string>>& extra) {
    nlohmann::json layout;
    layout["column"] = nlohmann::json::array();
    for (const auto& value : column)
        layout["column"].push_back(value ? nlohmann::json(*value) : nlohmann::json());
    // Each pair serialises as a two-element array, which matches the script's `for address, value
    // in` loop.
    layout["extra"] = extra;
    // Naming the layout after the target plus ".json" places it in the same directory as the
    // workbook.
    const std::filesystem::path layoutFile = path.string() + ".json";
    std::ofstream(layoutFile) << layout.dump();
    RunPython(kWriteScript, {layoutFile.string(), path.string()});
    std::filesystem::remove(layoutFile);
}

void WriteColumnAJson(const std::filesystem::path& path, const std::string& columnJson) {
    nlohmann::json layout;
    // Passed through as parsed, so JSON numbers reach openpyxl as numbers. A malformed string
    // throws here, before Python runs.
    layout["column"] = nlohmann::json::parse(columnJson);
    layout["extra"] = nlohmann::json::array();
    const std::filesystem::path layoutFile = path.string() + ".json";
    std::ofstream(layoutFile) << layout.dump();
    RunPython(kWriteScript, {layoutFile.string(), path.string()});
    std::filesystem::remove(layoutFile);
}

std::vector<UnreadableWorkbook> WriteUnreadableWorkbooks(const std::filesystem::path& dir) {
    const std::filesystem::path text = dir / "notes.xlsx", noBook = dir / "no-workbook.xlsx",
                                bomb = dir / "bomb.xlsx", cut = dir / "cut.xlsx";
    std::ofstream(text) << "these are not the rows you are looking for\n";
    RunPython("import sys, zipfile\n"
              "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('readme.txt', 'no workbook here')\n",
              {noBook.string()});
    std::filesystem::copy_file(std::filesystem::path(IPLOC_TEST_DATA_DIR) / "workbook" / "bomb_declared.xlsx",
                               bomb);
    std::vector<std::optional<std::string>> column;
    for (int row = 1; row <= 2000; ++row)
        column.push_back("10.0." + std::to_string(row / 256) + "." + std::to_string(row % 256));
    WriteColumnA(cut, column);
    // Halving the size drops the end of the zip archive, where its central directory sits.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    return {{text, DescribeWorkbookFault(WorkbookFault::NotAWorkbook)},
            {noBook, DescribeWorkbookFault(WorkbookFault::NotAWorkbook)},
            {bomb, DescribeWorkbookFault(WorkbookFault::TooLarge)},
            {cut, DescribeWorkbookFault(WorkbookFault::Damaged)}};
}

std::vector<std::vector<std::string>> ReadRows(const std::filesystem::path& path) {
    // get throws if the printed JSON is not a list of string lists.
    return RunPython(kReadScript, {path.string()}).get<std::vector<std::vector<std::string>>>();
}

std::string ReadCell(const std::filesystem::path& path, const std::string& cell) {
    return RunPython(kReadScript, {path.string(), cell}).get<std::string>();
}

} // namespace iploc::test

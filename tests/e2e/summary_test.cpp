// iploc summary and iploc export --summary, run as a user runs them, on a small store with known
// counts: the grouping and the 未知 group, --top, each format (text on a terminal and off it), the
// chart files, a summary taken while a batch runs, and the exported summary sheet.
#include "store/record_store.h"
#include "tests/app/app_fixture.h"
#include "tests/app/child_process.h"
#include "tests/app/workbook_files.h"
#include "tests/workbook/workbook_test_support.h"
#include "text/terminal_width.h"
#include "workbook/xlsx_package.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace iploc::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The address 10.0.0.<n> ties each record to its number; the two fields between province and
// carrier are empty in every record, so only country, province and carrier vary.
ResultRecord Located(int n, const std::string& country, const std::string& province, const std::string& isp) {
    return {"10.0.0." + std::to_string(n), T(country), T(province), Text(), Text(), T(isp)};
}

// Countries: 中国 3, empty 2, 美国 2, 日本 1. Carriers: empty 3, Level3 2, 电信 2, 联通 1.
std::vector<ResultRecord> KnownRecords() {
    // With 8 records the shares are 3/8 = 37.5%, 2/8 = 25.0% and 1/8 = 12.5%. Provinces: empty 5
    // (records 3, 4, 6, 7, 8), 北京 2, 广东 1.
    return {Located(1, "中国", "北京", "联通"), Located(2, "中国", "广东", "电信"),
            Located(3, "美国", "", "Level3"),   Located(4, "", "", ""),
            Located(5, "中国", "北京", "电信"), Located(6, "日本", "", ""),
            Located(7, "美国", "", "Level3"),   Located(8, "", "", "")};
}

// A terminal of `columns` columns for the program: its output, line breaks as written ("\r\n"
// turned back into "\n"), and its exit status.
RunResult RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                        int columns) {
    // Only the column count matters to these tests; 40 rows is room enough for the few lines a
    // summary prints.
    winsize size{};
    size.ws_row = 40;
    size.ws_col = static_cast<unsigned short>(columns);
    int terminal = -1;
    // forkpty puts the child's stdin, stdout and stderr on the pseudo-terminal and hands the
    // parent the other end in `terminal`.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        // execv keeps the environment as putenv left it, so the child gets the test's own
        // environment with these variables added or replaced.
        for (const std::string& variable : environment)
            ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        // execv needs a null-terminated argv. If it fails, the child exits with 127, which the
        // parent reads as the status.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    RunResult result;
    char buffer[4096];
    // Reading stops at 0 or at -1; on Linux the master side returns -1 (EIO) once the child's side
    // is closed, which is how the loop ends after the program exits.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gets -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Each found "\r\n" loses its "\r", so "a\r\nb\r\n" becomes "a\nb\n"; a lone "\r" is kept.
    for (std::size_t at; (at = result.out.find("\r\n")) != std::string::npos;)
        result.out.erase(at, 1);
    return result;
}

// Text after the last "\n" is dropped, so "a\nb" gives only {"a"}; the summaries end every line
// with "\n".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Eighths of a column in a line's bar of block characters.
int BarEighths(const std::string& line) {
    // partial[i] is i + 1 eighths of a column wide.
    const std::string partial[] = {"▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    int eighths = 0;
    // Each full block adds 8; the step of 3 is the byte length of "█" in UTF-8. For example, "██▌"
    // gives 8 + 8 + 4 = 20.
    for (std::size_t at = 0; (at = line.find("█", at)) != std::string::npos; at += 3)
        eighths += 8;
    // A partial block is counted once per line, which fits a bar that ends in at most one partial.
    for (int i = 0; i < 7; ++i)
        if (line.find(partial[i]) != std::string::npos) eighths += i + 1;
    return eighths;
}

// Width and height of a PNG file, from its header.
std::pair<int, int> PngSize(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    // By the PNG format, bytes 1 to 3 are "PNG", and the IHDR chunk holds the width at offset 16
    // and the height at offset 20 as big-endian 32-bit numbers; a shorter or different file gives
    // {0, 0}.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    const auto number = [&](std::size_t at) {
        return (std::uint8_t(bytes[at]) << 24) | (std::uint8_t(bytes[at + 1]) << 16) |
               (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]);
    };
    return {int(number(16)), int(number(20))};
}

// Every test starts with a fresh IPLOC_HOME whose store holds the eight known records. Workbooks
// and charts go to files_, so they never sit beside the store.
class SummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here stops the test with the store's own detail before any program runs.
        StoreOpening opening = RecordStore::OpenOrCreate(StoreFile(), ResultFields());
        ASSERT_TRUE(opening.store) << opening.detail;
        ASSERT_EQ(opening.store->Append(KnownRecords()), StoreWrite::Stored);
    }
    // Tests remove or overwrite this file to reach the missing-store and unreadable-store cases.
    fs::path StoreFile() const { return home_.path() / "数据暂存库.edb"; }
    std::vector<std::string> Environment() const {
        // IPLOC_SERVICE_HOST is always set, so iploc never starts a service of its own during
        // these runs.
        return {"IPLOC_HOME=" + home_.path().string(), "IPLOC_SERVICE_HOST=" + host_};
    }
    std::vector<std::string> Argv(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{(BinDir() / "iploc").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    RunResult Iploc(const std::vector<std::string>& args) const {
        return RunProgram(Argv(args), Environment());
    }

    ScratchDir home_;
    ScratchDir files_;
    // Nothing listens on this port, so a program that did contact a service would fail rather than
    // reach one. The batch test replaces the value before building any argv or environment.
    std::string host_ = "127.0.0.1:" + std::to_string(UnusedPort()); // summary asks no service
};

// An empty country is shown as 未知, and rows run from the largest count down. Off a terminal there
// are no block characters.
TEST_F(SummaryTest, TextOffATerminalIsAnAlignedTableWithoutBars) {
    const RunResult result = Iploc({"summary"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "按国家统计：共8个数据，分为4组\n"
                          "国家  数据个数    占比\n"
                          "中国         3   37.5%\n"
                          "未知         2   25.0%\n"
                          "美国         2   25.0%\n"
                          "日本         1   12.5%\n");
}

// On a terminal every row gets a bar as long as its count is against the largest, and the lines
// fit the terminal's width; a terminal too narrow for bars gets the table alone.
TEST_F(SummaryTest, TextOnATerminalHasBarsThatFitItsWidth) {
    for (const int columns : {40, 61, 120}) {
        const RunResult result = RunOnTerminal(Argv({"summary"}), Environment(), columns);
        ASSERT_EQ(result.status, 0) << result.out;
        const std::vector<std::string> lines = Lines(result.out);
        ASSERT_EQ(lines.size(), 6u) << result.out;
        for (const std::string& line : lines)
            EXPECT_LT(TerminalColumns(line), columns) << line;
        const int largest = BarEighths(lines[2]);
        // At 40 columns this is 40 - 25 = 15 columns, or 120 eighths. The row for 2 then gets 80
        // eighths and the row for 1 gets 40. At 61 columns it is 288, 192 and 96.
        const int available = columns - 1 - 4 - 8 - 6 - 6; // label, count, share, three gaps
        EXPECT_EQ(largest, 8 * available) << columns;
        EXPECT_EQ(BarEighths(lines[3]), BarEighths(lines[4]));
        EXPECT_EQ(BarEighths(lines[3]), 2 * largest / 3) << "2 against 3";
        EXPECT_EQ(BarEighths(lines[5]), largest / 3) << "1 against 3";
    }
    // At 30 columns no block character appears, and the row matches the off-terminal table
    // exactly.
    const RunResult narrow = RunOnTerminal(Argv({"summary"}), Environment(), 30);
    EXPECT_EQ(narrow.out.find("█"), std::string::npos) << narrow.out;
    EXPECT_NE(narrow.out.find("日本         1   12.5%\n"), std::string::npos) << narrow.out;
}

// With --top 2, 中国 and 未知 stay, and 美国 2 + 日本 1 fold into 其他 with 3, or 37.5%. TSV writes the
// share without a percent sign.
TEST_F(SummaryTest, TopFoldsTheRestIntoOneRowAndTsvIsForPrograms) {
    RunResult result = Iploc({"summary", "--top", "2", "--format", "tsv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "国家\t数据个数\t占比（%）\n中国\t3\t37.5\n未知\t2\t25.0\n其他\t3\t37.5\n");
    result = Iploc({"summary", "--top", "4", "--format", "tsv"});
    // Four groups with --top 4 gives the header plus four rows and no 其他 row.
    EXPECT_EQ(Lines(result.out).size(), 5u) << "nothing left to fold: no 其他 row\n" << result.out;
}

TEST_F(SummaryTest, JsonGroupsTheChosenField) {
    // Carriers: empty 3, Level3 2, 电信 2, 联通 1. Keeping 3 leaves 联通 alone in "other", with groups
    // 1. Only the empty group's row carries "unknown": true.
    const RunResult result = Iploc({"summary", "--by", "isp", "--top", "3", "--format", "json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["by"], "isp");
    EXPECT_EQ(json["caption"], "运营商");
    EXPECT_EQ(json["total"], 8);
    EXPECT_EQ(json["groups"], 4);
    EXPECT_EQ(json["rows"], nlohmann::json::parse(R"([
        {"value": "未知", "count": 3, "share": 37.5, "unknown": true},
        {"value": "Level3", "count": 2, "share": 25.0},
        {"value": "电信", "count": 2, "share": 25.0}])"));
    EXPECT_EQ(json["other"], nlohmann::json::parse(R"({"count": 1, "share": 12.5, "groups": 1})"));
    // The empty province covers records 3, 4, 6, 7 and 8: 5 of 8 is 62.5%.
    EXPECT_EQ(
        nlohmann::json::parse(Iploc({"summary", "--by", "province", "--format", "json"}).out)["rows"][0],
        nlohmann::json::parse(R"({"value": "未知", "count": 5, "share": 62.5, "unknown": true})"));
}

TEST_F(SummaryTest, ChartFilesHaveTheirSizeAndTheLabels) {
    if (!IPLOC_TEST_HAS_CHART) GTEST_SKIP() << "built without the chart helper";
    // A file name that is not ASCII is written as given.
    const fs::path png = files_.path() / "国家.png";
    const fs::path svg = files_.path() / "chart.SVG";
    ASSERT_EQ(Iploc({"summary", "--chart", png.string()}).status, 0);
    // Four country groups give a height of 80 + 4 * 28 = 192.
    EXPECT_EQ(PngSize(png), std::make_pair(800, 80 + 4 * 28));
    // The upper-case .SVG still yields SVG text. With --top 1 by carrier there are two rows: 未知 3,
    // and 其他 with 2 + 2 + 1 = 5 (62.5%), so the height is 80 + 2 * 28 = 136.
    const RunResult folded = Iploc({"summary", "--by", "isp", "--top", "1", "--chart", svg.string()});
    ASSERT_EQ(folded.status, 0) << folded.err;
    const std::string text = ReadFile(svg);
    EXPECT_NE(text.find("viewBox=\"0 0 800 " + std::to_string(80 + 2 * 28) + "\""), std::string::npos);
    for (const char* label :
         {">按运营商统计：共8个数据，分为4组<", ">未知<", ">3（37.5%）<", ">其他<", ">5（62.5%）<"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
}

TEST_F(SummaryTest, RefusalsAndStoresItCannotRead) {
    const struct {
        std::vector<std::string> args;
        int status;
    } usage[] = {
        {{"summary", "--by", "area"}, 2},
        {{"summary", "--top", "0"}, 2},
        {{"summary", "--format", "csv"}, 2},
        {{"summary", "--chart", (files_.path() / "chart.jpg").string()}, 2},
    };
    // Each usage refusal exits with 2, and the refused --chart run leaves no chart.jpg behind.
    for (const auto& c : usage)
        EXPECT_EQ(Iploc(c.args).status, c.status) << c.args[1];
    EXPECT_FALSE(fs::exists(files_.path() / "chart.jpg"));

    // With no store, the summary reports a total of 0 and still exits with 0.
    fs::remove(StoreFile());
    RunResult result = Iploc({"summary", "--format", "json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out)["total"], 0);
    EXPECT_FALSE(fs::exists(StoreFile())) << "a summary creates no store";

    // A file that is not a store makes the summary exit with 1 and is left byte for byte as it
    // was.
    std::ofstream(StoreFile()) << "a text file where the store should be, long enough to be read\n";
    result = Iploc({"summary"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("不是本程序的数据库"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(StoreFile()), "a text file where the store should be, long enough to be read\n");
}

// iploc links no Qt: only the chart helper does, and only --chart runs it.
TEST(SummaryProgram, IplocLoadsNoQt) {
    // ldd lists the shared libraries each binary loads; the chart helper sits in ../libexec/iploc
    // relative to the bin directory.
    const RunResult ldd = RunProgram({"/usr/bin/ldd", (BinDir() / "iploc").string()}, {});
    ASSERT_EQ(ldd.status, 0) << ldd.err;
    EXPECT_EQ(ldd.out.find("libQt"), std::string::npos) << ldd.out;
    const RunResult helper =
        RunProgram({"/usr/bin/ldd", (BinDir() / "../libexec/iploc/iploc-chart").string()}, {});
    EXPECT_NE(helper.out.find("libQt6Gui"), std::string::npos) << helper.out;
}

// A location service whose answers for rows past `gateRow` wait until the test opens the gate, so
// a batch is certainly running (its first rows stored, the next ones in flight) while we look.
class GatedService {
public:
    // Members are built in declaration order and server_ is declared last, so mutex_, opened_ and
    // open_ exist before the server can call Answer.
    explicit GatedService(int gateRow)
        : gateRow_(gateRow), server_([this](const ReceivedRequest& request) { return Answer(request); }) {}
    // Opening the gate releases any answer still waiting, so none stays blocked for up to 60
    // seconds while the service is torn down.
    ~GatedService() { Open(); }
    std::string HostPort() const { return server_.HostPort(); }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // Row n's address is 10.1.<n / 256>.<n % 256>; every third row is in 美国, the others in 中国.
    static std::string Country(int row) { return row % 3 == 0 ? "美国" : "中国"; }

private:
    ScriptedAnswer Answer(const ReceivedRequest& request) {
        const std::string address = RequestedAddress(request);
        const std::size_t dot = address.rfind('.');
        const int row = std::stoi(address.substr(5, dot - 5)) * 256 + std::stoi(address.substr(dot + 1));
        // Rows up to gateRow are answered at once. Later rows wait for Open, or at most 60
        // seconds, and are then answered anyway.
        if (row > gateRow_) {
            std::unique_lock lock(mutex_);
            opened_.wait_for(lock, 60s, [this] { return open_; });
        }
        return Body(AnswerJson(address, {Country(row), "", "", "", ""}));
    }

    int gateRow_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    RecordingServer server_;
};

TEST_F(SummaryTest, ASummaryDuringABatchSeesTheStoredRowsAndLeavesTheRunAlone) {
    constexpr int kGate = 300;
    // Removing the store first means every total seen comes from this batch alone.
    constexpr int kRows = 600;
    fs::remove(StoreFile());
    GatedService service(kGate);
    // host_ must change before Argv and Environment are built, so that both the batch and the
    // summaries see the gated service.
    host_ = service.HostPort();
    std::vector<std::optional<std::string>> column;
    for (int row = 1; row <= kRows; ++row)
        column.emplace_back("10.1." + std::to_string(row / 256) + "." + std::to_string(row % 256));
    const fs::path workbook = files_.path() / "addresses.xlsx";
    WriteColumnA(workbook, column);
    ChildProcess batch(Argv({"batch", workbook.string()}), Environment(), files_.path() / "batch.out",
                       files_.path() / "batch.err");

    // The rows before the gate get stored while the batch waits for the rest.
    nlohmann::json seen;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The summary is polled every 20 ms until exactly kGate rows are stored. This relies on no row
    // past the gate being stored before Open.
    do {
        std::this_thread::sleep_for(20ms);
        const RunResult during = Iploc({"summary", "--format", "json"});
        ASSERT_EQ(during.status, 0) << during.err;
        seen = nlohmann::json::parse(during.out);
    } while (seen["total"] != kGate && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(seen["total"], kGate) << ReadFile(files_.path() / "batch.err");
    EXPECT_FALSE(batch.Wait(0ms)) << "the batch is still running";
    // Rows 1 to 300 hold 100 multiples of 3: 美国 100 (33.3%) and 中国 200 (66.7%).
    EXPECT_EQ(seen["rows"], nlohmann::json::parse(R"([{"value": "中国", "count": 200, "share": 66.7},
                                                       {"value": "美国", "count": 100, "share": 33.3}])"));

    // Opening the gate lets the remaining 300 answers through, and the batch is expected to exit
    // with 0.
    service.Open();
    ASSERT_EQ(batch.Wait(), 0) << ReadFile(files_.path() / "batch.err");
    const auto after = nlohmann::json::parse(Iploc({"summary", "--format", "json"}).out);
    EXPECT_EQ(after["total"], kRows);
    // After all 600 rows, 美国 has 200 of 600, which is 33.3%.
    EXPECT_EQ(after["rows"][1], nlohmann::json::parse(R"({"value": "美国", "count": 200, "share": 33.3})"));
}

// The first sheet's part of a saved workbook, as stored.
std::string FirstSheetPart(const fs::path& path) {
    // The whole workbook is read into memory and the first sheet's entry is read with a 1 << 30
    // byte limit; any step that fails gives an empty string.
    auto package = workbook::ZipPackageReader::Open(ReadFile(path));
    auto layout = package ? workbook::ReadPackageLayout(*package) : std::nullopt;
    auto part = layout ? package->Read(layout->sheets.front().entryName, 1 << 30) : std::nullopt;
    return part.value_or("");
}

// The path runs from just after 结果文件： to the end of that line; without the marker the path is
// empty.
fs::path ExportedFile(const RunResult& exported) {
    const std::string marker = "结果文件：";
    const std::size_t at = exported.out.find(marker);
    if (at == std::string::npos) return {};
    return exported.out.substr(at + marker.size(), exported.out.find('\n', at) - at - marker.size());
}

TEST_F(SummaryTest, ExportSummaryAddsTheCountsSheetAndLeavesTheFirstSheetAsItWas) {
    const fs::path source = files_.path() / "addresses.xlsx";
    // The source has two addresses in column A and "kept" in H1, a cell the export must carry
    // over.
    WriteColumnA(source, {"10.0.0.1", "10.0.0.2"}, {{"H1", "kept"}});
    const RunResult plain = Iploc({"export", source.string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::this_thread::sleep_for(5ms); // the exports are named by the millisecond
    const RunResult summarized = Iploc({"export", "--summary", source.string()});
    ASSERT_EQ(summarized.status, 0) << summarized.err;
    const fs::path withSheet = ExportedFile(summarized);
    ASSERT_NE(withSheet, ExportedFile(plain));
    // The first sheet's part must be identical, byte for byte, with and without --summary.
    EXPECT_EQ(FirstSheetPart(withSheet), FirstSheetPart(ExportedFile(plain)));

    const auto book = testing::ReadBackWithOpenpyxl(withSheet);
    ASSERT_TRUE(book.is_object());
    EXPECT_EQ(book["sheets"], nlohmann::json({"Sheet", "统计"}));
    const auto cell = [&](const std::string& address) { return testing::CellValue(book, "统计!" + address); };
    const std::vector<std::pair<std::string, nlohmann::json>> expected = {
        {"A1", "国家"},   {"B1", "数据个数"}, {"C1", "占比（%）"}, {"A2", "中国"},  {"B2", 3},
        {"C2", 37.5},     {"A3", "未知"},     {"B3", 2},           {"A5", "日本"},  {"C5", 12.5},
        {"A6", nullptr},  {"E1", "省份"},     {"E2", "未知"},      {"F2", 5},       {"E3", "北京"},
        {"F3", 2},        {"E4", "广东"},     {"I1", "运营商"},    {"I2", "未知"},  {"J2", 3},
        {"I3", "Level3"}, {"I5", "联通"},     {"K5", 12.5},        {"D2", nullptr}, {"H2", nullptr},
    };
    for (const auto& [address, value] : expected)
        EXPECT_EQ(cell(address), value) << address;
    EXPECT_EQ(testing::CellValue(book, "Sheet!H1"), "kept");
    EXPECT_EQ(testing::CellValue(book, "Sheet!B6"), "日本"); // record 6, row 6
}

} // namespace
} // namespace iploc::test

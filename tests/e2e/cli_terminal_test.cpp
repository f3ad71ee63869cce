// iploc on a pseudo-terminal of 60 and 80 columns: usage errors, help and version, the batch's
// progress line (never wider than the terminal, the end reported once) and its retry state.
#include "tests/app/app_fixture.h"
#include "tests/app/child_process.h"
#include "tests/app/workbook_files.h"
#include "tests/e2e/live_program.h"
#include "text/terminal_width.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

namespace iploc::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each terminal test runs once at each of these widths, so a progress line has to fit the narrower
// 60 columns as well as 80.
constexpr int kWidths[] = {60, 80};

// Counts overlapping matches, because the search resumes one byte after each hit: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Every text redrawn in place on the terminal fits in `columns` (so it never wraps); returns them.
std::vector<std::string> ExpectFits(const std::string& output, int columns) {
    // Each text is measured by its display columns rather than its bytes, so wide characters count
    // as they are drawn.
    const std::vector<std::string> texts = RedrawnTexts(output);
    for (const std::string& text : texts)
        EXPECT_LE(TerminalColumns(text), columns) << "at " << columns << " columns: \"" << text << "\"";
    return texts;
}

class CliTerminalTest : public ::testing::Test {
protected:
    // Every program started here shares `home_` as IPLOC_HOME. When `hostPort` is left empty,
    // IPLOC_SERVICE_HOST is set to an empty value; the usage and help cases never need the
    // service.
    std::unique_ptr<TerminalProgram> Start(const std::vector<std::string>& args, int columns,
                                           const std::string& hostPort = {}) const {
        std::vector<std::string> argv{(BinDir() / "iploc").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<TerminalProgram>(
            argv,
            std::vector<std::string>{"IPLOC_SERVICE_HOST=" + hostPort, "IPLOC_HOME=" + home_.path().string()},
            columns);
    }
    fs::path Workbook(int rows) const {
        std::vector<std::optional<std::string>> column;
        for (int row = 1; row <= rows; ++row)
            column.emplace_back("10.0." + std::to_string(row / 256) + "." + std::to_string(row % 256));
        const fs::path path = files_.path() / "addresses.xlsx";
        WriteColumnA(path, column);
        return path;
    }

    // Passed as IPLOC_HOME to every program this fixture starts.
    ScratchDir home_;
    ScratchDir files_;
};

TEST_F(CliTerminalTest, UsageErrorsExitTwoWithAShortUsageAndHelpAndVersionExitZero) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* shown;
    } cases[] = {
        {{}, 2, "iploc: 缺少子命令\r\n用法: iploc [选项] [子命令]\r\n运行“iploc --help”查看说明。\r\n"},
        {{"frobnicate"}, 2, "iploc: 不认识的子命令“frobnicate”\r\n"},
        {{"--frob"}, 2, "iploc: 不认识的选项“--frob”\r\n"},
        {{"lookup", "--frob", "1.2.3.4"}, 2, "用法: iploc lookup [选项] [地址...]\r\n"},
        {{"batch", "--jobs"}, 2, "iploc: 选项 --jobs 的值缺少或多余\r\n"},
        {{"--version"}, 0, "iploc " IPLOC_PROJECT_VERSION "\r\n"},
    };
    // Each case runs on a fresh pseudo-terminal at both widths. The terminal turns each "\n" into
    // "\r\n", which is why the expected texts end in "\r\n".
    for (const int columns : kWidths) {
        for (const auto& c : cases) {
            const auto program = Start(c.args, columns);
            EXPECT_EQ(program->Finish(10s), c.status) << program->Output();
            EXPECT_NE(program->Output().find(c.shown), std::string::npos) << program->Output();
            // The "lookup --frob" case matches only its usage line, yet it is still held to the
            // same three-line total.
            if (c.status == 2) { // short: the message, the usage line, where the help is
                EXPECT_EQ(Occurrences(program->Output(), "\n"), 3u) << program->Output();
            }
        }
    }
    // Each listed subcommand must answer --help with status 0, its own usage line and the
    // help-option description.
    for (const char* subcommand : {"lookup", "annotate", "batch", "export", "count", "clear"}) {
        const auto program = Start({subcommand, "--help"}, 80);
        EXPECT_EQ(program->Finish(10s), 0) << subcommand;
        EXPECT_NE(program->Output().find(std::string("用法: iploc ") + subcommand), std::string::npos)
            << program->Output();
        EXPECT_NE(program->Output().find("显示这段说明并退出"), std::string::npos) << program->Output();
    }
}

// Answers take a few milliseconds, so a run of 600 rows lasts long enough to be drawn often.
TEST_F(CliTerminalTest, TheBatchProgressLineFitsTheTerminalAndTheEndIsReportedOnce) {
    // The 5 ms delay per answer spreads the 600 rows over enough time that the progress line is
    // redrawn many times.
    RecordingServer server([](const ReceivedRequest& request) {
        std::this_thread::sleep_for(5ms);
        return Body(AnswerJson(RequestedAddress(request), {"中国", "北京", "北京", "海淀", "联通"}));
    });
    // The workbook is written once and reused at both widths. Each width gets a fresh home, so
    // every run starts from row 1.
    const fs::path workbook = Workbook(600);
    for (const int columns : kWidths) {
        ScratchDir home;
        std::vector<std::string> argv{(BinDir() / "iploc").string(), "batch", "--jobs", "2",
                                      workbook.string()};
        TerminalProgram program(
            argv, {"IPLOC_SERVICE_HOST=" + server.HostPort(), "IPLOC_HOME=" + home.path().string()}, columns);
        ASSERT_EQ(program.Finish(60s), 0) << program.Output();
        const std::string& output = program.Output();
        // Redrawn texts are held to one column less than the terminal, which leaves the last
        // column unused.
        const std::vector<std::string> texts = ExpectFits(output, columns - 1);
        // At least one redrawn text must show the done/total count against 600 and a per-second
        // rate.
        const bool counted = std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find("/600") != std::string::npos && text.find("个/秒") != std::string::npos;
        });
        EXPECT_TRUE(counted) << "no line with rows done of the total and the rate:\n" << output;
        EXPECT_EQ(Occurrences(output, "已处理600个数据"), 1u) << output;
        EXPECT_EQ(Occurrences(output, "本次从第1个数据开始，处理了600个数据"), 1u) << output;
        // The progress line was cleared before the end was written: the last lines stand alone.
        EXPECT_EQ(Occurrences(output, "\n"), 2u) << output;
    }
    // Off a terminal: no progress at all, one summary line.
    ScratchDir home;
    // RunProgram gives the program no terminal, so the run must write neither progress nor
    // carriage returns.
    const RunResult piped =
        RunProgram({(BinDir() / "iploc").string(), "batch", workbook.string()},
                   {"IPLOC_SERVICE_HOST=" + server.HostPort(), "IPLOC_HOME=" + home.path().string()});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(Occurrences(piped.err, "\n"), 1u) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos);
    // rfind from position 0 succeeds only when the summary is the very start of stderr.
    EXPECT_EQ(piped.err.rfind("iploc: 本次从第1个数据开始，处理了600个数据", 0), 0u) << piped.err;
}

// A service that fails: within five seconds the line says that the run retries and why; when
// answers come again the line counts rows again, and the run ends well.
TEST_F(CliTerminalTest, ABatchRetryingAFailingServiceSaysSoOnTheLineWithinFiveSeconds) {
    // Each width gets its own server and failure switch, so one width's recovery cannot leak into
    // the next.
    for (const int columns : kWidths) {
        std::atomic<bool> failing{true};
        // The flag is captured by reference and read on the server's thread while the test writes
        // it, hence the atomic.
        RecordingServer server([&](const ReceivedRequest& request) {
            if (failing) return Status(503, "Service Unavailable");
            return Body(AnswerJson(RequestedAddress(request), {"中国", "北京", "北京", "海淀", "联通"}));
        });
        ScratchDir home;
        std::vector<std::string> argv{(BinDir() / "iploc").string(), "batch", Workbook(20).string()};
        TerminalProgram program(
            argv, {"IPLOC_SERVICE_HOST=" + server.HostPort(), "IPLOC_HOME=" + home.path().string()}, columns);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(program.ReadUntil("503", 5s)) << program.Output();
        // ReadUntil stops at its own 5 s limit; this measures the real elapsed time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_NE(program.Output().find("个数据查询失败（503"), std::string::npos) << program.Output();
        // Marks how much output came while failing, so that the counting checks below look only at
        // what follows recovery.
        const std::size_t failedUpTo = program.Output().size();
        failing = false;
        ASSERT_EQ(program.Finish(60s), 0) << program.Output();
        // The width check covers the retry texts as well as the counting ones.
        ExpectFits(program.Output(), columns - 1);
        const std::string after = program.Output().substr(failedUpTo);
        EXPECT_NE(after.find("20/20"), std::string::npos) << after;
        EXPECT_NE(after.find("已处理20个数据"), std::string::npos) << after;
    }
}

} // namespace
} // namespace iploc::test

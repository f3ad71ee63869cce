// The iploc command line against iploc-service, as a user runs them.
#include "app/messages.h"
#include "store/record_store.h"
#include "tests/app/app_fixture.h"
#include "tests/app/child_process.h"
#include "tests/app/workbook_files.h"
#include "workbook/workbook_kinds.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <thread>

namespace iploc::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Rows of the workbooks that are stopped midway: enough that a batch with eight lookups in
// flight against the loopback service is still running when the test stops it.
constexpr int kRows = 8000;
// The status every bad-input case must end with.
constexpr int kExitBadInputStatus = 2;
// Equals 128 + SIGINT; the batch must return it when it handles an interrupt itself.
constexpr int kExitInterruptedStatus = 130;

// The range table handed to ServiceProcess, which makes the service's answers predictable.
fs::path Ranges() {
    return fs::path(IPLOC_TEST_DATA_DIR) / "app" / "ranges.csv";
}

// Distinct addresses; the first 256 lie in the test table's Beijing range.
std::string AddressOfRow(int row) {
    if (row <= 256) return "36.1.0." + std::to_string(row - 1);
    return "36." + std::to_string(2 + row / 65536) + "." + std::to_string(row / 256 % 256) + "." +
           std::to_string(row % 256);
}

// Every record of the store in `home`, in store order.
std::vector<ResultRecord> StoredRecords(const fs::path& home) {
    // The store is reopened on each call and read directly, without going through the program.
    const StoreOpening opening = RecordStore::Open(home / "数据暂存库.edb");
    std::vector<ResultRecord> records;
    // A home where no store exists yet yields an empty list.
    if (!opening.store) return records;
    RecordCursor cursor = opening.store->Records();
    for (ResultRecord record; cursor.Next(record);)
        records.push_back(record);
    return records;
}

// The records in the store of `home`, 0 while there is none.
std::int64_t StoredRecordCount(const fs::path& home) {
    const StoreOpening opening = RecordStore::Open(home / "数据暂存库.edb");
    // Polled repeatedly by BatchUntilRow, so it opens the store afresh each time and sees what the
    // running batch has written so far.
    return opening.store ? opening.store->Count() : 0;
}

class CliTest : public ::testing::Test {
protected:
    std::vector<std::string> Environment() const {
        return {"IPLOC_SERVICE_HOST=" + service_.HostPort(), "IPLOC_HOME=" + home_.path().string()};
    }
    // Iploc always uses the fixture's home; IplocIn lets a test run in a separate home against the
    // same service.
    RunResult Iploc(const std::vector<std::string>& args) const { return IplocIn(home_.path(), args); }
    RunResult IplocIn(const fs::path& home, const std::vector<std::string>& args) const {
        std::vector<std::string> argv{(BinDir() / "iploc").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {"IPLOC_SERVICE_HOST=" + service_.HostPort(), "IPLOC_HOME=" + home.string()});
    }
    // Starts `iploc batch` and waits until the store holds `row` records; the child keeps running.
    std::unique_ptr<ChildProcess> BatchUntilRow(const fs::path& workbook, int row) const {
        // The child's stdout and stderr go to files under files_, where tests read them after it
        // ends.
        auto child = std::make_unique<ChildProcess>(
            std::vector<std::string>{(BinDir() / "iploc").string(), "batch", workbook.string()},
            Environment(), files_.path() / "batch.out", files_.path() / "batch.err");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Polls the store every 2 ms. An early exit, seen as Wait(0ms) returning a status, or the
        // 60 s deadline records a failure, but the child is returned either way.
        while (StoredRecordCount(home_.path()) < row) {
            if (child->Wait(0ms) || std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the batch ended before row " << row;
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
        return child;
    }
    // `rows` rows; with `repeats` every tenth row repeats the address five rows above it.
    fs::path Workbook(int rows, bool repeats = false) const {
        std::vector<std::optional<std::string>> column;
        for (int row = 1; row <= rows; ++row)
            column.emplace_back(AddressOfRow(repeats && row % 10 == 0 ? row - 5 : row));
        const fs::path path = files_.path() / "addresses.xlsx";
        WriteColumnA(path, column);
        return path;
    }
    int StoredCount() const {
        const RunResult count = Iploc({"count"});
        EXPECT_EQ(count.status, 0) << count.err;
        const std::string prefix = "当前数据库共";
        // The figure is read through the `count` subcommand. stoi stops at the first non-digit,
        // and a missing prefix yields -1.
        return count.out.rfind(prefix, 0) == 0 ? std::stoi(count.out.substr(prefix.size())) : -1;
    }

    // Declared first, so the service is up before any program is run.
    ServiceProcess service_{Ranges()};
    ScratchDir home_;
    ScratchDir files_;
};

TEST_F(CliTest, BatchesStoppedAndKilledAtRandomMomentsEndWithTheStoreOfACleanRun) {
    // The workbook with repeats is used, so the expected records also cover rows whose address was
    // looked up only once.
    const fs::path workbook = Workbook(kRows, true);
    ScratchDir cleanHome;
    // The uninterrupted reference run uses its own home, leaving home_ empty for the interrupted
    // rounds.
    const RunResult clean = IplocIn(cleanHome.path(), {"batch", workbook.string()});
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::vector<ResultRecord> expected = StoredRecords(cleanHome.path());
    // One record per row, including the repeated rows.
    ASSERT_EQ(expected.size(), std::size_t(kRows));

    // A fresh seed each run; the trace prints it with any failure so the moments and signals can
    // be replayed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int signals[] = {SIGKILL, SIGINT, SIGTERM};
    // All six rounds share home_, so each batch resumes where the previous stopped or was killed.
    for (int round = 0; round < 6; ++round) {
        ChildProcess batch({(BinDir() / "iploc").string(), "batch", "--jobs", "8", workbook.string()},
                           Environment(), files_.path() / "batch.out", files_.path() / "batch.err");
        // Each signal lands somewhere in the first 0 to 299 ms of the run.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
        const int signal = signals[random() % 3];
        batch.Signal(signal);
        const std::optional<int> status = batch.Wait(10s); // bounds a hang
        ASSERT_TRUE(status) << "round " << round;
        // A status of 0 means the batch finished before the signal, 130 means it handled the
        // interrupt, and 128 + signal means the signal ended it, for example 137 for SIGKILL.
        EXPECT_TRUE(*status == 0 || *status == kExitInterruptedStatus || *status == 128 + signal)
            << "round " << round << ": " << *status << "\n"
            << ReadFile(files_.path() / "batch.err");
        // Whatever was stored so far is the clean run's first records, in order.
        const std::vector<ResultRecord> stored = StoredRecords(home_.path());
        ASSERT_LE(stored.size(), expected.size());
        // The stored records must equal the clean run's leading records one for one, wherever the
        // run was cut.
        ASSERT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin())) << "round " << round;
    }
    // A final uninterrupted run must complete the store to exactly the clean run's records.
    const RunResult rest = Iploc({"batch", workbook.string()});
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(StoredRecords(home_.path()), expected);
}

TEST_F(CliTest, ABatchKilledMidwayResumesToExactlyOneRecordPerRow) {
    const fs::path workbook = Workbook(kRows);
    // The child is killed only once at least 150 rows are stored, so the resume starts well inside
    // the workbook.
    std::unique_ptr<ChildProcess> first = BatchUntilRow(workbook, 150);
    first->Signal(SIGKILL);
    // 128 + SIGKILL, which is 137 for a process ended by the kill.
    ASSERT_EQ(first->Wait(), 128 + SIGKILL);
    const int storedAtKill = StoredCount();
    EXPECT_GE(storedAtKill, 150);
    EXPECT_LT(storedAtKill, kRows);

    const RunResult second = Iploc({"batch", workbook.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("已处理" + std::to_string(kRows) + "个数据\n"), std::string::npos)
        << second.out;
    // The second run starts right after the stored records.
    EXPECT_NE(second.err.find("本次从第" + std::to_string(storedAtKill + 1) + "个数据开始"),
              std::string::npos)
        << second.err;

    const RunResult exported = Iploc({"export", workbook.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find("导出成功\n"), std::string::npos);
    const std::string marker = "结果文件：";
    const std::size_t at = exported.out.find(marker);
    ASSERT_NE(at, std::string::npos) << exported.out;
    // The result path is the text between the marker and the next newline.
    const fs::path output =
        exported.out.substr(at + marker.size(), exported.out.find('\n', at) - at - marker.size());
    // The export is written into the IPLOC_HOME directory.
    EXPECT_EQ(output.parent_path(), home_.path());

    const std::vector<std::vector<std::string>> rows = ReadRows(output);
    ASSERT_EQ(rows.size(), std::size_t(kRows));
    // Each row's first cell must hold that row's own address in workbook order, so the resume
    // neither skipped nor duplicated rows.
    for (int row = 1; row <= kRows; ++row) {
        ASSERT_EQ(rows[row - 1][0], AddressOfRow(row)) << "row " << row;
    }
    EXPECT_EQ(rows[0], (std::vector<std::string>{"36.1.0.0", "中国", "北京", "北京", "海淀", "联通"}));
}

TEST_F(CliTest, CtrlCStopsAfterTheRowInFlightAndSaysHowManyRowsWereDone) {
    const fs::path workbook = Workbook(kRows);
    std::unique_ptr<ChildProcess> batch = BatchUntilRow(workbook, 100);
    batch->Signal(SIGINT);
    // The interrupted batch reports through its status that it handled SIGINT.
    ASSERT_EQ(batch->Wait(20s), 130);
    const std::string err = ReadFile(files_.path() / "batch.err");
    const std::string said = "已中断：本次处理了";
    const std::size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    // The count of rows done is parsed from the digits right after the interrupt message.
    const int rowsDone = std::stoi(err.substr(at + said.size()));
    EXPECT_GE(rowsDone, 100);
    EXPECT_EQ(StoredCount(), rowsDone); // every row done was stored, nothing more

    // A later run continues from the stored rows to the full count.
    const RunResult rest = Iploc({"batch", workbook.string()});
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(StoredCount(), kRows);
}

TEST_F(CliTest, LookupPrintsTheValuesAsUtf8) {
    const RunResult result = Iploc({"lookup", "36.1.1.9"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "中国广东深圳南山电信\n");
}

// Without a range table the service answers from the installed databases.
TEST(CliWithInstalledData, LookupPrintsTheDatabasesValuesJoined) {
    // Started without a range table, so the answers below come from the installed databases.
    const ServiceProcess service;
    const ScratchDir home;
    const struct {
        const char* address;
        const char* printed;
    } cases[] = {
        {"8.8.8.8", "美国Level3\n"},
        {"114.114.114.114", "中国江苏省南京市\n"},
        {"2001:4860:4860::8888", "美国\n"},
    };
    for (const auto& c : cases) {
        const RunResult result =
            RunProgram({(BinDir() / "iploc").string(), "lookup", c.address},
                       {"IPLOC_SERVICE_HOST=" + service.HostPort(), "IPLOC_HOME=" + home.path().string()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.printed) << c.address;
    }
}

TEST_F(CliTest, RepeatedAddressesAreRequestedOnceAndTheSavingIsReported) {
    const fs::path workbook = files_.path() / "repeated.xlsx";
    WriteColumnA(workbook, {"36.1.0.1", "36.1.0.2", "36.1.0.1", "36.1.0.1"});
    const RunResult result = Iploc({"batch", workbook.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("重复的地址省去了2次查询"), std::string::npos) << result.err;
}

TEST_F(CliTest, BadInputEndsWithAClearMessageAndNonZeroStatus) {
    const fs::path missing = files_.path() / "missing.xlsx";
    const std::string notFound =
        "无法读取工作簿 " + missing.string() + "：" + DescribeWorkbookFault(WorkbookFault::NotFound);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"batch", missing.string()}, notFound},
        {{"export", missing.string()}, notFound},
        {{"batch", files_.path().string()}, DescribeWorkbookFault(WorkbookFault::NotFound)},
        {{"frobnicate"}, "不认识的子命令“frobnicate”"},
        {{"batch"}, "缺少要查询的工作簿"},
        {{"batch", "--jobs", "0", missing.string()}, "--jobs"},
        {{"batch", "--jobs", "65", missing.string()}, "--jobs"},
        {{"clear"}, "--yes"}, // stdin is not a terminal
    };
    for (const auto& c : cases) {
        const RunResult result = Iploc(c.args);
        // The first argument labels which case failed.
        EXPECT_EQ(result.status, kExitBadInputStatus) << c.args[0];
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args[0] << ": " << result.err;
    }
}

TEST_F(CliTest, AWorkbookThatCannotBeReadEndsBatchAndExportWithItsReason) {
    // Three records are stored first, so the final count shows that failed reads left the store
    // untouched.
    ASSERT_EQ(Iploc({"batch", Workbook(3).string()}).status, 0);
    for (const UnreadableWorkbook& workbook : WriteUnreadableWorkbooks(files_.path())) {
        for (const char* command : {"batch", "export"}) {
            const RunResult result = Iploc({command, workbook.path.string()});
            EXPECT_EQ(result.status, kExitBadInputStatus) << command << " " << workbook.path;
            // The whole of stderr must be exactly one line: the path and the workbook's reason.
            EXPECT_EQ(result.err,
                      "iploc: 无法读取工作簿 " + workbook.path.string() + "：" + workbook.reasonUtf8 + "\n")
                << command;
            EXPECT_EQ(result.out.find("已处理"), std::string::npos) << command << ": " << result.out;
            EXPECT_EQ(result.out.find("导出成功"), std::string::npos) << command << ": " << result.out;
        }
    }
    EXPECT_EQ(StoredCount(), 3);
}

TEST_F(CliTest, TwoBatchesStartedTogetherOnAFreshDirectoryOneRunsTheOtherIsTurnedAway) {
    // Answers are held until the test has seen one of the two give up, so the runs overlap.
    std::atomic<bool> release{false};
    // Each answer is held until `release` is set, or for at most 30 s, so neither batch can finish
    // before the other has started.
    RecordingServer server([&](const ReceivedRequest& request) {
        for (auto waited = 0ms; !release && waited < 30s; waited += 5ms)
            std::this_thread::sleep_for(5ms);
        const std::string ip = RequestedAddress(request);
        return Body(AnswerJson(ip, {"c", "p", "ci", "a", "i"}));
    });
    const fs::path workbook = Workbook(20);
    // Each round uses a fresh home, so both batches race to create the store.
    for (int round = 0; round < 3; ++round) {
        release = false;
        ScratchDir home;
        const std::vector<std::string> environment{"IPLOC_SERVICE_HOST=" + server.HostPort(),
                                                   "IPLOC_HOME=" + home.path().string()};
        std::vector<std::unique_ptr<ChildProcess>> batches;
        for (int i = 0; i < 2; ++i)
            batches.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{(BinDir() / "iploc").string(), "batch", workbook.string()},
                environment, files_.path() / ("out" + std::to_string(i)),
                files_.path() / ("err" + std::to_string(i))));
        std::optional<int> first;
        int turnedAway = -1;
        // Polls both children every 5 ms for up to 20 s; the first to exit is taken as the one
        // turned away.
        for (auto waited = 0ms; !first && waited < 20s; waited += 5ms) {
            for (int i = 0; i < 2 && !first; ++i)
                if ((first = batches[std::size_t(i)]->Wait(0ms))) turnedAway = i;
            std::this_thread::sleep_for(5ms);
        }
        // Answers are released only after one batch has exited, so the other one can then finish.
        release = true;
        ASSERT_TRUE(first) << "round " << round << ": neither batch gave up";
        EXPECT_EQ(*first, 1) << "round " << round;
        const std::string err = ReadFile(files_.path() / ("err" + std::to_string(turnedAway)));
        EXPECT_NE(err.find("另一个批量查询正在进行，请等它结束"), std::string::npos) << err;
        // The turned-away batch must report the running batch, not a failure to create the store.
        EXPECT_EQ(err.find("临时数据库创建不成功"), std::string::npos) << err;
        // The index of the other child, since there are exactly two.
        const int ran = 1 - turnedAway;
        EXPECT_EQ(batches[std::size_t(ran)]->Wait(30s), 0)
            << ReadFile(files_.path() / ("err" + std::to_string(ran)));
        // Only the batch that ran wrote to the store: one record for each of the 20 rows.
        EXPECT_EQ(StoredRecords(home.path()).size(), 20u);
    }
}

TEST_F(CliTest, ClearWithYesEmptiesTheStore) {
    const fs::path workbook = files_.path() / "two.xlsx";
    WriteColumnA(workbook, {"36.1.0.1", "36.1.0.2"});
    ASSERT_EQ(Iploc({"batch", workbook.string()}).status, 0);
    EXPECT_EQ(StoredCount(), 2);
    const RunResult cleared = Iploc({"clear", "--yes"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    // The output must be exactly the clear confirmation followed by the new count of zero.
    EXPECT_EQ(cleared.out, "已清空当前数据库！\n当前数据库共0个数据\n");
    EXPECT_EQ(StoredCount(), 0);
}

} // namespace
} // namespace iploc::test

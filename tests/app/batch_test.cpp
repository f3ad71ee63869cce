// The batch run.
#include "app/messages.h"
#include "app/run_lock.h"
#include "tests/app/app_fixture.h"
#include "tests/app/workbook_files.h"

#include <atomic>
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <thread>

namespace iploc::test {
namespace {

using namespace std::chrono_literals;

// The ranges file that the real service started in the first test is given with "--ranges".
std::filesystem::path Ranges() {
    return std::filesystem::path(IPLOC_TEST_DATA_DIR) / "app" / "ranges.csv";
}

// Answers every address with values derived from it: country "C<ip>", ... isp "I<ip>".
ScriptedAnswer EchoValues(const ReceivedRequest& request) {
    const std::string ip = request.target.substr(request.target.find('=') + 1);
    return Body(AnswerJson(ip, {"C" + ip, "P" + ip, "Ci" + ip, "A" + ip, "I" + ip}));
}

// The record a batch stores for an EchoValues answer to `ip`, with the address in the first field.
ResultRecord EchoRecord(const std::string& ip) {
    return {ip, "C" + ip, "P" + ip, "Ci" + ip, "A" + ip, "I" + ip};
}

// Rows first through last, both included.
std::vector<Text> ProcessingCaptions(std::int64_t first, std::int64_t last) {
    std::vector<Text> captions;
    for (std::int64_t row = first; row <= last; ++row)
        captions.push_back(ProcessingCaption(row));
    return captions;
}

TEST_F(AppTest, BatchFromAnEmptyStoreStoresEveryRowInOrder) {
    // Runs the service program itself rather than a scripted server, so the stored values come
    // from its ranges file.
    ServiceProcess service(Ranges());
    Start(service.HostPort());
    // Clearing after Start leaves only the batch's own events, so the first event must be the
    // batch button turning off.
    window_.ClearEvents();
    const BatchReport report = RunBatch(Workbook({"36.1.0.1", "36.1.1.2", "36.1.2.3", "36.1.0.4"}));
    EXPECT_EQ(report.firstRow, 1);
    EXPECT_EQ(report.rowsDone, 4);
    EXPECT_FALSE(report.stopped);
    // The batch button goes off for the run; afterwards export is on and batch off.
    const std::vector<WindowEvent> events = window_.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, Kind::Button);
    EXPECT_EQ(events.front().button, Button::Batch);
    EXPECT_FALSE(events.front().flag);
    std::vector<Text> captions = window_.Texts(Kind::Caption);
    // Four per-row captions and then the final count: five in all.
    ASSERT_EQ(captions.size(), 5u);
    EXPECT_EQ(std::vector<Text>(captions.begin(), captions.begin() + 4), ProcessingCaptions(1, 4));
    EXPECT_EQ(captions.back(), T("已处理4个数据"));
    EXPECT_EQ(window_.Texts(Kind::Message), std::vector<Text>{T("已处理4个数据")});
    EXPECT_EQ(window_.ButtonState(Button::Export), true);
    EXPECT_EQ(window_.ButtonState(Button::Batch), false);
    const std::vector<ResultRecord> records = Stored();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], (ResultRecord{"36.1.0.1", T("中国"), T("北京"), T("北京"), T("海淀"), T("联通")}));
    EXPECT_EQ(records[1], (ResultRecord{"36.1.1.2", T("中国"), T("广东"), T("深圳"), T("南山"), T("电信")}));
    // Rows 3 and 4 are checked by address only, which shows they were stored in workbook order.
    EXPECT_EQ(records[2][0], "36.1.2.3");
    EXPECT_EQ(records[3][0], "36.1.0.4");
}

TEST_F(AppTest, BatchResumesAfterTheStoredRecordsAndEndsAtTheFirstEmptyCell) {
    // Five records stored and A6 empty: nothing is looked up.
    RecordingServer server(EchoValues);
    Seed(5);
    Start(server.HostPort());
    window_.ClearEvents();
    std::vector<std::optional<std::string>> column;
    for (int k = 1; k <= 5; ++k)
        column.push_back(SeedAddress(k));
    // The empty A6 ends the column, so the address in A7 must never be requested.
    column.insert(column.end(), {std::nullopt, "10.0.0.7"});
    const BatchReport report = RunBatch(Workbook(column));
    // With five records stored, the run starts at row 6, finds it empty and ends having done
    // nothing; the end message still counts the five stored rows.
    EXPECT_EQ(report.firstRow, 6);
    EXPECT_EQ(report.rowsDone, 0);
    EXPECT_TRUE(server.Targets().empty());
    EXPECT_EQ(window_.Texts(Kind::Message), std::vector<Text>{T("已处理5个数据")});
    EXPECT_EQ(window_.Last(Kind::Caption), T("已处理5个数据"));
    EXPECT_EQ(window_.ButtonState(Button::Export), true);
    EXPECT_EQ(window_.ButtonState(Button::Batch), false);
    EXPECT_EQ(Stored().size(), 5u);
}

TEST_F(AppTest, BatchResumingAtRowEightShowsItsRowNumbers) {
    RecordingServer server(EchoValues);
    Seed(7);
    Start(server.HostPort());
    std::vector<std::optional<std::string>> column;
    for (int k = 1; k <= 7; ++k)
        column.push_back(SeedAddress(k));
    column.insert(column.end(), {"10.0.0.8", "10.0.0.9"});
    const BatchReport report = RunBatch(Workbook(column));
    EXPECT_EQ(report.rowsDone, 2);
    // Unordered because several lookups may be in flight at once; only the two rows after the
    // seeded seven are asked for.
    EXPECT_THAT(server.Addresses(), testing::UnorderedElementsAre("10.0.0.8", "10.0.0.9"));
    const std::vector<Text> captions = window_.Texts(Kind::Caption);
    ASSERT_GE(captions.size(), 3u);
    // The captions for the two new rows carry the workbook row numbers 8 and 9, not 1 and 2 of the
    // run; index 0 is not checked.
    EXPECT_EQ(captions[1], T("正在处理第8个数据"));
    EXPECT_EQ(captions[2], T("正在处理第9个数据"));
    // The end message counts all nine rows, the seeded ones included.
    EXPECT_EQ(window_.Texts(Kind::Message), std::vector<Text>{T("已处理9个数据")});
    const std::vector<ResultRecord> records = Stored();
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[7], EchoRecord("10.0.0.8"));
    EXPECT_EQ(records[8], EchoRecord("10.0.0.9"));
}

TEST_F(AppTest, BatchSendsCellsAsReadAndStoresEveryValueTrimmed) {
    // Values with ASCII and full-width blanks around them; a tab is not a blank.
    RecordingServer server([](const ReceivedRequest& request) {
        const std::string ip = request.target.substr(request.target.find('=') + 1);
        // Values padded with ASCII spaces and U+3000 full-width spaces, plus one led by a tab,
        // which must be kept.
        return Body(AnswerJson(ip, {"  中国 ", "\u3000广东\u3000", "\t深圳", "南山 \u3000", "x"}));
    });
    Start(server.HostPort());
    RunBatch(Workbook({"10.0.0.1", "10.0.0.2", " 10.0.0.3 ", "   ", "\u300010.0.0.5"}));
    // Cells go out untrimmed and percent-encoded: a space becomes %20 and the full-width space its
    // UTF-8 bytes %E3%80%80, and a cell of three spaces is still requested.
    EXPECT_THAT(server.Addresses(), testing::UnorderedElementsAre("10.0.0.1", "10.0.0.2", "%2010.0.0.3%20",
                                                                  "%20%20%20", "%E3%80%8010.0.0.5"));
    const std::vector<ResultRecord> records = Stored();
    ASSERT_EQ(records.size(), 5u);
    // Every answer value is trimmed except for the leading tab, and the stored address is the
    // trimmed cell.
    EXPECT_EQ(records[0], (ResultRecord{"10.0.0.1", T("中国"), T("广东"), T("\t深圳"), T("南山"), "x"}));
    EXPECT_EQ(records[2][0], "10.0.0.3");
    EXPECT_EQ(records[3][0], ""); // a cell of blanks is looked up, its "ip" stored empty
    EXPECT_EQ(records[4][0], "10.0.0.5");
}

TEST_F(AppTest, BatchRetriesAnAnswerUntilItParses) {
    // Two unparsable answers (an error page, then cut-off JSON), then a good one.
    std::atomic<int> requests{0};
    RecordingServer server([&](const ReceivedRequest& request) {
        switch (++requests) {
        case 1:
            return Body("<html>try later</html>", 503);
        case 2:
            return Body(R"({"country":"A","prov)");
        default:
            return EchoValues(request);
        }
    });
    Start(server.HostPort());
    const auto start = std::chrono::steady_clock::now();
    const BatchReport report = RunBatch(Workbook({"10.0.0.1"}));
    // Two failed answers mean two retry pauses of 200 ms, so the run cannot end in under 400 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms); // two pauses of 200 ms
    // Three requests for one row: two failures and the answer that parses.
    EXPECT_EQ(report.requestsMade, 3);
    EXPECT_EQ(server.Targets().size(), 3u);
    EXPECT_EQ(Stored(), std::vector<ResultRecord>{EchoRecord("10.0.0.1")});
}

TEST_F(AppTest, BatchAnswersRepeatedAddressesFromItsMemory) {
    RecordingServer server(EchoValues);
    Start(server.HostPort());
    const BatchReport report =
        RunBatch(Workbook({"10.0.0.1", "10.0.0.2", "10.0.0.1", " 10.0.0.1", "10.0.0.2", "10.0.0.1"}));
    EXPECT_EQ(report.rowsDone, 6);
    // Six rows and three distinct request addresses, so 6 - 3 = 3 rows were answered from the
    // run's memory rather than by the service.
    EXPECT_EQ(report.requestsSaved, 3);
    // " 10.0.0.1" is a different request address, so it is asked for.
    EXPECT_THAT(server.Addresses(), testing::UnorderedElementsAre("10.0.0.1", "10.0.0.2", "%2010.0.0.1"));
    const std::vector<ResultRecord> records = Stored();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2], EchoRecord("10.0.0.1"));
    EXPECT_EQ(records[3], (ResultRecord{"10.0.0.1", "C%2010.0.0.1", "P%2010.0.0.1", "Ci%2010.0.0.1",
                                        "A%2010.0.0.1", "I%2010.0.0.1"}));
    EXPECT_EQ(records[4], EchoRecord("10.0.0.2"));
}

TEST_F(AppTest, StoppingAFailingBatchEndsPromptlyWithoutGapsOrShifts) {
    // Row 1 answers; row 2's service keeps failing, so the run is in its retry pauses.
    RecordingServer server([](const ReceivedRequest& request) {
        // ends_with on the raw target matches only row 2's address.
        if (request.target.ends_with("10.0.0.2")) return Body("down", 500);
        return EchoValues(request);
    });
    Start(server.HostPort());
    app_->OnBatchClicked(T(Workbook({"10.0.0.1", "10.0.0.2", "10.0.0.3"}).string()));
    // Only row 2 fails, so a fourth target can only be a repeated request for it; by then the run
    // is retrying row 2.
    while (server.Targets().size() < 4)
        std::this_thread::sleep_for(5ms);
    const auto start = std::chrono::steady_clock::now();
    app_->RequestStop();
    app_->WaitForWorkers();
    // Ten seconds only catches a hang; the stop has to cut the retry pauses short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s); // bounds a hang
    const BatchReport report = app_->LastBatchReport().value();
    EXPECT_TRUE(report.stopped);
    // Row 3 may already have been answered, yet only row 1 is stored, because storing row 3 before
    // row 2 would leave a gap and shift later rows.
    EXPECT_EQ(report.rowsDone, 1);
    EXPECT_TRUE(window_.Texts(Kind::Message).empty()); // a stopped run shows no end message
    EXPECT_EQ(Stored(), std::vector<ResultRecord>{EchoRecord("10.0.0.1")});
}

TEST_F(AppTest, ClosingTheWindowDuringABatchAbortsTheRequestAndKeepsEveryStoredRow) {
    RecordingServer server([&](const ReceivedRequest& request) {
        const std::string address = RequestedAddress(request);
        // Rows 3 and 4 never get an answer, so the run is still waiting on them when the window
        // closes.
        if (address == "10.0.0.3" || address == "10.0.0.4") return Stalled();
        return EchoValues(request);
    });
    Start(server.HostPort());
    app_->OnBatchClicked(T(Workbook({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}).string()));
    // Four targets means every row has been requested, the two stalled ones included.
    while (server.Targets().size() < 4)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(app_->BatchRunning());
    // A clear asked for now is refused; the run is not disturbed.
    window_.AnswerNextConfirm(true);
    app_->OnClearClicked();
    EXPECT_EQ(window_.Last(Kind::Message), ClearRefusedMessage());
    // A second batch click is ignored while the run goes on.
    app_->OnBatchClicked(T(Workbook({"10.0.0.9"}).string()));
    const auto start = std::chrono::steady_clock::now();
    // Closing the window has to abort the two stalled requests instead of waiting for answers that
    // never come.
    app_->OnAboutToBeDestroyed();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s); // bounds a hang
    // Only the answered rows 1 and 2 survive, and the ignored second batch added nothing.
    EXPECT_EQ(Stored(), (std::vector<ResultRecord>{EchoRecord("10.0.0.1"), EchoRecord("10.0.0.2")}));
}

TEST_F(AppTest, ARecordThatCannotBeStoredStopsTheRunSoNoLaterRowTakesItsPlace) {
    // Another program takes the store's write lock before row 3 is answered, so the third
    // record cannot be appended (rows 4 and 5 may be answered before or after).
    sqlite3* other = nullptr;
    RecordingServer server([&](const ReceivedRequest& request) {
        if (RequestedAddress(request) == "10.0.0.3") {
            // Rows 1 and 2 are stored (their captions are shown) before the lock is taken.
            EXPECT_TRUE(window_.WaitUntil([](const std::vector<WindowEvent>& events) {
                return !events.empty() && events.back().text == ProcessingCaption(2);
            }));
            // BEGIN EXCLUSIVE holds the write lock, so the application's append of row 3 fails
            // once its wait for the lock runs out.
            EXPECT_EQ(sqlite3_open(StoreFile().c_str(), &other), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        return EchoValues(request);
    });
    Start(server.HostPort());
    const BatchReport report =
        RunBatch(Workbook({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}));
    // The lock is released only after the run has ended, so Stored below can open the file.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(report.storeWriteFailed);
    // A failed write ends the run by itself, so the report does not mark it as stopped.
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.rowsDone, 2);
    // The first message names row 3, the row that could not be stored, together with the store
    // file.
    EXPECT_EQ(window_.Texts(Kind::Message).front(), StoreLockedWriteMessage(3, StoreFile()));
    EXPECT_EQ(Stored(), (std::vector<ResultRecord>{EchoRecord("10.0.0.1"), EchoRecord("10.0.0.2")}));
}

TEST_F(AppTest, BatchIsRefusedWhileAnotherProcessRunsOne) {
    RecordingServer server(EchoValues);
    Start(server.HostPort());
    // A run lock taken here on the store file stands for another process's batch.
    std::optional<RunLock> otherRun = RunLock::TryAcquire(StoreFile());
    ASSERT_TRUE(otherRun);
    window_.ClearEvents();
    app_->OnBatchClicked(T(Workbook({"10.0.0.1"}).string()));
    app_->WaitForWorkers();
    EXPECT_EQ(window_.Texts(Kind::Error), std::vector<Text>{BatchRefusedMessage()});
    // nullopt means no event for the batch button was recorded, so the button was never turned
    // off.
    EXPECT_EQ(window_.ButtonState(Button::Batch), std::nullopt); // still enabled for a later try
    EXPECT_TRUE(server.Targets().empty());
}

TEST_F(AppTest, ABatchOnAWorkbookThatCannotBeReadSaysWhyAndNeverStarts) {
    RecordingServer server(EchoValues);
    Seed(2);
    Start(server.HostPort());
    std::vector<UnreadableWorkbook> cases = WriteUnreadableWorkbooks(files_.path());
    // A path that does not exist joins the unreadable workbooks as one more case.
    cases.push_back({files_.path() / "missing.xlsx", DescribeWorkbookFault(WorkbookFault::NotFound)});
    for (const UnreadableWorkbook& workbook : cases) {
        window_.ClearEvents();
        const BatchReport report = RunBatch(workbook.path);
        EXPECT_NE(report.workbookFault, WorkbookFault::None) << workbook.path;
        EXPECT_EQ(window_.Texts(Kind::Error),
                  std::vector<Text>{WorkbookUnreadableMessage(workbook.path, workbook.reasonUtf8)})
            << workbook.path;
        EXPECT_TRUE(window_.Texts(Kind::Message).empty()) << "no 已处理 for a run that never started";
        EXPECT_EQ(window_.ButtonState(Button::Batch), true);
        // Export has no event, because a run that never starts leaves that button as it was.
        EXPECT_EQ(window_.ButtonState(Button::Export), std::nullopt);
    }
    EXPECT_TRUE(server.Targets().empty());
    // The two seeded records are untouched by every refused run.
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(AppTest, ResumingOnAnotherWorkbookIsRefusedAndTheRightOneGoesOn) {
    RecordingServer server(EchoValues);
    Start(server.HostPort());
    const std::filesystem::path first = Workbook({"10.0.0.1", " 10.0.0.2\u3000", "10.0.0.3", "10.0.0.4"});
    // Rows 1 and 2 are stored (the second trimmed), as if an earlier run had stopped there.
    app_->OnBatchClicked(T(Workbook({"10.0.0.1", " 10.0.0.2\u3000"}).string()));
    app_->WaitForWorkers();
    // Refused runs must send no request; the count taken here is compared after them.
    const std::size_t requestsBefore = server.Targets().size();

    struct Case {
        std::vector<std::optional<std::string>> column;
    } others[] = {
        {{"10.0.0.1", "10.0.0.9", "10.0.0.3"}}, // another address in row 2
        {{"10.0.0.1"}},                         // shorter than the stored rows
        {{"10.0.0.2", "10.0.0.1", "10.0.0.3"}}, // the same addresses in another order
    };
    for (const Case& other : others) {
        window_.ClearEvents();
        const BatchReport refused = RunBatch(Workbook(other.column));
        EXPECT_TRUE(refused.resumeRefused);
        const std::vector<Text> errors = window_.Texts(Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        // Each refusal names row 2, the last stored row, with its stored address and the other
        // workbook's cell there, which is empty when it has no row 2. Even the reordered case,
        // whose row 1 also differs, names row 2.
        EXPECT_EQ(errors[0],
                  OtherWorkbookMessage(2, "10.0.0.2", T(other.column.size() > 1 ? *other.column[1] : "")));
        EXPECT_TRUE(window_.Texts(Kind::Message).empty()) << "the run never started";
        EXPECT_EQ(window_.ButtonState(Button::Batch), true) << "the batch button is usable again";
    }
    EXPECT_EQ(server.Targets().size(), requestsBefore);

    window_.ClearEvents();
    // The original workbook matches at row 2 even though its cell there is untrimmed, so the run
    // resumes at row 3.
    const BatchReport resumed = RunBatch(first);
    EXPECT_FALSE(resumed.resumeRefused);
    EXPECT_EQ(resumed.firstRow, 3);
    EXPECT_EQ(window_.Texts(Kind::Message), std::vector<Text>{T("已处理4个数据")});
    const std::vector<ResultRecord> records = Stored();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1][0], "10.0.0.2");
    EXPECT_EQ(records[3], EchoRecord("10.0.0.4"));
}

} // namespace
} // namespace iploc::test

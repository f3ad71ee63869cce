// The export run.
#include "app/messages.h"
#include "tests/app/app_fixture.h"
#include "tests/app/workbook_files.h"

#include <atomic>
#include <regex>
#include <thread>

namespace iploc::test {
namespace {

using namespace std::chrono_literals;

// The clock returns the same moment on every call, so the export name can be known in advance. Its
// last field, 7, shows up as the trailing "007" of the expected file name.
LocalClock FixedClock() {
    return [] { return LocalDateTime{2022, 5, 18, 12, 0, 0, 7}; };
}

// The export goes into the home directory, not beside the workbook that was opened.
std::filesystem::path ExpectedExport(const std::filesystem::path& home) {
    return home / "归属地查询结果1652846400007.xlsx";
}

TEST_F(AppTest, ExportWritesEveryRecordIntoColumnsAToFAndEndsTheProgram) {
    Seed(3);
    Start("127.0.0.1:1", FixedClock());
    const std::filesystem::path input = Workbook({"old1", "old2", "old3", "old4", "old5"}, {{"G1", "keep"}});
    const std::string inputBefore = ReadFile(input);
    // Events from start-up are cleared, so the captions and the tail checked below come from the
    // export alone.
    window_.ClearEvents();
    app_->OnExportClicked(T(input.string()));

    const std::vector<WindowEvent> events = window_.Events();
    std::vector<Text> captions = window_.Texts(Kind::Caption);
    EXPECT_EQ(captions, (std::vector<Text>{T("已导出1个数据"), T("已导出2个数据"), T("已导出3个数据")}));
    // At least four events are needed before the last four can be taken as the tail.
    ASSERT_GE(events.size(), 4u);
    // The end: export off, batch on, "导出成功" without owner, then the window goes.
    const std::vector<WindowEvent> tail(events.end() - 4, events.end());
    EXPECT_EQ(tail[0].button, Button::Export);
    EXPECT_FALSE(tail[0].flag);
    EXPECT_EQ(tail[1].button, Button::Batch);
    EXPECT_TRUE(tail[1].flag);
    EXPECT_EQ(tail[2].kind, Kind::Message);
    EXPECT_EQ(tail[2].text, T("导出成功"));
    EXPECT_FALSE(tail[2].flag);
    EXPECT_EQ(tail[3].kind, Kind::Destroy);

    const std::filesystem::path output = ExpectedExport(home_.path());
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(app_->LastExportReport()->path, output);
    const std::vector<std::vector<std::string>> rows = ReadRows(output);
    // The input has five rows. The three records overwrite rows 1 to 3, and rows 4 and 5 keep
    // their old cells.
    ASSERT_EQ(rows.size(), 5u);
    // Row i holds address 10.9.9.i followed by five values prefixed c, p, ci, a and i, one per
    // column from A to F.
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(rows[i - 1],
                  (std::vector<std::string>{"10.9.9." + n, "c" + n, "p" + n, "ci" + n, "a" + n, "i" + n}));
    }
    EXPECT_EQ(rows[3][0], "old4"); // rows below the records keep what the sheet held
    EXPECT_EQ(ReadCell(output, "G1"), "keep");
    // A byte-for-byte comparison shows that the export writes a separate file rather than saving
    // over its source.
    EXPECT_EQ(ReadFile(input), inputBefore); // the opened workbook is left as it was
    EXPECT_EQ(Stored().size(), 3u);          // the export changes nothing in the store
}

TEST_F(AppTest, ExportWithoutRecordsSavesTheWorkbookUnchangedUnderTheExportName) {
    Start("127.0.0.1:1", FixedClock());
    // Nothing is seeded, so the store is empty and only the start-up caption appears.
    app_->OnExportClicked(T(Workbook({"a", "b"}).string()));
    EXPECT_TRUE(window_.Texts(Kind::Caption).size() == 1); // only the start-up count caption
    EXPECT_EQ(window_.Last(Kind::Message), T("导出成功"));
    const std::vector<std::vector<std::string>> rows = ReadRows(ExpectedExport(home_.path()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "a");
    EXPECT_EQ(rows[1][0], "b");
}

TEST_F(AppTest, ExportOfAWorkbookThatCannotBeOpenedFillsANewOne) {
    Seed(2);
    Start("127.0.0.1:1");
    // There is no fixed clock here, so the 13 digits of the name vary and are matched by a regex
    // instead. Row 1 of the new workbook holds the second seeded address.
    app_->OnExportClicked(T((files_.path() / "missing.xlsx").string()));
    const ExportReport report = app_->LastExportReport().value();
    EXPECT_TRUE(report.saved);
    EXPECT_TRUE(
        std::regex_match(report.path.filename().string(), std::regex("归属地查询结果[0-9]{13}\\.xlsx")));
    EXPECT_EQ(report.path.parent_path(), home_.path());
    const std::vector<std::vector<std::string>> rows = ReadRows(report.path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "10.9.9.2");
}

TEST_F(AppTest, ExportOfAWorkbookThatCannotBeReadSaysWhyAndSavesNothing) {
    Seed(2);
    Start("127.0.0.1:1", FixedClock());
    for (const UnreadableWorkbook& workbook : WriteUnreadableWorkbooks(files_.path())) {
        // Events are cleared for each workbook, so every error message is checked against that
        // workbook alone.
        window_.ClearEvents();
        app_->OnExportClicked(T(workbook.path.string()));
        EXPECT_EQ(window_.Texts(Kind::Error),
                  std::vector<Text>{WorkbookUnreadableMessage(workbook.path, workbook.reasonUtf8)});
        EXPECT_TRUE(window_.Texts(Kind::Message).empty());
        EXPECT_TRUE(window_.Texts(Kind::Destroy).empty());
        // The export file must be absent after each unreadable workbook, not only after the last
        // one.
        EXPECT_FALSE(std::filesystem::exists(ExpectedExport(home_.path())));
    }
}

TEST_F(AppTest, ExportThatCannotSaveSaysSoAndKeepsTheWindow) {
    // A directory stands where the file would go, so nothing can be written there.
    Seed(1);
    Start("127.0.0.1:1", FixedClock());
    // The directory blocks the file path. Save then fails, and the message comes from
    // ExportFailedMessage.
    std::filesystem::create_directory(ExpectedExport(home_.path()));
    app_->OnExportClicked(T(Workbook({"a"}).string()));
    EXPECT_EQ(window_.Last(Kind::Message), ExportFailedMessage());
    EXPECT_TRUE(window_.Texts(Kind::Destroy).empty());
    // nullopt means no state was ever set for the Batch button, so the batch is not re-enabled on
    // failure.
    EXPECT_EQ(window_.ButtonState(Button::Batch), std::nullopt);
    EXPECT_FALSE(app_->LastExportReport()->saved);
}

TEST_F(AppTest, ExportDuringABatchWritesTheRecordsStoredAtThatMoment) {
    // The run stores two rows; row 3's answer is held until the export is done (bounded, so
    // a failing test does not hang).
    std::atomic<bool> exported{false};
    RecordingServer server([&](const ReceivedRequest& request) {
        const std::string ip = RequestedAddress(request);
        for (auto waited = 0ms; ip == "10.0.0.3" && !exported && waited < 20s; waited += 5ms)
            std::this_thread::sleep_for(5ms);
        return Body(AnswerJson(ip, {"c", "p", "ci", "a", "i"}));
    });
    Start(server.HostPort(), FixedClock());
    app_->OnBatchClicked(T(Workbook({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}).string()));
    // Rows 1 and 2 are stored (their captions are shown); row 3's answer is held back.
    ASSERT_TRUE(window_.WaitUntil([](const std::vector<WindowEvent>& events) {
        // The last event being the caption for 2 stored rows means rows 1 and 2 are stored and row
        // 3 is still held.
        return !events.empty() && events.back().text == ProcessingCaption(2);
    }));
    app_->OnExportClicked(T(Workbook({}).string()));
    // The release must follow the export call. Set any earlier, it would let row 3 reach the store
    // first, and the export would then hold 3 rows.
    exported = true;
    // The workers finish the batch before the store is counted, so all four rows are present.
    app_->WaitForWorkers();
    const std::vector<std::vector<std::string>> rows = ReadRows(ExpectedExport(home_.path()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "10.0.0.1");
    EXPECT_EQ(rows[1][0], "10.0.0.2");
    EXPECT_EQ(Stored().size(), 4u); // the run went on after the export
}

} // namespace
} // namespace iploc::test

// Start-up and clearing the store.
#include "app/messages.h"
#include "app/run_lock.h"
#include "tests/app/app_fixture.h"

#include <fstream>
#include <sqlite3.h>

namespace iploc::test {
namespace {

// Start's argument is the service host, and port 1 on loopback is not expected to answer. Nothing
// here needs the service.
TEST_F(AppTest, FirstStartInAnEmptyDirectoryCreatesTheStore) {
    Start("127.0.0.1:1");
    EXPECT_TRUE(std::filesystem::exists(StoreFile()));
    EXPECT_EQ(window_.Texts(Kind::Caption), std::vector<Text>{T("当前数据库共0个数据")});
    EXPECT_EQ(window_.ButtonState(Button::Export), false);
    EXPECT_EQ(window_.ButtonState(Button::Batch), std::nullopt); // stays enabled
    EXPECT_TRUE(window_.Texts(Kind::Message).empty());
}

TEST_F(AppTest, StartWithStoredRecordsShowsTheCountAndKeepsExportEnabled) {
    Seed(37);
    Start("127.0.0.1:1");
    EXPECT_EQ(window_.Texts(Kind::Caption), std::vector<Text>{T("当前数据库共37个数据")});
    EXPECT_EQ(window_.ButtonState(Button::Export), std::nullopt);
}

// Builds the Application by hand instead of through Start, so the settings can place the home
// below a plain file.
TEST_F(AppTest, AStoreThatCannotBeCreatedIsReportedAndCountsZero) {
    // The program directory lies below a plain file, so nothing can be created there.
    const std::filesystem::path blocker = files_.path() / "plain-file";
    // Writing the file makes blocker a regular file, so creating any directory under blocker /
    // "home" cannot succeed.
    std::ofstream(blocker) << "x";
    app_ = std::make_unique<Application>(window_, Settings{"127.0.0.1:1", blocker / "home"});
    app_->OnCreated();
    ASSERT_EQ(window_.Texts(Kind::Message), std::vector<Text>{T("临时数据库创建不成功")});
    // Index 0 relies on the message being the first event recorded after OnCreated, ahead of any
    // caption or button change.
    EXPECT_FALSE(window_.Events()[0].flag); // no owner window
    EXPECT_EQ(window_.Last(Kind::Caption), T("当前数据库共0个数据"));
    EXPECT_EQ(window_.ButtonState(Button::Export), false);
    // Clearing without a store still says it cleared and refreshes the caption.
    window_.AnswerNextConfirm(true);
    app_->OnClearClicked();
    EXPECT_EQ(window_.Last(Kind::Message), T("已清空当前数据库！"));
}

TEST_F(AppTest, AStoreLockedByAnotherProgramIsReportedAsSuchWithItsFile) {
    Seed(3);
    sqlite3* holder = nullptr;
    // A second connection takes the database in exclusive mode and leaves the transaction open.
    // Start then finds the file locked.
    ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    Start("127.0.0.1:1");
    // Closed only after Start, so the lock covers the whole start-up. Stored below then reads
    // without it.
    sqlite3_close(holder);
    EXPECT_EQ(window_.Texts(Kind::Error), std::vector<Text>{StoreLockedMessage(StoreFile())});
    EXPECT_TRUE(window_.Texts(Kind::Message).empty()) << "not the message of a store that cannot be made";
    EXPECT_FALSE(app_->StoreOpen());
    EXPECT_EQ(window_.Last(Kind::Caption), T("当前数据库共0个数据"));
    // Three rows still stored shows the failed start neither emptied nor replaced the existing
    // file.
    EXPECT_EQ(Stored().size(), 3u) << "the store is left as it was";
}

TEST_F(AppTest, ClearAnsweredWithCancelChangesNothing) {
    Seed(3);
    Start("127.0.0.1:1");
    // Clearing the record here leaves only what OnClearClicked produces. The single Confirm event
    // then shows that Cancel stops before any message or caption.
    window_.ClearEvents();
    window_.AnswerNextConfirm(false);
    app_->OnClearClicked();
    const std::vector<WindowEvent> events = window_.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Confirm);
    EXPECT_EQ(events[0].text, T("确定清空数据库数据？"));
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(AppTest, ClearAnsweredWithOkEmptiesTheStoreThenShowsTheCount) {
    Seed(3);
    Start("127.0.0.1:1");
    window_.ClearEvents();
    window_.AnswerNextConfirm(true);
    app_->OnClearClicked();
    const std::vector<WindowEvent> events = window_.Events();
    // Exactly three events, in order: the question, the cleared message, then the refreshed
    // caption. Any extra event, such as a button change, breaks the size check.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::Confirm);
    EXPECT_EQ(events[1].kind, Kind::Message);
    EXPECT_EQ(events[1].text, T("已清空当前数据库！"));
    EXPECT_TRUE(events[1].flag); // owned by the window
    EXPECT_EQ(events[2].kind, Kind::Caption);
    EXPECT_EQ(events[2].text, T("当前数据库共0个数据"));
    EXPECT_EQ(window_.ButtonState(Button::Export), std::nullopt); // untouched by clearing
    EXPECT_TRUE(Stored().empty());
}

TEST_F(AppTest, ClearIsRefusedWhileABatchRunHoldsTheStore) {
    // Another process's run holds the store's run lock.
    Seed(2);
    Start("127.0.0.1:1");
    // The returned lock stays held until otherRun.reset(), so it covers the OnClearClicked call.
    std::optional<RunLock> otherRun = RunLock::TryAcquire(StoreFile());
    ASSERT_TRUE(otherRun);
    window_.ClearEvents();
    window_.AnswerNextConfirm(true);
    app_->OnClearClicked();
    EXPECT_EQ(window_.Texts(Kind::Message), std::vector<Text>{ClearRefusedMessage()});
    // The refusal comes before the question is asked, so the queued true answer is never used.
    EXPECT_TRUE(window_.Texts(Kind::Confirm).empty());
    otherRun.reset();
    EXPECT_EQ(Stored().size(), 2u);
}

} // namespace
} // namespace iploc::test

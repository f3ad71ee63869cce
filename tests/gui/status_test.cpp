// What the window tells the user when things go wrong: the caption while a batch retries a
// failing service (and the written caption once answers come again), and why a chosen
// workbook cannot be used.
#include "tests/app/workbook_files.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/test_server.h"
#include "workbook/workbook_kinds.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

namespace iploc::test {
namespace {} // namespace

class StatusTest : public QObject {
    Q_OBJECT

private slots:
    void retryCaptionWhileTheServiceFails();
    void unusableWorkbookSaysWhy_data();
    void unusableWorkbookSaysWhy();
};

// The service fails every request until the test lets it answer: the caption names the failing
// row and the status, then counts rows again and ends with the written end caption.
void StatusTest::retryCaptionWhileTheServiceFails() {
    GuiHome home;
    ScratchDir files;
    std::atomic<bool> failing{true};
    TestServer service(TestServer::Transport::Tls, [&](const ReceivedRequest&) {
        ScriptedAnswer answer;
        if (failing) {
            answer.status = 503;
            answer.reason = "Service Unavailable";
            return answer;
        }
        answer.headers = {{"Content-Type", "application/json"}};
        answer.body = R"({"country":"c","province":"p","city":"ci","area":"a","isp":"i"})";
        return answer;
    });
    TestWindow test(home.SettingsFor(service.HostPort()));
    MainWindow& window = *test.window;
    QSignalSpy captions(&window, &QWidget::windowTitleChanged);
    Control<QLineEdit>(window, "编辑框1")->setText(Q(AddressBook(files.path(), 5)));
    QTest::mouseClick(Control<QPushButton>(window, "按钮_批量查询"), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(window.windowTitle().contains(U("个数据查询失败（503 Service Unavailable）")),
                             5000);
    QVERIFY(window.windowTitle().endsWith(U("秒后重试")));
    failing = false;
    QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), U("已处理5个数据"), 30000);
    QCOMPARE(test.dialogs.Texts(DialogCall::Kind::Inform), QStringList{U("已处理5个数据")});
    // After the last retry caption the captions are the written ones again.
    QStringList shown;
    for (const QList<QVariant>& caption : captions)
        shown << caption.front().toString();
    qsizetype lastRetry = -1;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i].contains(U("重试"))) lastRetry = i;
    QVERIFY(lastRetry >= 0);
    QVERIFY2(lastRetry + 1 < shown.size(), qPrintable(shown.join('\n')));
    for (qsizetype i = lastRetry + 1; i < shown.size(); ++i)
        QVERIFY2(shown[i].startsWith(U("正在处理第")) || shown[i] == U("已处理5个数据"),
                 qPrintable(shown[i]));
}

void StatusTest::unusableWorkbookSaysWhy_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("batch") << U("按钮_批量查询");
    QTest::newRow("export") << U("按钮_导出");
}

// Each reason a file cannot be used, for the batch and the export: the box names the file and
// why, the store stays as it was and the window stays open.
void StatusTest::unusableWorkbookSaysWhy() {
    QFETCH(QString, button);
    GuiHome home;
    ScratchDir files;
    SeedStore(home.StoreFile(), 2); // the export button is enabled with records in the store
    std::vector<UnreadableWorkbook> workbooks = WriteUnreadableWorkbooks(files.path());
    // A missing file is a fault for the batch; the export writes its records into a new workbook.
    if (button == U("按钮_批量查询"))
        workbooks.push_back({files.path() / "missing.xlsx", DescribeWorkbookFault(WorkbookFault::NotFound)});
    TestWindow test(home.SettingsFor());
    MainWindow& window = *test.window;
    QStringList expected;
    for (const UnreadableWorkbook& workbook : workbooks) {
        Control<QLineEdit>(window, "编辑框1")->setText(Q(workbook.path));
        auto* clicked = window.findChild<QPushButton*>(button);
        QVERIFY(clicked->isEnabled());
        QTest::mouseClick(clicked, Qt::LeftButton);
        expected << U("无法读取工作簿 ") + Q(workbook.path) + U("：") +
                        QString::fromStdString(workbook.reasonUtf8);
        QTRY_COMPARE_WITH_TIMEOUT(test.dialogs.Texts(DialogCall::Kind::Inform), expected, 20000);
        QVERIFY(test.dialogs.Calls().back().owner == &window);
        QTRY_VERIFY(!window.application().BatchRunning());
        QVERIFY(window.isVisible());
    }
    QCOMPARE(window.application().RecordCount(), std::int64_t{2});
}

} // namespace iploc::test

QTEST_MAIN(iploc::test::StatusTest)
#include "status_test.moc"

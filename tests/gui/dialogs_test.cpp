// The real dialogs: message boxes wide enough for their titles and texts, and Qt's own
// texts in Chinese.
#include "app/gui/qt_translations.h"
#include "tests/gui/gui_fixture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace iploc::test {
namespace {

// The box's label that shows `text`.
QLabel* TextLabel(QMessageBox& box, const QString& text) {
    // Returns the label whose whole text equals `text`, or null when no label shows it exactly.
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// What keeps the box's title or text from showing whole, or "" when both do.
QString Cut(QMessageBox& box, const QString& text) {
    // The checks run in order: width against MessageBoxMinimumWidth for the title, width against
    // the screen, a visible label inside the box, then room for the label's text; the first that
    // fails is returned.
    if (box.width() < MessageBoxMinimumWidth(box.windowTitle()))
        return QStringLiteral("too narrow for the title");
    if (box.width() > box.screen()->availableGeometry().width())
        return QStringLiteral("wider than the screen");
    QLabel* label = TextLabel(box, text);
    if (label == nullptr || !label->isVisible()) return QStringLiteral("no label shows the text");
    if (!box.rect().contains(label->geometry())) return QStringLiteral("the label lies outside the box");
    // A wrapping label needs only enough height at its current width, while a label that does not
    // wrap needs its full size hint in both directions.
    const QSize needed =
        label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
    if (needed.width() > label->width() || needed.height() > label->height())
        return QStringLiteral("the label is %1x%2, its text needs %3x%4")
            .arg(label->width())
            .arg(label->height())
            .arg(needed.width())
            .arg(needed.height());
    return {};
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxesShowTitleAndText_data();
    void messageBoxesShowTitleAndText();
    void workbookDialogInChinese();
};

void DialogsTest::initTestCase() {
    // Installs Qt's Chinese translations once for all tests; a failure shows
    // QtTranslationsDirectory().
    QVERIFY2(InstallChineseQtTranslations(), qPrintable(QtTranslationsDirectory()));
}

void DialogsTest::messageBoxesShowTitleAndText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("a short message") << U("导出成功") << false;
    QTest::newRow("the batch run's end") << U("已处理3个数据") << false;
    QTest::newRow("the clear question") << U("确定清空数据库数据？") << true;
    // Long text checks wrapping, and the path in the next row has no spaces to break at.
    QTest::newRow("a long Chinese message")
        << U("临时数据库创建不成功，").repeated(12) + U("请检查程序目录是否可写。") << false;
    QTest::newRow("a long path without spaces")
        << U("/home/用户/文档/") + QString(U("很长的文件夹名称_with_a_long_latin_name/")).repeated(8) +
               U("地址表.xlsx")
        << true;
}

void DialogsTest::messageBoxesShowTitleAndText() {
    QFETCH(QString, text);
    QFETCH(bool, confirm);
    // Stays "no box" if the handler never meets a message box, so a missing box fails the check
    // below.
    QString cut = U("no box");
    // Armed before the dialog opens, because Confirm and Inform block in a modal loop until Escape
    // closes the box.
    OnNextModal([&](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        // Any other modal is closed so that the blocking call returns; cut then keeps "no box".
        if (box == nullptr) return modal.close(), void();
        cut = Cut(*box, text);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QtDialogs dialogs;
    // Escape answers the question with no, so Confirm must return false.
    if (confirm)
        QVERIFY(!dialogs.Confirm(nullptr, text));
    else
        dialogs.Inform(nullptr, text);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
}

// Qt's own file dialog, as the import button shows it, speaks Chinese.
void DialogsTest::workbookDialogInChinese() {
    QStringList seen;
    OnNextModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (dialog == nullptr) return modal.close(), void();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // Collects the title, the Open and Cancel captions and the file-name label; in the
        // expected list the title and the Open button differ only by the mnemonic.
        seen << dialog->windowTitle() << buttons->button(QDialogButtonBox::Open)->text()
             << buttons->button(QDialogButtonBox::Cancel)->text()
             << dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    GuiHome home;
    QtDialogs dialogs;
    // Escape cancels, so no workbook is chosen and the call returns false.
    QVERIFY(!dialogs.ChooseWorkbook(nullptr, QString::fromStdString(home.Directory().string()), QString()));
    QCOMPARE(seen, (QStringList{U("打开"), U("打开(&O)"), U("取消"), U("文件名称(&N)：")}));
}

} // namespace iploc::test

QTEST_MAIN(iploc::test::DialogsTest)
#include "dialogs_test.moc"

// The real dialogs: Qt's own texts in Chinese.
#include "app/gui/qt_translations.h"
#include "tests/gui/gui_fixture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace iploc::test {

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void workbookDialogInChinese();
};

void DialogsTest::initTestCase() {
    QVERIFY2(InstallChineseQtTranslations(), qPrintable(QtTranslationsDirectory()));
}

// Qt's own file dialog, as the import button shows it, speaks Chinese.
void DialogsTest::workbookDialogInChinese() {
    QStringList seen;
    OnNextModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (dialog == nullptr) return modal.close(), void();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        seen << dialog->windowTitle() << buttons->button(QDialogButtonBox::Open)->text()
             << buttons->button(QDialogButtonBox::Cancel)->text()
             << dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    GuiHome home;
    QtDialogs dialogs;
    QVERIFY(!dialogs.ChooseWorkbook(nullptr, QString::fromStdString(home.Directory().string()), QString()));
    QCOMPARE(seen, (QStringList{U("打开"), U("打开(&O)"), U("取消"), U("文件名称(&N)：")}));
}

} // namespace iploc::test

QTEST_MAIN(iploc::test::DialogsTest)
#include "dialogs_test.moc"

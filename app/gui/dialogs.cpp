#include "app/gui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <algorithm>

namespace iploc {
namespace {

// A box with the title "信息：", plain text and no icon; the button texts are set here
// rather than left to a translation that may not be installed.
void SetUp(QMessageBox& box, const QString& text) {
    box.setWindowTitle(MessageTitle());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
}

// QMessageBox fits its width to its text when shown; a short text gives a box so narrow
// that the window manager's title bar, which also holds the window's icon and buttons,
// cuts the title short. A spacer across the whole grid of the box keeps it at least
// MessageBoxMinimumWidth() wide, and QMessageBox's own sizing takes it into account (it
// still grows for a long text, wrapping it within the screen). Call it once the box is
// set up: changing its icon rebuilds the grid.
void KeepWideEnough(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    const QMargins margins = grid->contentsMargins();
    int width = MessageBoxMinimumWidth(box.windowTitle());
    if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width());
    grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void Label(QMessageBox& box, QMessageBox::StandardButton which, const char* text) {
    box.button(which)->setText(QString::fromUtf8(text));
}

} // namespace

QString MessageTitle() {
    return QStringLiteral("信息：");
}

int MessageBoxMinimumWidth(const QString& title) {
    // Room for a title bar's icon and its close, minimise and maximise buttons.
    constexpr int kTitleBarControls = 160;
    constexpr int kNarrowest = 280;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return std::max(kNarrowest, QFontMetrics(font).horizontalAdvance(title) + kTitleBarControls);
}

QString WorkbookNameFilter() {
    return QStringLiteral("*.xls,*.xlsx (*.xls *.xlsx)");
}

void QtDialogs::Inform(QWidget* owner, const QString& text) {
    QMessageBox box(owner);
    SetUp(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    Label(box, QMessageBox::Ok, "确定");
    box.setEscapeButton(QMessageBox::Ok);
    KeepWideEnough(box);
    box.exec();
}

bool QtDialogs::Confirm(QWidget* owner, const QString& text) {
    QMessageBox box(owner);
    SetUp(box, text);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    Label(box, QMessageBox::Ok, "确定");
    Label(box, QMessageBox::Cancel, "取消");
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    KeepWideEnough(box);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

std::optional<QString> QtDialogs::ChooseWorkbook(QWidget* owner, const QString& directory,
                                                 const QString& previous) {
    QFileDialog dialog(owner);
    // Qt's own dialog shows the filter's description alone, as written, on every desktop.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(WorkbookNameFilter());
    dialog.setDirectory(directory);
    if (!previous.isEmpty()) dialog.selectFile(previous);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

} // namespace iploc

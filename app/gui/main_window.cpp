/*
 * MainWindow builds the form, routes its buttons to the Application and serves as the window the
 * Application writes to. Caption, label, edit and button writes may come from any thread. They
 * collect in `writes_` and are applied on the UI thread, directly when called there and otherwise
 * by one queued call. While an export runs (`exporting_`), tasks posted through PostWhenIdle and
 * close requests wait until the export handler has returned. ShutDown runs from closeEvent and
 * again from the destructor.
 */
#include "app/gui/main_window.h"

#include "app/gui/dialogs.h"
#include "app/gui/dropped_files.h"
#include "app/gui/input_blocker.h"
#include "app/gui/qt_text.h"
#include "app/gui/result_label.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <utility>

namespace iploc {

MainWindow::MainWindow(Settings settings, Dialogs& dialogs) : dialogs_(dialogs) {
    form_ = BuildForm(*this);
    // The fixed size starts as the whole frame size; FitFrameToForm subtracts the real frame
    // margins once the window manager reports them.
    setFixedSize(kFormFrame.size());
    move(kFormFrame.topLeft());
    setAcceptDrops(true);
    ConnectButtons();
    // The Application is made last because OnCreated can write to the controls through this
    // window, so the form must already exist.
    app_ = std::make_unique<Application>(*this, std::move(settings));
    app_->OnCreated();
}

MainWindow::~MainWindow() {
    ShutDown();
}

void MainWindow::ConnectButtons() {
    connect(form_.importButton, &QPushButton::clicked, this, [this] { ChooseWorkbook(); });
    connect(form_.clearButton, &QPushButton::clicked, this, [this] { app_->OnClearClicked(); });
    connect(form_.lookupButton, &QPushButton::clicked, this, [this] { app_->OnLookupClicked(EditText()); });
    // Enter in the edit box sends what was typed, as 单次查询 does (a click, so it does
    // nothing should the button ever be disabled).
    connect(form_.edit, &QLineEdit::returnPressed, form_.lookupButton, &QPushButton::click);
    connect(form_.batchButton, &QPushButton::clicked, this, [this] { app_->OnBatchClicked(EditText()); });
    connect(form_.exportButton, &QPushButton::clicked, this, [this] { Export(); });
}

void MainWindow::ChooseWorkbook() {
    const QString directory = QString::fromStdString(app_->settings().programDirectory.string());
    // The last accepted choice is kept to pre-fill the dialog; cancelling leaves the edit box and
    // that choice unchanged.
    const std::optional<QString> chosen = dialogs_.ChooseWorkbook(this, directory, chosenWorkbook_);
    if (!chosen) return;
    chosenWorkbook_ = *chosen;
    form_.edit->setText(*chosen);
}

void MainWindow::Export() {
    exporting_ = true;
    {
        InputBlocker blocker(*this);
        app_->OnExportClicked(EditText());
    }
    // `exporting_` is cleared before the held tasks are posted again, in the order they arrived,
    // so RunWhenIdle runs them instead of holding them. It is also cleared before the deferred
    // close, which closeEvent would otherwise ignore.
    exporting_ = false;
    for (std::function<void()>& task : std::exchange(heldDuringExport_, {}))
        PostWhenIdle(std::move(task));
    if (std::exchange(closeAfterExport_, false)) close();
}

Text MainWindow::EditText() const {
    return QStringToText(form_.edit->text());
}

bool MainWindow::OnUiThread() const {
    return QThread::currentThread() == thread();
}

void MainWindow::SetCaption(const Text& caption) {
    WriteRequested(writes_.SetCaption(TextToQString(caption)));
}

void MainWindow::SetLabelText(const Text& text) {
    WriteRequested(writes_.SetLabel(TextToQString(text)));
}

void MainWindow::SetEditText(const Text& text) {
    WriteRequested(writes_.SetEdit(TextToQString(text)));
}

void MainWindow::SetButtonEnabled(Button button, bool enabled) {
    WriteRequested(writes_.SetButtonEnabled(button, enabled));
}

// `firstPending` is true only for the write that found nothing pending. Three worker writes before
// the UI thread's next turn cost one queued call, and that call applies whatever is pending when
// it runs.
void MainWindow::WriteRequested(bool firstPending) {
    if (OnUiThread()) {
        ApplyPendingWrites();
    } else if (firstPending) {
        QMetaObject::invokeMethod(
            this, [this] { ApplyPendingWrites(); }, Qt::QueuedConnection);
    }
}

void MainWindow::ApplyPendingWrites() {
    // Take empties the pending writes, so the next write from a worker posts a new call.
    const PendingWrites::Changes changes = writes_.Take();
    if (changes.caption) setWindowTitle(*changes.caption);
    if (changes.label) form_.label->setText(*changes.label);
    if (changes.edit) form_.edit->setText(*changes.edit);
    for (const auto& [button, enabled] : changes.buttonsEnabled)
        ButtonOf(button)->setEnabled(enabled);
}

QPushButton* MainWindow::ButtonOf(Button button) const {
    switch (button) {
    case Button::Import:
        return form_.importButton;
    case Button::Lookup:
        return form_.lookupButton;
    case Button::Batch:
        return form_.batchButton;
    case Button::Export:
        return form_.exportButton;
    case Button::Clear:
        return form_.clearButton;
    }
    return form_.clearButton;
}

void MainWindow::ShowMessage(const Text& text, bool ownedByWindow) {
    const QString message = TextToQString(text);
    // With `ownedByWindow` false, the box has no owner window.
    auto show = [this, message, ownedByWindow] { dialogs_.Inform(ownedByWindow ? this : nullptr, message); };
    if (OnUiThread()) {
        show();
        return;
    }
    // From a worker thread, the box is handed to the UI thread through PostWhenIdle, so during an
    // export it waits in `heldDuringExport_` until the export has ended.
    workerMessages_.ShowAndWait([this](std::function<void()> task) { PostWhenIdle(std::move(task)); },
                                std::move(show));
}

bool MainWindow::Confirm(const Text& text) {
    return dialogs_.Confirm(this, TextToQString(text));
}

void MainWindow::ProcessPendingEvents() {
    // User input is left out so that clicks and keys cannot start another action in the middle of
    // an export, while queued writes and repaints still run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::DestroyWindow() {
    // The export calls this from inside its click handler; the window closes once the
    // handler has returned.
    if (exporting_) {
        closeAfterExport_ = true;
    } else {
        close();
    }
}

void MainWindow::PostWhenIdle(std::function<void()> task) {
    QMetaObject::invokeMethod(
        this, [this, task = std::move(task)]() mutable { RunWhenIdle(std::move(task)); },
        Qt::QueuedConnection);
}

void MainWindow::RunWhenIdle(std::function<void()> task) {
    // A task queued during an export would otherwise run inside the export's ProcessPendingEvents
    // calls.
    if (exporting_) {
        heldDuringExport_.push_back(std::move(task));
    } else {
        task();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The export is modal: it ends by closing the window itself.
    if (exporting_) {
        event->ignore();
        return;
    }
    ShutDown();
    event->accept();
}

void MainWindow::ShutDown() {
    // Pending writes, including any that OnAboutToBeDestroyed makes, are applied last.
    workerMessages_.Close();
    app_->OnAboutToBeDestroyed();
    ApplyPendingWrites();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitFrameToForm();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Window managers report their frame extents only after the window is mapped.
    FitFrameToForm();
}

void MainWindow::FitFrameToForm() {
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    // For example, with frame margins of 1, 1, 30 and 1 (left, right, top, bottom), 462×256 gives
    // a 460×225 client area. A 40-pixel top would give 460×215, which is raised to the 224-pixel
    // minimum height.
    const QSize client = QSize(kFormFrame.width() - frame.left() - frame.right(),
                               kFormFrame.height() - frame.top() - frame.bottom())
                             .expandedTo(kFormMinimumClient);
    if (client != size()) setFixedSize(client);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() != nullptr && HoldsLocalFiles(*event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    // Accepting only on enter is not enough: each move must accept as well, or the drop is refused
    // while the pointer moves.
    if (event->mimeData() != nullptr && HoldsLocalFiles(*event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (event->mimeData() == nullptr) return;
    const std::optional<QString> text = DroppedFilesText(*event->mimeData());
    // Data that DroppedFilesText cannot turn into text leaves the edit box unchanged and the drop
    // unaccepted.
    if (!text) return;
    form_.edit->setText(*text);
    event->acceptProposedAction();
}

} // namespace iploc

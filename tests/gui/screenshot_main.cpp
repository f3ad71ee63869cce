// gui_screenshot: shows the real window on a real X server with a window manager
// (scripts/screenshot.sh runs it under Xvfb with openbox), types an address into the edit
// box, clicks 单次查询, waits for the answer in the label and saves the screen around the
// window's frame, title bar included, as a PNG.
//
// Usage: gui_screenshot OUTPUT.png ADDRESS   (settings from IPLOC_HOME and IPLOC_SERVICE_HOST)
#include "app/gui/dialogs.h"
#include "app/gui/main_form.h"
#include "app/gui/main_window.h"
#include "app/gui/qt_translations.h"
#include "app/settings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>

namespace {

// A strip of the screen around the frame, so its edges show.
constexpr int kMargin = 12;

// The window manager has framed the window once it reports frame margins, and has put the
// frame where the form places it once the fitting on move has run.
bool FramedAtItsPlace(const iploc::MainWindow& window) {
    return !window.windowHandle()->frameMargins().isNull() && window.frameGeometry() == iploc::kFormFrame;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: gui_screenshot OUTPUT.png ADDRESS\n");
        return 2;
    }
    iploc::InstallChineseQtTranslations();
    iploc::QtDialogs dialogs;
    iploc::MainWindow window(iploc::LoadSettings(), dialogs);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    if (!QTest::qWaitFor([&] { return FramedAtItsPlace(window); }, 10000)) {
        const QRect frame = window.frameGeometry();
        std::fprintf(stderr,
                     "gui_screenshot: no window manager frame at the form's place (frame %d,%d %dx%d)\n",
                     frame.x(), frame.y(), frame.width(), frame.height());
        return 1;
    }

    auto* label = window.findChild<QLabel*>(QStringLiteral("标签_显示"));
    const QString before = label->text();
    QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("编辑框1")),
                     QString::fromLocal8Bit(argv[2]));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮_查询")), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return label->text() != before; }, 30000)) {
        std::fprintf(stderr, "gui_screenshot: no answer from the service\n");
        return 1;
    }
    QTest::qWait(300); // let the repaint reach the X server

    const QRect area = window.frameGeometry().marginsAdded(QMargins(kMargin, kMargin, kMargin, kMargin));
    const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) return 1;
    const QRect frame = window.frameGeometry();
    std::printf("caption: %s\nlabel: %s\nframe: %d,%d %dx%d\n", window.windowTitle().toUtf8().constData(),
                label->text().toUtf8().constData(), frame.x(), frame.y(), frame.width(), frame.height());
    return 0;
}

/*
 * Supplies shared helpers for the GUI tests: a scratch program home whose default service host is
 * a loopback port from UnusedPort, seeding and reading a record store, acting on the next modal
 * dialog, and showing a MainWindow that reports to a recording dialogs object. OnNextModal must be
 * armed before the call that opens the dialog, and TestWindow throws if its window is never
 * exposed.
 */
#include "tests/gui/gui_fixture.h"

#include "store/record_store.h"
#include "text/text.h"

#include <QTest>
#include <QTimer>
#include <fstream>
#include <stdexcept>

namespace iploc::test {

GuiHome::GuiHome() : unusedHost_("127.0.0.1:" + std::to_string(UnusedPort())) {}

iploc::Settings GuiHome::SettingsFor(std::string host) const {
    // An empty host argument means the home's own loopback host.
    return {host.empty() ? unusedHost_ : std::move(host), dir_.path()};
}

void SeedStore(const std::filesystem::path& storeFile, int count) {
    const StoreOpening opening = RecordStore::OpenOrCreate(storeFile, ResultFields());
    if (!opening.store) throw std::runtime_error("cannot create the store");
    for (int i = 1; i <= count; ++i) {
        const Text n = NumberText(i);
        const ResultRecord record{"10.0.0." + n, "c" + n, "p" + n, "ci" + n, "a" + n, "i" + n};
        if (opening.store->Append(std::span(&record, 1)) != StoreWrite::Stored)
            throw std::runtime_error("cannot append to the store");
    }
}

std::vector<ResultRecord> StoredRecords(const std::filesystem::path& storeFile) {
    const StoreOpening opening = RecordStore::OpenOrCreate(storeFile, ResultFields());
    // A store that cannot be opened reads as no records.
    if (!opening.store) return {};
    std::vector<ResultRecord> records;
    RecordCursor cursor = opening.store->Records();
    for (ResultRecord record; cursor.Next(record);)
        records.push_back(record);
    return records;
}

void OnNextModal(std::function<void(QWidget&)> action) {
    // Parented to the application object, and polling every 10 ms, because the dialog opens inside
    // a blocking call that the test cannot step past.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        // Waits for a visible modal; the timer stops before the action runs, so the action fires
        // only once even if it opens another modal.
        if (modal == nullptr || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(*modal);
    });
    timer->start();
}

TestWindow::TestWindow(const iploc::Settings& settings)
    : window(std::make_unique<MainWindow>(settings, dialogs)) {
    window->show();
    // Throws, because a constructor cannot use QVERIFY; the tests need an exposed window for
    // geometry and visibility checks.
    if (!QTest::qWaitForWindowExposed(window.get())) throw std::runtime_error("the window was not shown");
}

std::filesystem::path WriteRanges(const std::filesystem::path& dir) {
    const std::filesystem::path path = dir / "ranges.csv";
    std::ofstream out(path);
    out << "start,end,country,province,city,area,isp\n"
        << "1.2.3.0,1.2.3.255,中国,广东省,深圳市,南山区,电信\n";
    return path;
}

QString RangeResultText() {
    return U("中国广东省深圳市南山区电信");
}

} // namespace iploc::test

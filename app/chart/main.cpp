// iploc-chart: draws the bar chart of `iploc summary --chart FILE`. iploc runs it with the file
// name as its one argument and the chart's rows on its standard input (chart_input.h); it is a
// program of its own so that iploc does not load Qt. It needs no display: Qt's offscreen platform.
//
// Exit status: 0 written, 1 the file could not be written, 2 bad arguments or input.
#include "app/chart/bar_chart.h"
#include "app/chart/chart_input.h"

#include <QGuiApplication>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// Qt's own notes (a missing runtime directory and the like) would only confuse the user of
// iploc; what matters is said below, once.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "iploc-chart: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: iploc-chart FILE.png|FILE.svg  (the chart's rows on standard input)\n");
        return 2;
    }
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    int badLine = 0;
    const auto data = iploc::chart::ReadChartInput(input, &badLine);
    if (!data) {
        std::fprintf(stderr, "iploc-chart: line %d of the input is not LABEL<TAB>COUNT<TAB>TEXT\n", badLine);
        return 2;
    }
    qInstallMessageHandler(QuietMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QString error;
    if (!iploc::chart::WriteChart(*data, QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "iploc-chart: %s: %s\n", argv[1], error.toLocal8Bit().constData());
        return error.startsWith(QStringLiteral("the file name")) ? 2 : 1;
    }
    return 0;
}

/*
 * Draws the summary chart with QPainter on any device: ChartSize fixes the canvas from the bar
 * count, and PaintChart fills it white, draws the title and paints each row. LayOut measures every
 * label and annotation once, so all rows share one label column and one bar span. WriteChart picks
 * SVG or PNG from the file name and writes through QSaveFile, so the target file changes only when
 * commit succeeds.
 */
#include "app/chart/bar_chart.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>

namespace iploc::chart {
namespace {

// Together these give ChartSize its height: with 3 bars, 56 + 3 times 28 + 24 = 164 pixels.
constexpr int kWidth = 800;
constexpr int kMargin = 24;
constexpr int kTitleHeight = 56;
constexpr int kRowHeight = 28;
constexpr int kBarHeight = 18;
constexpr int kGap = 10;
const QColor kBarColor(0x4C, 0x78, 0xA8);
const QColor kTextColor(0x33, 0x33, 0x33);

// The font of every text: the CJK face fonts-noto-cjk installs, so Chinese labels are drawn.
QFont ChartFont(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Where the parts of a row go: the labels' column, the bars' span and the texts after them.
struct Layout {
    int labelWidth = 0;
    int barsLeft = 0;
    int barsWidth = 0;
};

Layout LayOut(const ChartData& data, const QFontMetrics& metrics) {
    int labels = 0;
    int annotations = 0;
    for (const Bar& bar : data.bars) {
        labels = std::max(labels, metrics.horizontalAdvance(bar.label));
        annotations = std::max(annotations, metrics.horizontalAdvance(bar.annotation));
    }
    Layout layout;
    // Labels take at most two fifths of the 800-pixel width, which is 320 pixels.
    layout.labelWidth = std::min(labels, kWidth * 2 / 5); // a longer label is cut with "…"
    layout.barsLeft = kMargin + layout.labelWidth + kGap;
    // The bars get what is left after the labels, the widest annotation and the margins, and at
    // least 1 pixel, so a very wide annotation cannot make the span zero or negative.
    layout.barsWidth = std::max(1, kWidth - kMargin - annotations - kGap - layout.barsLeft);
    return layout;
}

void PaintBar(QPainter& painter, const Bar& bar, int top, qint64 largest, const Layout& layout) {
    const QFontMetrics metrics(painter.font());
    const QRect labelBox(kMargin, top, layout.labelWidth, kRowHeight);
    painter.setPen(kTextColor);
    const bool fits = metrics.horizontalAdvance(bar.label) <= layout.labelWidth;
    painter.drawText(labelBox, Qt::AlignRight | Qt::AlignVCenter,
                     fits ? bar.label : metrics.elidedText(bar.label, Qt::ElideRight, layout.labelWidth));
    // Any count gets at least a sliver, so no group looks empty.
    const int length =
        largest > 0 ? std::max<int>(bar.count > 0 ? 2 : 0, int(bar.count * layout.barsWidth / largest)) : 0;
    // The length is the count scaled to the largest count: with barsWidth 400 and largest 50, a
    // count of 10 gets 80 pixels; a count of 1 in 1000 would round to 0, so the minimum of 2
    // applies. The bar sits 5 pixels below the row's top, centred in its 28-pixel row.
    painter.fillRect(QRect(layout.barsLeft, top + (kRowHeight - kBarHeight) / 2, length, kBarHeight),
                     kBarColor);
    const QRect after(layout.barsLeft + length + kGap / 2, top, kWidth, kRowHeight);
    painter.drawText(after, Qt::AlignLeft | Qt::AlignVCenter, bar.annotation);
}

bool Fail(QString* error, const QString& why) {
    *error = why;
    return false;
}

} // namespace

QSize ChartSize(const ChartData& data) {
    const int rows = std::max<int>(1, int(data.bars.size()));
    return {kWidth, kTitleHeight + rows * kRowHeight + kMargin};
}

void PaintChart(QPainter& painter, const ChartData& data) {
    const QSize size = ChartSize(data);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(kTextColor);
    painter.setFont(ChartFont(18, true));
    painter.drawText(QRect(kMargin, 0, kWidth - 2 * kMargin, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     data.title);
    painter.setFont(ChartFont(14));
    if (data.bars.isEmpty()) {
        painter.drawText(QRect(kMargin, kTitleHeight, kWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("没有数据"));
        return;
    }
    const Layout layout = LayOut(data, QFontMetrics(painter.font()));
    // largest is the scale every bar is measured against; it stays 0 when every count is 0, and
    // then no bar is drawn.
    qint64 largest = 0;
    for (const Bar& bar : data.bars)
        largest = std::max(largest, bar.count);
    for (qsizetype i = 0; i < data.bars.size(); ++i)
        PaintBar(painter, data.bars[i], kTitleHeight + int(i) * kRowHeight, largest, layout);
}

bool WriteChart(const ChartData& data, const QString& file, QString* error) {
    // The extension check ignores case, so .PNG and .Svg are accepted; any other name fails before
    // the file is opened.
    const bool svg = file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    if (!svg && !file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        return Fail(error, QStringLiteral("the file name must end in .png or .svg"));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return Fail(error, out.errorString());
    const QSize size = ChartSize(data);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&out);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setResolution(96);
        generator.setTitle(data.title);
        // The SVG painter lives only in this block, so its destructor ends painting and finishes
        // the SVG before commit.
        QPainter painter(&generator);
        PaintChart(painter, data);
    } else {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        PaintChart(painter, data);
        // Painting must end before the image is saved, so that the saved pixels are complete.
        painter.end();
        if (!image.save(&out, "PNG")) return Fail(error, QStringLiteral("the PNG could not be encoded"));
    }
    if (!out.commit()) return Fail(error, out.errorString());
    return true;
}

} // namespace iploc::chart

// The summary's horizontal bar chart: one bar per row, as long as its count is against the
// largest, its label before it and its count and share after it, under a title.
#pragma once

#include "app/chart/chart_input.h"

#include <QSize>
#include <QString>

class QPainter;

namespace iploc::chart {

// 800 pixels wide; 80 + 28 per bar high (a chart without bars has room for one line saying so).
QSize ChartSize(const ChartData& data);

// Draws the chart onto `painter`, whose device is ChartSize(data) large.
void PaintChart(QPainter& painter, const ChartData& data);

// Writes the chart into `file` as PNG or SVG, told by the extension (any case); the file is
// replaced only once the new one is complete. False, with `error` saying why, when it cannot be.
bool WriteChart(const ChartData& data, const QString& file, QString* error);

} // namespace iploc::chart

// What iploc hands the chart helper on its standard input: a title line, then one line per bar
// with its label, its count and the text written after it, separated by tabs (UTF-8).
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <string_view>

namespace iploc::chart {

struct Bar {
    QString label;
    qint64 count = 0;
    QString annotation; // written after the bar: "3（37.5%）"
};

struct ChartData {
    QString title;
    QList<Bar> bars;
};

// The chart read from `input`; nullopt when a bar line does not have its three fields or its
// count is not a whole number of at least 0 (`badLine` then says which line, from 1).
std::optional<ChartData> ReadChartInput(std::string_view input, int* badLine);

} // namespace iploc::chart

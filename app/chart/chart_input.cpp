/*
 * Parses tab-separated bar lines after a title line, rejecting the whole input at the first
 * malformed line.
 */
#include "app/chart/chart_input.h"

namespace iploc::chart {

std::optional<ChartData> ReadChartInput(std::string_view input, int* badLine) {
    const QStringList lines = QString::fromUtf8(input.data(), qsizetype(input.size())).split(u'\n');
    ChartData data;
    data.title = lines.value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QStringList fields = lines[i].split(u'\t');
        bool isNumber = false;
        const qint64 count = fields.value(1).toLongLong(&isNumber);
        if (fields.size() != 3 || !isNumber || count < 0) {
            *badLine = int(i) + 1;
            return std::nullopt;
        }
        data.bars.append({fields[0], count, fields[2]});
    }
    return data;
}

} // namespace iploc::chart

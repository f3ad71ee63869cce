// The summary as a horizontal bar chart in a PNG or SVG file. The drawing is done by a helper
// program, iploc-chart (app/chart/), which links Qt; the command line runs it only for --chart, so
// iploc itself never loads Qt.
#pragma once

#include "app/summary_table.h"

#include <filesystem>
#include <optional>
#include <string>

namespace iploc {

// The rows a chart draws when the user did not ask for --top: the rest is folded into 其他, since
// a chart of hundreds of bars is not readable.
inline constexpr std::int64_t kChartDefaultTop = 20;

// True for a file name ending in .png or .svg (any case), the two kinds the helper writes.
bool IsChartFileName(const std::filesystem::path& file);

// The helper: iploc-chart in libexec/iploc/ of the tree the running program's bin/ is in (the
// build tree has the same layout).
std::filesystem::path ChartHelperPath();

// The lines the helper reads on its standard input (UTF-8): the title, then one line per bar:
// label, count and the text after the bar ("3（37.5%）"), separated by tabs.
std::string ChartInput(const SummaryTable& table);

struct ChartOutcome {
    bool written = false;
    std::string problem; // UTF-8, when not written: what went wrong (the helper says why on stderr)
};

// Runs `helper` to draw `table` into `file` (its kind told by the extension) and waits for it.
ChartOutcome DrawSummaryChart(const SummaryTable& table, const std::filesystem::path& file,
                              const std::filesystem::path& helper = ChartHelperPath());

} // namespace iploc

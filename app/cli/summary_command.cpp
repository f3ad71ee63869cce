// iploc summary: the stored records counted by country, province, city or carrier, as a table
// (text, TSV or JSON) and, with --chart, as a bar chart in a PNG or SVG file.
#include "app/cli/commands.h"
#include "app/cli/terminal_size.h"
#include "app/messages.h"
#include "app/settings.h"
#include "app/summary_chart.h"
#include "app/summary_format.h"
#include "text/encoding.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <unistd.h>

namespace iploc {
namespace {

struct SummaryOptions {
    std::string by = "country"; // country, province, city or isp
    std::optional<std::int64_t> top;
    std::string format = "text"; // text, tsv or json
    std::string chart;           // a .png or .svg file; empty: no chart
};

// The width of the terminal stdout goes to; nullopt when it goes elsewhere (a file, a pipe).
std::optional<int> StdoutTerminalWidth() {
    if (::isatty(STDOUT_FILENO) != 1) return std::nullopt;
    return TerminalWidth(STDOUT_FILENO);
}

std::string Formatted(const SummaryTable& table, const std::string& format) {
    if (format == "tsv") return SummaryTsv(table);
    if (format == "json") return SummaryJson(table);
    return SummaryText(table, StdoutTerminalWidth());
}

void ReportProblem(const StoreSummary& summary, const std::filesystem::path& store) {
    std::string message;
    switch (summary.problem) {
    case SummaryProblem::Locked:
        message = TextToUtf8(StoreLockedMessage(store));
        break;
    case SummaryProblem::NotAStore:
        message = "无法统计：" + store.string() + " 不是本程序的数据库（" + summary.detail + "）";
        break;
    default:
        message = "无法读取数据库 " + store.string() + "：" + summary.detail;
        break;
    }
    std::fprintf(stderr, "iploc: %s\n", message.c_str());
}

// Reads the store on a connection of its own, without the run lock, so it works while a batch
// runs; prints the table on stdout and writes the chart.
int RunSummary(const SummaryOptions& options) {
    const SummaryField field = SummaryFieldNamed(options.by).value_or(SummaryField::Country);
    const std::filesystem::path store = StorePath(LoadSettings());
    const StoreSummary summary = SummarizeStore(store, SummaryFieldName(field));
    if (summary.problem != SummaryProblem::None) {
        ReportProblem(summary, store);
        return kExitFailed;
    }
    const SummaryTable table = MakeSummaryTable(field, summary.counts, options.top);
    const std::string printed = Formatted(table, options.format);
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    std::fflush(stdout);
    if (options.chart.empty()) return kExitOk;
    const SummaryTable drawn =
        options.top ? table : MakeSummaryTable(field, summary.counts, kChartDefaultTop);
    const ChartOutcome chart = DrawSummaryChart(drawn, options.chart);
    if (chart.written) return kExitOk;
    std::fprintf(stderr, "iploc: 图表未能写入 %s：%s\n", options.chart.c_str(), chart.problem.c_str());
    return kExitFailed;
}

} // namespace

Subcommand DefineSummaryCommand(CLI::App& cli) {
    auto options = std::make_shared<SummaryOptions>();
    CLI::App* summary = AddSubcommand(
        cli, "summary", "按国家、省份、城市或运营商统计已存的查询结果：个数和占比（批量查询进行时也可以用）");
    summary
        ->add_option("--by", options->by,
                     "按哪一项统计：country 国家（默认）、province 省份、city 城市、isp 运营商")
        ->check(CLI::IsMember({"country", "province", "city", "isp"}));
    summary->add_option("--top", options->top, "只列出个数最多的前N组，其余的合为一行“其他”")
        ->check(CLI::Range(std::int64_t(1), std::numeric_limits<std::int64_t>::max()));
    summary->add_option("--format", options->format, "输出格式：text（默认；在终端上每行带横条）、tsv、json")
        ->check(CLI::IsMember({"text", "tsv", "json"}));
    summary
        ->add_option("--chart", options->chart,
                     "另外把统计画成横条图写入FILE（.png 或 .svg）；不给--top时图上是前20组，其余合为“其他”")
        ->check([](const std::string& file) {
            return IsChartFileName(file) ? std::string() : std::string("图表文件名须以 .png 或 .svg 结尾");
        });
    return {summary, [options] { return RunSummary(*options); }};
}

} // namespace iploc

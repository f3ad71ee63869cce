// iploc batch: the window's batch run, with its progress on stderr.
#include "app/cli/cli_window.h"
#include "app/cli/commands.h"
#include "app/cli/interrupt_watch.h"
#include "app/cli/store_session.h"
#include "app/workbook_access.h"
#include "text/encoding.h"

#include <cstdio>
#include <unistd.h>

namespace iploc {
namespace {

struct BatchOptions {
    std::string workbook;
    std::string jobs;
};

std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// The one line that ends a run on stderr; the window's message ("已处理N个数据") is on stdout.
int ReportBatch(const BatchReport& report, double seconds) {
    if (report.workbookFault != WorkbookFault::None) return kExitBadInput; // said on stderr
    if (report.storeWriteFailed || report.resumeRefused) return kExitFailed;
    const std::string done = std::to_string(report.rowsDone);
    if (report.stopped) {
        std::fprintf(
            stderr,
            "iploc: 已中断：本次处理了%s个数据，数据库中共有%lld个记录；再运行同一命令即从第%lld个数据继续\n",
            done.c_str(), static_cast<long long>(report.recordCount),
            static_cast<long long>(report.recordCount + 1));
        return kExitInterrupted;
    }
    const double rate = seconds > 0 ? double(report.rowsDone) / seconds : 0.0;
    std::fprintf(
        stderr,
        "iploc: 本次从第%lld个数据开始，处理了%s个数据，用时%s秒（每秒%s个）；重复的地址省去了%lld次查询\n",
        static_cast<long long>(report.firstRow), done.c_str(), Number(seconds).c_str(), Number(rate).c_str(),
        static_cast<long long>(report.requestsSaved));
    return kExitOk;
}

int RunBatch(const CLI::App& command, const BatchOptions& options) {
    if (options.workbook.empty()) return UsageError(command, "缺少要查询的工作簿");
    Settings settings = LoadSettings();
    const std::optional<int> jobs = JobsOf(command, options.jobs, settings.jobs);
    if (!jobs) return kExitBadInput;
    settings.jobs = *jobs;
    CliWindow window;
    Application app(window, std::move(settings));
    InterruptWatch interrupts([&app] { app.RequestStop(); });
    if (!OpenStore(app)) return kExitFailed;
    // On a terminal the progress line shows the total, which costs a read of the column.
    const auto lastRow = ::isatty(STDERR_FILENO) == 1
                             ? std::optional(WorkbookAddresses(options.workbook).FilledRows())
                             : std::nullopt;
    window.TrackProgress(app.RecordCount() + 1, lastRow, true);
    app.OnBatchClicked(Utf8ToText(options.workbook));
    app.WaitForWorkers();
    const double seconds = window.EndProgress();
    const std::optional<BatchReport> report = app.LastBatchReport();
    if (!report) return kExitFailed; // the window said why on stderr: another run, or no service
    return ReportBatch(*report, seconds);
}

} // namespace

Subcommand DefineBatchCommand(CLI::App& cli) {
    auto options = std::make_shared<BatchOptions>();
    CLI::App* app = AddSubcommand(cli, "batch",
                                  "查询工作簿第一个工作表 A 列的地址并存入数据库；"
                                  "已有记录时从其后的一行继续");
    app->add_option("工作簿", options->workbook, ".xlsx 或 .xls 工作簿")->type_name("");
    AddJobsOption(*app, options->jobs);
    return {app, [app, options] { return RunBatch(*app, *options); }};
}

} // namespace iploc

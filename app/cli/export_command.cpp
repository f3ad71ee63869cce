// iploc export: the window's export, with its progress on stderr.
#include "app/cli/cli_window.h"
#include "app/cli/commands.h"
#include "app/cli/store_session.h"
#include "text/encoding.h"

#include <cstdio>

namespace iploc {
namespace {

// Filled by CLI11 while the command line is parsed and read by RunExport; the run closure shares
// it through a shared_ptr, so it outlives DefineExportCommand.
struct ExportOptions {
    std::string workbook;
    bool summarySheet = false; // also the sheet "统计" with the counts
};

// The checks run before the store is opened, so a missing or mistyped workbook leaves the store
// untouched. Input faults give kExitBadInput; store or write failures give kExitFailed.
int RunExport(const CLI::App& command, const ExportOptions& options) {
    if (options.workbook.empty()) return UsageError(command, "缺少工作簿");
    if (!WorkbookIsThere(options.workbook)) return kExitBadInput;
    CliWindow window;
    Application app(window, LoadSettings());
    if (!OpenStore(app)) return kExitFailed;
    window.TrackProgress(1, app.RecordCount(), false);
    app.OnExportClicked(Utf8ToText(options.workbook), options.summarySheet);
    // The seconds EndProgress returns go into the summary line on stderr.
    const double seconds = window.EndProgress();
    const std::optional<ExportReport> report = app.LastExportReport();
    if (report && report->workbookFault != WorkbookFault::None) return kExitBadInput; // said on stderr
    // Without a report there is no result path to name, so the message names the program
    // directory, where the result file would have gone.
    if (!report || !report->saved) {
        std::fprintf(stderr, "iploc: 结果工作簿未能写入 %s\n",
                     report ? report->path.c_str() : app.settings().programDirectory.c_str());
        return kExitFailed;
    }
    // The window ends the program after the export; so does the command.
    app.OnAboutToBeDestroyed();
    // Only the result path goes to stdout, so a script can capture it; the count and the time go
    // to stderr.
    std::printf("结果文件：%s\n", report->path.c_str());
    std::fprintf(stderr, "iploc: 导出了%lld个记录，用时%.1f秒\n",
                 static_cast<long long>(report->recordsWritten), seconds);
    return kExitOk;
}

} // namespace

Subcommand DefineExportCommand(CLI::App& cli) {
    auto options = std::make_shared<ExportOptions>();
    CLI::App* app = AddSubcommand(cli, "export",
                                  "把所有已存记录写入工作簿副本的 A 到 F 列，"
                                  "存入程序目录，文件名为 归属地查询结果<13位数字>.xlsx");
    app->add_option("工作簿", options->workbook, ".xlsx 或 .xls 工作簿（必须存在）")->type_name("");
    app->add_flag("--summary", options->summarySheet,
                  "导出的工作簿另加一个工作表“统计”：按国家、省份、运营商统计的个数和占比");
    return {app, [app, options] { return RunExport(*app, *options); }};
}

} // namespace iploc

#include "app/cli/commands.h"

#include "app/application.h"
#include "app/cli/cli_window.h"
#include "app/cli/interrupt_watch.h"
#include "app/messages.h"
#include "app/workbook_access.h"
#include "text/encoding.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace iploc {
namespace {

namespace fs = std::filesystem;

// The command line names a workbook that must be there: the window's export fills a new one
// when nothing is at the path, a command is more likely a typing error. False (with the
// workbook module's reason on stderr) when nothing is there.
bool WorkbookIsThere(const std::string& pathUtf8) {
    std::error_code error;
    if (fs::is_regular_file(pathUtf8, error)) return true;
    std::fprintf(
        stderr, "iploc: %s\n",
        TextToUtf8(WorkbookUnreadableMessage(pathUtf8, DescribeWorkbookFault(WorkbookFault::NotFound)))
            .c_str());
    return false;
}

// Opens the store the way the window does; false when it cannot be used (the window has
// said why: a locked store on stderr, otherwise the written message, explained here).
bool Start(Application& app) {
    app.OnCreated();
    if (app.StoreOpen()) return true;
    if (app.StoreOpenProblem() != StoreProblem::Locked)
        std::fprintf(stderr, "iploc: the store %s could not be opened or created\n",
                     StorePath(app.settings()).c_str());
    return false;
}

std::string RowList(const std::vector<std::int64_t>& rows, std::int64_t count) {
    std::string list;
    for (const std::int64_t row : rows)
        list += (list.empty() ? "" : ", ") + std::to_string(row);
    return static_cast<std::size_t>(count) > rows.size() ? list + ", ..." : list;
}

bool Contains(const std::vector<Text>& messages, const Text& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

int ReportBatch(CliWindow& window, const BatchReport& report) {
    window.EndProgress();
    if (report.workbookFault != WorkbookFault::None) return kExitBadInput;
    if (report.storeWriteFailed || report.resumeRefused) return kExitFailed;
    if (report.stopped) {
        std::printf("interrupted: %lld rows done in this run, %lld records stored; run the same command "
                    "again to go on from row %lld\n",
                    static_cast<long long>(report.rowsDone), static_cast<long long>(report.recordCount),
                    static_cast<long long>(report.recordCount + 1));
        return kExitInterrupted;
    }
    std::printf("%lld rows done in this run; requests saved by answering repeated addresses from memory: "
                "%lld\n",
                static_cast<long long>(report.rowsDone), static_cast<long long>(report.requestsSaved));
    if (report.refusedCount > 0)
        std::printf("the service refused %lld rows (stored with empty values): rows %s\n",
                    static_cast<long long>(report.refusedCount),
                    RowList(report.refusedRows, report.refusedCount).c_str());
    return kExitOk;
}

} // namespace

int RunLookupCommand(const std::string& addressUtf8) {
    CliWindow window;
    Application app(window, LoadSettings());
    InterruptWatch interrupts([&app] { app.RequestStop(); });
    app.OnCreated();
    app.OnLookupClicked(Utf8ToText(addressUtf8));
    app.WaitForWorkers();
    if (window.Label()) return kExitOk;
    if (interrupts.Interrupted()) return kExitInterrupted;
    if (!window.Errors().empty()) return kExitFailed; // the service could not be started: said on stderr
    std::fprintf(stderr, "iploc: no usable answer from the location service at %s\n",
                 TextToUtf8(ServiceUrlPrefix(app.settings()) + Utf8ToText(addressUtf8)).c_str());
    return kExitFailed;
}

int RunBatchCommand(const std::string& workbookUtf8, std::optional<int> jobs) {
    const Text path = Utf8ToText(workbookUtf8);
    CliWindow window;
    Settings settings = LoadSettings();
    if (jobs) settings.jobs = *jobs;
    Application app(window, std::move(settings));
    InterruptWatch interrupts([&app] { app.RequestStop(); });
    if (!Start(app)) return kExitFailed;
    const bool onTerminal = ::isatty(STDERR_FILENO) == 1;
    // On a terminal the bar needs the column's length, which costs a read of the column.
    const auto lastRow =
        onTerminal ? std::optional(WorkbookAddresses(workbookUtf8).FilledRows()) : std::nullopt;
    window.TrackProgress(app.RecordCount() + 1, lastRow);
    window.SetCaptionMode(CliWindow::CaptionMode::Progress);
    app.OnBatchClicked(path);
    app.WaitForWorkers();
    const std::optional<BatchReport> report = app.LastBatchReport();
    if (!report) return kExitFailed; // the window said why on stderr: another run, or no service
    return ReportBatch(window, *report);
}

int RunExportCommand(const std::string& workbookUtf8, bool summarySheet) {
    if (!WorkbookIsThere(workbookUtf8)) return kExitBadInput;
    CliWindow window;
    Application app(window, LoadSettings());
    if (!Start(app)) return kExitFailed;
    window.TrackProgress(1, app.RecordCount());
    window.SetCaptionMode(CliWindow::CaptionMode::Progress);
    app.OnExportClicked(Utf8ToText(workbookUtf8), summarySheet);
    window.EndProgress();
    const std::optional<ExportReport> report = app.LastExportReport();
    if (report && report->workbookFault != WorkbookFault::None) return kExitBadInput; // said on stderr
    if (!report || !report->saved) {
        std::fprintf(stderr, "iploc: the result workbook could not be written to %s\n",
                     report ? report->path.c_str() : "the program directory");
        return kExitFailed;
    }
    // The window ends the program after the export; so does the command.
    app.OnAboutToBeDestroyed();
    std::printf("result: %s\n", report->path.c_str());
    return kExitOk;
}

int RunCountCommand() {
    CliWindow window;
    window.SetCaptionMode(CliWindow::CaptionMode::Stdout);
    Application app(window, LoadSettings());
    return Start(app) ? kExitOk : kExitFailed;
}

int RunClearCommand(bool assumeYes) {
    if (!assumeYes && ::isatty(STDIN_FILENO) != 1) {
        std::fprintf(
            stderr, "iploc: clear asks for confirmation on a terminal; pass --yes to clear without asking\n");
        return kExitBadInput;
    }
    CliWindow window(assumeYes);
    Application app(window, LoadSettings());
    if (!Start(app)) return kExitFailed;
    window.SetCaptionMode(CliWindow::CaptionMode::Stdout);
    app.OnClearClicked();
    const std::vector<Text> messages = window.Messages();
    if (Contains(messages, ClearRefusedMessage())) return kExitFailed;
    if (!Contains(messages, ClearedMessage())) std::printf("not cleared\n");
    return kExitOk;
}

} // namespace iploc

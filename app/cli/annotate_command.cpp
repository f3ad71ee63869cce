// iploc annotate: stdin to stdout with the location after every address in the text.
#include "app/cli/annotated_lines.h"
#include "app/cli/commands.h"
#include "app/cli/line_input.h"
#include "app/cli/lookup_run.h"
#include "text/encoding.h"

#include <cstdio>
#include <deque>

namespace iploc {
namespace {

struct AnnotateOptions {
    std::string jobs;
};

// The addresses in the lines of stdin, in order. Each line read is handed to `lines` first,
// so that it goes out once its addresses are answered (at once when it has none).
class AddressesInText : public AddressSource {
public:
    AddressesInText(AnnotatedLines& lines, const StopSignal& stop) : lines_(lines), stop_(stop) {}

    Text AddressOfRow(std::int64_t) override {
        while (waiting_.empty()) {
            std::optional<std::string> line = stdin_.Next(stop_);
            if (!line) return {};
            std::vector<FoundAddress> found = FindAddresses(*line);
            for (const FoundAddress& address : found)
                waiting_.push_back(line->substr(address.begin, address.end - address.begin));
            lines_.Add(std::move(*line), std::move(found));
        }
        Text address = Utf8ToText(waiting_.front());
        waiting_.pop_front();
        return address;
    }

private:
    AnnotatedLines& lines_;
    const StopSignal& stop_;
    LineInput stdin_;
    std::deque<std::string> waiting_; // addresses of the last line read, not yet handed out
};

int RunAnnotate(const CLI::App& app, const AnnotateOptions& options) {
    Settings settings = LoadSettings();
    const std::optional<int> jobs = JobsOf(app, options.jobs, settings.jobs);
    if (!jobs) return kExitBadInput;
    if (!EnsureService(settings)) return kExitFailed;
    AnnotatedLines lines(stdout);
    LookupRun run(settings, *jobs);
    AddressesInText source(lines, run.Stop());
    const LookupRunReport report = run.Run(source, [&](const FinishedRow& row) { lines.Answer(row.answer); });
    lines.Flush(); // after a run that gave up: the lines read go out without their missing notes
    if (!report.gaveUp) return kExitOk;
    std::fprintf(stderr, "iploc: %s\n", GaveUpMessage(settings, report.lastFailure).c_str());
    return kExitFailed;
}

} // namespace

Subcommand DefineAnnotateCommand(CLI::App& cli) {
    auto options = std::make_shared<AnnotateOptions>();
    CLI::App* app =
        AddSubcommand(cli, "annotate",
                      "把标准输入复制到标准输出，在文本中每个 IPv4 和 IPv6 地址后面加上“ [位置]”；"
                      "每个不同的地址只查询一次，每行的地址有了结果就输出这一行");
    AddJobsOption(*app, options->jobs);
    return {app, [app, options] { return RunAnnotate(*app, *options); }};
}

} // namespace iploc

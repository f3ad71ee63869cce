// iploc lookup: addresses from the command line or from stdin, answered in input order.
#include "app/cli/commands.h"
#include "app/cli/line_input.h"
#include "app/cli/lookup_output.h"
#include "app/cli/lookup_run.h"
#include "text/encoding.h"

#include <algorithm>
#include <cstdio>

namespace iploc {
namespace {

// The addresses as given, a format name that ParseLookupFormat checks later, and the --jobs text,
// which JobsOf checks against 1 to 64 or replaces with the settings' value when it was not given.
struct LookupOptions {
    std::vector<std::string> addresses;
    std::string format = "text";
    std::string jobs;
};

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t\r\f\v") == std::string::npos;
}

// The addresses of the command line in order; "-" stands for the lines of stdin (blank lines
// hold no address and are skipped).
class CommandLineAddresses : public AddressSource {
public:
    // Holds references to the arguments and to the stop signal, so both must outlive the source;
    // in RunLookup they are the options and the LookupRun.
    CommandLineAddresses(const std::vector<std::string>& arguments, const StopSignal& stop)
        : arguments_(arguments), stop_(stop) {}

    // The row number is ignored: addresses come in argument order. Each "-" yields the lines of
    // stdin, skipping blank ones, until the input ends or a stop is requested; then the next
    // argument follows. An empty Text means no address is left. Example: arguments a, -, b with
    // stdin "x\n\ny" give a, x, y, b. A second "-" finds stdin already ended and yields nothing.
    Text AddressOfRow(std::int64_t) override {
        while (next_ < arguments_.size()) {
            if (arguments_[next_] != "-") return Utf8ToText(arguments_[next_++]);
            std::optional<std::string> line;
            while ((line = stdin_.Next(stop_)) && IsBlank(*line)) {
            }
            if (line) return Utf8ToText(*line);
            ++next_;
        }
        return {};
    }

private:
    const std::vector<std::string>& arguments_;
    const StopSignal& stop_;
    LineInput stdin_;
    std::size_t next_ = 0;
};

// Writes each answer as it comes; counts what goes to the exit status.
class LookupPrinter {
public:
    explicit LookupPrinter(LookupFormat format) : format_(format) {}

    // Each line is flushed at once, so a reader on a pipe sees every answer as it arrives. In text
    // format an answer without values prints an empty line, so stderr names that address.
    void Print(const FinishedRow& row) {
        const std::string ip = TextToUtf8(row.address);
        const std::string line = LookupLine(format_, ip, row.answer) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        if (row.answer.refused) {
            ++refused_;
            std::fprintf(stderr, "iploc: 位置服务拒绝查询“%s”（%s）\n", ip.c_str(),
                         TextToUtf8(row.answer.reason).c_str());
        } else if (format_ == LookupFormat::Text && ResultText(row.answer.values).empty()) {
            std::fprintf(stderr, "iploc: “%s”没有已知的位置\n", ip.c_str());
        }
    }
    std::int64_t Refused() const { return refused_; }

private:
    LookupFormat format_;
    std::int64_t refused_ = 0;
};

// The checks come in order: addresses given, none empty, a known format, a valid --jobs; only then
// is the service started. Without "-", jobs is capped at the number of addresses; for example,
// --jobs 8 with three addresses gives 3. A single address without "-" goes through RunOne, which
// retries one request, instead of through the pipeline.
int RunLookup(const CLI::App& app, const LookupOptions& options) {
    const std::vector<std::string>& addresses = options.addresses;
    if (addresses.empty()) return UsageError(app, "缺少要查询的地址（写 - 则从标准输入逐行读取）");
    if (std::find(addresses.begin(), addresses.end(), std::string()) != addresses.end())
        return UsageError(app, "地址不能是空的");
    const std::optional<LookupFormat> format = ParseLookupFormat(options.format);
    if (!format)
        return UsageError(app, "不认识的输出格式“" + options.format + "”：可选 text、tsv、csv、json");
    Settings settings = LoadSettings();
    std::optional<int> jobs = JobsOf(app, options.jobs, settings.jobs);
    if (!jobs) return kExitBadInput;
    const bool fromStdin = std::find(addresses.begin(), addresses.end(), "-") != addresses.end();
    if (!fromStdin) jobs = std::min<int>(*jobs, static_cast<int>(addresses.size()));
    if (!EnsureService(settings)) return kExitFailed;

    const std::string header = LookupHeader(*format);
    if (!header.empty()) std::printf("%s\n", header.c_str());
    LookupRun run(settings, *jobs);
    CommandLineAddresses source(addresses, run.Stop());
    LookupPrinter printer(*format);
    const auto print = [&](const FinishedRow& row) { printer.Print(row); };
    const LookupRunReport report = addresses.size() == 1 && !fromStdin
                                       ? run.RunOne(Utf8ToText(addresses.front()), print)
                                       : run.Run(source, print);
    // Giving up takes precedence over refusals. A refused address makes the exit status
    // kExitBadInput, even though the other lines were printed.
    if (report.gaveUp) {
        std::fprintf(stderr, "iploc: %s\n", GaveUpMessage(settings, report.lastFailure).c_str());
        return kExitFailed;
    }
    return printer.Refused() > 0 ? kExitBadInput : kExitOk;
}

} // namespace

// The options live in a shared_ptr that the run closure captures, since CLI11 writes into them
// during parsing, after this function has returned.
Subcommand DefineLookupCommand(CLI::App& cli) {
    auto options = std::make_shared<LookupOptions>();
    CLI::App* app = AddSubcommand(
        cli, "lookup", "查询地址的位置，按输入的顺序每个地址输出一行；地址写作 - 时从标准输入逐行读取");
    app->add_option("地址", options->addresses, "IPv4 或 IPv6 地址，原样发给位置服务；- 表示标准输入的各行")
        ->type_name("");
    app->add_option("-f,--format", options->format,
                    "输出格式：text（五项连写，与窗口显示的相同；默认）、tsv 或 csv（首行为列名）、"
                    "json（每行一个对象）")
        ->type_name("格式");
    AddJobsOption(*app, options->jobs);
    return {app, [app, options] { return RunLookup(*app, *options); }};
}

} // namespace iploc

// iploc: the command-line front end of the lookup workflows.
#include "app/cli/commands.h"
#include "app/cli/summary_command.h"
#include "app/settings.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr const char* kFooter =
    "Environment:\n"
    "  IPLOC_SERVICE_HOST  host[:port] of the location service (requests go to\n"
    "                      https://HOST/json?ip=ADDRESS)\n"
    "  IPLOC_JOBS          lookups a batch keeps in flight, 1 to 64 (default 8; --jobs wins)\n"
    "  IPLOC_HOME          program directory holding the store 数据暂存库.edb and the\n"
    "                      exported workbooks (default: the executable's directory when\n"
    "                      writable, else $XDG_DATA_HOME/iploc)\n"
    "Exit status: 0 success, 1 failure, 2 bad input, 130 interrupted.";
constexpr const char* kOnDemandNote =
    "\nWith IPLOC_SERVICE_HOST unset, lookup and batch start the iploc-service beside iploc when\n"
    "nothing listens at the build's default host; it stops by itself after 10 idle minutes.";

bool NamesSubcommand(CLI::App& cli, const std::string& word) {
    const auto matches = cli.get_subcommands([&word](CLI::App* sub) { return sub->check_name(word); });
    return !matches.empty();
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"iploc - find the location of IPv4 and IPv6 addresses through an HTTPS location service",
                 "iploc"};
    cli.require_subcommand(1);
    cli.footer(std::string(kFooter) + kOnDemandNote);

    std::string address;
    auto* lookup = cli.add_subcommand("lookup", "Look up one address; prints country, province, city, area "
                                                "and carrier joined without separator");
    lookup->add_option("ADDRESS", address, "the address, sent as given (not trimmed)")->required();

    std::string workbook;
    auto* batch =
        cli.add_subcommand("batch", "Look up column A of the workbook's first sheet into the store, "
                                    "resuming at the row after the stored records");
    batch->add_option("WORKBOOK", workbook, ".xlsx or .xls workbook")->required();
    std::optional<int> jobs;
    batch
        ->add_option("-j,--jobs", jobs,
                     "lookups in flight at once (1 = one at a time; default IPLOC_JOBS or 8)")
        ->check(CLI::Range(1, iploc::Settings::kMostJobs));

    auto* exportCommand = cli.add_subcommand(
        "export", "Write every stored record into columns A-F of a copy of WORKBOOK, saved in the program "
                  "directory as 归属地查询结果<13 digits>.xlsx");
    exportCommand->add_option("WORKBOOK", workbook, ".xlsx or .xls workbook")->required();
    bool summarySheet = false;
    exportCommand->add_flag("--summary", summarySheet,
                            "导出的工作簿另加一个工作表“统计”：按国家、省份、运营商统计的个数和占比");

    iploc::SummaryOptions summaryOptions;
    auto* summary = iploc::AddSummaryCommand(cli, summaryOptions);

    auto* count = cli.add_subcommand("count", "Print the number of stored records");

    bool assumeYes = false;
    auto* clear = cli.add_subcommand("clear", "Empty the store (asks first)");
    clear->add_flag("-y,--yes", assumeYes, "clear without asking");

    // A first word that names no subcommand gets a message that says so.
    if (argc > 1 && argv[1][0] != '-' && !NamesSubcommand(cli, argv[1])) {
        std::fprintf(stderr, "iploc: unknown subcommand '%s'; run iploc --help for the list\n", argv[1]);
        return iploc::kExitBadInput;
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 prints the message (or the help); a usage error is bad input, exit status 2.
        const int status = cli.exit(error);
        return status == 0 ? 0 : iploc::kExitBadInput;
    }

    if (*lookup) return iploc::RunLookupCommand(address);
    if (*batch) return iploc::RunBatchCommand(workbook, jobs);
    if (*exportCommand) return iploc::RunExportCommand(workbook, summarySheet);
    if (*summary) return iploc::RunSummaryCommand(summaryOptions);
    if (*count) return iploc::RunCountCommand();
    if (*clear) return iploc::RunClearCommand(assumeYes);
    return iploc::kExitBadInput;
}

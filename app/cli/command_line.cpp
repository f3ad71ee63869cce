/*
 * Gives the CLI11 command line Chinese help and error messages. UseChineseHelp installs a
 * formatter that lines option descriptions up by display width, and AddSubcommand gives each
 * subcommand the same help flag and group. The UsageError overloads print the message, the usage
 * line and a hint to run --help, then return kExitBadInput; a parse error is reported against the
 * subcommand that was chosen. UnexpectedArguments and JobsOf use the same path for leftover
 * arguments and bad --jobs values.
 */
#include "app/cli/command_line.h"

#include "app/settings.h"
#include "text/terminal_width.h"

#include <cstdio>

namespace iploc {
namespace {

// This one width serves both the formatter's column_width and the padding in make_option.
constexpr int kOptionColumn = 26;

// CLI11's help lined up by display width: the names of positionals and values are Chinese, whose
// characters take two columns for three bytes.
class ChineseFormatter : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* option, bool isPositional) const override {
        const std::string left = "  " + make_option_name(option, isPositional) + make_option_opts(option);
        // The width is counted in display columns rather than bytes, so a three-character Chinese
        // name counts 6 columns, not 9 bytes.
        const int width = TerminalColumns(left);
        // A left part narrower than 26 columns is padded up to 26; a width of 20 gets 6 spaces. A
        // wider left part puts the description on the next line, indented 26 columns.
        const std::string gap = width < kOptionColumn ? std::string(std::size_t(kOptionColumn - width), ' ')
                                                      : "\n" + std::string(kOptionColumn, ' ');
        return left + gap + make_option_desc(option) + "\n";
    }
};

const CLI::App& Chosen(const CLI::App& cli) {
    const std::vector<CLI::App*> chosen = cli.get_subcommands();
    // This is the first subcommand that was parsed, or the root app when none was.
    return chosen.empty() ? cli : *chosen.front();
}

std::string CommandName(const CLI::App& app) {
    // A subcommand "batch" is shown as "iploc batch", and the root keeps its own name.
    return app.get_parent() == nullptr ? app.get_name() : "iploc " + app.get_name();
}

// The option a CLI11 message is about ("--jobs: 1 required TEXT missing" is about --jobs).
std::string OptionOf(const std::string& message) {
    const std::size_t colon = message.find(':');
    // Only a message that starts with '-' and contains a colon names an option; for "--jobs: ..."
    // the result is "--jobs".
    if (message.rfind('-', 0) != 0 || colon == std::string::npos) return {};
    return message.substr(0, colon);
}

} // namespace

void UseChineseHelp(CLI::App& cli) {
    auto formatter = std::make_shared<ChineseFormatter>();
    formatter->label("Usage", "用法");
    formatter->label("OPTIONS", "选项");
    formatter->label("SUBCOMMAND", "子命令");
    formatter->label("SUBCOMMANDS", "子命令");
    formatter->label("Positionals", "参数");
    formatter->label("REQUIRED", "（必需）");
    formatter->column_width(kOptionColumn);
    cli.formatter(formatter);
    cli.option_defaults()->group("选项");
    cli.set_help_flag("-h,--help", "显示这段说明并退出");
}

CLI::App* AddSubcommand(CLI::App& cli, const std::string& name, const std::string& description) {
    CLI::App* sub = cli.add_subcommand(name, description);
    sub->group("子命令");
    sub->set_help_flag("-h,--help", "显示这段说明并退出");
    return sub;
}

int UsageError(const CLI::App& app, const std::string& messageUtf8) {
    const std::string name = CommandName(app);
    const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter());
    // The usage line is left empty when the formatter is not a CLI::Formatter.
    const std::string usage = formatter ? formatter->make_usage(&app, name) : std::string();
    std::fprintf(stderr, "iploc: %s\n%s运行“%s --help”查看说明。\n", messageUtf8.c_str(), usage.c_str(),
                 name.c_str());
    return kExitBadInput;
}

int UsageError(const CLI::App& cli, const CLI::ParseError& error) {
    const std::string option = OptionOf(error.what());
    // An ArgumentMismatch means a value is missing or extra, and any other error about an option
    // means a bad value. A message that names no option gets the general text.
    const std::string message = option.empty() ? "命令行参数有误"
                                : error.get_name() == "ArgumentMismatch"
                                    ? "选项 " + option + " 的值缺少或多余"
                                    : "选项 " + option + " 的值不对";
    return UsageError(Chosen(cli), message);
}

int UnexpectedArguments(const CLI::App& cli, const CLI::App* chosen) {
    const CLI::App& app = chosen ? *chosen : cli;
    // The leftovers of the root and of the chosen subcommand are joined, and only the first one is
    // reported.
    std::vector<std::string> extras = cli.remaining();
    if (chosen) {
        const std::vector<std::string> more = chosen->remaining();
        extras.insert(extras.end(), more.begin(), more.end());
    }
    if (extras.empty()) return kExitOk;
    const std::string& first = extras.front();
    // A lone "-" does not count as an option and falls through to the argument messages.
    if (first.rfind('-', 0) == 0 && first.size() > 1) return UsageError(app, "不认识的选项“" + first + "”");
    // With no subcommand chosen, the first leftover is taken as an unknown subcommand name.
    if (chosen == nullptr) return UsageError(app, "不认识的子命令“" + first + "”");
    return UsageError(app, "多余的参数“" + first + "”");
}

void AddJobsOption(CLI::App& app, std::string& text) {
    app.add_option("-j,--jobs", text,
                   "同时进行的查询数，1到64（默认取环境变量 IPLOC_JOBS，否则为8；1即逐个查询）")
        ->type_name("N");
}

std::optional<int> JobsOf(const CLI::App& app, const std::string& text, int fallback) {
    // Empty text means the option was not given, so the value from the settings is used.
    if (text.empty()) return fallback;
    const std::optional<int> jobs = ParseJobs(text);
    // The error is printed here, so a caller only needs to return kExitBadInput when the result is
    // empty.
    if (!jobs)
        UsageError(app, "选项 --jobs 的值必须是1到" + std::to_string(Settings::kMostJobs) +
                            "的整数，而不是“" + text + "”");
    return jobs;
}

} // namespace iploc

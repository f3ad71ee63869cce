// What the subcommands of iploc share: how each one is defined and run, the exit statuses,
// and the Chinese words of the help and of usage errors.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace iploc {

// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitInterrupted = 130;

// A subcommand: its definition in the command line (options, help texts) and what runs it
// once it has been chosen and its options are read. Each subcommand's source file has one
// Define...Command(CLI::App&) that adds it; main lists them.
struct Subcommand {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

// Gives `cli` the Chinese labels of the help ("用法", "选项", ...) and a help flag described in
// Chinese; subcommands added afterwards inherit them.
void UseChineseHelp(CLI::App& cli);

// Adds a subcommand in the group "子命令", with the Chinese help flag.
CLI::App* AddSubcommand(CLI::App& cli, const std::string& name, const std::string& description);

// Writes "iploc: " + `messageUtf8`, the short usage of `app` (the root or a subcommand) and
// where to find its help to stderr; returns kExitBadInput.
int UsageError(const CLI::App& app, const std::string& messageUtf8);

// The usage error for a parse failure of CLI11 (an option without its value, ...), in Chinese.
int UsageError(const CLI::App& cli, const CLI::ParseError& error);

// Arguments that no option or positional of the parsed command took (`chosen` is the subcommand,
// or nullptr when none was named): the usage error for the first of them, or kExitOk when none.
int UnexpectedArguments(const CLI::App& cli, const CLI::App* chosen);

// Adds -j,--jobs (lookups in flight) to `app`, its value read into `text`.
void AddJobsOption(CLI::App& app, std::string& text);
// The lookups in flight that the --jobs value `text` asks for, `fallback` when it was not given;
// nullopt, after the usage error, when it is not a whole number from 1 to 64.
std::optional<int> JobsOf(const CLI::App& app, const std::string& text, int fallback);

} // namespace iploc

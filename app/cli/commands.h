// The subcommands of iploc: each drives the same workflows as the window.
#pragma once

#include <optional>
#include <string>

namespace iploc {

// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitInterrupted = 130;

int RunLookupCommand(const std::string& addressUtf8);
// `jobs`, when given, replaces the lookups in flight of the settings (IPLOC_JOBS).
int RunBatchCommand(const std::string& workbookUtf8, std::optional<int> jobs);
// With `summarySheet`, the workbook also gets the sheet "统计" (iploc export --summary).
int RunExportCommand(const std::string& workbookUtf8, bool summarySheet = false);
int RunCountCommand();
int RunClearCommand(bool assumeYes);

} // namespace iploc

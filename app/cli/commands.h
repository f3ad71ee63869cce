// The subcommands of iploc, one Define...Command per subcommand (each in a file of its own);
// main adds them in this order, which is also the order of the help.
#pragma once

#include "app/cli/command_line.h"

namespace iploc {

Subcommand DefineLookupCommand(CLI::App& cli);   // lookup_command.cpp
Subcommand DefineAnnotateCommand(CLI::App& cli); // annotate_command.cpp
Subcommand DefineBatchCommand(CLI::App& cli);    // batch_command.cpp
Subcommand DefineExportCommand(CLI::App& cli);   // export_command.cpp
Subcommand DefineSummaryCommand(CLI::App& cli);  // summary_command.cpp
Subcommand DefineCountCommand(CLI::App& cli);    // store_commands.cpp
Subcommand DefineClearCommand(CLI::App& cli);    // store_commands.cpp

} // namespace iploc

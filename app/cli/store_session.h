// What the commands that work on the store share: starting the application as the window
// does, and the refusal of a workbook that is not there.
#pragma once

#include "app/application.h"

#include <string>

namespace iploc {

// Opens the store the way the window does; false when it cannot be used (the reason is on
// stderr: a locked store as the window words it, otherwise the path that failed).
bool OpenStore(Application& app);

// The command line names a workbook that must be there: the window's export fills a new one
// when nothing is at the path, a command is more likely a typing error. False (with the
// workbook module's reason on stderr) when nothing is there.
bool WorkbookIsThere(const std::string& pathUtf8);

} // namespace iploc

// Starting a program that outlives its starter, and watching it without being its parent.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace iploc {

struct DetachedStart {
    enum class Failure { None, Log, Fork, Exec };
    int pid = -1;                    // the started program's process id; -1 when it was not started
    Failure failure = Failure::None; // the step that failed when pid is -1
    int error = 0;                   // that step's errno
};

// Starts the program `argv[0]` (a path) with `argv` so that it belongs to no one: in a
// session of its own (setsid) and a grandchild of the caller (double fork), so the
// terminal's Ctrl-C does not reach it, it is not a child the caller must wait for, and it
// goes on when the caller ends. It runs in "/" with stdin from /dev/null, stdout and stderr
// appended to `logFile` (created with mode 0600 when missing), no signal blocked or ignored,
// and none of the caller's other descriptors (a store lock held by the caller must not
// outlive it in the program). Returns once the program has been executed or has failed to.
DetachedStart StartDetached(const std::vector<std::string>& argv, const std::filesystem::path& logFile);

// True while the process `pid` runs. A process that has ended but has not been reaped yet
// (a zombie) counts as ended.
bool ProcessRunning(int pid);

} // namespace iploc

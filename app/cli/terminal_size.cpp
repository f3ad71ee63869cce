/*
 * Reads a descriptor's terminal width from the kernel's window size, falling back to $COLUMNS and
 * then 80.
 */
#include "app/cli/terminal_size.h"

#include <cstdlib>
#include <sys/ioctl.h>

namespace iploc {

int TerminalWidth(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    const char* columns = std::getenv("COLUMNS");
    // A non-numeric or non-positive $COLUMNS counts as unset.
    const int fromEnvironment = columns ? std::atoi(columns) : 0;
    return fromEnvironment > 0 ? fromEnvironment : 80;
}

} // namespace iploc

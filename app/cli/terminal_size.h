// The width of the terminal a stream goes to, for output that must fit on one line.
#pragma once

namespace iploc {

// The columns of the terminal that descriptor `fd` writes to: its window size, else $COLUMNS,
// else 80.
int TerminalWidth(int fd);

} // namespace iploc

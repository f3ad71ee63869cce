// How many terminal columns a UTF-8 text takes, so that a line can be cut to fit the terminal.
#pragma once

#include <string>
#include <string_view>

namespace iploc {

// Columns `utf8` takes: East Asian wide and fullwidth characters (Chinese among them) two,
// combining marks and other zero-width characters none, everything else one. A byte that does
// not start a valid UTF-8 sequence counts as one column.
int DisplayWidth(std::string_view utf8);

// `utf8` when it fits in `columns`; else its longest start that fits together with "...",
// followed by "..." (never a character cut in half). Empty when not even "..." fits.
std::string FitToWidth(std::string_view utf8, int columns);

} // namespace iploc

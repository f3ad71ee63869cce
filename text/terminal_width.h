// How wide text is on a terminal, for output laid out in columns.
#pragma once

#include <string>
#include <string_view>

namespace iploc {

// The columns a terminal gives `utf8`: two for wide and fullwidth characters (Chinese, fullwidth
// forms), none for combining marks, format and control characters, one for every other character
// and for each byte that is not UTF-8.
int TerminalColumns(std::string_view utf8);

// `utf8` when it fits in `columns`; else its longest start that fits together with "...",
// followed by "..." (never a character cut in half). Empty when not even "..." fits.
std::string FitToColumns(std::string_view utf8, int columns);

} // namespace iploc

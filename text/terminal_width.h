// How wide text is on a terminal, for output laid out in columns.
#pragma once

#include <string_view>

namespace iploc {

// The columns a terminal gives `utf8`: two for wide and fullwidth characters (Chinese, fullwidth
// forms), none for combining marks and format characters, one for every other character and for
// each byte that is not UTF-8.
int TerminalColumns(std::string_view utf8);

} // namespace iploc

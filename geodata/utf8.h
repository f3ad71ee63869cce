// Telling UTF-8 text from other bytes.
#pragma once

#include <string_view>

namespace iploc {

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

} // namespace iploc

// Which converter decodes a charset that a web page declares.
#pragma once

#include <string_view>

namespace iploc {

// For some names ICU's converter is a strict national standard, while web pages and
// Windows mean the code page that extends it; decoding such a page with the strict table
// would lose every character outside the standard. Given the name of the converter that
// ICU opened for a declared charset (ucnv_getName), this returns the converter to use
// instead, or an empty name when ICU's own is right:
//   GB2312, EUC-CN, csGB2312, x-euc-cn, GB_2312-80, chinese, iso-ir-58, ... -> code page 936
//   EUC-KR, csEUCKR, ...                                                   -> code page 949
// Going by the opened converter covers every spelling and alias that ICU accepts.
std::string_view WiderConverterFor(std::string_view icuConverterName);

} // namespace iploc

#include "text/charset_names.h"

namespace iploc {
namespace {

struct Widening {
    std::string_view strictConverter; // what ICU opens for the family's names
    std::string_view codePage;        // the code page that pages mean by them
};

// ICU 72's converter names. Should a later ICU rename one, its names keep ICU's choice.
constexpr Widening kWidenings[] = {
    {"ibm-1383_P110-1999", "windows-936-2000"},        // GB2312 as EUC-CN: GB 2312 only
    {"ibm-5478_P100-1995", "windows-936-2000"},        // GB_2312-80: the bare 7-bit character set
    {"ibm-970_P110_P110-2006_U2", "windows-949-2000"}, // EUC-KR: KS X 1001 only
};

} // namespace

std::string_view WiderConverterFor(std::string_view icuConverterName) {
    for (const auto& widening : kWidenings) {
        if (icuConverterName == widening.strictConverter) return widening.codePage;
    }
    return {};
}

} // namespace iploc

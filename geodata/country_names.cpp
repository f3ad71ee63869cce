#include "geodata/country_names.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unordered_map>

namespace iploc {

namespace {

using NameTable = std::unordered_map<std::string, std::string>;

// ICU's name of the region `code` (upper case); empty when it has none, in which case ICU
// gives the code back.
std::string IcuName(const char* code) {
    icu::UnicodeString name;
    icu::Locale("", code).getDisplayCountry(icu::Locale("zh", "CN"), name);
    std::string utf8;
    name.toUTF8String(utf8);
    return utf8 == code ? std::string() : utf8;
}

// The codes of ISO 3166, named once, so that a lookup costs a hash probe rather than an ICU
// call. Other codes (user-assigned ones such as XK or EU) are rare and asked of ICU each time.
NameTable BuildNameTable() {
    NameTable names;
    for (const char* const* code = icu::Locale::getISOCountries(); *code; ++code) {
        if (std::string name = IcuName(*code); !name.empty()) names.emplace(*code, std::move(name));
    }
    return names;
}

} // namespace

std::string ChineseCountryName(std::string_view code) {
    static const NameTable names = BuildNameTable();
    if (code.size() != 2) return {};
    std::string upper(code);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper[0] < 'A' || upper[0] > 'Z' || upper[1] < 'A' || upper[1] > 'Z') return {};
    const auto found = names.find(upper);
    return found != names.end() ? found->second : IcuName(upper.c_str());
}

} // namespace iploc

/*
 * Tests how pipe-separated region text becomes a Location in its two field orders, how country
 * codes get Chinese names through ICU, and the UTF-8 check. LocationFromCountryAreaText reads
 * country|area|province|city|isp. LocationFromCountryCodeText reads country|province|city|isp|code
 * and puts the code's Chinese name in place of the country when there is one.
 */
#include "geodata/country_names.h"
#include "geodata/region_text.h"
#include "geodata/utf8.h"

#include <gtest/gtest.h>

namespace iploc {
namespace {

TEST(RegionText, MapsBothFieldOrdersAndTakesZeroForNotKnown) {
    EXPECT_EQ(LocationFromCountryAreaText("中国|华东|江苏省|南京市|电信"),
              (Location{"中国", "江苏省", "南京市", "华东", "电信"}));
    EXPECT_EQ(LocationFromCountryAreaText("美国|0|0|0|Level3"), (Location{"美国", "", "", "", "Level3"}));
    // A text in which every field is "0" gives the default Location, not nullopt.
    EXPECT_EQ(LocationFromCountryAreaText("0|0|0|0|0"), Location{});
    // A "0" inside a value is kept; only a whole field of "0" means "not known".
    EXPECT_EQ(LocationFromCountryAreaText("|00|0 |x0|"), (Location{"", "0 ", "x0", "00", ""}));

    EXPECT_EQ(LocationFromCountryCodeText("United States|California|Mountain View|Google LLC|US"),
              (Location{"美国", "California", "Mountain View", "", "Google LLC"}));
    EXPECT_EQ(LocationFromCountryCodeText("中国|江苏省|南京市|电信|CN"),
              (Location{"中国", "江苏省", "南京市", "", "电信"}));
    // Without a code ICU knows, the text's own country stays.
    EXPECT_EQ(LocationFromCountryCodeText("Somewhere|0|0|0|0").value().country, "Somewhere");
    // When ChineseCountryName gives an empty name for the code, the text's own country is kept.
    EXPECT_EQ(LocationFromCountryCodeText("Somewhere|0|0|0|Q1").value().country, "Somewhere");
}

TEST(RegionText, RefusesTextsWithoutExactlyFiveFields) {
    // The last text has six fields, the sixth empty, so a trailing separator counts as a field.
    for (const char* text : {"", "a|b|c|d", "a|b|c|d|e|f", "a|b|c|d|e|"}) {
        EXPECT_EQ(SplitRegionText(text), std::nullopt) << text;
        EXPECT_EQ(LocationFromCountryAreaText(text), std::nullopt) << text;
    }
    // Four separators make five empty fields, which is accepted.
    EXPECT_TRUE(SplitRegionText("||||"));
}

TEST(CountryNames, NamesCodesInChineseThroughIcu) {
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"US", "美国"}, {"us", "美国"}, {"CN", "中国"}, {"JP", "日本"}, {"DE", "德国"}, {"XK", "科索沃"},
        {"", ""},       {"U", ""},      {"USA", ""},    {"Q1", ""},     {"AP", ""},     {"中国", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChineseCountryName(c.code), c.name) << c.code;
    }
}

TEST(Utf8, TellsWellFormedTextFromOtherBytes) {
    EXPECT_TRUE(IsValidUtf8(""));
    // Holds four-byte sequences, including the largest code point UTF-8 allows, and all of it is
    // valid.
    EXPECT_TRUE(IsValidUtf8("ascii 中国 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"));
    const char* bad[] = {
        "\xD6\xD0\xB9\xFA", // code page 936
        "\xE4\xB8",         // cut short
        "\xC0\xAF",         // overlong
        "\xE0\x80\xAF",     // overlong, three bytes
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\x80",             // stray continuation byte
        "\xE4\xB8\x41",     // continuation byte missing
    };
    for (const char* text : bad) {
        EXPECT_FALSE(IsValidUtf8(text)) << testing::PrintToString(text);
    }
}

} // namespace
} // namespace iploc

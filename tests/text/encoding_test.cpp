#include "text/encoding.h"
#include "text/terminal_width.h"

#include <gtest/gtest.h>

namespace iploc {
namespace {

using namespace std::string_literals;

const Text kZhong = "\xD6\xD0"; // 中 in code page 936
const std::string kZhongUtf8 = "\xE4\xB8\xAD";

TEST(Utf16Buffers, AnsiToUtf16TerminatorRules) {
    struct Case {
        Text text;
        bool cutAtNul;
        Bytes expected;
    } cases[] = {
        {"", false, ""},
        {"A", false, "A\0\0\0"s},
        {"A", true, "A\0"s},
        {kZhong, false, "\x2D\x4E\0\0"s},
        {"ab\0cd"s, false, "a\0b\0\0\0"s}, // cut at the first zero byte
        {"\0ab"s, false, ""},
        {"\x80", false, "\xAC\x20\0\0"s}, // 0x80 is the euro sign in code page 936
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiToUtf16(c.text, c.cutAtNul), c.expected) << c.text;
}

TEST(Utf16Buffers, CutUtf16AtNul) {
    struct Case {
        Bytes buffer;
        bool withTerminator;
        Bytes expected;
    } cases[] = {
        {"", true, ""},
        {"a", true, ""},
        {"\0\0a\0"s, true, ""},
        {"a\0b\0c"s, false, "a\0b\0"s}, // 5 bytes, no zero unit: the odd byte is dropped
        {"a\0\0\0b\0"s, true, "a\0\0\0"s},
        {"a\0b\0"s, true, "a\0b\0\0\0"s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutUtf16AtNul(c.buffer, c.withTerminator), c.expected);
}

TEST(Utf16Buffers, ToMultiByteStopsAtFirstZeroUnit) {
    EXPECT_EQ(Utf16ToMultiByte("a\0b\0\0\0c\0"s, 936), "ab");
    EXPECT_EQ(Utf16ToMultiByte("\0\0a\0"s, 936), "");
    EXPECT_EQ(Utf16ToMultiByte("", 65001), "");
    EXPECT_EQ(Utf16ToAnsi("\x2D\x4E\0\0"s), kZhong);
    EXPECT_EQ(Utf16ToText("\x2D\x4E"s, 65001), kZhongUtf8);
    EXPECT_EQ(Utf16ToText("\x2D\x4E"s), kZhong) << "code page 0 is code page 936";
    EXPECT_EQ(Utf16ToMultiByte("a\0"s, 123456), "") << "an unknown code page gives nothing";
}

std::u16string UnitsOf(char32_t c) {
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

TEST(Utf16Buffers, EveryUnmappableCharacterBecomesAQuestionMark) {
    // Invisible (default-ignorable) characters included: they must not vanish from a text.
    const char32_t unmappable[] = {
        0x0E01,  // Thai
        0x1F600, // outside the BMP
        0x00AD,  // soft hyphen
        0x034F,  // combining grapheme joiner
        0x061C,  // Arabic letter mark
        0x180E,  // Mongolian vowel separator
        0x200B,  // zero width space
        0x200D,  // zero width joiner
        0x202E,  // right-to-left override
        0x2060,  // word joiner
        0xFE0F,  // variation selector
        0xFEFF,  // zero width no-break space (byte-order mark)
        0xE0001, // language tag
    };
    for (const char32_t c : unmappable) {
        const std::u16string units = u"a" + UnitsOf(c) + u"b";
        EXPECT_EQ(Utf16ToAnsi(U16ToUtf16Buffer(units, true)), "a?b")
            << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_EQ(U16ToText(units), "a?b") << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_EQ(Utf8ToAnsi(U16ToUtf8(units)), "a?b") << std::hex << static_cast<std::uint32_t>(c);
    }
    EXPECT_EQ(Utf16ToText(U16ToUtf16Buffer(u"a\u200Bb", false), 1252), "a?b") << "other code pages alike";
    // Unpaired surrogates have no form in any code page.
    const struct {
        std::u16string units;
        Text expected;
    } lone[] = {
        {u"\xD800"s + u"a", "?a"}, {u"a\xD800"s, "a?"}, {u"\xDC00"s + u"a", "?a"}, {u"\xDC00\xD800"s, "??"}};
    for (const auto& c : lone) {
        EXPECT_EQ(Utf16ToAnsi(U16ToUtf16Buffer(c.units, true)), c.expected);
        EXPECT_EQ(U16ToText(c.units), c.expected);
    }
}

TEST(Utf8ToAnsi, ConvertsAndNeverFails) {
    struct Case {
        std::string utf8;
        Text expected;
    } cases[] = {
        {"", ""},
        {kZhongUtf8, kZhong},
        {"ip=1.2.3.4", "ip=1.2.3.4"},
        {"a\xFF"
         "b",
         "a?b"},           // invalid byte: U+FFFD, which code page 936 lacks
        {"\xE4\xB8", "?"}, // truncated sequence
        {"a\0"
         "\xE4\xB8\xAD"s,
         "a"},                    // cut at the first zero byte
        {"\xE2\x82\xAC", "\x80"}, // euro sign
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.expected) << c.utf8;
    EXPECT_EQ(TextToUtf16("a\xFF"), "a\0\xFD\xFF\0\0"s) << "invalid UTF-8 becomes U+FFFD";
    EXPECT_EQ(TextToUtf16(kZhong, 936), "\x2D\x4E\0\0"s);
}

TEST(EdgeHelpers, RoundTripThroughUtf8AndUtf16) {
    const Text text = "ab" + kZhong + "\xA1\xA1";
    EXPECT_EQ(Utf8ToText(TextToUtf8(text)), text);
    EXPECT_EQ(U16ToText(TextToU16(text)), text);
    EXPECT_EQ(TextToUtf8(kZhong), kZhongUtf8);
    EXPECT_EQ(U16ToUtf8(Utf8ToU16("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
    EXPECT_EQ(TextToUtf8("a\0b"s), "a\0b"s) << "edge helpers keep zero bytes";
}

TEST(EdgeHelpers, DecodeCharsetKnowsIcuNamesOnly) {
    Text out = "unchanged";
    EXPECT_FALSE(DecodeCharsetToText("abc", "no-such-charset", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(DecodeCharsetToText(kZhongUtf8, "utf-8", out));
    EXPECT_EQ(out, kZhong);
    EXPECT_TRUE(DecodeCharsetToText("\xA4\xA4", "big5", out)); // 中 in Big5
    EXPECT_EQ(out, kZhong);
    // A byte-order mark names the encoding; only a leading one is dropped.
    EXPECT_TRUE(DecodeCharsetToText("\xEF\xBB\xBF"
                                    "a\xEF\xBB\xBF"
                                    "b",
                                    "UTF-8", out));
    EXPECT_EQ(out, "a?b");
}

TEST(EdgeHelpers, NationalCharsetNamesDecodeAsTheirWindowsCodePage) {
    // 镕 is in GBK but not in GB 2312 (its second byte is below 0xA1); 똠 is in code page
    // 949 but not in KS X 1001, and code page 936 lacks it: one "?", no stray bytes.
    const Text gbkOnly = Utf8ToText("镕");
    ASSERT_LT(static_cast<unsigned char>(gbkOnly[1]), 0xA1);
    const Text chinese = "a" + gbkOnly + kZhong + "\x80";
    const Bytes uhcOnly = Utf16ToMultiByte(U16ToUtf16Buffer(u"\uB620", false), 949);
    ASSERT_LT(static_cast<unsigned char>(uhcOnly[0]), 0xA1);
    const struct {
        const char* charset;
        Bytes bytes;
        Text expected;
    } cases[] = {
        {"GB2312", chinese, chinese},
        {"gb2312", chinese, chinese},
        {"EUC-CN", chinese, chinese},
        {"csGB2312", chinese, chinese},
        {"x-euc-cn", chinese, chinese},
        {"GB_2312-80", chinese, chinese},
        {"chinese", chinese, chinese},
        {"iso-ir-58", chinese, chinese},
        {"csISO58GB231280", chinese, chinese},
        {"gbk", chinese, chinese},
        {"GBK", chinese, chinese},
        {"cp936", chinese, chinese},
        {"x-gbk", chinese, chinese},
        {"windows-936", chinese, chinese},
        {"EUC-KR", "a" + uhcOnly + "b", "a?b"},
        {"euc-kr", "a" + uhcOnly + "b", "a?b"},
        {"csEUCKR", "a" + uhcOnly + "b", "a?b"},
        {"ks_c_5601-1987", "a" + uhcOnly + "b", "a?b"},
    };
    for (const auto& c : cases) {
        Text out;
        EXPECT_TRUE(DecodeCharsetToText(c.bytes, c.charset, out)) << c.charset;
        EXPECT_EQ(out, c.expected) << c.charset;
    }
}

} // namespace
} // namespace iploc

namespace iploc {
namespace {

TEST(TerminalColumns, WideNarrowAndZeroWidthCharacters) {
    const struct {
        const char* utf8;
        int columns;
    } cases[] = {
        {"", 0},
        {"8.8.8.8", 7},
        {"中国移动", 8},
        {"Level3美国", 10},
        {"ＡＢ", 4},      // fullwidth forms
        {"e\xCC\x81", 1}, // e and a combining acute accent
        {"a\xE2\x80\x8B"
         "b",
         2},             // a zero-width space between
        {"\xC2\xB7", 1}, // U+00B7, ambiguous: narrow outside East Asian terminals
        {"\xFF"
         "a",
         2}, // a byte that is not UTF-8 still takes its column
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalColumns(c.utf8), c.columns) << c.utf8;
}

} // namespace
} // namespace iploc

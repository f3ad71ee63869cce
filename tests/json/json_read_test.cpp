// Parsing and reading: the lookups' road (Parse, GetText, Clear) and the typed reads.
#include "text/encoding.h"

#include "json/json_object.h"
#include <gtest/gtest.h>
#include <limits>

namespace iploc {
namespace {

using namespace std::string_literals;

// Source files are UTF-8; the object speaks code page 936.
Text Cp(const char* utf8) {
    // Converts a UTF-8 literal into the object's code-page-936 Text, so that expected values
    // spelled in this source compare equal to what GetText returns.
    return Utf8ToText(utf8);
}

// Parses json and, on failure, records a non-fatal failure that shows the input; the object is
// still returned, so the test goes on with whatever Parse left behind.
JsonObject Parsed(const Text& json) {
    JsonObject object;
    EXPECT_TRUE(object.Parse(json)) << json;
    return object;
}

// A null value and an empty text both read back as "". A path starting with "da." reaches the same
// member as the bare name.
TEST(JsonRead, ServiceAnswer) {
    JsonObject object;
    ASSERT_TRUE(
        object.Parse(Cp(R"({"ip":"1.2.3.4","country":"中国","province":"广东省","city":"","area":null,)"
                        R"("isp":"电信"})")));
    EXPECT_EQ(object.GetText("country"), Cp("中国"));
    EXPECT_EQ(object.GetText("province"), Cp("广东省"));
    EXPECT_EQ(object.GetText("city"), "");
    EXPECT_EQ(object.GetText("area"), "");
    EXPECT_EQ(object.GetText("isp"), Cp("电信"));
    EXPECT_EQ(object.GetText("da.country"), Cp("中国"));
    // Clear leaves an empty object, not null, so the root serializes as "{}" and every earlier
    // member is gone.
    EXPECT_TRUE(object.Clear());
    EXPECT_EQ(object.GetText("country"), "");
    EXPECT_EQ(object.ToJsonText(), "{}");
}

// Each path is read three ways. The JSON form from GetText(path, true) must equal
// GetJsonText(path). The plain form flattens arrays into comma-joined text: [1,[2,3],{"k":4},[]]
// gives "1,2,3,[object Object]," because the inner empty array adds an empty piece after the last
// comma. Numbers come back in a canonical form (12.50 → 12.5, 1e21 → 1e+21, -0 → 0).
TEST(JsonRead, TextByKindOfValue) {
    auto object =
        Parsed(R"({"t":"a b","n":12.50,"i":100,"big":1e21,"small":1e-7,"neg":-0,"yes":true,"no":false,)"
               R"("nul":null,"o":{"x":1},"a":[1,"a",null],"nested":[1,[2,3],{"k":4},[]],"e":{}})");
    struct Case {
        const char* path;
        Text plain, json;
    } cases[] = {
        {"t", "a b", R"("a b")"},
        {"n", "12.5", "12.5"},
        {"i", "100", "100"},
        {"big", "1e+21", "1e+21"},
        {"small", "1e-7", "1e-7"},
        {"neg", "0", "0"},
        {"yes", "true", "true"},
        {"no", "false", "false"},
        {"nul", "", "null"},
        {"missing", "", ""},
        {"missing.deeper", "", ""},
        {"nul.deeper", "", ""},
        {"o", "[object Object]", R"({"x":1})"},
        {"a", "1,a,", R"([1,"a",null])"},
        {"nested", "1,2,3,[object Object],", R"([1,[2,3],{"k":4},[]])"},
        {"e", "[object Object]", "{}"},
        {"a[1]", "a", R"("a")"},
        {"o.x", "1", "1"},
    };
    // A missing path gives "" in both forms, while a present null gives "null" in the JSON form
    // only; this lets a caller tell them apart.
    for (const auto& c : cases) {
        EXPECT_EQ(object.GetText(c.path), c.plain) << c.path;
        EXPECT_EQ(object.GetText(c.path, true), c.json) << c.path;
        EXPECT_EQ(object.GetJsonText(c.path), c.json) << c.path;
    }
    // Without a path, GetText reads the root.
    EXPECT_EQ(object.GetText(), "[object Object]");
}

// Parse answers false exactly when the root ends up null: the literal null, empty input and
// truncated input all count. Surrounding whitespace is accepted.
TEST(JsonRead, ParseResultTellsWhetherTheRootHoldsAValue) {
    struct Case {
        Text json;
        bool accepted;
        Text rootText;
    } cases[] = {
        {"0", true, "0"},
        {"false", true, "false"},
        {"[1,2]", true, "1,2"},
        {R"("1+2")", true, "1+2"}, // a top-level string stays a string
        {" \t\r\n{} ", true, "[object Object]"},
        {"null", false, ""},
        {"", false, ""},
        {R"({"country")", false, ""},
        {"{}\0garbage"s, true, "[object Object]"}, // the text ends at its first zero byte
    };
    for (const auto& c : cases) {
        JsonObject object;
        EXPECT_EQ(object.Parse(c.json), c.accepted) << c.json;
        EXPECT_EQ(object.GetText(), c.rootText) << c.json;
    }
    EXPECT_EQ(Parsed("[1,2]").GetText("[1]"), "2");
}

// A failed Parse discards the previous document ("country" was "x"). The root becomes null: its
// type is 0, a member below it has type -1 and its JSON form is "null". Clear turns it back into
// an empty object of type 4.
TEST(JsonRead, FailedParseLeavesNullUntilClear) {
    for (const Text json : {"null", "", R"({"country")"}) {
        auto object = Parsed(R"({"country":"x"})");
        EXPECT_FALSE(object.Parse(json)) << json;
        EXPECT_EQ(object.GetText("country"), "");
        EXPECT_EQ(object.GetText(), "");
        EXPECT_EQ(object.GetText("", true), "null");
        EXPECT_EQ(object.GetType(), 0);
        EXPECT_EQ(object.GetType("country"), -1);
        EXPECT_TRUE(object.Clear());
        EXPECT_EQ(object.ToJsonText(), "{}");
        EXPECT_EQ(object.GetType(), 4);
    }
}

// A second Parse replaces the whole document and does not merge into it, so "city" from the first
// text is gone.
TEST(JsonRead, SecondParseReplacesTheWholeDocument) {
    auto object = Parsed(R"({"country":"a","city":"b"})");
    ASSERT_TRUE(object.Parse(R"({"country":"c"})"));
    EXPECT_EQ(object.GetText("country"), "c");
    EXPECT_EQ(object.GetText("city"), "");
    EXPECT_EQ(object.ToJsonText(), R"({"country":"c"})");
}

// Copy construction and assignment share one engine, so edits through either object show in both.
// Parse and SetUpEngine give the object a fresh document, and earlier copies keep the old one.
// Clear empties the shared document in place, as the assigned copy shows.
TEST(JsonRead, CopiesShareTheDocumentUntilParse) {
    JsonObject object;
    ASSERT_TRUE(object.Parse(R"({"a":1})"));
    JsonObject copy(object);
    object.SetValue("b", "x");
    EXPECT_EQ(copy.GetText("b"), "x") << "a copy sees changes";
    EXPECT_EQ(copy.GetEngine(), object.GetEngine());
    ASSERT_TRUE(object.Parse(R"({"c":2})"));
    EXPECT_EQ(copy.ToJsonText(), R"({"a":1,"b":"x"})") << "an earlier copy keeps the old document";
    EXPECT_NE(copy.GetEngine(), object.GetEngine());
    // By now the two objects hold separate documents, so clearing the copy leaves the original
    // alone.
    copy.Clear();
    EXPECT_EQ(object.ToJsonText(), R"({"c":2})");
    JsonObject assigned;
    assigned = object;
    object.Clear();
    EXPECT_EQ(assigned.ToJsonText(), "{}");
    object.SetUpEngine();
    object.SetValue("d", "1");
    EXPECT_EQ(assigned.ToJsonText(), "{}") << "SetUpEngine gives a fresh document too";
}

TEST(JsonRead, CharacterConversions) {
    // \u escapes are decoded; U+0E01 (Thai) and U+1F600 have no code page 936 form.
    auto object = Parsed(Cp(R"({"esc":"\u4e2d\u56fd","e":"caf\u00e9\u0e01","emoji":"\ud83d\ude00!",)"
                            R"("raw":"€","ab":"a\\b","ctl":"\u0001\u200d\n","q":"\"\/",)"
                            R"("shy":"a\u00adb\u200bc\ufeff"})"));
    EXPECT_EQ(object.GetText("esc"), Cp("中国"));
    EXPECT_EQ(object.GetText("e"), Cp("café?"));
    EXPECT_EQ(object.GetText("emoji"), "?!");
    EXPECT_EQ(object.GetText("shy"), "a?b?c?") << "invisible characters are not dropped";
    EXPECT_EQ(object.GetText("raw"), "\x80") << "0x80 is the euro sign in code page 936";
    EXPECT_EQ(object.GetText("ab"), "a\\b");
    // The JSON form doubles the backslash again.
    EXPECT_EQ(object.GetText("ab", true), R"("a\\b")");
    EXPECT_EQ(object.GetText("esc", true), Cp(R"("中国")"));
    // The escape class is written as lowercase \u escapes, the short escapes as such.
    EXPECT_EQ(object.GetText("ctl", true), R"("\u0001\u200d\n")");
    // An escaped solidus is written back unescaped.
    EXPECT_EQ(object.GetText("q", true), R"("\"/")");
}

// Numbers that overflow a double still parse, and no error number is reported. They read as
// "Infinity" or "-Infinity" in plain text, as null in JSON text, and as ±infinity from GetNumber.
// A 400-digit integer overflows the same way as a large exponent. An underflowing value becomes 0.
TEST(JsonRead, NumbersBeyondTheRangeOfADoubleReadAsInfinities) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string manyDigits = "1" + std::string(400, '0');
    struct Case {
        Text json;
        Text plain, asJson;
        double number;
    } cases[] = {
        {"1e999", "Infinity", "null", inf},
        {"-1e999", "-Infinity", "null", -inf},
        {"-1E+400", "-Infinity", "null", -inf},
        {"0.5e309", "Infinity", "null", inf},
        {manyDigits, "Infinity", "null", inf},
        {"-" + manyDigits + ".5", "-Infinity", "null", -inf},
        {"1e-999", "0", "0", 0}, // too small: zero
        {"1e308", "1e+308", "1e+308", 1e308},
        // Each replaced number keeps its place among the others.
        {"[1,1e999,2.5,-1e999,3]", "1,Infinity,2.5,-Infinity,3", "[1,null,2.5,null,3]", 0},
    };
    for (const auto& c : cases) {
        JsonObject object;
        ScriptErrorInfo info;
        // The error information is filled by Parse. Its Number staying 0 shows that the overflow
        // is not treated as an error.
        ASSERT_TRUE(object.Parse(c.json, false, &info)) << c.json;
        EXPECT_EQ(info.Number, 0);
        EXPECT_EQ(object.GetText(), c.plain) << c.json;
        EXPECT_EQ(object.GetText("", true), c.asJson) << c.json;
        EXPECT_EQ(object.GetNumber(), c.number) << c.json;
    }
    auto object = Parsed(R"({"a":1e999,"b":[7,-2e999]})");
    // An infinite value keeps the number type code 2.
    EXPECT_EQ(object.GetType("a"), 2);
    EXPECT_EQ(object.GetText("a"), "Infinity");
    EXPECT_EQ(object.GetNumber("b[1]"), -inf);
    EXPECT_EQ(object.GetText("b[1]"), "-Infinity");
    EXPECT_EQ(object.ArrayGetText(1, "b", true), "null");
    // Serializing the whole document writes each infinity as null in its own place.
    EXPECT_EQ(object.ToJsonText(), R"({"a":null,"b":[7,null]})");
}

// Each unpaired surrogate escape becomes one "?" in both forms. A low half followed by a high half
// does not pair, so it gives two.
TEST(JsonRead, LoneSurrogateEscapesParseAndReadAsQuestionMarks) {
    struct Case {
        Text json;
        const char* path;
        Text plain, asJson;
    } cases[] = {
        {R"("\ud800")", "", "?", R"("?")"},
        {R"("\udc00x")", "", "?x", R"("?x")"},
        {R"("x\uDBFFy")", "", "x?y", R"("x?y")"},
        {R"("\ud800\u4e2d")", "", Cp("?中"), Cp(R"("?中")")},
        {R"("\ud800\ud83d\ude00\udc00")", "", "???", R"("???")"}, // lone, a pair (no 936 form), lone
        {R"("\udc00\ud800")", "", "??", R"("??")"}, // a low half before a high one pairs with nothing
        {R"({"a":"\ud800","b":"ok","c":"\\\udc00\n"})", "b", "ok", R"("ok")"},
        {R"({"a":"\ud800","b":"ok","c":"\\\udc00\n"})", "c", "\\?\n", R"("\\?\n")"},
        {R"(["\ud800",1e999,"\udc00"])", "", "?,Infinity,?", R"(["?",null,"?"])"},
    };
    for (const auto& c : cases) {
        JsonObject object;
        ASSERT_TRUE(object.Parse(c.json)) << c.json;
        EXPECT_EQ(object.GetText(c.path), c.plain) << c.json;
        EXPECT_EQ(object.GetText(c.path, true), c.asJson) << c.json;
    }
    // A member name may hold one too; a path spells it with the same escape.
    auto object = Parsed(R"({"\ud800":1,"k":"\udfff"})");
    TextList names;
    EXPECT_EQ(object.GetMemberNames(names), 2);
    EXPECT_EQ(names, (TextList{"?", "k"}));
    EXPECT_EQ(object.GetText(R"(['\ud800'])"), "1");
    EXPECT_EQ(object.GetText(R"(['\udc00'])"), "") << "another lone unit is another name";
    EXPECT_EQ(object.ToJsonText(), R"({"?":1,"k":"?"})");
}

TEST(JsonRead, TextsEndAtTheirFirstZeroCharacter) {
    struct Case {
        Text json;
        const char* path;
        Text plain, asJson;
    } cases[] = {
        {R"("x\u0000y")", "", "x", R"("x\u0000y")"},
        {R"("\u0000y")", "", "", R"("\u0000y")"},
        {R"(["a\u0000b","c"])", "", "a", R"(["a\u0000b","c"])"}, // the joined text ends there
        {R"(["a\u0000b","c"])", "[1]", "c", R"("c")"},
        {R"({"k":"\u4e2d\u0000\u56fd"})", "k", Cp("中"), Cp(R"("中\u0000国")")},
    };
    for (const auto& c : cases) {
        JsonObject object;
        ASSERT_TRUE(object.Parse(c.json)) << c.json;
        EXPECT_EQ(object.GetText(c.path), c.plain) << c.json;
        EXPECT_EQ(object.GetText(c.path, true), c.asJson) << c.json;
    }
    // Names, leaf values and array members are texts too: each ends at its zero.
    auto object = Parsed(R"({"n\u0000ame":["p\u0000q"],"b":"1\u00002"})");
    TextList texts;
    EXPECT_EQ(object.GetMemberNames(texts), 2);
    EXPECT_EQ(texts, (TextList{"n", "b"}));
    EXPECT_EQ(object.GetLeafValues(texts, "", true), 2);
    EXPECT_EQ(texts, (TextList{"p", "1"}));
    EXPECT_EQ(object.ArrayGetText(0, R"(['n\u0000ame'])"), "p");
}

// The codes seen here are 0 for null or missing, 1 for boolean, 2 for number, 4 for object, 5 for
// array and 6 for text. -1 is for a path through a missing or null parent and for the path "a b".
// A member of a text or an index past the end of an array gives 0.
TEST(JsonRead, TypeCodes) {
    auto object = Parsed(R"({"t":"x","n":1,"b":false,"o":{},"a":[],"z":null})");
    struct Case {
        const char* path;
        int code;
    } cases[] = {
        {"t", 6}, {"n", 2},          {"b", 1},    {"o", 4},   {"a", 5},    {"z", 0},    {"missing", 0},
        {"", 4},  {"missing.x", -1}, {"z.x", -1}, {"t.x", 0}, {"a[0]", 0}, {"a b", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(object.GetType(c.path), c.code) << c.path;
}

// GetMemberNames clears the list first (so "stale" is gone) and returns the count. An array has no
// names and gives 0 with an empty list.
TEST(JsonRead, MemberNamesAndCounts) {
    auto object = Parsed(R"({"a":1,"b":{"x\r\ny":1,"":2},"c":[1,2,3],"a":4})");
    TextList names{"stale"};
    EXPECT_EQ(object.GetMemberNames(names), 3);
    EXPECT_EQ(names, (TextList{"a", "b", "c"})) << "a repeated name keeps its first place";
    EXPECT_EQ(object.GetText("a"), "4") << "and takes the last value";
    // Every name comes back whole, also one holding a line break and an empty last one.
    EXPECT_EQ(object.GetMemberNames(names, "b"), 2);
    EXPECT_EQ(names, (TextList{"x\r\ny", ""}));
    EXPECT_EQ(object.GetMemberNames(names, "c"), 0);
    EXPECT_TRUE(names.empty());
    // GetCount counts array elements only. An object, a number or an unresolvable path gives 0.
    EXPECT_EQ(object.GetCount("c"), 3);
    EXPECT_EQ(object.GetCount("b"), 0);
    EXPECT_EQ(object.GetCount("a"), 0);
    EXPECT_EQ(object.GetCount("missing.x"), 0);
}

// A text converts only when all of it, after trimming blanks, is a decimal number (" -1.5e2 " →
// -150). "12a", hex and "Infinity" give 0, true gives -1, and containers, including the
// one-element [5], give 0.
TEST(JsonRead, NumbersFromValues) {
    auto object = Parsed(R"({"n":2.5,"t":"12","sp":" -1.5e2 ","word":"12a","hex":"0x10","inf":"Infinity",)"
                         R"("yes":true,"no":false,"o":{"x":1},"a":[5],"z":null})");
    struct Case {
        const char* path;
        double number;
    } cases[] = {
        {"n", 2.5},  {"t", 12}, {"sp", -150}, {"word", 0}, {"hex", 0}, {"inf", 0},
        {"yes", -1}, {"no", 0}, {"o", 0},     {"a", 0},    {"z", 0},   {"missing", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(object.GetNumber(c.path), c.number) << c.path;
}

// In plain form only text members read as text. In JSON form a null member gives "null", while an
// index out of range, including -1, gives "".
TEST(JsonRead, ArrayMembers) {
    auto object = Parsed(R"({"a":["x",7,{"k":"v"},null],"o":{"0":"zero"}})");
    EXPECT_EQ(object.ArrayGetText(0, "a"), "x");
    EXPECT_EQ(object.ArrayGetText(1, "a"), "") << "only text members read as plain text";
    EXPECT_EQ(object.ArrayGetText(1, "a", true), "7");
    EXPECT_EQ(object.ArrayGetText(2, "a", true), R"({"k":"v"})");
    EXPECT_EQ(object.ArrayGetText(3, "a", true), "null");
    EXPECT_EQ(object.ArrayGetText(9, "a", true), "");
    EXPECT_EQ(object.ArrayGetText(-1, "a", true), "");
    // On an object the index is turned into a member name, so 0 reaches the member "0".
    EXPECT_EQ(object.ArrayGetText(0, "o"), "zero") << "an index on an object names a member";
    EXPECT_EQ(object.ArrayGetObject(2, "a").GetText("k"), "v");
    EXPECT_EQ(object.ArrayGetObject(9, "a").GetType(), 0);
}

// GetObject returns a deep copy: edits to the copy or the source do not cross. A scalar is copied
// as that scalar, and a missing path gives a null object.
TEST(JsonRead, GetObjectIsAnIndependentCopy) {
    auto object = Parsed(R"({"o":{"x":"1","in":{"y":[1,2]}},"t":"text","n":5})");
    auto sub = object.GetObject("o");
    EXPECT_EQ(sub.GetText("x"), "1");
    EXPECT_EQ(sub.GetText("in.y"), "1,2");
    sub.SetValue("x", "changed");
    object.SetValue("o.in.y", "also changed");
    EXPECT_EQ(object.GetText("o.x"), "1");
    EXPECT_EQ(sub.GetText("in.y"), "1,2");
    EXPECT_EQ(object.GetObject("t").GetText(), "text") << "a text stays a text";
    EXPECT_EQ(object.GetObject("n").GetNumber(), 5);
    auto none = object.GetObject("missing");
    EXPECT_EQ(none.GetType(), 0);
    EXPECT_EQ(none.ToJsonText(), "null");
    // The copy is what JSON text would carry: holes become null.
    object.AssignJson("h", "[1,2,3]");
    object.Remove("h[1]");
    EXPECT_EQ(object.GetObject("h").ToJsonText(), "[1,null,3]");
}

// By default only the node's direct scalar members are listed, with nulls skipped and containers
// left out. The true flag descends depth-first in document order, giving 6 values here. The list
// is cleared first.
TEST(JsonRead, LeafValues) {
    auto object = Parsed(R"({"t":"x","o":{"y":"y","deep":[true,{"z":2.5}]},"n":3,"z":null,"last":""})");
    TextList values{"stale"};
    EXPECT_EQ(object.GetLeafValues(values), 3);
    EXPECT_EQ(values, (TextList{"x", "3", ""})) << "an empty last value is kept";
    EXPECT_EQ(object.GetLeafValues(values, "", true), 6);
    EXPECT_EQ(values, (TextList{"x", "y", "true", "2.5", "3", ""}));
    EXPECT_EQ(object.GetLeafValues(values, "o.deep"), 1);
    EXPECT_EQ(values, (TextList{"true"}));
    // A text node has no members, so the result is 0 and an empty list.
    EXPECT_EQ(object.GetLeafValues(values, "t"), 0);
    EXPECT_TRUE(values.empty());
    // A value holding the separator the values were once joined with stays whole.
    const Text separator = Cp("[2020年7月20日20时0分0秒]");
    // SetValue reports success with true. The value is then read back as a single entry.
    ASSERT_TRUE(object.SetValue("t", "a" + separator + "b"));
    object.GetLeafValues(values);
    EXPECT_EQ(values.front(), "a" + separator + "b");
}

} // namespace
} // namespace iploc

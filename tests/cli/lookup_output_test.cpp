// The lines of `iploc lookup` in each form.
#include "app/cli/lookup_output.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

namespace iploc {
namespace {

// Sets all five values. The last one holds a quote, a comma and a tab, so each format's escaping
// shows in its expected line.
RememberedAnswer Known() {
    RememberedAnswer answer;
    const char* values[] = {"中国", "北京", "北京", "海淀", "联\"通,\t"};
    // The loop runs to answer.values.size(), so it relies on that array having exactly the five
    // entries listed.
    for (std::size_t i = 0; i < answer.values.size(); ++i)
        answer.values[i] = Utf8ToText(values[i]);
    return answer;
}

TEST(LookupLine, GivesEachFormItsFieldsQuotedAsItNeeds) {
    RememberedAnswer refused;
    // A refused answer has only a reason. Text then prints nothing, Csv prints the address with
    // empty fields, and Json prints an error field.
    refused.refused = true;
    refused.reason = "400 Bad Request";
    const struct {
        LookupFormat format;
        RememberedAnswer answer;
        const char* line;
    } cases[] = {
        {LookupFormat::Text, Known(), "中国北京北京海淀联\"通,\t"},
        {LookupFormat::Tsv, Known(), "1.2.3.4\t中国\t北京\t北京\t海淀\t联\"通, "},
        {LookupFormat::Csv, Known(), "1.2.3.4,中国,北京,北京,海淀,\"联\"\"通,\t\""},
        {LookupFormat::Json, Known(),
         R"({"ip":"1.2.3.4","country":"中国","province":"北京","city":"北京","area":"海淀","isp":"联\"通,\t"})"},
        {LookupFormat::Text, refused, ""},
        {LookupFormat::Csv, refused, "1.2.3.4,,,,,"},
        {LookupFormat::Json, refused, R"({"ip":"1.2.3.4","error":"400 Bad Request"})"},
    };
    // Tsv turns the tab inside a field into a space. Csv doubles the quote and wraps the whole
    // field in quotes.
    for (const auto& c : cases)
        EXPECT_EQ(LookupLine(c.format, "1.2.3.4", c.answer), c.line) << int(c.format);
    EXPECT_EQ(LookupHeader(LookupFormat::Csv), "ip,country,province,city,area,isp");
    // Json has no header line, while Csv names the six fields in line order.
    EXPECT_EQ(LookupHeader(LookupFormat::Json), "");
    EXPECT_FALSE(ParseLookupFormat("xml"));
    EXPECT_EQ(ParseLookupFormat("json"), LookupFormat::Json);
}

} // namespace
} // namespace iploc

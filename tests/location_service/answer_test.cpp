/*
 * Checks the JSON body AnswerLookup builds for an address query. Status 200 comes with "ip"
 * followed by country, province, city, area and isp, always in that order. An unknown address gets
 * empty strings. Blanks around the address are trimmed before parsing, and the body echoes the
 * trimmed address. A missing parameter or an unparsable address gets status 400 and an error
 * object, which nlohmann::json must accept.
 */
#include "location_service/answer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace iploc {
namespace {

// A locator whose overlay knows 1.0.0.0/24 and 2400:cb00::/32.
Locator TestLocator() {
    Range range{*ParseIpv4("1.0.0.0"), *ParseIpv4("1.0.0.255"),
                Location{"中国", "北京市", "\"引号\"", "back\\slash", "tab\there\x01"}, 1};
    Range6 range6{*ParseIpv6("2400:cb00::"), *ParseIpv6("2400:cb00:ffff:ffff:ffff:ffff:ffff:ffff"),
                  Location{"v6", "", "", "", ""}, 2};
    return Locator(AddressRanges{*RangeTable::Build({range}), *RangeTable6::Build({range6})}, {});
}

TEST(ServiceAnswer, AnswersWithFiveValuesInOrderAndEscapesThem) {
    const Locator locator = TestLocator();
    const std::string ip = "1.0.0.7";
    const HttpAnswer answer = AnswerLookup(locator, &ip);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"ip":"1.0.0.7","country":"中国","province":"北京市","city":"\"引号\"",)"
                           R"("area":"back\\slash","isp":"tab\there\u0001"})");

    const std::string unknown = "8.8.8.8";
    EXPECT_EQ(AnswerLookup(locator, &unknown).body,
              R"({"ip":"8.8.8.8","country":"","province":"","city":"","area":"","isp":""})");
}

TEST(ServiceAnswer, AnswersIpv6AndAddressesWithBlanksAround) {
    const Locator locator = TestLocator();
    const struct {
        std::string ip;
        const char* body;
    } cases[] = {
        {"2400:cb00::5",
         R"({"ip":"2400:cb00::5","country":"v6","province":"","city":"","area":"","isp":""})"},
        {"2001:4860::1", R"({"ip":"2001:4860::1","country":"","province":"","city":"","area":"","isp":""})"},
        {" 1.0.0.7\t", R"({"ip":"1.0.0.7","country":"中国","province":"北京市","city":"\"引号\"",)"
                       R"("area":"back\\slash","isp":"tab\there\u0001"})"},
        {"\xE3\x80\x80::1 ",
         R"({"ip":"::1","country":"本机地址","province":"","city":"","area":"","isp":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        const HttpAnswer answer = AnswerLookup(locator, &c.ip);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, c.body);
    }
}

TEST(ServiceAnswer, RefusesMissingAndMalformedAddressesWithJson) {
    // A default Locator is enough here, since these requests are refused before any lookup result
    // matters. A null pointer stands for an absent ip parameter.
    const Locator locator;
    const HttpAnswer missing = AnswerLookup(locator, nullptr);
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body, R"({"error":"missing ip parameter"})");

    const struct {
        std::string ip;
        const char* body;
    } cases[] = {
        {"", R"({"error":"invalid address","ip":""})"},
        {" 1.2. 3.4", R"({"error":"invalid address","ip":" 1.2. 3.4"})"},
        {"::1%lo", R"({"error":"invalid address","ip":"::1%lo"})"},
        {"1.2.3.4\"}", R"({"error":"invalid address","ip":"1.2.3.4\"}"})"},
        {"中国", R"({"error":"invalid address","ip":"中国"})"},
        // Bytes that are not UTF-8 (here code page 936 text) are replaced, so the body stays JSON.
        {"\xD6\xD0", "{\"error\":\"invalid address\",\"ip\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        const HttpAnswer answer = AnswerLookup(locator, &c.ip);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body, c.body);
        // The refused input is echoed back, so each error body must still parse as JSON.
        EXPECT_TRUE(nlohmann::json::accept(answer.body));
    }
}

} // namespace
} // namespace iploc

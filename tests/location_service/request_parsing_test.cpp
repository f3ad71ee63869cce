// The service's own reading of raw request bytes: the target's path and ip parameter, the
// request line's length and blanks, and the bytes of an answer.
#include "location_service/json_response.h"
#include "location_service/request_line.h"
#include "location_service/request_target.h"

#include <gtest/gtest.h>

namespace iploc {
namespace {

TEST(RequestTarget, FindsTheLookupPathAndDecodesTheIpParameter) {
    const struct {
        const char* target;
        bool isLookup;
        std::optional<std::string> ip;
    } cases[] = {
        {"/json?ip=1.2.3.4", true, "1.2.3.4"},
        {"/json?a=1&ip=1.2.3.4&ip=5.6.7.8", true, "1.2.3.4"}, // the first one counts
        {"/json?ip=%201.2.3.4", true, " 1.2.3.4"},
        {"/json?ip=1+2", true, "1 2"},
        {"/json?%69p=1.2.3.4", true, "1.2.3.4"}, // names are decoded too
        {"/json?ip=%E4%B8%AD%zz%4", true, "中%zz%4"},
        {"/json?ip", true, ""},
        {"/json?ip=", true, ""},
        {"/json?ipx=1&xip=2", true, std::nullopt},
        {"/json", true, std::nullopt},
        {"/js%6Fn?ip=1.2.3.4", true, "1.2.3.4"},
        {"/json/?ip=1.2.3.4", false, std::nullopt},
        {"/JSON?ip=1.2.3.4", false, std::nullopt},
        {"/", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const LookupTarget target = ParseLookupTarget(c.target);
        EXPECT_EQ(target.isLookup, c.isLookup);
        EXPECT_EQ(target.ip, c.ip);
    }
}

TEST(RequestLine, RefusesLongLinesAndCollapsesBlanksBeforeTheVersion) {
    const struct {
        std::string received;
        RequestLineState state;
        std::string after; // the bytes left once the front is dropped
    } cases[] = {
        {"GET /json?ip=1", RequestLineState::Incomplete, "GET /json?ip=1"},
        {"GET /json?ip=1.2.3.4 HTTP/1.1\r\nHost: h\r\n", RequestLineState::Ready,
         "GET /json?ip=1.2.3.4 HTTP/1.1\r\nHost: h\r\n"},
        {"GET /json?ip=1.2.3.4   HTTP/1.1\r\n", RequestLineState::Ready, "GET /json?ip=1.2.3.4 HTTP/1.1\r\n"},
        {"GET /a HTTP/1.0 HTTP/1.1\n", RequestLineState::Ready, "GET /a HTTP/1.0 HTTP/1.1\n"},
        {"GET /" + std::string(26, 'a') + " HTTP/1.1\r\n", RequestLineState::Ready,
         "GET /" + std::string(26, 'a') + " HTTP/1.1\r\n"}, // 40 bytes: at the limit
        {"GET /" + std::string(27, 'a') + " HTTP/1.1\r\n", RequestLineState::TooLong, ""}, // one more
        {"GET /" + std::string(40, 'a'), RequestLineState::TooLong, ""}, // no end yet, too long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        std::string bytes = c.received;
        std::size_t skip = 99;
        EXPECT_EQ(PrepareRequestLine(bytes.data(), bytes.size(), 40, skip), c.state);
        if (c.state != RequestLineState::TooLong) {
            EXPECT_EQ(bytes.substr(skip), c.after);
        }
    }
}

TEST(JsonResponse, WritesStatusHeadersAndBodyIntoTheReusedBuffer) {
    std::string out = "left over from the last answer";
    FormatJsonResponse(out, 200, R"({"a":"中"})", {.withBody = true, .keepAlive = true});
    EXPECT_EQ(out,
              "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 11\r\n"
              "Connection: keep-alive\r\n\r\n{\"a\":\"中\"}");
    FormatJsonResponse(out, 414, R"({"error":"x"})", {.withBody = false, .keepAlive = false});
    EXPECT_EQ(out, "HTTP/1.1 414 URI Too Long\r\nContent-Type: application/json; charset=utf-8\r\n"
                   "Content-Length: 13\r\nConnection: close\r\n\r\n");
}

} // namespace
} // namespace iploc

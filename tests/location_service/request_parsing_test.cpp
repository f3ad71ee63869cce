// The service's own reading of raw request bytes: the target's path and ip parameter, the
// request line's length and blanks, and the bytes of an answer.
#include "location_service/json_response.h"
#include "location_service/request_line.h"
#include "location_service/request_reader.h"
#include "location_service/request_target.h"

#include <cstring>
#include <gtest/gtest.h>

namespace iploc {
namespace {

// Each row gives a target, whether its percent-decoded path is exactly /json, and the decoded
// value of the first ip parameter. nullopt means no parameter is named ip, while a bare ip or ip=
// gives an empty string. Escapes that cannot be read, such as %zz or a cut-off %4, stay as
// written, and + decodes to a blank.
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

// The limit is 40 bytes, not counting the line end: "GET /" plus 26 letters plus " HTTP/1.1" is
// exactly 40, and one letter more is refused. skip is preset to 99 so that a value left unset
// would show in the comparison.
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
        // In the three-blank row the two extra blanks are absorbed by moving the bytes before them
        // forward two places, so skip is 2 and the kept line has one blank. Where nothing
        // collapses, as with two single-blank versions or an incomplete line, skip is 0.
        EXPECT_EQ(PrepareRequestLine(bytes.data(), bytes.size(), 40, skip), c.state);
        if (c.state != RequestLineState::TooLong) {
            EXPECT_EQ(bytes.substr(skip), c.after);
        }
    }
}

// Feeds `bytes` to a reader `chunk` bytes at a time, parsing after each, and collects the
// requests read ("target|body") until the bytes run out or a request is refused (its
// status is then the last entry).
std::vector<std::string> ReadAll(std::string_view bytes, std::size_t chunk) {
    RequestReader reader;
    std::vector<std::string> read;
    for (;;) {
        // Parse runs before any input too, so an empty reader is seen asking for bytes. After a
        // complete request, NextRequest and continue parse again from bytes already held, which is
        // how a pipelined second request comes out without new input.
        const auto outcome = reader.Parse();
        if (outcome == RequestReader::Outcome::Complete) {
            read.push_back(std::string(reader.request().target()) + "|" + reader.request().body());
            reader.NextRequest();
            continue;
        }
        if (outcome == RequestReader::Outcome::Refused)
            read.push_back(std::to_string(reader.refusedStatus()));
        // A refusal ends the loop even with bytes left over; otherwise the loop ends only once the
        // input is used up and the last parse did not complete.
        if (outcome == RequestReader::Outcome::Refused || bytes.empty()) return read;
        const auto room = reader.Prepare();
        EXPECT_GT(room.size(), 0u);
        // Never more than chunk, the room Prepare offers or the bytes left, so a chunk of 1 gives
        // the reader one byte per Commit.
        const std::size_t size = std::min({chunk, room.size(), bytes.size()});
        std::memcpy(room.data(), bytes.data(), size);
        reader.Commit(size);
        bytes.remove_prefix(size);
    }
}

TEST(RequestReader, ReadsRequestsWholeOrInPiecesAndOneAfterAnother) {
    const std::string pipelined = "GET /json?ip=1.1.1.1 HTTP/1.1\r\nHost: h\r\n\r\n"
                                  "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                                  "GET /json?ip=2.2.2.2   HTTP/1.1\r\n\r\n"; // blanks collapse
    const std::vector<std::string> expected = {"/json?ip=1.1.1.1|", "/x|abc", "/json?ip=2.2.2.2|"};
    // Every chunk size, the whole stream, 7 and 1, must yield the same three requests. The POST
    // body is cut at its Content-Length of 3, so "abc" does not run into the next request line.
    for (std::size_t chunk : {pipelined.size(), std::size_t{7}, std::size_t{1}}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(ReadAll(pipelined, chunk), expected);
    }
}

// A 9000-byte target gives 414 whether or not its line end has arrived, a 17000-byte header field
// gives 431, and a Content-Length of 70000 gives 413 before any body is sent. A blank inside the
// target or a line without a version gives 400. Feeding 1000 bytes at a time shows the refusal
// comes while the request is still partly read.
TEST(RequestReader, RefusesWhatIsTooLargeOrUnreadable) {
    const struct {
        const char* name;
        std::string bytes;
        int status;
    } cases[] = {
        {"request line", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"request line without its end", "GET /" + std::string(9000, 'a'), 414},
        {"header fields", "GET / HTTP/1.1\r\nA: " + std::string(17000, 'a') + "\r\n\r\n", 431},
        {"body", "POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", 413},
        {"blank inside the target", "GET /json?ip= 1.2.3.4 HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /json\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk : {c.bytes.size(), std::size_t{1000}})
            EXPECT_EQ(ReadAll(c.bytes, chunk), std::vector<std::string>{std::to_string(c.status)}) << chunk;
    }
}

// The buffer starts with leftover text, and the expected output shows it is replaced rather than
// appended to. Content-Length counts bytes: the first body has 8 ASCII bytes and one three-byte
// UTF-8 character, so 11. With withBody false, the header still states the body's 13 bytes, but
// the body itself is left out.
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

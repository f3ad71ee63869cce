// The bytes of an answer: status line, headers and JSON body, written into a buffer the
// connection reuses, so an answer costs no allocation once the buffer has grown.
#pragma once

#include <string>
#include <string_view>

namespace iploc {

struct ResponseShape {
    bool withBody = true; // false for HEAD: the headers say the body's length, no body follows
    bool keepAlive = true;
};

// Replaces `out` with the answer: "HTTP/1.1 <status> <reason>", Content-Type
// application/json; charset=utf-8, Content-Length, Connection (keep-alive or close), then
// `body` unless the shape says not.
void FormatJsonResponse(std::string& out, int status, std::string_view body, ResponseShape shape);

// "OK", "Bad Request", ... for the statuses the service sends; "Unknown" for others.
std::string_view ReasonPhrase(int status);

} // namespace iploc

/*
 * Builds the bytes of an HTTP/1.1 answer in a caller's buffer. FormatJsonResponse clears the
 * buffer, then appends the status line (number and ReasonPhrase), the fixed JSON content type,
 * Content-Length, the Connection header and, unless the shape is for HEAD, the body.
 */
#include "location_service/json_response.h"

#include <charconv>

namespace iploc {

namespace {

void AppendNumber(std::string& out, std::size_t number) {
    char digits[24];
    // 24 characters hold every decimal digit of a 64-bit size_t (at most 20), so to_chars always
    // has room.
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

} // namespace

std::string_view ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

void FormatJsonResponse(std::string& out, int status, std::string_view body, ResponseShape shape) {
    out.clear();
    out += "HTTP/1.1 ";
    AppendNumber(out, static_cast<std::size_t>(status));
    out += ' ';
    out += ReasonPhrase(status);
    out += "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ";
    // The length is that of the body even when withBody is false, so a HEAD answer states the
    // length a GET would receive.
    AppendNumber(out, body.size());
    out += shape.keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    if (shape.withBody) out += body;
}

} // namespace iploc

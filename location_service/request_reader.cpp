/*
 * Turns a connection's raw bytes into requests. The connection fills buffer_ through Prepare and
 * Commit, and Parse first runs the request-line check once per request. Parse then feeds the bytes
 * to Beast's parser and maps its limit errors to 431 and 413, and other errors to 400. NextRequest
 * resets the per-request state and leaves unused bytes, such as a pipelined request, in the
 * buffer.
 */
#include "location_service/request_reader.h"

#include "location_service/request_line.h"

#include <algorithm>
#include <boost/beast/http/error.hpp>

namespace iploc {

namespace http = boost::beast::http;

namespace {

constexpr std::size_t kReadChunk = 8 * 1024;
// The parser refuses a head before this is reached (a line, fields, one read beyond).
constexpr std::size_t kMaxBuffered =
    RequestReader::kMaxRequestLine + RequestReader::kMaxHeaderFields + 2 * kReadChunk;

} // namespace

RequestReader::RequestReader() : buffer_(kMaxBuffered) {
    NextRequest();
}

boost::asio::mutable_buffer RequestReader::Prepare() {
    // Asking for no more than the space left keeps prepare below the buffer's maximum size, where
    // Beast would throw.
    return buffer_.prepare(std::min(kReadChunk, buffer_.max_size() - buffer_.size()));
}

void RequestReader::Commit(std::size_t bytes) {
    buffer_.commit(bytes);
}

void RequestReader::NextRequest() {
    parser_.emplace();
    parser_->header_limit(kMaxHeaderFields);
    parser_->body_limit(kMaxBody);
    // Eager parsing goes on into the body in the same put call instead of stopping after the
    // header.
    parser_->eager(true);
    requestLineChecked_ = false;
    refusedStatus_ = 0;
}

RequestReader::Outcome RequestReader::Parse() {
    while (buffer_.size() > 0) {
        // While the line is still Incomplete this check is repeated on each pass, until it is
        // Ready or TooLong.
        if (!requestLineChecked_ && !CheckRequestLine()) return Refuse(414);
        boost::beast::error_code ec;
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more) break;
        if (ec == http::error::header_limit) return Refuse(431);
        if (ec == http::error::body_limit) return Refuse(413);
        if (ec) return Refuse(400);
        if (parser_->is_done()) return Outcome::Complete;
        // The parser made no progress without asking for more, so the loop waits for the next
        // read.
        if (used == 0) break;
    }
    return Outcome::NeedMore;
}

RequestReader::Outcome RequestReader::Refuse(int status) {
    refusedStatus_ = status;
    return Outcome::Refused;
}

// False when the line is too long.
bool RequestReader::CheckRequestLine() {
    const auto data = buffer_.data();
    std::size_t skip = 0;
    const RequestLineState state =
        PrepareRequestLine(static_cast<char*>(data.data()), data.size(), kMaxRequestLine, skip);
    if (state == RequestLineState::TooLong) return false;
    // PrepareRequestLine has already moved the front bytes forward; dropping `skip` bytes leaves a
    // single blank before "HTTP/".
    buffer_.consume(skip);
    requestLineChecked_ = state == RequestLineState::Ready;
    return true;
}

} // namespace iploc

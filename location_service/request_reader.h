// Reads requests out of the bytes of a connection: the request line checked (length, blanks
// before the version), then Beast's parser with limits on the header fields and the body.
// Holds the bytes received and not yet used, so pipelined requests follow one another. No
// I/O here: the connection reads into Prepare() and reports what came with Commit().
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <optional>

namespace iploc {

class RequestReader {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    enum class Outcome {
        NeedMore, // read more bytes (into Prepare())
        Complete, // request() is whole
        Refused,  // refusedStatus() says why: 400, 413, 414 or 431
    };

    // Requests are GETs with a short target; these bounds leave room for any real client.
    static constexpr std::size_t kMaxRequestLine = 8 * 1024;
    static constexpr std::size_t kMaxHeaderFields = 16 * 1024;
    static constexpr std::size_t kMaxBody = 64 * 1024;

    RequestReader();

    // Room for the next read, never empty while the outcome is NeedMore.
    boost::asio::mutable_buffer Prepare();
    void Commit(std::size_t bytes);

    // Goes on with the bytes there are.
    Outcome Parse();
    // Drops the request read and starts on the next; bytes already received stay.
    void NextRequest();

    const Request& request() const { return parser_->get(); }
    int refusedStatus() const { return refusedStatus_; }
    bool headerDone() const { return parser_->is_header_done(); }
    // Bytes received and not yet taken by a request.
    bool HasBytes() const { return buffer_.size() > 0; }
    // Forgets everything received (for reading and dropping what a client still sends).
    void DropBytes() { buffer_.clear(); }

private:
    Outcome Refuse(int status);
    bool CheckRequestLine();

    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    bool requestLineChecked_ = false; // the parser takes the line once it is whole
    int refusedStatus_ = 0;
};

} // namespace iploc

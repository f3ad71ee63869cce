// A raw TLS connection to the service for the tests that need control over the bytes:
// half requests, stalls, oversized heads. Blocking OpenSSL over one socket, every wait
// bounded by a patience given by the caller.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace iploc {

struct RawAnswer {
    int status = 0; // 0 when no whole answer came
    std::string head;
    std::string body;
};

class TlsConnection {
public:
    // Connects to 127.0.0.1:`port` and completes the TLS handshake; throws on failure.
    explicit TlsConnection(int port);
    ~TlsConnection();
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // False when the bytes could not be sent (the server has closed the connection).
    bool Send(std::string_view bytes);
    // Reads one answer: the head up to the blank line, then Content-Length bytes of body.
    RawAnswer ReadAnswer(std::chrono::milliseconds patience = std::chrono::seconds(10));
    // Waits until the server ends the connection (end of stream or reset); false when it
    // is still open after `patience`. Bytes that arrive meanwhile are dropped.
    bool WaitForClose(std::chrono::milliseconds patience);

private:
    // Reads what is there (up to `patience`): bytes read, 0 at the end of the stream or
    // on a failure, -1 when nothing came in time.
    int ReadSome(char* data, int size, std::chrono::milliseconds patience);

    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::string pending_; // bytes read past the last answer
};

} // namespace iploc

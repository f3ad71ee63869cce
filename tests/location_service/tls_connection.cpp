/*
 * Provides a blocking TLS client over one loopback TCP socket, so tests can drive the service byte
 * by byte. The constructor connects and completes the handshake, and it throws on any failure.
 * Handles owns the OpenSSL context, the session and the descriptor. ReadSome is the single read
 * primitive: it calls poll only when OpenSSL holds no decrypted bytes. ReadAnswer and WaitForClose
 * are built on ReadSome, and pending_ carries bytes read past one answer into the next ReadAnswer.
 */
#include "tls_connection.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace iploc {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct TlsConnection::Handles {
    // The session is freed before the context it came from, and the socket is closed last.
    ~Handles() {
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
        if (fd >= 0) ::close(fd);
    }
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    int fd = -1;
};

TlsConnection::TlsConnection(int port) : handles_(std::make_unique<Handles>()) {
    // Sending to a connection the service has cut must fail, not end the test.
    static const bool ignoringSigpipe = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)ignoringSigpipe;
    handles_->context = SSL_CTX_new(TLS_client_method());
    handles_->fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // If this throws, handles_ is already constructed, so its destructor releases whatever was
    // made so far.
    if (!handles_->context || handles_->fd < 0) throw std::runtime_error("cannot make a TLS client");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(handles_->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect");
    handles_->ssl = SSL_new(handles_->context);
    if (!handles_->ssl || SSL_set_fd(handles_->ssl, handles_->fd) != 1 || SSL_connect(handles_->ssl) != 1)
        throw std::runtime_error("TLS handshake failed");
}

TlsConnection::~TlsConnection() = default;

bool TlsConnection::Send(std::string_view bytes) {
    // An empty string counts as sent without touching the connection.
    return bytes.empty() || SSL_write(handles_->ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
}

int TlsConnection::ReadSome(char* data, int size, milliseconds patience) {
    // Bytes OpenSSL has already decrypted are invisible to poll on the socket, so the wait is
    // skipped when any are buffered.
    if (SSL_pending(handles_->ssl) == 0) {
        pollfd waiting{handles_->fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(patience.count()));
        if (ready == 0) return -1;
    }
    const int read = SSL_read(handles_->ssl, data, size);
    if (read > 0) return read;
    // TLS records that carry no data (session tickets) leave nothing to return yet.
    return SSL_get_error(handles_->ssl, read) == SSL_ERROR_WANT_READ ? -1 : 0;
}

RawAnswer TlsConnection::ReadAnswer(milliseconds patience) {
    const auto end = Clock::now() + patience;
    RawAnswer answer;
    std::size_t headEnd = std::string::npos;
    std::size_t length = 0;
    char chunk[4096];
    for (;;) {
        // The head is searched for only until it is found; after it is cut out, pending_ holds
        // only body bytes. With Content-Length: 5 and 8 bytes after the blank line, 5 become the
        // body and 3 stay in pending_ for the next answer.
        if (headEnd == std::string::npos && (headEnd = pending_.find("\r\n\r\n")) != std::string::npos) {
            answer.head = pending_.substr(0, headEnd + 4);
            pending_.erase(0, headEnd + 4);
            const std::size_t field = answer.head.find("Content-Length: ");
            // 16 is the length of "Content-Length: "; the match is case-exact, and without it the
            // body length stays 0.
            if (field != std::string::npos) length = std::stoul(answer.head.substr(field + 16));
        }
        if (headEnd != std::string::npos && pending_.size() >= length) break;
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        // Once the deadline has passed no read is tried, and read is 0, so the partial answer goes
        // back with status 0.
        const int read = left.count() > 0 ? ReadSome(chunk, sizeof chunk, left) : 0;
        if (read == 0) return answer; // closed, failed or out of patience: no whole answer
        // A -1 (nothing in time, or a record without data) only loops back to check the remaining
        // time.
        if (read > 0) pending_.append(chunk, static_cast<std::size_t>(read));
    }
    answer.body = pending_.substr(0, length);
    pending_.erase(0, length);
    // The status is the number after the first space of the status line, e.g. "HTTP/1.1 413 ..."
    // gives 413.
    answer.status = std::stoi(answer.head.substr(answer.head.find(' ') + 1));
    return answer;
}

bool TlsConnection::WaitForClose(milliseconds patience) {
    const auto end = Clock::now() + patience;
    char chunk[4096];
    while (Clock::now() < end) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        // Arriving data and -1 both keep the loop going; only end of stream or a failure counts as
        // closed.
        if (ReadSome(chunk, sizeof chunk, left) == 0) return true;
    }
    return false;
}

} // namespace iploc

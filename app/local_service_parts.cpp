/*
 * Holds the building blocks of the on-demand start: turning a host into a loopback endpoint, a
 * non-blocking connect probe, the flock between starters, the data directory, and the log's
 * rotation and tail. The functions keep no state between calls. A StartLock owns its descriptor,
 * which moves with the object, and closing it in the destructor releases the flock.
 */
#include "app/local_service_parts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace iploc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The poll timeout while a connect is pending; an EINTR restarts the wait at its full length.
constexpr int kConnectWaitMs = 1000;
constexpr std::uintmax_t kLogLimit = 1 << 20;
constexpr std::uintmax_t kTailBytes = 64 * 1024;

// The whole text must be the number: "" fails, "+80" fails because from_chars takes no plus sign,
// and "0", "-1" and "70000" fail the range check.
std::optional<int> PortNumber(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

bool IsLoopbackIpv4(const std::string& name) {
    in_addr address{};
    // inet_pton takes only the four-part dotted form, so "127.1" is refused; the top octet must
    // then be 127.
    return ::inet_pton(AF_INET, name.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The socket's connect has been answered: true when it was accepted.
bool ConnectAccepted(int fd) {
    // POLLOUT reports that the pending connect has finished, in either way.
    pollfd waiting{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, kConnectWaitMs);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t size = sizeof error;
    // A timeout leaves ready at 0 and counts as not accepted; otherwise SO_ERROR tells whether the
    // connect succeeded.
    return ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

std::optional<ServiceEndpoint> LocalEndpoint(const std::string& host) {
    const std::size_t colon = host.rfind(':');
    std::string name = host.substr(0, colon);
    std::optional<int> port = 443;
    if (colon != std::string::npos) port = PortNumber(std::string_view(host).substr(colon + 1));
    if (!port) return std::nullopt;
    if (name == "localhost") name = "127.0.0.1";
    if (!IsLoopbackIpv4(name)) return std::nullopt;
    return ServiceEndpoint{name, *port};
}

bool Listens(const ServiceEndpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
    if (::inet_pton(AF_INET, endpoint.address.c_str(), &address.sin_addr) != 1) return false;
    // Non-blocking so that connect returns EINPROGRESS instead of waiting, and the one-second poll
    // bounds the wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!accepted && errno == EINPROGRESS) accepted = ConnectAccepted(fd);
    ::close(fd);
    return accepted;
}

std::optional<StartLock> StartLock::Acquire(const fs::path& dataDirectory,
                                            std::chrono::steady_clock::time_point deadline,
                                            const std::atomic<bool>* stop) {
    const fs::path path = dataDirectory / "iploc-service.start.lock";
    // The file is created when missing and never removed; only the flock on the open descriptor
    // matters.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A StartLock with fd -1 counts as granted but holds nothing, and its destructor closes
    // nothing.
    if (fd < 0) return StartLock(-1);
    for (;;) {
        // LOCK_NB lets the loop look at the stop flag and the deadline every 10 ms.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return StartLock(fd);
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return StartLock(-1);
        }
        if ((stop != nullptr && stop->load()) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(10ms);
    }
    ::close(fd);
    return std::nullopt;
}

// The moved-from lock gets -1, so only one of the two objects closes the descriptor.
StartLock::StartLock(StartLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StartLock::~StartLock() {
    if (fd_ >= 0) ::close(fd_); // drops the flock
}

std::string PrepareDataDirectory(const fs::path& dataDirectory) {
    std::error_code error;
    // create_directories returns true only when it made the directory, so an existing directory
    // keeps its mode.
    if (fs::create_directories(dataDirectory, error))
        fs::permissions(dataDirectory, fs::perms::owner_all, error);
    if (!error && fs::is_directory(dataDirectory, error)) return {};
    return "不能创建数据目录 " + dataDirectory.string() + "（" +
           (error ? error.message() : std::string("它不是目录")) + "）";
}

std::uintmax_t PrepareLog(const fs::path& logFile) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(logFile, error);
    // A missing log gives an error and 0, the start of the file to come.
    if (error) return 0;
    if (size <= kLogLimit) return size;
    fs::rename(logFile, logFile.string() + ".old", error);
    // When the rename fails, the log keeps its size and keeps growing.
    return error ? size : 0;
}

std::string LogTail(const fs::path& logFile, std::uintmax_t from, int lines) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(logFile, error);
    if (error) return {};
    if (from > size) from = 0; // moved aside and begun anew meanwhile
    // For example, with from 0 and a log of 200 KiB, reading starts 64 KiB before the end.
    if (size - from > kTailBytes) from = size - kTailBytes;
    std::ifstream in(logFile, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::deque<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        // Lines of only spaces, tabs or carriage returns are skipped.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        kept.push_back(std::move(line));
        // The deque keeps only the last `lines` lines read.
        if (static_cast<int>(kept.size()) > lines) kept.pop_front();
    }
    std::string tail;
    for (const std::string& line : kept)
        tail += (tail.empty() ? "" : "\n") + line;
    return tail;
}

} // namespace iploc

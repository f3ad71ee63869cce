// The pieces of the on-demand start (app/local_service.h): where the service listens, whether
// something listens there, the lock between starters, the data directory and the log.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace iploc {

// An IPv4 address and port on this machine.
struct ServiceEndpoint {
    std::string address;
    int port = 0;
};

// The endpoint of `host` ("NAME[:PORT]", port 443 when none is given) when NAME is a
// 127.x.x.x address or "localhost" (taken as 127.0.0.1); nullopt for any other host, a
// bracketed IPv6 host included, and for a port that is not 1-65535.
std::optional<ServiceEndpoint> LocalEndpoint(const std::string& host);

// True when a TCP connection to the endpoint is accepted (one connect, closed at once;
// at most a second when nothing answers at all).
bool Listens(const ServiceEndpoint& endpoint);

// An exclusive flock on "iploc-service.start.lock" in the service's data directory, held
// by one starter at a time from its first look to the service listening. The kernel drops
// it when its holder ends in any way.
class StartLock {
public:
    // Waits for the lock until `deadline` or until `stop` is raised: nullopt then. When the
    // lock file cannot be made, the lock is granted without one.
    static std::optional<StartLock> Acquire(const std::filesystem::path& dataDirectory,
                                            std::chrono::steady_clock::time_point deadline,
                                            const std::atomic<bool>* stop);
    StartLock(StartLock&& other) noexcept;
    StartLock& operator=(StartLock&&) = delete;
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;
    ~StartLock();

private:
    explicit StartLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Creates the data directory when missing (mode 0700, as the service would). Empty when it
// is there; else what went wrong, as UTF-8 text for the user.
std::string PrepareDataDirectory(const std::filesystem::path& dataDirectory);

// Moves a log over 1 MiB aside (to "<log>.old") so the log of the starts does not grow for
// ever; returns the size of the log as it now is, where the next start's lines begin.
std::uintmax_t PrepareLog(const std::filesystem::path& logFile);

// The last `lines` non-empty lines that `logFile` holds from byte `from` on (all of it when
// the file is now shorter), joined with line breaks; empty when there are none.
std::string LogTail(const std::filesystem::path& logFile, std::uintmax_t from, int lines);

} // namespace iploc

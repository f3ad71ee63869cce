/*
 * Runs tinyproxy as a child process for tests. The constructor calls TryStart up to five times;
 * each call picks a loopback port, writes a config into the scratch directory, spawns tinyproxy
 * and polls until the port accepts a connection. A child that exits early is retried on a new
 * port, and one that does not accept within ten seconds is stopped. Terminate sends SIGTERM, waits
 * about two seconds, then sends SIGKILL, and resets pid_ to -1, so the destructor and later calls
 * do nothing.
 */
#include "tests/support/tiny_proxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace iploc::test {
namespace {

using namespace std::chrono_literals;

// A port that was free a moment ago. tinyproxy cannot be told to pick one itself, so a start
// that loses the port to another process is retried with a new one.
std::uint16_t FreeLoopbackPort() {
    // The address is zeroed, so sin_port is 0 and bind lets the kernel choose a port; getsockname
    // reads that port back.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // The socket is closed at once so tinyproxy can bind the port, which is why another process
    // can take it first.
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("tinyproxy fixture: no free port");
    return ntohs(address.sin_port);
}

bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A successful connect means tinyproxy is listening; the connection is closed straight away.
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

void WriteConfig(const std::string& path, std::uint16_t port, const std::string& log,
                 const std::optional<TinyProxy::Credentials>& basicAuth) {
    std::ofstream config(path);
    config << "Port " << port << "\n"
           << "Listen 127.0.0.1\n"
           << "Allow 127.0.0.1\n"
           << "Timeout 60\n"
           << "MaxClients 64\n"
           << "LogFile \"" << log << "\"\n"
           << "LogLevel Connect\n";
    // The BasicAuth line is written only when credentials are given; without it the proxy is open.
    if (basicAuth) config << "BasicAuth " << basicAuth->user << " " << basicAuth->password << "\n";
    // The stream's state is checked after all writes, so it covers both a failed open and a failed
    // write.
    if (!config) throw std::runtime_error("tinyproxy fixture: cannot write " + path);
}

} // namespace

TinyProxy::TinyProxy(std::optional<Credentials> basicAuth) {
    // A throw from TryStart, as when tinyproxy cannot be run, ends the attempts at once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart(basicAuth)) return;
    }
    // Log() reads the log file at the path that every attempt shares.
    throw std::runtime_error("tinyproxy fixture: tinyproxy did not start; log:\n" + Log());
}

TinyProxy::~TinyProxy() {
    Terminate();
}

std::string TinyProxy::Log() const {
    std::ifstream file(directory_ / "tinyproxy.log");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool TinyProxy::TryStart(const std::optional<Credentials>& basicAuth) {
    port_ = FreeLoopbackPort();
    // The config and the log both live in the scratch directory, which is removed with the object.
    const std::string config = directory_ / "tinyproxy.conf";
    WriteConfig(config, port_, directory_ / "tinyproxy.log", basicAuth);
    // -d keeps it in the foreground, as a child this fixture can wait for.
    const char* argv[] = {"tinyproxy", "-d", "-c", config.c_str(), nullptr};
    // posix_spawnp searches PATH; a start that cannot run tinyproxy throws, because a new port
    // would not change that.
    if (::posix_spawnp(&pid_, "tinyproxy", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        pid_ = -1;
        throw std::runtime_error("tinyproxy fixture: cannot run tinyproxy (is it installed?)");
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(port_)) return true;
        int status = 0;
        // With WNOHANG, waitpid returns pid_ only once the child has exited, and that call reaps
        // it, so pid_ is cleared and the child is not waited for again.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) { // it exited: most likely the port was taken
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    // The child is still running but never accepted: it is stopped before the caller tries a new
    // port.
    Terminate();
    return false;
}

void TinyProxy::Terminate() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 100 polls of 20 ms give tinyproxy about two seconds to exit on SIGTERM before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

} // namespace iploc::test

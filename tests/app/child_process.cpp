/*
 * Starts and controls helper programs for the tests. ChildProcess launches a program with
 * posix_spawn, sends its output to files and polls waitpid for its end. Once the exit status is
 * cached in status_, Signal and the destructor leave the pid alone; otherwise the destructor kills
 * and reaps the child. ServiceProcess starts the service binary from BinDir and learns its port
 * from a file, and UnusedPort asks the kernel for a free loopback port.
 */
#include "tests/app/child_process.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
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

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Follows the shell's convention for a signal: a child killed by SIGKILL (9) gives 128 + 9 = 137,
// and a status that is neither exit nor signal gives -1.
int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// The pointers point into the strings' own buffers, so `strings` must stay alive and unchanged
// while the array is in use; the trailing null ends the list, as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

fs::path BinDir() {
    const char* dir = std::getenv("IPLOC_BIN_DIR");
    if (dir == nullptr || *dir == '\0') throw std::runtime_error("IPLOC_BIN_DIR is not set");
    return dir;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const fs::path& stdoutFile, const fs::path& stderrFile) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null, so a child that reads input sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child starts with no signal blocked, whatever the test's threads block.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // posix_spawn does not search PATH, so argv[0] must be a path to the program; the temporary
    // pointer arrays live until the call returns.
    const int result = posix_spawn(&pid_, args[0].c_str(), &actions, &attributes, Pointers(args).data(),
                                   Pointers(env).data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error("cannot start " + args[0]);
}

ChildProcess::~ChildProcess() {
    // Once Wait has stored a status, the child has been reaped and its pid may be reused, so only
    // an unreaped child is killed and then waited for, leaving no zombie.
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int waitStatus = 0;
    ::waitpid(pid_, &waitStatus, 0);
}

void ChildProcess::Signal(int signal) const {
    // Same check as in the destructor: the pid of a reaped child is not signalled.
    if (!status_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        int waitStatus = 0;
        // WNOHANG makes each check return at once; with a zero limit the loop checks once and
        // returns nullopt while the child still runs.
        const pid_t done = ::waitpid(pid_, &waitStatus, WNOHANG);
        if (done == pid_) {
            status_ = StatusOf(waitStatus);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    return status_;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     std::chrono::milliseconds limit) {
    ScratchDir dir;
    ChildProcess child(argv, environment, dir.path() / "out", dir.path() / "err");
    RunResult result;
    const std::optional<int> status = child.Wait(limit);
    result.status = status.value_or(-1);
    // On timeout the status is -1 and the child is killed; its output so far is still read.
    if (!status) child.Signal(SIGKILL);
    result.out = ReadFile(dir.path() / "out");
    result.err = ReadFile(dir.path() / "err");
    return result;
}

ServiceProcess::ServiceProcess(const fs::path& ranges) {
    const fs::path portFile = dir_.path() / "port";
    // With port 0 the service picks its own port, and the loop below reads that port from the port
    // file.
    std::vector<std::string> argv{
        (BinDir() / "iploc-service").string(), "--port", "0", "--port-file", portFile.string(), "--data-dir",
        (dir_.path() / "data").string()};
    if (!ranges.empty()) argv.insert(argv.end(), {"--ranges", ranges.string()});
    process_.emplace(argv, std::vector<std::string>{}, dir_.path() / "out", dir_.path() / "err");
    // Making the certificate takes a moment on the first start.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (port_ == 0) {
        std::error_code error;
        // An empty port file gives 0 from atoi, so the loop tries again.
        if (fs::exists(portFile, error)) port_ = std::atoi(ReadFile(portFile).c_str());
        if (port_ != 0) break;
        // A child that has already exited, or a minute gone by, ends the wait, with the service's
        // stderr in the error.
        if (process_->Wait(0ms) || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("iploc-service did not start: " + ReadFile(dir_.path() / "err"));
        }
        std::this_thread::sleep_for(10ms);
    }
}

ServiceProcess::~ServiceProcess() {
    process_->Signal(SIGTERM);
    // SIGTERM gives the service ten seconds to end; SIGKILL follows if it has not, and
    // ChildProcess's destructor then reaps it.
    if (!process_->Wait(10s)) process_->Signal(SIGKILL);
}

int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose any free port; getsockname then reports which one it chose.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot find a free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace iploc::test

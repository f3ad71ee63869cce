/*
 * Launches the iploc-service executable as a child with posix_spawn and sends its stdout and
 * stderr to a log file in the work directory. It then polls a port file that the child writes,
 * until the file holds a positive port. Start, Stop and the destructor all rely on Reap, which
 * polls waitpid without blocking and records the raw status once. A stored exitStatus_ marks the
 * child as ended, so no later call signals it or waits for it again.
 */
#include "service_process.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace iploc {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 10s;
constexpr auto kPollInterval = 10ms;

// A file that cannot be opened yields an empty string, which Start treats as no port yet.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

fs::path BinDir() {
    if (const char* dir = std::getenv("IPLOC_BIN_DIR"); dir && *dir) return dir;
    return fs::read_symlink("/proc/self/exe").parent_path();
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0 && !exitStatus_) Stop();
}

bool ServiceProcess::Start(const fs::path& workDir, const std::vector<std::string>& args) {
    portFile_ = workDir / "port";
    logFile_ = workDir / "service.log";
    // Removing any old port file first keeps Start from reading a port left by an earlier run in
    // the same directory.
    fs::remove(portFile_);
    const std::string program = (BinDir() / "iploc-service").string();
    std::vector<std::string> all = {program, "--port-file", portFile_.string()};
    // --port 0 is added only when the caller passed no --port of their own.
    if (std::find(args.begin(), args.end(), "--port") == args.end()) all.insert(all.end(), {"--port", "0"});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, so `all` must stay alive until posix_spawn returns.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // stderr is duplicated from stdout after the open, so both streams write to the one log; the
    // two actions must stay in this order.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        return false;
    }
    // Clearing the status of any earlier run is what lets Reap and Stop treat the new child as
    // running.
    exitStatus_.reset();
    for (auto waited = 0ms; waited < kPatience; waited += kPollInterval) {
        std::istringstream text(ReadFile(portFile_));
        if (text >> port_ && port_ > 0) return true;
        // A child that exits before writing a port ends the wait at once, not after the full 10 s.
        if (Reap(0ms)) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    Stop(SIGKILL);
    return false;
}

int ServiceProcess::Stop(int signal) {
    if (pid_ <= 0) return -1;
    if (!exitStatus_) {
        ::kill(pid_, signal);
        // A child that outlasts `signal` for 10 s is sent SIGKILL and given another 10 s to be
        // reaped.
        if (!Reap(kPatience)) {
            ::kill(pid_, SIGKILL);
            Reap(kPatience);
        }
    }
    return exitStatus_.value_or(-1);
}

bool ServiceProcess::Reap(std::chrono::milliseconds timeout) {
    for (auto waited = 0ms;; waited += kPollInterval) {
        int status = 0;
        // Only a result equal to pid_ counts; 0 (still running) and -1 (error) both keep polling
        // until the timeout.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = status;
            return true;
        }
        if (waited >= timeout) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string ServiceProcess::log() const {
    return ReadFile(logFile_);
}

} // namespace iploc

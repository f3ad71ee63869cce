/*
 * Finds processes by scanning /proc and matching one exact word of each process's command line,
 * then stops them in two passes. The first pass sends SIGTERM to every pid, and the second waits
 * on each pid in turn, escalating to SIGKILL after 10 s. Both passes go through the internal
 * helpers that read a command line and that poll ProcessRunning.
 */
#include "tests/app/detached_services.h"

#include "app/detached_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace iploc::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// /proc/<pid>/cmdline holds the argument words, each ended by a NUL, so the loop splits at every
// NUL. A file that cannot be read gives no words. Any bytes after the last NUL are dropped.
std::vector<std::string> CommandLine(const fs::path& processDirectory) {
    std::ifstream in(processDirectory / "cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(raw.substr(start, end - start));
    return words;
}

// Polls every 10 ms. Returns true as soon as ProcessRunning is false, and false once the deadline
// passes with the process still running.
bool WaitUntilEnded(int pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ProcessRunning(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

std::vector<int> ProcessesWithArgument(const std::string& argument) {
    std::vector<int> pids;
    std::error_code error;
    // With the error_code overload, a /proc that cannot be opened yields an empty loop instead of
    // an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries are processes. Names such as "self" are skipped before std::stoi
        // could throw on them.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::vector<std::string> words = CommandLine(entry.path());
        const int pid = std::stoi(name);
        if (std::find(words.begin(), words.end(), argument) != words.end() && ProcessRunning(pid))
            pids.push_back(pid);
    }
    return pids;
}

void StopProcesses(const std::vector<int>& pids) {
    // Every process gets SIGTERM before any wait starts, so they all shut down in parallel rather
    // than one after another.
    for (const int pid : pids)
        ::kill(pid, SIGTERM);
    for (const int pid : pids) {
        // The wait is bounded per pid, and a process killed with SIGKILL is not waited for again.
        if (!WaitUntilEnded(pid, 10s)) ::kill(pid, SIGKILL);
    }
}

} // namespace iploc::test

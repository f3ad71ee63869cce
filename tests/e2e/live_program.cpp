/*
 * Runs the program under test as a child process in one of two ways. PipedProgram feeds stdin
 * through a pipe, reads stdout from another, and sends stderr to a file in its scratch directory.
 * TerminalProgram runs the child on a pseudo-terminal of a chosen width and collects every byte it
 * draws. Command builds argv and envp before the fork, so the child only clears its signal mask
 * and calls execve. Both classes reap through Reap, which kills a child still running at the
 * limit. RedrawnTexts then picks out of the terminal bytes the texts that were overwritten in
 * place.
 */
#include "tests/e2e/live_program.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace iploc::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Mirrors the shell convention: an exit code as is, or 128 plus the signal, so SIGKILL gives 137.
// Any other wait status gives -1.
int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// A program and its environment (the given entries, which win, then ours), made ready before a fork: the
// child of a threaded process may only call what is async-signal-safe.
class Command {
public:
    // strings_ holds argv, then the given entries, then the inherited environment. Pointers are
    // taken only once strings_ is complete, because growing it would move the strings. argv must
    // not be empty, since Exec runs argv_[0].
    Command(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
        : strings_(argv) {
        strings_.insert(strings_.end(), environment.begin(), environment.end());
        for (char** entry = environ; *entry != nullptr; ++entry)
            strings_.emplace_back(*entry);
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            (i < argv.size() ? argv_ : envp_).push_back(strings_[i].data());
            // The argv pointer list is terminated right after its last entry; every remaining
            // string belongs to envp.
            if (i + 1 == argv.size()) argv_.push_back(nullptr);
        }
        envp_.push_back(nullptr);
    }
    // In the child: the signal mask cleared, the program run.
    [[noreturn]] void Exec() {
        // A forked child inherits the parent's signal mask and execve keeps it, so without
        // clearing it the program could start with signals such as SIGINT blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv_[0], argv_.data(), envp_.data());
        ::_exit(127);
    }

private:
    // Owns the text that argv_ and envp_ point into.
    std::vector<std::string> strings_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// Waits up to `limit` for input on `fd`; false when none came.
bool Readable(int fd, std::chrono::milliseconds limit) {
    // poll also reports a hangup or an error as ready, so the following read then returns 0 or
    // fails.
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, static_cast<int>(limit.count())) > 0;
}

// Waits for `pid` to end within `limit`; SIGKILL and -1 when it does not.
int Reap(pid_t pid, std::chrono::milliseconds limit) {
    // Polls every 2 ms. With a 0 ms limit it checks once, then kills and waits for a child that is
    // still running; this is how the destructors end leftover children.
    const auto deadline = Clock::now() + limit;
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &waitStatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(2ms);
    }
    return StatusOf(waitStatus);
}

} // namespace

PipedProgram::PipedProgram(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the executed program; dup2 clears the flag on
    // the duplicated descriptors.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string errFile = (dir_.path() / "err").string();
    Command command(argv, environment);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        // The path was built before the fork, so the child only needs open and dup2.
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        command.Exec();
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent closes the child's ends, so its read sees end-of-file once the child and anything
    // it started are gone.
    input_ = in[1];
    output_ = out[0];
    ::signal(SIGPIPE, SIG_IGN); // a child that ended early must not end the test
}

PipedProgram::~PipedProgram() {
    // Closing stdin first lets a child that reads to end-of-file stop by itself before it is
    // reaped; one still running is killed.
    CloseInput();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) Reap(pid_, 0ms);
}

void PipedProgram::Write(const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
        // A failed write, for example to a child that has exited, throws instead of retrying.
        if (n <= 0) throw std::runtime_error("cannot write to the program");
        written += std::size_t(n);
    }
}

void PipedProgram::CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

// Returns the next line without its '\n'. A trailing partial line stays in pending_, and nullopt
// means the limit passed or the output reached end-of-file.
std::optional<std::string> PipedProgram::ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms || !Readable(output_, left)) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, std::size_t(n));
    }
}

// Closes stdin, then reads until 100 ms pass without output, end-of-file, or the deadline. It then
// reaps with whatever time is left and drains anything written just before the exit.
RunResult PipedProgram::Finish(std::chrono::milliseconds limit) {
    CloseInput();
    const auto deadline = Clock::now() + limit;
    RunResult result;
    // Text that ReadLine buffered but has not returned comes first.
    result.out = std::move(pending_);
    char buffer[4096];
    while (Clock::now() < deadline && Readable(output_, 100ms)) {
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, std::size_t(n));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    result.status = Reap(pid_, std::max(left, 0ms));
    pid_ = -1;
    while (Readable(output_, 0ms)) { // what came between the last read and the exit
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, std::size_t(n));
    }
    result.err = ReadFile(dir_.path() / "err");
    return result;
}

// The whole input is written before any output is read.
RunResult RunPiped(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& input) {
    PipedProgram program(argv, environment);
    program.Write(input);
    return program.Finish();
}

TerminalProgram::TerminalProgram(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& environment, int columns) {
    // 24 rows and the requested columns are given to forkpty, which makes the new terminal the
    // child's stdin, stdout and stderr and leaves the controlling side in terminal_.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    Command command(argv, environment);
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) command.Exec();
}

TerminalProgram::~TerminalProgram() {
    // The child is reaped, and killed if needed, only when Finish has not already collected its
    // status.
    if (pid_ > 0 && !status_) Reap(pid_, 0ms);
    if (terminal_ >= 0) ::close(terminal_);
}

// Returns true both on a timeout with no data and after appending data; false only when the
// terminal reports end-of-file or an error.
bool TerminalProgram::ReadSome(std::chrono::milliseconds limit) {
    if (!Readable(terminal_, limit)) return true;
    char buffer[4096];
    const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
    if (n <= 0) return false; // EIO once the child and its descendants closed the terminal
    output_.append(buffer, std::size_t(n));
    return true;
}

// Reads in 20 ms waits until `text` appears. At the deadline, or when the terminal has closed, it
// reports whether the text arrived after all.
bool TerminalProgram::ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || !ReadSome(20ms)) return output_.find(text) != std::string::npos;
    }
    return true;
}

// Checks for the child's exit after every wait. Once it has exited, reading stops as soon as 50 ms
// pass with no output. A child still running at the deadline is killed and yields -1, and the
// status is kept, so later calls return it again.
int TerminalProgram::Finish(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && ReadSome(100ms)) {
        int waitStatus = 0;
        if (!status_ && ::waitpid(pid_, &waitStatus, WNOHANG) == pid_) status_ = StatusOf(waitStatus);
        if (status_ && !Readable(terminal_, 50ms)) break;
    }
    if (!status_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        status_ = Reap(pid_, std::max(left, 0ms));
    }
    return *status_;
}

void TerminalProgram::Signal(int signal) const {
    // Signals only a child not yet reaped, so the process ID is never signalled after it has been
    // waited for.
    if (!status_) ::kill(pid_, signal);
}

// Collects each text ended by a '\r' not followed by '\n'. For example, "a\rb\rc\r\n" gives "a"
// and "b", while "c" ends a real line and is left out.
std::vector<std::string> RedrawnTexts(const std::string& output) {
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t at = output.find('\r'); at != std::string::npos; at = output.find('\r', start)) {
        const bool lineEnd = at + 1 < output.size() && output[at + 1] == '\n';
        const std::size_t from =
            output.rfind('\n', at) == std::string::npos ? start : std::max(start, output.rfind('\n', at) + 1);
        // Consecutive carriage returns, or one at the start of a line, yield no empty text.
        if (!lineEnd && at > from) texts.push_back(output.substr(from, at - from));
        start = at + 1;
    }
    return texts;
}

} // namespace iploc::test

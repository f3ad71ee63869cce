#include "app/detached_process.h"

#include "app/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace iploc {
namespace {

// Above the standard streams, so that putting the log on stdout cannot overwrite it even when
// the caller runs with a standard stream closed.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// What the children tell the caller through a close-on-exec pipe. Each message is written
// whole in one write (well under PIPE_BUF), so the two children's messages never mix.
struct Report {
    int kind;
    int value;
};
constexpr int kReportPid = 1;
constexpr int kReportForkFailed = 2;
constexpr int kReportExecFailed = 3;

struct ChildSetup {
    char* const* argv;
    int log;
    int null;
    int report;
    int openMax;
};

void Send(int fd, int kind, int value) noexcept {
    const Report report{kind, value};
    while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

// The grandchild, between fork and exec: async-signal-safe calls only, since the caller
// may have other threads whose locks the fork copied.
[[noreturn]] void ExecProgram(const ChildSetup& setup) noexcept {
    ::dup2(setup.null, STDIN_FILENO);
    ::dup2(setup.log, STDOUT_FILENO);
    ::dup2(setup.log, STDERR_FILENO);
    // Every other descriptor of the caller closes at exec (the report pipe is already so).
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = STDERR_FILENO + 1; fd < setup.openMax; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr); // SIGKILL, SIGSTOP and reserved ones refuse: fine
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir("/") == 0) ::execv(setup.argv[0], setup.argv);
    Send(setup.report, kReportExecFailed, errno);
    ::_exit(127);
}

// The intermediate child: a new session, the program's fork, its process id to the caller.
[[noreturn]] void DetachAndExec(const ChildSetup& setup) noexcept {
    ::setsid();
    const pid_t pid = ::fork();
    if (pid == 0) ExecProgram(setup);
    if (pid < 0) {
        Send(setup.report, kReportForkFailed, errno);
    } else {
        Send(setup.report, kReportPid, pid);
    }
    ::_exit(0);
}

// Reads the children's messages until both have closed the pipe (the intermediate child by
// ending, the program at its exec).
DetachedStart ReadReports(int fd) {
    DetachedStart start;
    int pid = -1;
    Report report{};
    for (;;) {
        const ssize_t n = ::read(fd, &report, sizeof report);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof report)) break;
        if (report.kind == kReportPid) pid = report.value;
        if (report.kind == kReportForkFailed) start = {-1, DetachedStart::Failure::Fork, report.value};
        if (report.kind == kReportExecFailed) start = {-1, DetachedStart::Failure::Exec, report.value};
    }
    if (start.failure != DetachedStart::Failure::None) return start;
    if (pid < 0) return {-1, DetachedStart::Failure::Fork, ECHILD}; // the intermediate child died
    start.pid = pid;
    return start;
}

int OpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
}

} // namespace

DetachedStart StartDetached(const std::vector<std::string>& argv, const std::filesystem::path& logFile) {
    // Everything the children use is made here, before the fork.
    std::vector<std::string> strings = argv;
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    const FileDescriptor log(
        AboveStandardStreams(::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)));
    if (log.get() < 0) return {-1, DetachedStart::Failure::Log, errno};
    const FileDescriptor null(AboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC)));
    int pipeEnds[2];
    if (null.get() < 0 || ::pipe2(pipeEnds, O_CLOEXEC) != 0) return {-1, DetachedStart::Failure::Fork, errno};
    const FileDescriptor reportRead(pipeEnds[0]);
    FileDescriptor reportWrite(pipeEnds[1]);
    const ChildSetup setup{pointers.data(), log.get(), null.get(), reportWrite.get(), OpenFilesLimit()};

    const pid_t child = ::fork();
    if (child == 0) DetachAndExec(setup);
    const int forkError = errno;
    reportWrite.Close();
    if (child < 0) return {-1, DetachedStart::Failure::Fork, forkError};
    const DetachedStart start = ReadReports(reportRead.get());
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return start;
}

bool ProcessRunning(int pid) {
    if (pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // "pid (name) state ...": the name may hold blanks and parentheses, so look after the last ')'.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size()) return false;
    const char state = line[nameEnd + 2];
    return state != 'Z' && state != 'X';
}

} // namespace iploc

/*
 * Draws the summary chart by running the helper with the target file as its only argument and
 * feeding it ChartInput over a Unix socket pair whose other end becomes the helper's standard
 * input. DrawSummaryChart checks that the helper is executable, creates the pair, spawns the
 * helper, and closes the helper's end in this process. It then sends the lines, closes its own end
 * so the helper reads end of input, and waits. The exit status becomes a ChartOutcome, whose
 * problem text is UTF-8 Chinese for the caller to show.
 */
#include "app/summary_chart.h"

#include "app/file_descriptor.h"
#include "app/settings.h"
#include "text/encoding.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace iploc {
namespace {

// A label on one line of the helper's input: no tab and no line break inside.
std::string OneLine(const Text& text) {
    std::string utf8 = TextToUtf8(text);
    // Tab, newline and other control bytes become '?', so a label can never split the tab- and
    // line-separated input; UTF-8 bytes of 0x80 and up are kept.
    for (char& c : utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return utf8;
}

// Sends all of `data`; a helper that ended early makes this false, never a SIGPIPE.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        // A send interrupted by a signal is retried.
        if (sent < 0 && errno == EINTR) continue;
        // With MSG_NOSIGNAL, a helper that closed its end gives an error here instead of a SIGPIPE
        // killing this process.
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

int WaitFor(pid_t pid) {
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error gives -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

std::string Describe(int status) {
    if (WIFEXITED(status)) return "退出状态 " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "被信号 " + std::to_string(WTERMSIG(status)) + " 终止";
    return "未能等到它结束";
}

} // namespace

bool IsChartFileName(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return EqualsIgnoreCase(extension, ".png") || EqualsIgnoreCase(extension, ".svg");
}

std::filesystem::path ChartHelperPath() {
    return (ExecutableDirectory() / IPLOC_CHART_HELPER_FROM_BIN).lexically_normal();
}

std::string ChartInput(const SummaryTable& table) {
    std::string input = OneLine(SummaryTitle(table)) + "\n";
    for (const SummaryRow& row : table.rows)
        input += OneLine(row.label) + "\t" + std::to_string(row.count) + "\t" + std::to_string(row.count) +
                 "（" + ShareText(row.share) + "%）\n";
    return input;
}

ChartOutcome DrawSummaryChart(const SummaryTable& table, const std::filesystem::path& file,
                              const std::filesystem::path& helper) {
    // Checked before spawning, so a missing helper gets its own message naming the path.
    if (::access(helper.c_str(), X_OK) != 0) return {false, "找不到画图程序 " + helper.string()};
    int ends[2];
    // Both ends are close-on-exec; only the dup2 copy on standard input reaches the helper,
    // because a descriptor made by dup2 does not keep that flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return {false, std::string("无法启动画图程序：") + std::strerror(errno)};
    FileDescriptor ours(ends[0]);
    FileDescriptor theirs(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    const std::string helperPath = helper.string();
    const std::string target = file.string();
    char* argv[] = {const_cast<char*>(helperPath.c_str()), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {false, "无法启动画图程序 " + helperPath + "：" + std::strerror(spawned)};
    // The helper's end must be closed here, or a helper that dies would leave a reader open and
    // the send could block instead of failing.
    theirs.Close();
    // The result of the send is ignored: the exit status alone decides the outcome.
    SendAll(ours.get(), ChartInput(table)); // a helper that stopped reading says why itself
    // Closing our end is what tells the helper that its input is complete.
    ours.Close();
    const int status = WaitFor(pid);
    // Success needs a normal exit with status 0; a signal or a failed wait is reported through
    // Describe.
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
    return {false, "画图程序 " + helperPath + " " + Describe(status)};
}

} // namespace iploc

/*
 * Turns the signals that StopSignalWatch reports into a stop request on the first arrival and an
 * immediate exit on the second, writing a notice to stderr each time.
 */
#include "app/cli/interrupt_watch.h"

#include <unistd.h>

namespace iploc {
namespace {

void WriteStderr(const char* text, std::size_t size) {
    // A failed write to stderr has nowhere else to go.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, size);
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> onFirst)
    : onFirst_(std::move(onFirst)), watch_([this] { SignalArrived(); }) {}

void InterruptWatch::SignalArrived() {
    // exchange returns the earlier value: the first signal sets it and goes on, and any later one
    // ends the process through _exit, without running destructors.
    if (interrupted_.exchange(true)) {
        static const char kNow[] = "\niploc: 再次中断，立即退出\n";
        WriteStderr(kNow, sizeof kNow - 1);
        ::_exit(130);
    }
    static const char kSoon[] =
        "\niploc: 正在中断：已有结果的数据都会存入数据库（再按一次 Ctrl-C 立即退出）\n";
    WriteStderr(kSoon, sizeof kSoon - 1);
    if (onFirst_) onFirst_();
}

} // namespace iploc

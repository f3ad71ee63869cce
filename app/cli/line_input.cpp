/*
 * Hands out the bytes of fd_ line by line: Next looks for a newline in buffer_ from start_ and
 * calls Fill only when there is none. Once the input ends, ended_ keeps Fill from being called
 * again, the rest without a line end is returned once, and every later call returns nullopt.
 */
#include "app/cli/line_input.h"

#include "app/stop_signal.h"

#include <cerrno>
#include <poll.h>

namespace iploc {
namespace {

constexpr int kStopPollMs = 50;
constexpr std::size_t kReadSize = 64 * 1024;

} // namespace

std::optional<std::string> LineInput::Next(const StopSignal& stop) {
    for (;;) {
        const std::size_t end = buffer_.find('\n', start_);
        if (end != std::string::npos) return TakeLine(end);
        const Filled filled = ended_ ? Filled::End : Fill(stop);
        if (filled == Filled::Stopped) return std::nullopt;
        if (filled == Filled::End) {
            ended_ = true;
            if (start_ >= buffer_.size()) return std::nullopt;
            return TakeLine(buffer_.size());
        }
    }
}

std::string LineInput::TakeLine(std::size_t end) {
    std::string line = buffer_.substr(start_, end - start_);
    // When the last line has no "\n", end equals the size, and the clamp keeps start_ inside
    // buffer_.
    start_ = std::min(end + 1, buffer_.size());
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

LineInput::Filled LineInput::Fill(const StopSignal& stop) {
    // Dropping the lines already taken before reading more keeps buffer_ from holding the whole
    // input.
    buffer_.erase(0, start_);
    start_ = 0;
    pollfd input{fd_, POLLIN, 0};
    char chunk[kReadSize];
    for (;;) {
        if (stop.Requested()) return Filled::Stopped;
        const int ready = ::poll(&input, 1, kStopPollMs);
        // A timeout only brings the loop back to look at the stop request.
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) return Filled::End;
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return Filled::End;
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return Filled::Data;
    }
}

} // namespace iploc

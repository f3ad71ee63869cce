// Lines read from a file descriptor (stdin) as they come, for the commands that read addresses
// or text from a pipe: a line is returned as soon as it is complete, and a wait for input ends
// when the command is asked to stop.
#pragma once

#include <optional>
#include <string>
#include <unistd.h>

namespace iploc {

class StopSignal;

class LineInput {
public:
    explicit LineInput(int fd = STDIN_FILENO) : fd_(fd) {}

    // The next line without its line end ("\n", or "\r\n"); the last line of the input may
    // have none. nullopt at the end of the input, on a read error, or once `stop` is requested
    // (looked at every 50 ms while no input comes).
    std::optional<std::string> Next(const StopSignal& stop);

private:
    enum class Filled { Data, End, Stopped };
    // Waits for input and appends what is there to buffer_.
    Filled Fill(const StopSignal& stop);
    std::string TakeLine(std::size_t end);

    int fd_;
    std::string buffer_;
    std::size_t start_ = 0; // where the next line begins in buffer_
    bool ended_ = false;
};

} // namespace iploc

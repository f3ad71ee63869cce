// Programs the test talks to while they run: through pipes (stdin and stdout held by the test),
// or on a pseudo-terminal of a given width.
#pragma once

#include "tests/app/child_process.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace iploc::test {

// A child whose stdin and stdout are pipes; stderr goes to a file read at the end.
class PipedProgram {
public:
    PipedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~PipedProgram();
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    void Write(const std::string& text);
    void CloseInput();
    // The next line of stdout (without "\n"), nullopt when none came within `limit`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
    // Closes stdin, reads stdout to its end and waits for the exit (bounded by `limit`).
    RunResult Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    ScratchDir dir_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_; // stdout read and not yet returned
};

// Runs `argv` with `input` on stdin through pipes to its end.
RunResult RunPiped(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& input);

// A child on a pseudo-terminal of `columns` columns (stdin, stdout and stderr all on it).
class TerminalProgram {
public:
    TerminalProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    int columns);
    ~TerminalProgram();
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    // Reads what the program writes until `text` has appeared or `limit` passed; true when it did.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit);
    // Reads to the end of the output and waits for the exit; -1 when it did not end in `limit`.
    int Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));
    void Signal(int signal) const;
    // Everything written so far, as the terminal received it ("\r\n" line ends).
    const std::string& Output() const { return output_; }

private:
    // Reads what is there within `limit`; false at the end of the output.
    bool ReadSome(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string output_;
    std::optional<int> status_;
};

// The texts drawn in place on a terminal: each piece of `output` that a "\r" returns over
// (not one ended by "\r\n", which is a line of its own); empty ones left out.
std::vector<std::string> RedrawnTexts(const std::string& output);

} // namespace iploc::test

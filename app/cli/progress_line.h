// The command line's view of a long run (a batch, an export) on stderr.
//
// On a terminal: one line, redrawn in place, that always fits the terminal's width (looked up
// at every draw, so a resized terminal is followed): rows done of the total, the share done, the
// rate, the time left and a bar, as far as they fit; while the run retries a failing row (the
// status given by the batch) or waits long for an answer, that state takes the bar's place.
// Elsewhere (a file, a pipe): no progress; only a failing row or a long wait is written, as a
// line of its own and not more often than every ten seconds, so a log shows why a run stands still.
//
// Not thread-safe: the owner serialises the calls. Times are passed in, so the class can be
// driven by a test's clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace iploc {

// What the line shows.
struct ProgressState {
    std::int64_t done = 0;
    std::optional<std::int64_t> total;
    double seconds = 0; // since the run started
    std::string status; // the retry or waiting text, UTF-8; empty when answers come
};

// The line for `state` in at most `columns` columns (the count is cut only when nothing else fits).
std::string ProgressText(const ProgressState& state, int columns);

// The columns of the terminal on stderr.
int StderrColumns();

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // `columns` gives the terminal's width now.
    ProgressLine(std::FILE* stream, bool isTerminal, std::function<int()> columns = StderrColumns);

    // Starts a run whose rows are numbered from `first` to `last` (`last` may be unknown).
    // `awaitsAnswers`: its rows wait for the location service, so a long wait is worth saying.
    void Track(std::int64_t first, std::optional<std::int64_t> last, bool awaitsAnswers,
               Clock::time_point now);
    // Row `number` is done: answers come, so a retry or waiting text goes.
    void Stored(std::int64_t number, Clock::time_point now);
    // The run retries a failing row: `textUtf8` says which and why.
    void Status(const std::string& textUtf8, Clock::time_point now);
    // Called a few times a second: keeps the rate and time left current and notices a long wait.
    void Tick(Clock::time_point now);
    // Ends the view: the terminal line is cleared so that the end of the run can be reported
    // in its place. Nothing is drawn afterwards.
    void Finish();

    bool Tracking() const { return tracking_; }
    std::int64_t Done() const { return done_; }
    double Seconds(Clock::time_point now) const;

private:
    void Draw(Clock::time_point now);
    void WriteLine(const std::string& textUtf8, Clock::time_point now);
    ProgressState State(Clock::time_point now) const;

    std::FILE* stream_;
    bool isTerminal_;
    std::function<int()> columns_;
    bool tracking_ = false;
    bool awaitsAnswers_ = false;
    std::int64_t first_ = 1;
    std::optional<std::int64_t> last_;
    std::int64_t done_ = 0;
    Clock::time_point start_{};
    Clock::time_point lastStored_{};
    Clock::time_point lastDraw_{};
    std::string status_;
    bool waiting_ = false; // status_ is the waiting text made by Tick, not a retry text
    int drawnWidth_ = 0;   // columns of the line now on the terminal
    std::optional<Clock::time_point> lastLogLine_;
};

} // namespace iploc

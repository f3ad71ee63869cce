/*
 * Builds and shows the progress line the header describes. ProgressText turns a ProgressState into
 * one line that fits a width: it drops the time left, then the rate, then the share, and cuts the
 * count only as a last resort. When at least ten columns stay free, a bar goes in front.
 * ProgressLine keeps the run's counters; Stored, Status and Tick do nothing until Track has been
 * called, and again after Finish. On a terminal each change goes through Draw, which overwrites
 * the line in place; elsewhere WriteLine appends status lines spaced by kLogLineGap.
 */
#include "app/cli/progress_line.h"

#include "app/cli/terminal_size.h"
#include "text/terminal_width.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <vector>

namespace iploc {
namespace {

using namespace std::chrono_literals;

constexpr int kLeastBar = 10; // a bar narrower than this says nothing
constexpr int kWidestBar = 30;
constexpr auto kStoredRedraw = 100ms; // redraws for stored rows, at most
constexpr auto kTickRedraw = 500ms;   // redraws while nothing happens, to keep rate and time current
constexpr auto kWaitNotice = 3s;      // no row done for this long: the line says what it waits for
constexpr auto kLogLineGap = 10s;     // lines about a failing row or a wait, off a terminal

// Rounds to whole seconds: an hour or more shows as H:MM:SS, less as M:SS, e.g. 3725 s gives
// 1:02:05 and 75 s gives 1:15.
std::string Duration(double seconds) {
    const auto total = static_cast<long long>(std::llround(seconds));
    char buffer[32];
    if (total >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
    }
    return buffer;
}

std::string Rate(double rowsPerSecond) {
    char buffer[32];
    // Whole numbers from 10 rows a second up and one decimal below, e.g. 12.4 gives 12个/秒 and 3.14
    // gives 3.1个/秒.
    std::snprintf(buffer, sizeof buffer, rowsPerSecond >= 10 ? "%.0f个/秒" : "%.1f个/秒", rowsPerSecond);
    return buffer;
}

std::string Bar(std::int64_t done, std::int64_t total, int width) {
    const int inner = width - 2;
    // The brackets take two columns, and done is capped at total so the bar cannot overflow, e.g.
    // width 12 with 5 of 20 done: inner 10, filled 10*5/20 = 2.
    const auto filled = static_cast<int>(total > 0 ? inner * std::min(done, total) / total : 0);
    return "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(inner - filled), '.') + "]";
}

std::string Joined(const std::vector<std::string>& pieces) {
    std::string line;
    for (const std::string& piece : pieces)
        line += (line.empty() ? "" : "  ") + piece;
    return line;
}

std::string CountText(const ProgressState& state) {
    // Without a known total only the count done is shown; otherwise it is done/total, e.g. 37/120.
    if (!state.total) return "已完成" + std::to_string(state.done) + "个";
    return std::to_string(state.done) + "/" + std::to_string(*state.total);
}

// Count, then the failing row or the wait (cut to fit); the rate when there is room for both.
std::string WithStatus(const std::string& count, const ProgressState& state, double rate, int columns) {
    std::string head = count;
    // The rate goes in only if count, rate and the whole status fit together, so the status is
    // never cut to make room for the rate.
    if (rate > 0 && TerminalColumns(head + "  " + Rate(rate) + "  " + state.status) <= columns)
        head += "  " + Rate(rate);
    // Two columns go to the separator; with more than three left the status is cut to fit after
    // the head, otherwise the status is dropped and the head alone is cut to the width.
    const int room = columns - TerminalColumns(head) - 2;
    return room > 3 ? head + "  " + FitToColumns(state.status, room) : FitToColumns(head, columns);
}

} // namespace

std::string ProgressText(const ProgressState& state, int columns) {
    const std::string count = CountText(state);
    // Rows per second since Track; zero before any time has passed, which keeps the rate and time
    // left out.
    const double rate = state.seconds > 0 ? state.done / state.seconds : 0.0;
    if (!state.status.empty()) return WithStatus(count, state, rate, columns);
    std::vector<std::string> pieces{count};
    if (state.total && *state.total > 0)
        pieces.push_back(std::to_string(100 * state.done / *state.total) + "%");
    if (rate > 0) pieces.push_back(Rate(rate));
    // Time left only while rows remain, e.g. 20 of 120 done at 4 rows a second gives 100/4 = 25 s,
    // shown as 0:25.
    if (rate > 0 && state.total && state.done < *state.total)
        pieces.push_back("剩余" + Duration(double(*state.total - state.done) / rate));
    // Pieces are dropped from the end until the line fits, and the count is always kept.
    while (pieces.size() > 1 && TerminalColumns(Joined(pieces)) > columns)
        pieces.pop_back();
    std::string line = FitToColumns(Joined(pieces), columns);
    // One column goes to the space after the bar; the bar needs a known total and kLeastBar free
    // columns, and is at most kWidestBar wide.
    const int room = columns - TerminalColumns(line) - 1;
    if (state.total && room >= kLeastBar)
        line = Bar(state.done, *state.total, std::min(room, kWidestBar)) + " " + line;
    return line;
}

int StderrColumns() {
    return TerminalWidth(STDERR_FILENO);
}

ProgressLine::ProgressLine(std::FILE* stream, bool isTerminal, std::function<int()> columns)
    : stream_(stream), isTerminal_(isTerminal), columns_(std::move(columns)) {}

void ProgressLine::Track(std::int64_t first, std::optional<std::int64_t> last, bool awaitsAnswers,
                         Clock::time_point now) {
    tracking_ = true;
    awaitsAnswers_ = awaitsAnswers;
    first_ = first;
    last_ = last;
    done_ = 0;
    // lastStored_ starts at now, so a long wait is measured from the start of the run until the
    // first row is stored.
    start_ = lastStored_ = now;
    lastDraw_ = {};
    status_.clear();
    waiting_ = false;
    lastLogLine_.reset();
    if (isTerminal_) Draw(now);
}

void ProgressLine::Stored(std::int64_t number, Clock::time_point now) {
    if (!tracking_) return;
    // A number lower than one already seen leaves done_ as it is, e.g. with first 1, row 5 then
    // row 3 leave done at 5.
    done_ = std::max(done_, number - first_ + 1);
    lastStored_ = now;
    const bool hadStatus = !status_.empty();
    status_.clear();
    waiting_ = false;
    lastLogLine_.reset();
    const bool lastRow = last_ && number >= *last_;
    // Redraws at once when a status must vanish or the last row is done, otherwise at most every
    // kStoredRedraw.
    if (isTerminal_ && (hadStatus || lastRow || now - lastDraw_ >= kStoredRedraw)) Draw(now);
}

void ProgressLine::Status(const std::string& textUtf8, Clock::time_point now) {
    if (!tracking_) return;
    status_ = textUtf8;
    waiting_ = false;
    if (isTerminal_) {
        Draw(now);
    } else if (!lastLogLine_ || now - *lastLogLine_ >= kLogLineGap) {
        WriteLine(textUtf8, now);
    }
}

void ProgressLine::Tick(Clock::time_point now) {
    if (!tracking_) return;
    // All rows are done once the next number passes last, e.g. first 1, last 10, done 10: 11 > 10.
    const bool allDone = last_ && first_ + done_ > *last_;
    const bool longWait = awaitsAnswers_ && !allDone && now - lastStored_ >= kWaitNotice;
    // A retry text is never replaced here; a waiting text is remade on every tick, so its seconds
    // count up.
    if (longWait && (status_.empty() || waiting_)) {
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - lastStored_).count();
        status_ = "第" + std::to_string(first_ + done_) + "个数据等待应答已" + std::to_string(waited) + "秒";
        waiting_ = true;
        if (!isTerminal_ && (!lastLogLine_ || now - *lastLogLine_ >= kLogLineGap)) WriteLine(status_, now);
    }
    // Redrawn every kTickRedraw even without a new row, so the rate and time left keep moving.
    if (isTerminal_ && now - lastDraw_ >= kTickRedraw) Draw(now);
}

void ProgressLine::Finish() {
    if (tracking_ && isTerminal_ && drawnWidth_ > 0) {
        std::fprintf(stream_, "\r%s\r", std::string(std::size_t(drawnWidth_), ' ').c_str());
        std::fflush(stream_);
    }
    drawnWidth_ = 0;
    tracking_ = false;
}

double ProgressLine::Seconds(Clock::time_point now) const {
    return std::chrono::duration<double>(now - start_).count();
}

ProgressState ProgressLine::State(Clock::time_point now) const {
    const std::optional<std::int64_t> total =
        last_ ? std::optional(std::max<std::int64_t>(*last_ - first_ + 1, 0)) : std::nullopt;
    return ProgressState{done_, total, Seconds(now), status_};
}

void ProgressLine::Draw(Clock::time_point now) {
    // One column stays free: a terminal may wrap a line that reaches its last column.
    const std::string text = ProgressText(State(now), std::max(columns_() - 1, 1));
    const int width = TerminalColumns(text);
    // When the new text is narrower, spaces overwrite the rest of the old line; the text is then
    // written again so the cursor ends right after it.
    const std::string rubout(std::size_t(std::max(drawnWidth_ - width, 0)), ' ');
    std::fprintf(stream_, "\r%s%s", text.c_str(), rubout.c_str());
    if (!rubout.empty()) std::fprintf(stream_, "\r%s", text.c_str());
    std::fflush(stream_);
    drawnWidth_ = width;
    lastDraw_ = now;
}

void ProgressLine::WriteLine(const std::string& textUtf8, Clock::time_point now) {
    std::fprintf(stream_, "iploc: %s\n", textUtf8.c_str());
    std::fflush(stream_);
    lastLogLine_ = now;
}

} // namespace iploc

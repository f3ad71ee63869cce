/*
 * Implements the window interface for the terminal. captionMode_ routes each caption to the
 * ProgressLine on stderr, to stdout, or nowhere. Messages, errors and confirmations first end the
 * progress view so their text is not mixed into it. While a run is tracked, a Ticker thread calls
 * Tick every 250 ms. mutex_ guards the state that both the ticker and the workflow methods touch.
 * The label, messages, errors and the destroyed flag are kept for the command's exit status.
 */
#include "app/cli/cli_window.h"

#include "app/messages.h"
#include "text/encoding.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace iploc {
namespace {

using Clock = ProgressLine::Clock;

// How often the progress view looks at the clock while no caption comes.
constexpr std::chrono::milliseconds kTickPeriod{250};

bool IsYes(std::string answer) {
    for (char& c : answer)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only "y" or "yes" in any case counts as yes: "Y" and "YES" agree, while "" and "ye" refuse.
    return answer == "y" || answer == "yes";
}

} // namespace

// ProgressLine is told whether stderr is a terminal.
CliWindow::CliWindow(bool assumeYes)
    : assumeYes_(assumeYes), progress_(stderr, ::isatty(STDERR_FILENO) == 1) {}

CliWindow::~CliWindow() {
    // The ticker is destroyed before mutex_ is taken, because its callback takes mutex_ too.
    ticker_.reset();
    std::lock_guard lock(mutex_);
    FinishProgress();
}

void CliWindow::SetCaptionMode(CaptionMode mode) {
    std::lock_guard lock(mutex_);
    captionMode_ = mode;
}

void CliWindow::TrackProgress(std::int64_t first, std::optional<std::int64_t> last, bool awaitsAnswers) {
    {
        std::lock_guard lock(mutex_);
        captionMode_ = CaptionMode::Progress;
        runStart_ = Clock::now();
        runSeconds_.reset();
        progress_.Track(first, last, awaitsAnswers, *runStart_);
    }
    // The ticker is created after the lock is released, since its callback takes the same mutex.
    ticker_ = std::make_unique<Ticker>(kTickPeriod, [this] {
        std::lock_guard lock(mutex_);
        progress_.Tick(Clock::now());
    });
}

double CliWindow::EndProgress() {
    ticker_.reset();
    std::lock_guard lock(mutex_);
    FinishProgress();
    return runSeconds_.value_or(0.0);
}

void CliWindow::FinishProgress() {
    // The duration is fixed only once per run: the first finish, whether from a message, an error,
    // a confirmation or EndProgress, sets it, and later finishes keep it. Without a TrackProgress
    // call runStart_ is empty, so EndProgress returns 0.
    if (runStart_ && !runSeconds_) runSeconds_ = progress_.Seconds(Clock::now());
    progress_.Finish();
}

void CliWindow::SetCaption(const Text& caption) {
    std::lock_guard lock(mutex_);
    if (captionMode_ == CaptionMode::Progress) {
        // A caption that carries a count moves the progress on as the stored row number; any other
        // caption becomes the status text.
        if (const std::optional<std::int64_t> number = ProgressCaptionNumber(caption)) {
            progress_.Stored(*number, Clock::now());
        } else {
            progress_.Status(TextToUtf8(caption), Clock::now());
        }
    } else if (captionMode_ == CaptionMode::Stdout) {
        std::printf("%s\n", TextToUtf8(caption).c_str());
        std::fflush(stdout);
    }
}

void CliWindow::SetLabelText(const Text& text) {
    std::lock_guard lock(mutex_);
    label_ = text;
    std::printf("%s\n", TextToUtf8(text).c_str());
    std::fflush(stdout);
}

void CliWindow::SetEditText(const Text&) {}

void CliWindow::SetButtonEnabled(Button, bool) {}

void CliWindow::ShowMessage(const Text& text, bool) {
    std::lock_guard lock(mutex_);
    messages_.push_back(text);
    FinishProgress();
    std::printf("%s\n", TextToUtf8(text).c_str());
    std::fflush(stdout);
}

void CliWindow::ShowError(const Text& text) {
    std::lock_guard lock(mutex_);
    errors_.push_back(text);
    FinishProgress();
    std::fprintf(stderr, "iploc: %s\n", TextToUtf8(text).c_str());
    std::fflush(stderr);
}

bool CliWindow::Confirm(const Text& text) {
    if (assumeYes_) return true;
    {
        std::lock_guard lock(mutex_);
        FinishProgress();
        std::fprintf(stderr, "%s [y/N] ", TextToUtf8(text).c_str());
        std::fflush(stderr);
    }
    // The answer is read without the lock, so the ticker and other callers are not blocked while
    // the user types.
    std::string answer;
    if (!std::getline(std::cin, answer)) return false; // end of input counts as Cancel
    return IsYes(answer);
}

void CliWindow::DestroyWindow() {
    std::lock_guard lock(mutex_);
    destroyed_ = true;
}

std::optional<Text> CliWindow::Label() const {
    std::lock_guard lock(mutex_);
    return label_;
}

std::vector<Text> CliWindow::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<Text> CliWindow::Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

bool CliWindow::Destroyed() const {
    std::lock_guard lock(mutex_);
    return destroyed_;
}

} // namespace iploc

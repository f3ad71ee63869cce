// The command line's implementation of the window: messages on stdout (UTF-8), refusals and
// failures on stderr, the caption as the progress view on stderr, the confirmation as a
// question on the terminal.
#pragma once

#include "app/cli/progress_line.h"
#include "app/cli/ticker.h"
#include "app/main_window_interface.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace iploc {

class CliWindow : public MainWindowInterface {
public:
    enum class CaptionMode {
        Hidden,   // captions are kept, not shown
        Progress, // the progress view on stderr (ProgressLine)
        Stdout,   // each caption as a line on stdout (the count and clear commands)
    };

    explicit CliWindow(bool assumeYes = false);
    ~CliWindow() override;

    void SetCaptionMode(CaptionMode mode);
    // Starts the progress view of a run whose caption counts from `first` to `last` (see
    // ProgressLine::Track); captions that carry no count become its status text.
    void TrackProgress(std::int64_t first, std::optional<std::int64_t> last, bool awaitsAnswers);
    // Ends the progress view (a message ends it too) and returns the seconds the run took.
    double EndProgress();

    void SetCaption(const Text& caption) override;
    void SetLabelText(const Text& text) override;
    void SetEditText(const Text& text) override;
    void SetButtonEnabled(Button button, bool enabled) override;
    void ShowMessage(const Text& text, bool ownedByWindow) override;
    // On stderr, as UTF-8.
    void ShowError(const Text& text) override;
    bool Confirm(const Text& text) override;
    void ProcessPendingEvents() override {}
    void DestroyWindow() override;

    // What the workflows left behind, for the command's exit status.
    std::optional<Text> Label() const;
    std::vector<Text> Messages() const;
    std::vector<Text> Errors() const;
    bool Destroyed() const;

private:
    // Ends the progress view; call with mutex_ held.
    void FinishProgress();

    mutable std::mutex mutex_;
    bool assumeYes_;
    CaptionMode captionMode_ = CaptionMode::Hidden;
    ProgressLine progress_;
    std::optional<ProgressLine::Clock::time_point> runStart_;
    std::optional<double> runSeconds_;
    std::optional<Text> label_;
    std::vector<Text> messages_;
    std::vector<Text> errors_;
    bool destroyed_ = false;
    std::unique_ptr<Ticker> ticker_; // last: its thread uses the members above
};

} // namespace iploc

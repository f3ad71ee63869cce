// iploc count and iploc clear: the store's housekeeping.
#include "app/cli/cli_window.h"
#include "app/cli/commands.h"
#include "app/cli/store_session.h"
#include "app/messages.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace iploc {
namespace {

bool Contains(const std::vector<Text>& messages, const Text& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

int RunCount() {
    CliWindow window;
    window.SetCaptionMode(CliWindow::CaptionMode::Stdout);
    Application app(window, LoadSettings());
    return OpenStore(app) ? kExitOk : kExitFailed;
}

int RunClear(const CLI::App& command, bool assumeYes) {
    // Without --yes the confirmation needs a terminal on stdin; otherwise the command stops with a
    // usage error before the store is opened.
    if (!assumeYes && ::isatty(STDIN_FILENO) != 1)
        return UsageError(command, "清空前要在终端上确认；不在终端上时请加 --yes");
    CliWindow window(assumeYes);
    Application app(window, LoadSettings());
    if (!OpenStore(app)) return kExitFailed;
    window.SetCaptionMode(CliWindow::CaptionMode::Stdout);
    app.OnClearClicked();
    const std::vector<Text> messages = window.Messages();
    // The outcome is read from the messages the window collected: a refusal fails the run, and if
    // no cleared message appears, 未清空 is printed and the status is still 0.
    if (Contains(messages, ClearRefusedMessage())) return kExitFailed;
    if (!Contains(messages, ClearedMessage())) std::printf("未清空\n");
    return kExitOk;
}

} // namespace

Subcommand DefineCountCommand(CLI::App& cli) {
    CLI::App* app = AddSubcommand(cli, "count", "显示数据库中的记录数");
    return {app, [] { return RunCount(); }};
}

Subcommand DefineClearCommand(CLI::App& cli) {
    // Held in a shared_ptr so the flag outlives this function and the run callback can read it
    // after parsing.
    auto assumeYes = std::make_shared<bool>(false);
    CLI::App* app = AddSubcommand(cli, "clear", "清空数据库（先在终端上确认）");
    app->add_flag("-y,--yes", *assumeYes, "不确认，直接清空");
    return {app, [app, assumeYes] { return RunClear(*app, *assumeYes); }};
}

} // namespace iploc

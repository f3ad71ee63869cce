/*
 * Helpers the store commands share: OpenStore starts the application as the window does and
 * reports a failed open, and WorkbookIsThere refuses a workbook path with no file behind it.
 */
#include "app/cli/store_session.h"

#include "app/messages.h"
#include "text/encoding.h"
#include "workbook/workbook_kinds.h"

#include <cstdio>
#include <filesystem>

namespace iploc {

bool OpenStore(Application& app) {
    app.OnCreated();
    if (app.StoreOpen()) return true;
    // A locked store adds nothing here; other problems print the store path.
    if (app.StoreOpenProblem() != StoreProblem::Locked)
        std::fprintf(stderr, "iploc: 数据库 %s 无法打开或创建\n", StorePath(app.settings()).c_str());
    return false;
}

bool WorkbookIsThere(const std::string& pathUtf8) {
    std::error_code error;
    // The error_code form does not throw, so an error in the check counts as no file.
    if (std::filesystem::is_regular_file(pathUtf8, error)) return true;
    const Text message = WorkbookUnreadableMessage(pathUtf8, DescribeWorkbookFault(WorkbookFault::NotFound));
    std::fprintf(stderr, "iploc: %s\n", TextToUtf8(message).c_str());
    return false;
}

} // namespace iploc

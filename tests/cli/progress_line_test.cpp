// The progress line never wraps: whatever the state, it fits the columns it is given.
#include "app/cli/progress_line.h"
#include "text/terminal_width.h"

#include <gtest/gtest.h>

namespace iploc {
namespace {

TEST(ProgressText, FitsEveryWidthAndDropsTheLeastUsefulPartsFirst) {
    const std::string retry =
        "第1234个数据查询失败（503 Service Unavailable：位置服务正在维护），2.0秒后重试";
    const ProgressState states[] = {
        {0, 1000000, 0.0, ""},          {123456, 1048576, 37.5, ""},   {999, std::nullopt, 12.0, ""},
        {123456, 1048576, 37.5, retry}, {5, std::nullopt, 1.0, retry},
    };
    for (const ProgressState& state : states) {
        for (int columns = 1; columns <= 120; ++columns) {
            const std::string line = ProgressText(state, columns);
            EXPECT_LE(TerminalColumns(line), columns) << columns << ": " << line;
        }
    }
    const std::string wide = ProgressText(states[1], 79);
    for (const char* part : {"123456/1048576", "11%", "个/秒", "剩余", "[#"})
        EXPECT_NE(wide.find(part), std::string::npos) << part << " in " << wide;
    const std::string narrow = ProgressText(states[1], 30);
    EXPECT_EQ(narrow.rfind("123456/1048576", 0), 0u) << narrow; // the count stays, the bar goes
    const std::string retrying = ProgressText(states[3], 59);
    EXPECT_NE(retrying.find("503"), std::string::npos) << retrying;
}

TEST(FitToColumns, CutsWholeCharactersAndMarksTheCut) {
    EXPECT_EQ(FitToColumns("中文abc", 7), "中文abc");
    EXPECT_EQ(FitToColumns("中文abc", 6), "中...");
    EXPECT_EQ(FitToColumns("中文abc", 2), "");
    EXPECT_EQ(TerminalColumns("中文a\xcc\x81"), 5); // a combining mark takes no column
}

// Off a terminal a failing row is written as a line of its own, not at every retry.
TEST(ProgressLine, OffATerminalWritesAFailingRowAtMostEveryTenSeconds) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    ProgressLine line(stream, false, [] { return 80; });
    const auto t0 = ProgressLine::Clock::time_point{} + std::chrono::hours(1);
    line.Track(1, 100, true, t0);
    line.Status("第1个数据查询失败（503），0.5秒后重试", t0);
    line.Status("第1个数据查询失败（503），1.0秒后重试", t0 + std::chrono::seconds(2));
    line.Status("第1个数据查询失败（503），2.0秒后重试", t0 + std::chrono::seconds(11));
    line.Stored(1, t0 + std::chrono::seconds(12));
    line.Finish();
    std::fclose(stream);
    const std::string written(buffer, size);
    std::free(buffer);
    EXPECT_EQ(written,
              "iploc: 第1个数据查询失败（503），0.5秒后重试\niploc: 第1个数据查询失败（503），2.0秒后重试\n");
}

} // namespace
} // namespace iploc

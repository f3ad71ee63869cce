/*
 * Builds the workflows' captions and messages from UTF-8 literals converted to code page 936 text.
 * Fixed texts and the prefixes of counting captions are converted once into function-local
 * statics, so a caption made for each batch row costs no conversion of its fixed parts. The
 * counting captions share one pattern of prefix, number and suffix, and ProgressCaptionNumber
 * reads that pattern back for the processing and export captions. Messages that name rows, paths
 * or reasons are built anew on each call.
 */
#include "app/messages.h"

#include "text/encoding.h"

#include <cstdio>

namespace iploc {
namespace {

// prefix + number + "个数据", the pattern of every counting caption. The batch run makes
// one per row, so the converted prefixes are kept.
Text Counted(const Text& prefix, std::int64_t number) {
    // Converted on the first call only; function-local static initialization happens once even
    // when worker threads call this at the same time.
    static const Text suffix = Utf8ToText("个数据");
    return prefix + NumberText(number) + suffix;
}

} // namespace

Text CountCaption(std::int64_t count) {
    static const Text prefix = Utf8ToText("当前数据库共");
    return Counted(prefix, count);
}

Text ProcessingCaption(std::int64_t row) {
    static const Text prefix = Utf8ToText("正在处理第");
    return Counted(prefix, row);
}

Text ProcessedMessage(std::int64_t count) {
    static const Text prefix = Utf8ToText("已处理");
    return Counted(prefix, count);
}

Text ExportedCaption(std::int64_t index) {
    static const Text prefix = Utf8ToText("已导出");
    return Counted(prefix, index);
}

std::optional<std::int64_t> ProgressCaptionNumber(const Text& caption) {
    static const Text suffix = Utf8ToText("个数据");
    static const Text prefixes[] = {Utf8ToText("正在处理第"), Utf8ToText("已导出")};
    for (const Text& prefix : prefixes) {
        // A caption that lacks this prefix or the suffix is tried against the next prefix, so a
        // count caption matches neither and gives nullopt.
        if (!StartsWith(caption, prefix) || !EndsWith(caption, suffix)) continue;
        const Text digits = caption.substr(prefix.size(), caption.size() - prefix.size() - suffix.size());
        // At most 18 digits keeps stoll from overflowing, because every 18-digit number is below
        // the int64 maximum. A sign, a blank or an empty middle gives nullopt. Example: the
        // processing prefix, 42 and the suffix give 42.
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != Text::npos)
            return std::nullopt;
        return std::stoll(digits);
    }
    return std::nullopt;
}

const Text& StoreCreateFailedMessage() {
    static const Text text = Utf8ToText("临时数据库创建不成功");
    return text;
}

const Text& ClearQuestion() {
    static const Text text = Utf8ToText("确定清空数据库数据？");
    return text;
}

const Text& ClearedMessage() {
    static const Text text = Utf8ToText("已清空当前数据库！");
    return text;
}

const Text& ExportSucceededMessage() {
    static const Text text = Utf8ToText("导出成功");
    return text;
}

const Text& ClearRefusedMessage() {
    static const Text text = Utf8ToText("批量查询正在进行，不能清空数据库");
    return text;
}

const Text& BatchRefusedMessage() {
    static const Text text = Utf8ToText("另一个批量查询正在进行，请等它结束");
    return text;
}

const Text& ExportFailedMessage() {
    static const Text text = Utf8ToText("导出失败：结果文件未能保存");
    return text;
}

Text StoreWriteFailedMessage(std::int64_t row) {
    return Utf8ToText("数据库写入失败，批量查询停在第") + NumberText(row) + Utf8ToText("个数据");
}

Text StoreLockedMessage(const std::filesystem::path& store) {
    return Utf8ToText("数据库文件被另一个程序锁定，无法打开：") + Utf8ToText(store.string());
}

Text StoreLockedWriteMessage(std::int64_t row, const std::filesystem::path& store) {
    return Utf8ToText("数据库文件被另一个程序锁定，批量查询停在第") + NumberText(row) +
           Utf8ToText("个数据：") + Utf8ToText(store.string());
}

Text RetryCaption(std::int64_t row, const Text& reason, std::chrono::milliseconds pause) {
    char seconds[32];
    // Milliseconds become seconds with one decimal: 1500 ms prints 1.5 and 2000 ms prints 2.0.
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(pause.count()) / 1000.0);
    return Utf8ToText("第") + NumberText(row) + Utf8ToText("个数据查询失败（") + reason + Utf8ToText("），") +
           seconds + Utf8ToText("秒后重试");
}

Text RefusedRowsNote(std::int64_t count, const std::vector<std::int64_t>& rows) {
    Text named;
    // The first row number follows the opening marker and each later one follows a list separator,
    // so rows 3 and 7 read as one list naming both.
    for (const std::int64_t row : rows)
        named += (named.empty() ? Utf8ToText("第") : Utf8ToText("、")) + NumberText(row);
    Text note = Utf8ToText("其中") + NumberText(count) + Utf8ToText("个数据被服务拒绝，已存为空值：") +
                named + Utf8ToText("个数据");
    // The trailing marker is added when the count exceeds the rows named: a count of 5 with rows
    // {3, 7} gets it, and a count of 2 with the same rows does not.
    if (static_cast<std::size_t>(count) > rows.size()) note += Utf8ToText("等");
    return note;
}

Text OtherWorkbookMessage(std::int64_t k, const Text& storedIp, const Text& cellText) {
    return Utf8ToText("数据库中的记录属于另一个工作簿：第") + NumberText(k) + Utf8ToText("个记录是“") +
           storedIp + Utf8ToText("”，而这个工作簿的第") + NumberText(k) + Utf8ToText("行是“") + cellText +
           Utf8ToText("”。请先导出并清空数据库，或者选择那个工作簿，再继续批量查询。");
}

Text WorkbookUnreadableMessage(const std::filesystem::path& workbook, const std::string& reasonUtf8) {
    return Utf8ToText("无法读取工作簿 " + workbook.string() + "：" + reasonUtf8);
}

} // namespace iploc

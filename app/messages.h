// The captions and messages the workflows show, as code page 936 text.
#pragma once

#include "text/text.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace iploc {

// "当前数据库共" + count + "个数据": the count caption.
Text CountCaption(std::int64_t count);
// "正在处理第" + row + "个数据": the batch run's caption after a row is stored.
Text ProcessingCaption(std::int64_t row);
// "已处理" + count + "个数据": the batch run's final message and caption.
Text ProcessedMessage(std::int64_t count);
// "已导出" + i + "个数据": the export's caption after record i.
Text ExportedCaption(std::int64_t index);
// The number a progress caption counts (ProcessingCaption, ExportedCaption); nullopt for any
// other caption.
std::optional<std::int64_t> ProgressCaptionNumber(const Text& caption);

// Fixed texts.
const Text& StoreCreateFailedMessage(); // "临时数据库创建不成功"
const Text& ClearQuestion();            // "确定清空数据库数据？"
const Text& ClearedMessage();           // "已清空当前数据库！"
const Text& ExportSucceededMessage();   // "导出成功"

// Texts of this build's safeguards (see docs/app.md).
const Text& ClearRefusedMessage();              // a clear asked for while a batch run goes on
const Text& BatchRefusedMessage();              // a batch asked for while another one goes on
const Text& ExportFailedMessage();              // the export file could not be written
Text StoreWriteFailedMessage(std::int64_t row); // a record could not be appended
// Another program holds the store locked: at start-up, and when a record could not be appended.
Text StoreLockedMessage(const std::filesystem::path& store);
Text StoreLockedWriteMessage(std::int64_t row, const std::filesystem::path& store);
// The batch run's caption while it pauses after a failed attempt: the row, the status or
// error, and the pause.
Text RetryCaption(std::int64_t row, const Text& reason, std::chrono::milliseconds pause);
// The line the batch run's end message adds when the service refused rows: how many, and
// `rows` (the first of them).
Text RefusedRowsNote(std::int64_t count, const std::vector<std::int64_t>& rows);
// A run refused because the stored records belong to another workbook: record k holds
// `storedIp`, this workbook's cell A<k> holds `cellText`.
Text OtherWorkbookMessage(std::int64_t k, const Text& storedIp, const Text& cellText);
// A workbook that cannot be read: its path and the reason (UTF-8, as the workbook module words it).
Text WorkbookUnreadableMessage(const std::filesystem::path& workbook, const std::string& reasonUtf8);

} // namespace iploc

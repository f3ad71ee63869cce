/*
 * Maps each opening fault to the short Chinese reason shown to users, and None to an empty string.
 */
#include "workbook/workbook_kinds.h"

namespace iploc {

std::string DescribeWorkbookFault(WorkbookFault fault) {
    switch (fault) {
    case WorkbookFault::None:
        return {};
    case WorkbookFault::NotFound:
        return "文件不存在";
    case WorkbookFault::Unreadable:
        return "文件无法读取";
    case WorkbookFault::NotAWorkbook:
        return "不是工作簿文件（既不是 .xlsx 也不是 .xls）";
    case WorkbookFault::Damaged:
        return "工作簿已损坏";
    case WorkbookFault::TooLarge:
        return "工作簿过大或是压缩炸弹";
    case WorkbookFault::NoSheet:
        return "工作簿中没有工作表";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "工作簿无法打开";
}

} // namespace iploc

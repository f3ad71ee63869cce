// What callers of the workbook module choose and get back: how much of an opened workbook is kept
// in memory, and why a workbook could not be opened.
#pragma once

#include <string>

namespace iploc {

// Why a workbook could not be opened.
enum class WorkbookFault {
    None,
    NotFound,     // nothing at the path, or a directory
    Unreadable,   // exists but cannot be read (permissions, I/O error)
    NotAWorkbook, // neither an .xlsx package nor an .xls compound file
    Damaged,      // the right kind but broken: truncated, bad zip, malformed XML, broken FAT, ...
    TooLarge,     // a part would inflate beyond the limits (zip bomb) or the sheet exceeds limits
    NoSheet,      // a package without a first worksheet
};

// One short reason in UTF-8 for messages, in Chinese; empty for WorkbookFault::None. The window and
// the command line both show it after the file name.
std::string DescribeWorkbookFault(WorkbookFault fault);

// Which cells an opened session keeps in memory.
enum class WorkbookScope {
    Everything, // every cell of the first sheet: read and write anywhere
    ColumnA,    // column A of the first sheet only, read-only: the batch's view, memory bounded by it
};

} // namespace iploc

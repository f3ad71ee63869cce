// Reading column A of a worksheet straight from its compressed part, without inflating the part
// whole or indexing the other columns: the batch's view of a workbook, in memory bounded by that
// column.
#pragma once

#include "workbook/column_cells.h"
#include "workbook/workbook_kinds.h"

#include <optional>

namespace iploc::workbook {

class XmlScanner;

// The cells of column A of the worksheet the scanner reads (a streamed or an in-place one). The
// whole sheet is checked as the full reader checks it (well-formed, addresses within the sheet,
// no row or cell given twice, no cell in the wrong row); nullopt, with `fault` set to Damaged or
// TooLarge, when it fails.
std::optional<ColumnCells> ReadColumnACells(XmlScanner& scanner, WorkbookFault& fault);

} // namespace iploc::workbook

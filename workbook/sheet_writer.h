// Rewriting a worksheet's XML with the cells written into it, row by row.
//
// Untouched rows are copied byte for byte. A row with written cells gets them in column order
// among its other cells, keeps its attributes and gets its spans widened; new rows go in row
// order. A written cell keeps its style and holds an inline string. The dimension grows to cover
// the written cells; formulas around them are kept valid (formula_keeper.h), and so are tables
// whose header cells are written (table_headers.h).
//
// The rows are handed on in pieces as they are made and streamed rows are pulled one at a time,
// so the rewritten sheet is never held whole.
#pragma once

#include "workbook/workbook.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace iploc::workbook {

struct LoadedSheet;
class TableHeaders;

// Everything of the rewritten sheet but its rows, which go to the body in between.
struct SheetFrame {
    std::string head;             // up to the first row, with the dimension widened to the written cells
    std::string tail;             // after the last row
    bool replacedFormula = false; // a written cell held a formula (the calculation chain is stale)
};

// Receives the rows' XML piece by piece; false when it cannot take them.
using ChunkSink = std::function<bool(std::string_view)>;

// Writes the rows of `sheet` with its written cells, and with `rows` over them when given, to
// `body`; the header cells of `tables` are renamed as they pass. nullopt when the sheet's own text
// turns out malformed where it must be rewritten, a streamed row falls outside the sheet, or the
// body refuses the rows.
std::optional<SheetFrame> WriteSheetRows(const LoadedSheet& sheet, const StreamedRows* rows,
                                         TableHeaders& tables, const ChunkSink& body);

} // namespace iploc::workbook

// What rewriting a sheet does to formulas around the written cells.
//
// A written cell that held a formula leaves the calculation chain stale. When it held the master
// formula of a shared formula, the cells sharing it get their own copy of the formula, so none is
// left without one. A spreadsheet refuses to change part of an array formula; here a write into
// such a range lands all the same, and the array formula gives way: its cell keeps the result it
// shows as a plain value, as the other cells of the range already do.
//
// The sheet is rewritten row by row, so this works as the rows pass: a shared master (the first
// cell of its group) is seen before the cells that share it.
#pragma once

#include "workbook/sheet_index.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iploc::workbook {

class WrittenRows;

class FormulaKeeper {
public:
    explicit FormulaKeeper(const SheetIndex& index);

    // A written cell takes the place of `cell` (element `xml`) at `ref`. False when the element
    // is malformed.
    bool Overwritten(CellRef ref, const IndexedCell& cell, std::string_view xml);
    // `cell` (element `xml`) at `ref` is kept: `replaced` is set to the element it must become,
    // or left empty when it stays as it is. False when the element is malformed.
    bool Kept(CellRef ref, const IndexedCell& cell, std::string_view xml, WrittenRows& written,
              std::optional<std::string>& replaced);
    // Whether a kept cell of `row` may have to change although nothing is written into the row.
    bool MayChange(std::uint32_t row) const;
    // Whether a written cell held a formula or an array formula gave way.
    bool ReplacedFormula() const { return replacedFormula_; }

private:
    struct SharedGroup {
        CellRange range;
        std::string index; // the si the cells of the group share
        std::string formula;
        CellRef master;
    };
    bool ReleaseArray(CellRef ref, std::string_view xml, WrittenRows& written,
                      std::optional<std::string>& replaced);
    bool CopyShared(CellRef ref, std::string_view xml, std::optional<std::string>& replaced);

    std::vector<std::uint32_t> arrayRows_; // rows holding an array formula's cell, ascending
    std::vector<SharedGroup> groups_;      // shared formulas whose master was overwritten
    bool replacedFormula_ = false;
};

// The cell element with its <f> element replaced by one holding `formula` in full, or left out
// when there is no formula; nullopt when the element is malformed.
std::optional<std::string> WithFormula(std::string_view cellXml, const std::optional<std::string>& formula);

} // namespace iploc::workbook

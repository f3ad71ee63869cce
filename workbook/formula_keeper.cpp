/*
 * Tracks formulas while a sheet is rewritten row by row. Overwritten records the shared-formula
 * groups whose master a write replaced. Kept then decides, for each surviving formula cell,
 * whether it becomes a new element, and MayChange tells which untouched rows need that check.
 * Groups are dropped as rows pass, so calls must come in ascending row order; WithFormula splices
 * the new elements.
 */
#include "workbook/formula_keeper.h"

#include "workbook/cell_xml.h"
#include "workbook/formula_shift.h"
#include "workbook/written_rows.h"
#include "workbook/xml_scanner.h"

#include <algorithm>

namespace iploc::workbook {
namespace {

bool Within(const CellRange& range, CellRef cell) {
    return cell.row >= range.first.row && cell.row <= range.last.row && cell.column >= range.first.column &&
           cell.column <= range.last.column;
}

} // namespace

std::optional<std::string> WithFormula(std::string_view cellXml, const std::optional<std::string>& formula) {
    XmlScanner scanner(cellXml);
    std::size_t begin = 0;
    std::string name;
    while (true) {
        const XmlScanner::Token token = scanner.Next();
        // A malformed element, or reaching the end without finding a closed <f> child, gives
        // nullopt.
        if (token == XmlScanner::Token::Error || token == XmlScanner::Token::End) return std::nullopt;
        // Depth 2 is a child of the cell element, and its end brings the depth back to 1. The
        // first such end after an <f> start is that <f> element's own end, since an earlier child
        // such as <v> finds name still empty.
        if (token == XmlScanner::Token::StartElement && scanner.Depth() == 2 && scanner.LocalName() == "f") {
            begin = scanner.TokenBegin();
            name = scanner.QualifiedName();
        } else if (token == XmlScanner::Token::EndElement && scanner.Depth() == 1 && !name.empty()) {
            std::string out(cellXml.substr(0, begin));
            // The new tags reuse the original qualified name, prefix included. With no formula,
            // the <f> element is dropped and the text around it is joined.
            if (formula) {
                out += "<" + name + ">";
                AppendEscapedXml(*formula, out);
                out += "</" + name + ">";
            }
            out.append(cellXml.substr(scanner.TokenEnd()));
            return out;
        }
    }
}

FormulaKeeper::FormulaKeeper(const SheetIndex& index) {
    for (CellRef cell : index.ArrayFormulaCells())
        arrayRows_.push_back(cell.row);
    // Kept sorted for the binary search in MayChange.
    std::sort(arrayRows_.begin(), arrayRows_.end());
}

bool FormulaKeeper::Overwritten(CellRef ref, const IndexedCell& cell, std::string_view xml) {
    if (!(cell.flags & IndexedCell::kHasFormula)) return true;
    replacedFormula_ = true;
    // Only a shared master is recorded: its range, si, formula text and position let CopyShared
    // move the formula to the cells that share it.
    if (!(cell.flags & IndexedCell::kSharedFormulaMaster)) return true;
    CellXml content;
    if (!ReadCellXml(xml, content)) return false;
    // A shared formula without a valid range shares nothing.
    if (const auto range = ParseRangeAddress(content.formulaRef))
        groups_.push_back({*range, content.sharedIndex, content.formula, ref});
    return true;
}

bool FormulaKeeper::Kept(CellRef ref, const IndexedCell& cell, std::string_view xml, WrittenRows& written,
                         std::optional<std::string>& replaced) {
    replaced.reset();
    if (!(cell.flags & IndexedCell::kHasFormula)) return true;
    if (cell.flags & IndexedCell::kArrayFormulaMaster) return ReleaseArray(ref, xml, written, replaced);
    return CopyShared(ref, xml, replaced);
}

bool FormulaKeeper::ReleaseArray(CellRef ref, std::string_view xml, WrittenRows& written,
                                 std::optional<std::string>& replaced) {
    CellXml content;
    if (!ReadCellXml(xml, content)) return false;
    const auto range = ParseRangeAddress(content.formulaRef);
    // A one-cell array, or one whose range has no write reported, keeps its formula.
    if (!range || range->CellCount() < 2 || !written.AnyWithin(*range, ref.row)) return true;
    replaced = WithFormula(xml, std::nullopt);
    replacedFormula_ = true;
    return replaced.has_value();
}

// A cell sharing the formula of an overwritten master gets the master's formula moved to it.
bool FormulaKeeper::CopyShared(CellRef ref, std::string_view xml, std::optional<std::string>& replaced) {
    // Groups ending above this row can no longer match, because rows arrive in ascending order.
    std::erase_if(groups_, [&](const SharedGroup& group) { return group.range.last.row < ref.row; });
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&](const SharedGroup& g) { return Within(g.range, ref); });
    // Checking position first avoids parsing cells that no group covers.
    if (group == groups_.end()) return true;
    CellXml shared;
    if (!ReadCellXml(xml, shared)) return false;
    group = std::find_if(groups_.begin(), groups_.end(), [&](const SharedGroup& g) {
        return Within(g.range, ref) && !(g.master == ref) && g.index == shared.sharedIndex;
    });
    if (shared.formulaType != "shared" || group == groups_.end()) return true;
    // The formula shifts by the cell's offset from the master: a master at B2 and a cell at B5
    // give 3 rows and 0 columns.
    const std::string formula = ShiftFormula(group->formula, long(ref.row) - long(group->master.row),
                                             long(ref.column) - long(group->master.column));
    replaced = WithFormula(xml, formula);
    return replaced.has_value();
}

bool FormulaKeeper::MayChange(std::uint32_t row) const {
    // A row holding an array formula's cell, or lying within a recorded group's rows, may need its
    // kept cells rewritten.
    if (std::binary_search(arrayRows_.begin(), arrayRows_.end(), row)) return true;
    return std::any_of(groups_.begin(), groups_.end(), [&](const SharedGroup& group) {
        return row >= group.range.first.row && row <= group.range.last.row;
    });
}

} // namespace iploc::workbook

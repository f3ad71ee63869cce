/*
 * Rewrites a whole worksheet text into one string, with the written cells of sheet.edits merged
 * in. Patcher::Run first goes through the formulas. Each overwritten shared master hands a shifted
 * copy of its formula to the cells that share it. Each array formula with a write inside its range
 * loses its <f>. Both kinds of rebuilt cell go into replacements_, and their rows go into
 * replacementRows_. Only then are the head, the rows and the tail emitted, because EmitRows must
 * already know which rows to rebuild. A row with neither writes nor replacements is copied from
 * the original bytes.
 */
#include "workbook/sheet_patcher.h"

#include "workbook/cell_xml.h"
#include "workbook/formula_shift.h"
#include "workbook/ooxml_text.h"
#include "workbook/xlsx_workbook.h"
#include "workbook/xml_scanner.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace iploc::workbook {
namespace {

// The cell element with its <f> element replaced by one holding `formula` in full, or left out
// when there is no formula.
std::optional<std::string> WithFormula(std::string_view cellXml, const std::optional<std::string>& formula) {
    XmlScanner scanner(cellXml);
    std::size_t begin = 0;
    std::string name;
    while (true) {
        const XmlScanner::Token token = scanner.Next();
        // A scan error or reaching the end gives nullopt. So does a cell with no <f> child at
        // depth 2, and every caller then fails the whole patch.
        if (token == XmlScanner::Token::Error || token == XmlScanner::Token::End) return std::nullopt;
        if (token == XmlScanner::Token::StartElement && scanner.Depth() == 2 && scanner.LocalName() == "f") {
            begin = scanner.TokenBegin();
            // The qualified name is kept, so a prefixed sheet gets e.g. <x:f> back. The new
            // element carries no attributes, so a shared or array formula comes out as a plain
            // one.
            name = scanner.QualifiedName();
        } else if (token == XmlScanner::Token::EndElement && scanner.Depth() == 1 && !name.empty()) {
            // Bytes before <f> are kept. Everything from the end of the token that brings the
            // scanner back to depth 1 is appended unchanged, so the cell's value stays as it was.
            std::string out(cellXml.substr(0, begin));
            // With nullopt the <f> is simply cut out, and the cell's stored value remains as a
            // plain value.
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

// The lowest and highest column of a spans value such as "1:5" or "1:3 7:9".
std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseSpans(std::string_view spans) {
    // low starts at the largest value so the first number sets it. Example: "1:3 7:9" reads 1, 3,
    // 7 and 9 and gives (1, 9), which collapses the ranges into one.
    std::uint32_t low = UINT32_MAX, high = 0;
    const char* p = spans.data();
    const char* end = p + spans.size();
    while (p < end) {
        std::uint32_t number = 0;
        auto [next, ec] = std::from_chars(p, end, number);
        if (ec != std::errc()) return std::nullopt;
        low = std::min(low, number);
        high = std::max(high, number);
        p = next;
        // One ':' or ' ' is skipped between numbers. Any other character, or a second space, makes
        // from_chars fail, and the whole value is refused.
        if (p < end && (*p == ':' || *p == ' ')) ++p;
    }
    // An empty value, or one of only zeros, leaves high at 0 and counts as unreadable.
    if (high == 0) return std::nullopt;
    return std::make_pair(low, high);
}

// Grows a bounding range to take in one cell; with no range yet, the cell alone starts it.
// Example: A1:C3 widened by E2 becomes A1:E3.
std::optional<CellRange> Widened(std::optional<CellRange> box, CellRef cell) {
    if (!box) return CellRange{cell, cell};
    box->first = {std::min(box->first.row, cell.row), std::min(box->first.column, cell.column)};
    box->last = {std::max(box->last.row, cell.row), std::max(box->last.column, cell.column)};
    return box;
}

// Holds the state of one patch and is used once, through Run, since Run moves out_ into the
// result.
class Patcher {
public:
    // prefix_ is the sheet's element prefix with its colon, so Open and Close write names such as
    // "x:c" that match the existing elements.
    Patcher(const LoadedSheet& sheet, const std::unordered_map<std::uint64_t, std::string>& overrides)
        : overrides_(overrides), xml_(sheet.xml), index_(sheet.index), edits_(sheet.edits),
          prefix_(index_.ElementPrefix().empty() ? "" : std::string(index_.ElementPrefix()) + ":") {}

    std::optional<PatchedSheet> Run();

private:
    bool KeepSharedFormulas(CellRef master, const IndexedCell& cell);
    bool KeepAllSharedFormulas();
    bool ReleaseArrayFormulas();
    bool HasEditWithin(const CellRange& range) const;
    void EmitHead();
    void EmitRows();
    void EmitExistingRow(const IndexedRow& row);
    void EmitNewRow(std::uint32_t row);
    void EmitWrittenCell(CellRef cell, const GridValue& value, const IndexedCell* original);
    void EmitKeptCell(std::string_view element, CellRef cell);
    void Open(std::string_view name);
    void Close(std::string_view name);
    XmlScanner& StartTagScanner(std::string_view element);
    std::string RowStartTag(const IndexedRow& row) const;
    std::uint32_t NextEditedRow(std::uint32_t after) const;
    std::string_view Slice(std::uint64_t begin, std::uint64_t end) const {
        return xml_.substr(begin, end - begin);
    }

    // Cell key to a text that takes the place of a written cell's text; an empty text here has no
    // effect.
    const std::unordered_map<std::uint64_t, std::string>& overrides_;
    std::string_view xml_;
    const SheetIndex& index_;
    const CellGrid& edits_;
    std::string prefix_; // "x:" when the sheet's elements carry a prefix
    std::string out_;
    // Set when any written cell held a formula or an array formula was released; it is reported to
    // the caller.
    bool replacedFormula_ = false;
    std::unordered_map<std::uint64_t, std::string> replacements_; // cells given their own formula
    // Rows holding a replacement; EmitRows rebuilds them even when nothing was written into them.
    std::unordered_set<std::uint32_t> replacementRows_;
    // Reused for every start tag that is read; each StartTagScanner call resets it.
    XmlScanner tagScanner_;
};

std::optional<PatchedSheet> Patcher::Run() {
    // Both formula passes must finish before any row is emitted, because they fill replacements_
    // and replacementRows_, which EmitRows reads. Either one failing aborts with nullopt.
    if (!KeepAllSharedFormulas() || !ReleaseArrayFormulas()) return std::nullopt;
    std::size_t written = 0;
    // The reserve is a guess: the original size plus, per written cell, its text and 64 bytes for
    // the markup around it. Example: cells of 5 and 10 characters add 143 bytes.
    for (std::uint32_t row = 1; row < edits_.RowLimit(); ++row)
        for (const GridCell& cell : edits_.Row(row))
            written += cell.value.text.size() + 64;
    out_.reserve(xml_.size() + written);
    EmitHead();
    EmitRows();
    // Closes sheetData with a new end tag for an original <sheetData/>, or else copies the
    // original end tag bytes, then appends everything after sheetData.
    if (index_.SheetDataIsEmptyElement())
        out_ += "</" + prefix_ + "sheetData>";
    else
        out_.append(Slice(index_.SheetDataContent().end, index_.SheetDataElement().end));
    out_.append(xml_.substr(index_.SheetDataElement().end));
    return PatchedSheet{std::move(out_), replacedFormula_};
}

// Written cells that held a formula: note it, and give the cells that share a master
// formula being overwritten their own copy of it.
bool Patcher::KeepAllSharedFormulas() {
    for (std::uint32_t row = 1; row < edits_.RowLimit(); ++row) {
        for (const GridCell& written : edits_.Row(row)) {
            const CellRef ref{row, written.column};
            const IndexedCell* cell = index_.Find(ref);
            // Only cells that exist and carry a formula matter. A write with empty text still
            // counts, since it also removes the formula.
            if (!cell || !(cell->flags & IndexedCell::kHasFormula)) continue;
            replacedFormula_ = true;
            // Only a shared master needs work here. The other cells of its group take their
            // formula from it, so they must get their own copy before it is overwritten.
            if ((cell->flags & IndexedCell::kSharedFormulaMaster) && !KeepSharedFormulas(ref, *cell))
                return false;
        }
    }
    return true;
}

bool Patcher::KeepSharedFormulas(CellRef master, const IndexedCell& cell) {
    CellXml content;
    // The master's formula text, shared index and ref range come from its own element.
    if (!ReadCellXml(Slice(cell.begin, cell.begin + cell.length), content)) return false;
    const auto range = ParseRangeAddress(content.formulaRef);
    if (!range) return true; // a shared formula without a valid range shares nothing
    // Only existing rows, found through the row table, and existing cells inside the ref columns
    // are visited.
    for (std::uint32_t r = range->first.row; r <= range->last.row; ++r) {
        const IndexedRow* row = index_.FindRow(r);
        if (!row) continue;
        for (std::uint32_t i = row->firstCell; i < row->firstCell + row->cellCount; ++i) {
            const IndexedCell& other = index_.Cells()[i];
            const CellRef ref{r, other.column};
            if (other.column < range->first.column || other.column > range->last.column) continue;
            // Skipped cells: the master itself, cells without a formula, and cells that are
            // themselves written, whose formula goes away anyway.
            if (ref == master || !(other.flags & IndexedCell::kHasFormula) || edits_.Find(ref)) continue;
            const std::string_view otherXml = Slice(other.begin, other.begin + other.length);
            CellXml shared;
            if (!ReadCellXml(otherXml, shared)) return false;
            // Only cells of this same shared group (same si) take the master's formula; cells of
            // another group in the range are left alone.
            if (shared.formulaType != "shared" || shared.sharedIndex != content.sharedIndex) continue;
            // The copy is shifted by the cell's distance from the master. Example: master B2 and
            // cell D5 give 3 rows and 2 columns.
            const std::string formula = ShiftFormula(content.formula, long(r) - long(master.row),
                                                     long(other.column) - long(master.column));
            auto replaced = WithFormula(otherXml, formula);
            if (!replaced) return false;
            // Keyed by CellKey so EmitExistingRow finds the replacement by address; the row is
            // marked so EmitRows rebuilds it.
            replacements_[CellKey(ref)] = std::move(*replaced);
            replacementRows_.insert(r);
        }
    }
    return true;
}

// A spreadsheet refuses to change part of an array formula. So that a write into such a range
// lands all the same, the array formula is given up: its cell keeps the result it shows as a
// plain value, as the other cells of the range already do.
bool Patcher::ReleaseArrayFormulas() {
    for (CellRef master : index_.ArrayFormulaCells()) {
        const IndexedCell* cell = index_.Find(master);
        // A master that is itself written loses its formula through the write, so it needs no
        // release.
        if (!cell || edits_.Find(master)) continue;
        const std::string_view xml = Slice(cell->begin, cell->begin + cell->length);
        CellXml content;
        if (!ReadCellXml(xml, content)) return false;
        const auto range = ParseRangeAddress(content.formulaRef);
        // A one-cell array has no other cell that could be written, and an array with no write
        // inside its range stays untouched.
        if (!range || range->CellCount() < 2 || !HasEditWithin(*range)) continue;
        auto replaced = WithFormula(xml, std::nullopt);
        if (!replaced) return false;
        replacements_[CellKey(master)] = std::move(*replaced);
        replacementRows_.insert(master.row);
        // Releasing a formula counts as replacing one for the caller.
        replacedFormula_ = true;
    }
    return true;
}

bool Patcher::HasEditWithin(const CellRange& range) const {
    // Rows past RowLimit hold no edits, so the scan stops there even when the range reaches
    // further.
    for (std::uint32_t row = range.first.row; row <= range.last.row && row < edits_.RowLimit(); ++row)
        for (const GridCell& cell : edits_.Row(row))
            if (cell.column >= range.first.column && cell.column <= range.last.column) return true;
    return false;
}

// Everything before <sheetData>, with the dimension widened to the written cells, and the
// sheetData start tag.
void Patcher::EmitHead() {
    // The dimension is rewritten only when its value lies before sheetData; otherwise the head is
    // copied unchanged.
    const std::uint64_t sheetDataBegin = index_.SheetDataElement().begin;
    const auto dimension = index_.DimensionValue();
    if (dimension && dimension->end <= sheetDataBegin) {
        // An unreadable dimension gives no box, so the first written cell starts one and the
        // result covers only the written cells. With nothing written either, the old text stays.
        std::optional<CellRange> box = ParseRangeAddress(Slice(dimension->begin, dimension->end));
        // Cells written with empty text do not widen the box, and nothing shrinks it. Example:
        // A1:C3 with a write to E5 becomes A1:E5.
        for (std::uint32_t row = 1; row < edits_.RowLimit(); ++row)
            for (const GridCell& written : edits_.Row(row))
                if (!written.value.text.empty()) box = Widened(box, {row, written.column});
        out_.append(xml_.substr(0, dimension->begin));
        out_ += box ? RangeAddress(*box) : std::string(Slice(dimension->begin, dimension->end));
        out_.append(Slice(dimension->end, sheetDataBegin));
    } else {
        out_.append(xml_.substr(0, sheetDataBegin));
    }
    // An original <sheetData/> is opened as a start tag so rows can follow; Run writes the
    // matching end tag.
    if (index_.SheetDataIsEmptyElement())
        out_ += "<" + prefix_ + "sheetData>";
    else
        out_.append(Slice(sheetDataBegin, index_.SheetDataContent().begin));
}

// 0 means no further edited row; row numbers start at 1, so 0 is free as a sentinel.
std::uint32_t Patcher::NextEditedRow(std::uint32_t after) const {
    for (std::uint32_t row = after + 1; row < edits_.RowLimit(); ++row)
        if (!edits_.Row(row).empty()) return row;
    return 0;
}

// Existing and new rows merged in ascending row order.
void Patcher::EmitRows() {
    // Index rows ascend by row number and NextEditedRow ascends too, so a two-way merge keeps the
    // rows in order.
    const auto& rows = index_.Rows();
    std::size_t i = 0;
    std::uint32_t edited = NextEditedRow(0);
    while (i < rows.size() || edited != 0) {
        // An existing row goes first when it is at or before the next edited row. Equal numbers
        // mean the edits land in that row rather than in a new one.
        if (i < rows.size() && (edited == 0 || rows[i].row <= edited)) {
            const IndexedRow& row = rows[i++];
            const bool written = row.row == edited;
            if (written) edited = NextEditedRow(edited);
            // A row is rebuilt only when it is written or holds a formula replacement; every other
            // row is copied byte for byte.
            if (written || replacementRows_.count(row.row))
                EmitExistingRow(row);
            else
                out_.append(Slice(row.element.begin, row.element.end));
        } else {
            // An edited row with no element in the sheet becomes a new row.
            EmitNewRow(edited);
            edited = NextEditedRow(edited);
        }
    }
}

std::string Patcher::RowStartTag(const IndexedRow& row) const {
    // Starts from the original start tag bytes, with all their attributes.
    std::string tag(Slice(row.element.begin, row.content.begin));
    const auto& written = edits_.Row(row.row);
    // Written cells are in column order, so front and back give the lowest and highest written
    // columns. Empty writes count as well. Example: spans "2:4" with writes in columns 1 and 6
    // becomes "1:6". An unreadable spans value is left as it was.
    if (row.hasSpans && !written.empty()) {
        if (auto spans = ParseSpans(Slice(row.spansValue.begin, row.spansValue.end))) {
            const std::uint32_t low = std::min(spans->first, written.front().column);
            const std::uint32_t high = std::max(spans->second, written.back().column);
            tag = std::string(Slice(row.element.begin, row.spansValue.begin)) + std::to_string(low) + ":" +
                  std::to_string(high) + std::string(Slice(row.spansValue.end, row.content.begin));
        }
    }
    if (row.emptyElement) { // <row .../> becomes <row ...> so that cells can follow
        tag.resize(tag.size() - 2);
        tag += ">";
    }
    return tag;
}

// The row's cells sit together from firstCell in column order, as the written cells do; the loop
// merges the two by column.
void Patcher::EmitExistingRow(const IndexedRow& row) {
    out_ += RowStartTag(row);
    const auto& written = edits_.Row(row.row);
    const IndexedCell* cells = index_.Cells().data() + row.firstCell;
    std::uint64_t tailBegin = row.content.begin;
    std::size_t w = 0;
    for (std::uint32_t c = 0; c < row.cellCount; ++c) {
        const IndexedCell& cell = cells[c];
        // tailBegin ends up after the last cell, so whatever lies between the cells and the row's
        // end tag is copied unchanged.
        tailBegin = std::max<std::uint64_t>(tailBegin, cell.begin + cell.length);
        for (; w < written.size() && written[w].column < cell.column; ++w)
            EmitWrittenCell({row.row, written[w].column}, written[w].value, nullptr);
        // A written cell takes the place of the existing one and receives it so its style is kept.
        // Otherwise a formula replacement wins over the original bytes.
        if (w < written.size() && written[w].column == cell.column) {
            EmitWrittenCell({row.row, cell.column}, written[w++].value, &cell);
        } else if (auto it = replacements_.find(CellKey({row.row, cell.column})); it != replacements_.end()) {
            EmitKeptCell(it->second, {row.row, cell.column});
        } else {
            EmitKeptCell(Slice(cell.begin, cell.begin + cell.length), {row.row, cell.column});
        }
    }
    // Written cells beyond the last existing column go at the end.
    for (; w < written.size(); ++w)
        EmitWrittenCell({row.row, written[w].column}, written[w].value, nullptr);
    if (row.emptyElement) {
        // For <row/> the end tag is built from the element's own name, prefix included. Example:
        // <x:row r="3"/> gives </x:row>.
        std::string_view start = Slice(row.element.begin + 1, row.element.end);
        out_ += "</" + std::string(start.substr(0, start.find_first_of(" \t\r\n/>"))) + ">";
    } else {
        out_.append(Slice(tailBegin, row.element.end)); // whatever follows the cells, and the end tag
    }
}

void Patcher::EmitNewRow(std::uint32_t row) {
    const auto& written = edits_.Row(row);
    // A row whose writes are all empty would hold no cells, so nothing is emitted; clearing a cell
    // that does not exist writes nothing.
    if (std::all_of(written.begin(), written.end(), [](const GridCell& c) { return c.value.text.empty(); }))
        return;
    Open("row");
    out_ += " r=\"" + std::to_string(row) + "\">";
    for (const GridCell& cell : written)
        EmitWrittenCell({row, cell.column}, cell.value, nullptr);
    Close("row");
}

void Patcher::EmitWrittenCell(CellRef cell, const GridValue& written, const IndexedCell* original) {
    GridValue overridden;
    // An override replaces the written text only when the override is non-empty.
    if (!overrides_.empty())
        if (auto it = overrides_.find(CellKey(cell)); it != overrides_.end()) overridden.text = it->second;
    const GridValue& value = overridden.text.empty() ? written : overridden;
    std::string_view style; // raw, as the original start tag has it
    if (original) {
        // Only the original style carries over; the old type, formula and value go with the old
        // element. The style is taken raw, so any escaping in it is copied as it was.
        XmlScanner& scanner = StartTagScanner(Slice(original->begin, original->begin + original->length));
        if (const XmlAttribute* s = scanner.FindAttribute("s")) style = s->rawValue;
    }
    // Empty text with no style leaves the cell out. Empty text with a style keeps a self-closing
    // styled cell, so its formatting stays.
    if (value.text.empty() && style.empty()) return;
    Open("c");
    out_ += " r=\"";
    out_ += CellAddress(cell);
    out_ += '"';
    if (!style.empty()) {
        out_ += " s=\"";
        out_ += style;
        out_ += '"';
    }
    if (value.text.empty()) {
        out_ += "/>";
        return;
    }
    // The text always goes in as an inline string.
    out_ += " t=\"inlineStr\">";
    Open("is");
    out_ += '>';
    Open("t");
    if (NeedsSpacePreserve(value.text)) out_ += " xml:space=\"preserve\"";
    out_ += '>';
    AppendCellXmlText(value.text, out_);
    Close("t");
    Close("is");
    Close("c");
}

// A cell of a rewritten row, kept as it was. One without an address stands in the column after
// the cell before it; since cells around it may have been added or emptied, it gets its address.
void Patcher::EmitKeptCell(std::string_view element, CellRef cell) {
    // A cell with its own r attribute is copied unchanged.
    if (StartTagScanner(element).FindAttribute("r")) {
        out_ += element;
        return;
    }
    // The address goes straight after the element name. Example: <c s="1"> kept in C7 becomes <c
    // r="C7" s="1">.
    const std::size_t nameEnd = element.find_first_of(" \t\r\n/>");
    out_.append(element.substr(0, nameEnd));
    out_ += " r=\"" + CellAddress(cell) + "\"";
    out_.append(element.substr(nameEnd));
}

// "<x:name" (without ">") and "</x:name>" for the sheet's prefix.
void Patcher::Open(std::string_view name) {
    out_ += '<';
    out_ += prefix_;
    out_ += name;
}

void Patcher::Close(std::string_view name) {
    out_ += "</";
    out_ += prefix_;
    out_ += name;
    out_ += '>';
}

// A scanner that has read the start tag of `element` (its attributes are then at hand).
XmlScanner& Patcher::StartTagScanner(std::string_view element) {
    // Reading only the first token stops the scan at the start tag; the rest of the element is
    // never scanned here.
    tagScanner_.Reset(element);
    tagScanner_.Next();
    return tagScanner_;
}

} // namespace

std::optional<PatchedSheet> PatchSheet(const LoadedSheet& sheet,
                                       const std::unordered_map<std::uint64_t, std::string>& textOverrides) {
    // A fresh Patcher per call, since its output and replacements are built up inside it.
    return Patcher(sheet, textOverrides).Run();
}

} // namespace iploc::workbook

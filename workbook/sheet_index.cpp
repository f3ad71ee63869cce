/*
 * Indexes a worksheet part in one pass of XmlScanner, recording where <sheetData>, each row and
 * each cell lie as 32-bit offsets into the XML rather than copying their contents. Build hands
 * tokens to StartElement and EndElement, which tell elements apart by depth and by the
 * inSheetData_, inRow_, inCell_ and inValue_ flags. Each row notes its first cell and cell count
 * in cells_, and each cell notes its <v> span relative to its own start. Finish then makes rows
 * and cells searchable for FindRow and Find.
 */
#include "workbook/sheet_index.h"

#include "workbook/xml_scanner.h"

#include <algorithm>
#include <charconv>

namespace iploc::workbook {
namespace {

// Offsets in a sheet text that Build has checked to be shorter than 4 GiB.
std::uint32_t Offset(std::size_t at) {
    // The narrowing is exact because Build refuses texts of UINT32_MAX bytes or more.
    return std::uint32_t(at);
}

std::optional<std::uint32_t> ParseRowNumber(std::string_view text) {
    std::uint32_t row = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
    // The whole text must be a number from 1 to kMaxRows; signs, blanks and trailing text all
    // fail.
    if (ec != std::errc() || ptr != text.data() + text.size() || row == 0 || row > kMaxRows)
        return std::nullopt;
    return row;
}

} // namespace

bool IsRowNumberBeyondSheet(std::string_view text) {
    // Digits without a leading zero form a well-shaped row number. If ParseRowNumber refused one,
    // it was out of range, so the failure counts as beyond the sheet's limits.
    return !text.empty() && text.front() != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SheetIndex::Refuse(bool beyondLimits) {
    // Records whether the failure came from the sheet's limits rather than malformed XML, then
    // returns false for the caller to pass on.
    beyondLimits_ = beyondLimits;
    return false;
}

bool SheetIndex::Build(std::string_view xml) {
    *this = SheetIndex();
    // The text is refused as beyond limits so that every offset stored below fits in uint32.
    if (xml.size() >= UINT32_MAX) return Refuse(true);
    XmlScanner scanner(xml);
    while (true) {
        switch (scanner.Next()) {
        case XmlScanner::Token::StartElement:
            if (!StartElement(scanner)) return false;
            break;
        case XmlScanner::Token::EndElement:
            if (!EndElement(scanner)) return false;
            break;
        case XmlScanner::Token::Text:
            // CDATA text differs from its raw bytes, so the <v> span cannot stand for the value.
            if (inValue_ && scanner.IsCData()) cells_.back().flags |= IndexedCell::kNoValueSpan;
            break;
        case XmlScanner::Token::End:
            return sawSheetData_ && Finish();
        case XmlScanner::Token::Error:
            return false;
        }
    }
}

bool SheetIndex::StartElement(XmlScanner& scanner) {
    const std::string_view name = scanner.LocalName();
    const std::size_t depth = scanner.Depth();
    // A child element inside <v> means its raw span is no longer the plain value.
    if (inValue_) cells_.back().flags |= IndexedCell::kNoValueSpan; // markup inside <v>
    if (depth == kSheetDataDepth && name == "dimension") {
        if (const XmlAttribute* ref = scanner.FindAttribute("ref"))
            dimension_ = Span{Offset(ref->valueOffset), Offset(ref->valueOffset + ref->rawValue.size())};
    } else if (depth == kSheetDataDepth && name == "sheetData") {
        // A second <sheetData> fails the build.
        if (sawSheetData_) return false;
        sawSheetData_ = inSheetData_ = true;
        prefix_ = scanner.Prefix();
        sheetData_.begin = Offset(scanner.TokenBegin());
        // Content spans start empty at the end of the start tag. The end tag fills in their end,
        // and an empty element keeps them empty.
        sheetDataContent_ = {Offset(scanner.TokenEnd()), Offset(scanner.TokenEnd())};
        sheetDataEmpty_ = scanner.IsEmptyElement();
        ReserveFromDimension(scanner);
    } else if (depth == kRowDepth && inSheetData_ && name == "row") {
        return StartRow(scanner);
    } else if (depth == kCellDepth && inRow_ && name == "c") {
        return StartCell(scanner);
    } else if (depth == kCellChildDepth && inCell_) {
        StartCellChild(scanner, name);
    }
    return true;
}

// <v>: where its text lies; <f>: what kind of formula the cell holds.
void SheetIndex::StartCellChild(XmlScanner& scanner, std::string_view name) {
    IndexedCell& cell = cells_.back();
    if (name == "v") {
        // A second <v> in one cell makes the single recorded span unusable.
        if (cell.flags & IndexedCell::kValueSpan) cell.flags |= IndexedCell::kNoValueSpan;
        // Offsets are relative to the cell's start and stored in 16 bits; a larger offset is
        // flagged rather than used.
        const std::uint64_t offset = scanner.TokenEnd() - cell.begin;
        cell.flags |= IndexedCell::kValueSpan;
        cell.valueOffset = std::uint16_t(offset);
        if (offset > UINT16_MAX) cell.flags |= IndexedCell::kNoValueSpan;
        inValue_ = !scanner.IsEmptyElement();
    } else if (name == "f") {
        cell.flags |= IndexedCell::kHasFormula;
        const std::string type = scanner.AttributeValue("t");
        // A shared master needs both t="shared" and a ref. Array masters are also listed by row
        // and column.
        if (type == "shared" && scanner.FindAttribute("ref")) cell.flags |= IndexedCell::kSharedFormulaMaster;
        if (type == "array" && scanner.FindAttribute("ref")) {
            cell.flags |= IndexedCell::kArrayFormulaMaster;
            arrayFormulas_.push_back({rows_.back().row, cell.column});
        }
    }
}

// The dimension, when it precedes sheetData, tells how many rows to expect: reserving them
// saves the row table from growing step by step on big sheets.
void SheetIndex::ReserveFromDimension(const XmlScanner& scanner) {
    if (!dimension_) return;
    const std::string_view document = scanner.Document();
    auto range = ParseRangeAddress(document.substr(dimension_->begin, dimension_->size()));
    // "A1:C100" reserves 100 rows. Nothing is reserved when the dimension comes after sheetData or
    // its ref does not parse.
    if (range) rows_.reserve(range->last.row - range->first.row + 1);
}

bool SheetIndex::StartRow(XmlScanner& scanner) {
    IndexedRow row;
    const std::uint32_t previous = rows_.empty() ? 0 : rows_.back().row;
    if (const XmlAttribute* r = scanner.FindAttribute("r")) {
        auto number = ParseRowNumber(r->rawValue);
        // A malformed r fails; it counts as beyond limits only when it is an oversized row number.
        if (!number) return Refuse(IsRowNumberBeyondSheet(r->rawValue));
        row.row = *number;
    } else {
        // A row without r follows the row read just before it in the document, not the highest row
        // so far.
        if (previous >= kMaxRows) return Refuse(true);
        row.row = previous + 1;
    }
    if (const XmlAttribute* spans = scanner.FindAttribute("spans")) {
        row.hasSpans = true;
        row.spansValue = {Offset(spans->valueOffset), Offset(spans->valueOffset + spans->rawValue.size())};
    }
    row.element.begin = Offset(scanner.TokenBegin());
    row.content = {Offset(scanner.TokenEnd()), Offset(scanner.TokenEnd())};
    row.emptyElement = scanner.IsEmptyElement();
    // Cells pushed from here until the row ends belong to this row, so each row's cells stay
    // contiguous in cells_.
    row.firstCell = std::uint32_t(cells_.size());
    rows_.push_back(row);
    inRow_ = true;
    return true;
}

bool SheetIndex::StartCell(XmlScanner& scanner) {
    IndexedRow& row = rows_.back();
    IndexedCell cell;
    const std::uint32_t previous = row.cellCount == 0 ? 0 : cells_.back().column;
    if (const XmlAttribute* r = scanner.FindAttribute("r")) {
        auto ref = ParseCellAddress(r->rawValue);
        if (!ref) return Refuse(IsAddressBeyondSheet(r->rawValue));
        // A cell whose r names another row fails as malformed, not as beyond limits.
        if (ref->row != row.row) return false;
        cell.column = std::uint16_t(ref->column);
    } else {
        if (previous >= kMaxColumns) return Refuse(true);
        // A cell without r takes the column after the previous cell in this row.
        cell.column = std::uint16_t(previous + 1);
    }
    cell.begin = Offset(scanner.TokenBegin());
    const XmlAttribute* t = scanner.FindAttribute("t");
    // The raw attribute is used unless it holds an entity, in which case the decoded value is
    // needed.
    const std::string type = !t                                          ? ""
                             : t->rawValue.find('&') == t->rawValue.npos ? std::string(t->rawValue)
                                                                         : scanner.AttributeValue("t");
    // A type not in kCellTypes gets that table's size as its code.
    cell.typeCode =
        std::uint8_t(std::find(std::begin(kCellTypes), std::end(kCellTypes), type) - std::begin(kCellTypes));
    if (cells_.size() >= UINT32_MAX) return false;
    cells_.push_back(cell);
    ++row.cellCount;
    inCell_ = true;
    return true;
}

bool SheetIndex::EndElement(XmlScanner& scanner) {
    const std::size_t depth = scanner.Depth(); // after leaving the element
    if (inValue_ && depth == kCellChildDepth - 1) {
        IndexedCell& cell = cells_.back();
        // The span runs from the end of the <v> start tag to the start of its end tag, which are
        // the value's raw bytes.
        const std::uint64_t length = scanner.TokenBegin() - cell.begin - cell.valueOffset;
        // A comment or processing instruction inside <v> gives no token, but is no part of the value.
        const std::string_view value = scanner.Document().substr(cell.begin + cell.valueOffset, length);
        if (length > UINT16_MAX || value.find('<') != std::string_view::npos)
            cell.flags |= IndexedCell::kNoValueSpan;
        cell.valueLength = std::uint16_t(length);
        inValue_ = false;
    } else if (inCell_ && depth == kCellDepth - 1) {
        const std::uint64_t length = scanner.TokenEnd() - cells_.back().begin;
        if (length > UINT32_MAX) return false;
        cells_.back().length = std::uint32_t(length);
        inCell_ = false;
    } else if (inRow_ && depth == kRowDepth - 1) {
        IndexedRow& row = rows_.back();
        // An empty <row/> keeps its empty content span.
        if (!row.emptyElement) row.content.end = Offset(scanner.TokenBegin());
        row.element.end = Offset(scanner.TokenEnd());
        inRow_ = false;
    } else if (inSheetData_ && depth == kSheetDataDepth - 1) {
        if (!sheetDataEmpty_) sheetDataContent_.end = Offset(scanner.TokenBegin());
        sheetData_.end = Offset(scanner.TokenEnd());
        inSheetData_ = false;
    }
    return true;
}

// Puts rows and each row's cells in order, rejects repeats and builds the row table.
bool SheetIndex::Finish() {
    // Rows are sorted only when out of order. Each row carries its own firstCell, so moving rows
    // leaves their cells in place.
    if (!std::is_sorted(rows_.begin(), rows_.end(), [](auto& a, auto& b) { return a.row < b.row; }))
        std::stable_sort(rows_.begin(), rows_.end(), [](auto& a, auto& b) { return a.row < b.row; });
    const std::uint32_t maxRow = rows_.empty() ? 0 : rows_.back().row;
    // The table is indexed by row number and holds position plus one, so 0 means no row. Row 5
    // stored at rows_[2] gets slot 3, and the table is as long as the highest row number.
    rowSlots_.assign(std::size_t(maxRow) + 1, 0);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        IndexedRow& row = rows_[i];
        // A row number seen twice fails the build.
        if (rowSlots_[row.row] != 0) return false;
        rowSlots_[row.row] = std::uint32_t(i + 1);
        auto first = cells_.begin() + row.firstCell, last = first + row.cellCount;
        auto byColumn = [](const IndexedCell& a, const IndexedCell& b) { return a.column < b.column; };
        // Sorting stays within this row's own range of cells_.
        if (!std::is_sorted(first, last, byColumn)) std::stable_sort(first, last, byColumn);
        if (std::adjacent_find(first, last, [](auto& a, auto& b) { return a.column == b.column; }) != last)
            return false;
    }
    return true;
}

const IndexedRow* SheetIndex::FindRow(std::uint32_t row) const {
    if (row >= rowSlots_.size() || rowSlots_[row] == 0) return nullptr;
    return &rows_[rowSlots_[row] - 1];
}

const IndexedCell* SheetIndex::Find(CellRef cell) const {
    const IndexedRow* row = FindRow(cell.row);
    if (row == nullptr) return nullptr;
    auto first = cells_.begin() + row->firstCell, last = first + row->cellCount;
    // Binary search over the row's cells, which Finish sorted by column.
    auto it = std::lower_bound(first, last, cell.column,
                               [](const IndexedCell& c, std::uint32_t column) { return c.column < column; });
    return it != last && it->column == cell.column ? &*it : nullptr;
}

} // namespace iploc::workbook

#include "workbook/column_reader.h"

#include "workbook/cell_address.h"
#include "workbook/cell_xml.h"
#include "workbook/shared_strings.h"
#include "workbook/sheet_index.h"
#include "workbook/xml_scanner.h"

#include <algorithm>
#include <charconv>

namespace iploc::workbook {
namespace {

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    std::uint64_t number = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return number;
}

// Walks the sheet's tokens, checking every row and cell and keeping the cells of column A.
class ColumnAParser {
public:
    explicit ColumnAParser(XmlScanner& scanner) : scanner_(scanner), seenRows_(kMaxRows + 1) {}

    bool Run();
    bool BeyondLimits() const { return beyondLimits_; }
    ColumnCells Take() { return std::move(cells_); }

private:
    bool StartElement();
    bool EndElement();
    bool StartRow();
    bool StartCell();
    bool EndRow();
    bool KeepCellA();
    bool Refuse(bool beyondLimits) {
        beyondLimits_ = beyondLimits;
        return false;
    }

    XmlScanner& scanner_;
    ColumnCells cells_;
    std::vector<bool> seenRows_;
    std::vector<std::uint32_t> rowColumns_; // the columns of the current row's cells
    std::uint32_t row_ = 0;                 // the current row; the last one read, between rows
    bool sawSheetData_ = false, inSheetData_ = false, inRow_ = false, inCell_ = false;
    bool inCellA_ = false, inValue_ = false, beyondLimits_ = false;
    // A row or cell given twice. The sheet is refused for it at its end, as the full reader does
    // (it puts rows in order first), so that a fault further on (past the limits, malformed) is
    // told instead, as there.
    bool repeated_ = false;
    std::string type_, value_, inlineText_; // of the cell of column A being read
};

bool ColumnAParser::Run() {
    while (true) {
        switch (scanner_.Next()) {
        case XmlScanner::Token::StartElement:
            if (!StartElement()) return false;
            break;
        case XmlScanner::Token::EndElement:
            if (!EndElement()) return false;
            break;
        case XmlScanner::Token::Text:
            if (inValue_ && scanner_.Depth() == kCellChildDepth) scanner_.AppendText(value_);
            break;
        case XmlScanner::Token::End:
            return sawSheetData_ && !repeated_;
        case XmlScanner::Token::Error:
            return false;
        }
    }
}

bool ColumnAParser::StartElement() {
    const std::string_view name = scanner_.LocalName();
    const std::size_t depth = scanner_.Depth();
    if (depth == kSheetDataDepth && name == "sheetData") {
        if (sawSheetData_) return false;
        sawSheetData_ = inSheetData_ = true;
    } else if (depth == kRowDepth && inSheetData_ && name == "row") {
        return StartRow();
    } else if (depth == kCellDepth && inRow_ && name == "c") {
        return StartCell();
    } else if (depth == kCellChildDepth && inCellA_ && name == "v") {
        inValue_ = !scanner_.IsEmptyElement();
    } else if (depth == kCellChildDepth && inCellA_ && name == "is") {
        return ReadStringItem(scanner_, inlineText_);
    }
    return true;
}

bool ColumnAParser::EndElement() {
    const std::size_t depth = scanner_.Depth(); // after leaving the element
    if (inValue_ && depth == kCellChildDepth - 1) {
        inValue_ = false;
    } else if (inCell_ && depth == kCellDepth - 1) {
        inCell_ = false;
        if (inCellA_) {
            inCellA_ = false;
            return KeepCellA();
        }
    } else if (inRow_ && depth == kRowDepth - 1) {
        return EndRow();
    } else if (inSheetData_ && depth == kSheetDataDepth - 1) {
        inSheetData_ = false;
    }
    return true;
}

// A row without a number follows the row before it in the document.
bool ColumnAParser::StartRow() {
    if (const XmlAttribute* r = scanner_.FindAttribute("r")) {
        const auto number = ParseNumber(r->rawValue);
        if (!number || *number == 0 || *number > kMaxRows) return Refuse(IsRowNumberBeyondSheet(r->rawValue));
        row_ = std::uint32_t(*number);
    } else {
        if (row_ >= kMaxRows) return Refuse(true);
        ++row_;
    }
    repeated_ = repeated_ || seenRows_[row_];
    seenRows_[row_] = true;
    rowColumns_.clear();
    inRow_ = true;
    return true;
}

// A cell without an address stands in the column after the cell before it.
bool ColumnAParser::StartCell() {
    std::uint32_t column = 0;
    if (const XmlAttribute* r = scanner_.FindAttribute("r")) {
        const auto ref = ParseCellAddress(r->rawValue);
        if (!ref) return Refuse(IsAddressBeyondSheet(r->rawValue));
        if (ref->row != row_) return false;
        column = ref->column;
    } else {
        const std::uint32_t previous = rowColumns_.empty() ? 0 : rowColumns_.back();
        if (previous >= kMaxColumns) return Refuse(true);
        column = previous + 1;
    }
    rowColumns_.push_back(column);
    inCell_ = true;
    if (column == 1) {
        inCellA_ = true;
        type_ = scanner_.AttributeValue("t");
        value_.clear();
        inlineText_.clear();
    }
    return true;
}

bool ColumnAParser::EndRow() {
    inRow_ = false;
    std::sort(rowColumns_.begin(), rowColumns_.end());
    repeated_ = repeated_ || std::adjacent_find(rowColumns_.begin(), rowColumns_.end()) != rowColumns_.end();
    return true;
}

// The cell as the full reader shows it (cell_xml.h); a shared string is kept by its index and
// looked up once the table is read.
bool ColumnAParser::KeepCellA() {
    ColumnCells::Value kept;
    if (repeated_ || cells_.Find(row_, kept)) return repeated_ = true; // refused at the end
    if (type_ == "s") {
        const auto index = value_.empty() ? std::nullopt : ParseNumber(value_);
        return !index || cells_.AddSharedString(row_, *index);
    }
    static const SharedStrings kNoStrings;
    const std::string shown = type_ == "inlineStr" ? inlineText_ : ShownValue(type_, value_, kNoStrings);
    return shown.empty() || cells_.AddShown(row_, shown) || Refuse(true);
}

} // namespace

std::optional<ColumnCells> ReadColumnACells(XmlScanner& scanner, WorkbookFault& fault) {
    ColumnAParser parser(scanner);
    if (parser.Run()) return parser.Take();
    fault = parser.BeyondLimits() ? WorkbookFault::TooLarge : WorkbookFault::Damaged;
    return std::nullopt;
}

} // namespace iploc::workbook

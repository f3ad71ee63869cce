/*
 * Streams a worksheet's rows, with the written rows merged in, to a sink in pieces of about 1 MiB,
 * and returns the text before and after the rows separately. Run walks row numbers in order. For
 * each row, GatherRow loads its written cells from WrittenRows, lets TableHeaders rename header
 * cells and widens box_. The row is then rebuilt, copied or created. FormulaKeeper is consulted
 * for every cell of a rebuilt row. Head is built only after all rows, because the widened
 * dimension depends on box_.
 */
#include "workbook/sheet_writer.h"

#include "workbook/formula_keeper.h"
#include "workbook/ooxml_text.h"
#include "workbook/table_headers.h"
#include "workbook/written_rows.h"
#include "workbook/xlsx_workbook.h"
#include "workbook/xml_scanner.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace iploc::workbook {
namespace {

// The rows are handed on in pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t(1) << 20;

// The lowest and highest column of a spans value such as "1:5" or "1:3 7:9".
std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseSpans(std::string_view spans) {
    // Example: "1:3 7:9" gives (1, 9). An empty or all-zero value, or one with any other
    // separator, gives nullopt.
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
        if (p < end && (*p == ':' || *p == ' ')) ++p;
    }
    if (high == 0) return std::nullopt;
    return std::make_pair(low, high);
}

// Grows a bounding range to take in another one; with no range yet, the other is taken as it is.
std::optional<CellRange> Widened(std::optional<CellRange> box, const CellRange& cells) {
    if (!box) return cells;
    box->first = {std::min(box->first.row, cells.first.row), std::min(box->first.column, cells.first.column)};
    box->last = {std::max(box->last.row, cells.last.row), std::max(box->last.column, cells.last.column)};
    return box;
}

// Used once, through Run. out_ holds only the rows not yet handed to the sink.
class SheetWriter {
public:
    // prefix_ carries the sheet's prefix with its colon, so new elements match the existing ones.
    SheetWriter(const LoadedSheet& sheet, const StreamedRows* rows, TableHeaders& tables,
                const ChunkSink& body)
        : xml_(sheet.xml), index_(sheet.index), written_(sheet.edits, rows), tables_(tables), body_(body),
          formulas_(index_),
          prefix_(index_.ElementPrefix().empty() ? "" : std::string(index_.ElementPrefix()) + ":") {}

    std::optional<SheetFrame> Run();

private:
    bool EmitRows();
    void GatherRow(std::uint32_t row);
    bool EmitExistingRow(const IndexedRow& row);
    void EmitNewRow(std::uint32_t row);
    void EmitWrittenCell(CellRef cell, std::string_view text, const IndexedCell* original);
    bool EmitKeptCell(CellRef ref, const IndexedCell& cell);
    void EmitElementWithAddress(std::string_view element, CellRef cell);
    std::string Head() const;
    std::string Tail() const;
    void Open(std::string_view name);
    void Close(std::string_view name);
    XmlScanner& StartTagScanner(std::string_view element);
    std::string RowStartTag(const IndexedRow& row) const;
    bool Flush(bool always);
    std::string_view Slice(std::uint64_t begin, std::uint64_t end) const {
        return xml_.substr(begin, end - begin);
    }
    std::string_view Element(const IndexedCell& cell) const {
        return Slice(cell.begin, cell.begin + cell.length);
    }

    std::string_view xml_;
    const SheetIndex& index_;
    // Built from the sheet's edits and the streamed rows; gives the written cells per row number.
    WrittenRows written_;
    TableHeaders& tables_;
    const ChunkSink& body_;
    FormulaKeeper formulas_;
    std::string prefix_; // "x:" when the sheet's elements carry a prefix
    std::string out_;
    const std::vector<WrittenCell>* row_ = nullptr; // the written cells of the row being written
    std::map<std::uint32_t, std::string> names_;    // of the row: header cells renamed for their table
    std::optional<CellRange> box_;                  // the cells written with text
    XmlScanner tagScanner_;
};

std::optional<SheetFrame> SheetWriter::Run() {
    // Room for a full piece plus a quarter, so the row that crosses the piece size rarely forces a
    // reallocation.
    out_.reserve(kPieceSize + kPieceSize / 4);
    // The last partial piece is flushed even when small. A sink refusal or a failed written_.Fit()
    // gives nullopt. Head must come after EmitRows, because it reads box_.
    if (!EmitRows() || !Flush(true) || !written_.Fit()) return std::nullopt;
    return SheetFrame{Head(), Tail(), formulas_.ReplacedFormula()};
}

// Existing and written rows merged in ascending row order.
bool SheetWriter::EmitRows() {
    const auto& rows = index_.Rows();
    std::size_t next = 0;
    // Row numbers are walked one by one, and index rows are matched through next, which relies on
    // Rows() ascending without repeats.
    for (std::uint32_t row = 1; row <= kMaxRows; ++row) {
        const IndexedRow* existing = next < rows.size() && rows[next].row == row ? &rows[next++] : nullptr;
        GatherRow(row);
        // An existing row is rebuilt when it has written cells or when the formula keeper says its
        // cells may change; otherwise its bytes are copied.
        if (existing && (!row_->empty() || formulas_.MayChange(row))) {
            if (!EmitExistingRow(*existing)) return false;
        } else if (existing) {
            out_.append(Slice(existing->element.begin, existing->element.end));
        } else if (!row_->empty()) {
            EmitNewRow(row);
        }
        // Checked after each row, so a piece ends on a row boundary and may run past kPieceSize by
        // up to one row.
        if (!Flush(false)) return false;
        // Stops once the last existing row is out and nothing is written after this row, rather
        // than running on to kMaxRows.
        if (next == rows.size() && !written_.MoreAfter(row)) return true;
    }
    return true;
}

void SheetWriter::GatherRow(std::uint32_t row) {
    // row_ serves the rest of this row's work. names_ is cleared so that renames never carry into
    // the next row.
    row_ = &written_.Row(row);
    names_.clear();
    if (row_->empty()) return;
    tables_.Rename(row, *row_, names_);
    const WrittenCell* first = nullptr;
    const WrittenCell* last = nullptr;
    // Written cells are in column order, so the first and last with text bound the row's span.
    // Example: text in columns 2 and 5 and an empty write in 7 widen box_ by columns 2 to 5 of
    // this row.
    for (const WrittenCell& cell : *row_) {
        if (cell.text.empty()) continue;
        if (!first) first = &cell;
        last = &cell;
    }
    if (first) box_ = Widened(box_, {{row, first->column}, {row, last->column}});
}

std::string SheetWriter::RowStartTag(const IndexedRow& row) const {
    std::string tag(Slice(row.element.begin, row.content.begin));
    // The written columns, empty writes included, widen the spans. Example: "2:4" with writes in
    // columns 1 and 6 becomes "1:6"; an unreadable value stays.
    if (row.hasSpans && !row_->empty()) {
        if (auto spans = ParseSpans(Slice(row.spansValue.begin, row.spansValue.end))) {
            const std::uint32_t low = std::min(spans->first, row_->front().column);
            const std::uint32_t high = std::max(spans->second, row_->back().column);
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

// Merges the row's cells with its written cells by column; both are in column order.
bool SheetWriter::EmitExistingRow(const IndexedRow& row) {
    out_ += RowStartTag(row);
    const std::vector<WrittenCell>& written = *row_;
    const IndexedCell* cells = index_.Cells().data() + row.firstCell;
    std::uint64_t tailBegin = row.content.begin;
    std::size_t w = 0;
    for (std::uint32_t c = 0; c < row.cellCount; ++c) {
        const IndexedCell& cell = cells[c];
        const CellRef ref{row.row, cell.column};
        tailBegin = std::max<std::uint64_t>(tailBegin, cell.begin + cell.length);
        for (; w < written.size() && written[w].column < cell.column; ++w)
            EmitWrittenCell({row.row, written[w].column}, written[w].text, nullptr);
        if (w < written.size() && written[w].column == cell.column) {
            // The formula keeper is told of an overwritten cell before it is replaced; if it
            // fails, the whole sheet fails.
            if (!formulas_.Overwritten(ref, cell, Element(cell))) return false;
            EmitWrittenCell(ref, written[w++].text, &cell);
        } else if (!EmitKeptCell(ref, cell)) {
            return false;
        }
    }
    // Written cells past the last existing column are appended.
    for (; w < written.size(); ++w)
        EmitWrittenCell({row.row, written[w].column}, written[w].text, nullptr);
    if (row.emptyElement) {
        // Example: <x:row r="3"/> gives </x:row>.
        std::string_view start = Slice(row.element.begin + 1, row.element.end);
        out_ += "</" + std::string(start.substr(0, start.find_first_of(" \t\r\n/>"))) + ">";
    } else {
        out_.append(Slice(tailBegin, row.element.end)); // whatever follows the cells, and the end tag
    }
    return true;
}

void SheetWriter::EmitNewRow(std::uint32_t row) {
    // A row whose writes are all empty adds nothing.
    if (std::all_of(row_->begin(), row_->end(), [](const WrittenCell& c) { return c.text.empty(); })) return;
    Open("row");
    out_ += " r=\"" + std::to_string(row) + "\">";
    for (const WrittenCell& cell : *row_)
        EmitWrittenCell({row, cell.column}, cell.text, nullptr);
    Close("row");
}

void SheetWriter::EmitWrittenCell(CellRef cell, std::string_view text, const IndexedCell* original) {
    // A header renamed for its table takes the new text in place of the written one.
    if (auto renamed = names_.find(cell.column); renamed != names_.end()) text = renamed->second;
    std::string_view style; // raw, as the original start tag has it
    if (original) {
        if (const XmlAttribute* s = StartTagScanner(Element(*original)).FindAttribute("s"))
            style = s->rawValue;
    }
    // Empty text with no style drops the cell; with a style, a self-closing styled cell keeps the
    // formatting.
    if (text.empty() && style.empty()) return;
    Open("c");
    out_ += " r=\"";
    AppendCellAddress(cell, out_);
    out_ += '"';
    if (!style.empty()) {
        out_ += " s=\"";
        out_ += style;
        out_ += '"';
    }
    if (text.empty()) {
        out_ += "/>";
        return;
    }
    // The text always goes in as an inline string.
    out_ += " t=\"inlineStr\">";
    Open("is");
    out_ += '>';
    Open("t");
    if (NeedsSpacePreserve(text)) out_ += " xml:space=\"preserve\"";
    out_ += '>';
    AppendCellXmlText(text, out_);
    Close("t");
    Close("is");
    Close("c");
}

bool SheetWriter::EmitKeptCell(CellRef ref, const IndexedCell& cell) {
    std::optional<std::string> replaced;
    // The formula keeper may hand back a replacement element; without one, the original bytes are
    // used.
    if (!formulas_.Kept(ref, cell, Element(cell), written_, replaced)) return false;
    EmitElementWithAddress(replaced ? std::string_view(*replaced) : Element(cell), ref);
    return true;
}

// A cell of a rewritten row, kept as it was. One without an address stands in the column after
// the cell before it; since cells around it may have been added or emptied, it gets its address.
void SheetWriter::EmitElementWithAddress(std::string_view element, CellRef cell) {
    if (StartTagScanner(element).FindAttribute("r")) {
        out_ += element;
        return;
    }
    // Example: <c s="1"> kept in C7 becomes <c r="C7" s="1">.
    const std::size_t nameEnd = element.find_first_of(" \t\r\n/>");
    out_.append(element.substr(0, nameEnd));
    out_ += " r=\"" + CellAddress(cell) + "\"";
    out_.append(element.substr(nameEnd));
}

// Everything before the rows: the dimension widened to the written cells, the sheetData start tag.
std::string SheetWriter::Head() const {
    std::string head;
    const std::uint64_t sheetDataBegin = index_.SheetDataElement().begin;
    const auto dimension = index_.DimensionValue();
    // Only a dimension before sheetData is rewritten. An unreadable one gives way to box_ alone,
    // and without box_ its text stays. Example: A1:C3 with cells written in E5 becomes A1:E5.
    if (dimension && dimension->end <= sheetDataBegin) {
        std::optional<CellRange> box = ParseRangeAddress(Slice(dimension->begin, dimension->end));
        if (box_) box = Widened(box, *box_);
        head.append(xml_.substr(0, dimension->begin));
        head += box ? RangeAddress(*box) : std::string(Slice(dimension->begin, dimension->end));
        head.append(Slice(dimension->end, sheetDataBegin));
    } else {
        head.append(xml_.substr(0, sheetDataBegin));
    }
    // An original <sheetData/> opens as a start tag so that rows can follow; Tail closes it.
    if (index_.SheetDataIsEmptyElement())
        head += "<" + prefix_ + "sheetData>";
    else
        head.append(Slice(sheetDataBegin, index_.SheetDataContent().begin));
    return head;
}

std::string SheetWriter::Tail() const {
    std::string tail;
    // Pairs with Head: it writes a closing tag for <sheetData/> or else copies the original end
    // tag, then copies the rest of the text.
    if (index_.SheetDataIsEmptyElement())
        tail += "</" + prefix_ + "sheetData>";
    else
        tail.append(Slice(index_.SheetDataContent().end, index_.SheetDataElement().end));
    tail.append(xml_.substr(index_.SheetDataElement().end));
    return tail;
}

bool SheetWriter::Flush(bool always) {
    // Below the piece size, nothing is handed on unless forced.
    if (out_.size() < kPieceSize && !always) return true;
    // An empty buffer is not passed to the sink. out_ is cleared whether or not the sink took it,
    // and a refusal stops the run.
    const bool taken = out_.empty() || body_(out_);
    out_.clear();
    return taken;
}

// "<x:name" (without ">") and "</x:name>" for the sheet's prefix.
void SheetWriter::Open(std::string_view name) {
    out_ += '<';
    out_ += prefix_;
    out_ += name;
}

void SheetWriter::Close(std::string_view name) {
    out_ += "</";
    out_ += prefix_;
    out_ += name;
    out_ += '>';
}

// A scanner that has read the start tag of `element` (its attributes are then at hand).
XmlScanner& SheetWriter::StartTagScanner(std::string_view element) {
    tagScanner_.Reset(element);
    tagScanner_.Next();
    return tagScanner_;
}

} // namespace

std::optional<SheetFrame> WriteSheetRows(const LoadedSheet& sheet, const StreamedRows* rows,
                                         TableHeaders& tables, const ChunkSink& body) {
    // A fresh writer per call, so its buffer, names and box_ start empty.
    return SheetWriter(sheet, rows, tables, body).Run();
}

} // namespace iploc::workbook

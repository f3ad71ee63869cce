/*
 * Loads the table parts that a sheet's relationships point to, keeps each one parsed with its cell
 * range, and renames the columns of any table whose header row is being written. Load must run
 * first: it empties the list, skips external targets, and drops tables whose ref does not parse or
 * whose headerRowCount is "0". Rename is then called once per written row, with that row's cells
 * sorted by column. It edits the held documents in place and marks them changed. ChangedParts
 * serializes only the marked documents, keyed by their package entry.
 */
#include "workbook/table_headers.h"

#include "text/text.h"
#include "workbook/xlsx_package.h"
#include "workbook/xml_nodes.h"

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>
#include <vector>

namespace iploc::workbook {
namespace {

// Column names compare without regard to ASCII case, as spreadsheets compare them.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Setting bit 0x20 turns A-Z into a-z, so "ID" and "id" match, while bytes outside A-Z,
        // including UTF-8 multibyte ones, must be equal.
        if (x >= 'A' && x <= 'Z') x = char(x | 0x20);
        if (y >= 'A' && y <= 'Z') y = char(y | 0x20);
        if (x != y) return false;
    }
    return true;
}

// The column being renamed is left out through `except`, so its own old name never counts as a
// clash.
bool Taken(const std::vector<std::string>& names, std::size_t except, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (i != except && SameName(names[i], name)) return true;
    return false;
}

std::string UniqueName(const std::vector<std::string>& names, std::size_t index, const std::string& wanted) {
    const std::string base = wanted.empty() ? "Column" + std::to_string(index + 1) : wanted;
    std::string name = base;
    // Example: names {"Region","Sales","Amount"}, index 2 wanting "sales": "sales" clashes with
    // index 1, so "sales2" is tried and kept if free; empty wanted text at index 2 starts from
    // "Column3".
    for (int n = 2; Taken(names, index, name); ++n)
        name = base + std::to_string(n);
    return name;
}

// A binary search, which holds only because `written` is sorted by ascending column; null when no
// cell was written in that column.
const WrittenCell* FindWritten(const std::vector<WrittenCell>& written, std::uint32_t column) {
    auto it = std::lower_bound(written.begin(), written.end(), column,
                               [](const WrittenCell& cell, std::uint32_t c) { return cell.column < c; });
    return it != written.end() && it->column == column ? &*it : nullptr;
}

// Keeps document order, so entry i is the i-th column of the table's range.
std::vector<pugi::xml_node> TableColumns(const pugi::xml_document& doc) {
    std::vector<pugi::xml_node> columns;
    for (pugi::xml_node column : Child(doc.document_element(), "tableColumns").children())
        if (LocalName(column.name()) == "tableColumn") columns.push_back(column);
    return columns;
}

} // namespace

TableHeaders::TableHeaders() = default;
TableHeaders::~TableHeaders() = default;

bool TableHeaders::Load(const ZipPackageReader& package, const std::string& sheetEntry) {
    tables_.clear();
    const std::string relsEntry = package.FindEntry(RelationshipsPartOf(sheetEntry));
    // A sheet without a relationships part has no tables, which is not a failure.
    if (relsEntry.empty()) return true;
    auto rels = package.Read(relsEntry, kMaxSmallPartSize);
    pugi::xml_document doc;
    // An unreadable or malformed relationships part fails the whole load.
    if (!rels || !doc.load_buffer(rels->data(), rels->size(), kXmlParseOptions)) return false;
    for (pugi::xml_node rel : doc.document_element().children()) {
        if (LocalName(rel.name()) != "Relationship" || !EndsWith(rel.attribute("Type").value(), "/table"))
            continue;
        if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
        Table table;
        table.entry = package.FindEntry(ResolveTarget(sheetEntry, rel.attribute("Target").value()));
        // A target that names no entry leaves `xml` empty and so fails the load like an unreadable
        // part.
        auto xml = table.entry.empty() ? std::nullopt : package.Read(table.entry, kMaxSmallPartSize);
        table.document = std::make_unique<pugi::xml_document>();
        if (!xml || !table.document->load_buffer(xml->data(), xml->size(), kXmlParseOptions)) return false;
        const pugi::xml_node root = table.document->document_element();
        auto range = ParseRangeAddress(root.attribute("ref").value());
        // Such tables are dropped, since no row of theirs is a header row.
        if (!range || std::string_view(root.attribute("headerRowCount").value()) == "0") continue;
        table.range = *range;
        tables_.push_back(std::move(table));
    }
    return true;
}

void TableHeaders::Rename(std::uint32_t row, const std::vector<WrittenCell>& written,
                          std::map<std::uint32_t, std::string>& names) {
    for (Table& table : tables_) {
        // Only tables whose range starts on this row have their header here.
        if (table.range.first.row != row) continue;
        std::vector<pugi::xml_node> columns = TableColumns(*table.document);
        // Names are kept in a working copy, so each column is checked against names already
        // updated earlier in this pass.
        std::vector<std::string> current;
        for (pugi::xml_node column : columns)
            current.emplace_back(column.attribute("name").value());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Column i lies at the range's first column plus i; for a table starting in column 3,
            // its third column is column 5.
            const std::uint32_t column = table.range.first.column + std::uint32_t(i);
            const WrittenCell* cell = FindWritten(written, column);
            if (!cell) continue;
            current[i] = UniqueName(current, i, std::string(cell->text));
            // Only a name that differs from the written text is reported, so the caller rewrites
            // just those cells; e.g. "sales" beside "Sales" becomes "sales2".
            if (current[i] != cell->text) names[column] = current[i];
            SetAttribute(columns[i], "name", current[i].c_str());
            table.changed = true;
        }
    }
}

std::map<std::string, std::string> TableHeaders::ChangedParts() const {
    std::map<std::string, std::string> parts;
    for (const Table& table : tables_) {
        if (!table.changed) continue;
        std::ostringstream out;
        // Raw output without a declaration, as the part's new bytes.
        table.document->save(out, "", pugi::format_raw | pugi::format_no_declaration);
        parts[table.entry] = out.str();
    }
    return parts;
}

} // namespace iploc::workbook

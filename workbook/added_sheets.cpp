#include "workbook/added_sheets.h"

#include "text/text.h"
#include "workbook/ooxml_text.h"
#include "workbook/xml_nodes.h"

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>
#include <sstream>

namespace iploc::workbook {
namespace {

constexpr std::size_t kMaxSheetNameUnits = 31;
constexpr std::string_view kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// UTF-16 units of a UTF-8 character starting with `lead`: two for those beyond U+FFFF.
std::size_t Utf16Units(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest start of `name` that keeps within `units` UTF-16 units, never cutting a character.
std::string_view WithinUnits(std::string_view name, std::size_t units) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsUtf8Continuation(name[i])) continue;
        used += Utf16Units(static_cast<unsigned char>(name[i]));
        if (used > units) return name.substr(0, i);
    }
    return name;
}

bool IsValidSheetName(std::string_view name) {
    return !name.empty() && name.find_first_of(":\\/?*[]") == std::string_view::npos &&
           name.front() != '\'' && name.back() != '\'' &&
           WithinUnits(name, kMaxSheetNameUnits).size() == name.size();
}

bool IsTaken(std::string_view name, const std::vector<std::string>& taken) {
    return std::any_of(taken.begin(), taken.end(),
                       [&](const std::string& other) { return EqualsIgnoreCase(other, name); });
}

std::string Serialize(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// The namespace prefix of an element's name with its colon ("x:" for "x:sheet"), or nothing.
std::string PrefixOf(pugi::xml_node node) {
    const std::string_view name(node.name());
    const std::size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? "" : name.substr(0, colon + 1));
}

// The namespace the workbook part's own elements are in, so an added sheet is in the same one
// (the transitional or the strict spreadsheet namespace).
std::string MainNamespace(pugi::xml_node workbookRoot) {
    const std::string prefix = PrefixOf(workbookRoot);
    const std::string attribute =
        prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    const char* uri = workbookRoot.attribute(attribute.c_str()).value();
    return *uri ? uri : std::string(kMainNamespace);
}

void AppendNumber(double number, std::string& out) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

void AppendCell(CellRef cell, const GridValue& value, std::string& out) {
    out += "<c r=\"";
    AppendCellAddress(cell, out);
    if (value.kind == GridValue::Kind::Number) {
        out += "\"><v>";
        AppendNumber(value.number, out);
        out += "</v></c>";
        return;
    }
    out += NeedsSpacePreserve(value.text) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                          : "\" t=\"inlineStr\"><is><t>";
    AppendCellXmlText(LimitCellText(value.text), out);
    out += "</t></is></c>";
}

// A worksheet part holding `cells`: numbers as numbers, everything else as inline text.
std::string WorksheetXml(const CellGrid& cells, const std::string& mainNamespace) {
    std::string rows;
    std::uint32_t lastColumn = 1;
    std::uint32_t lastRow = 1;
    for (std::uint32_t row = 1; row < cells.RowLimit(); ++row) {
        const std::vector<GridCell>& line = cells.Row(row);
        if (line.empty()) continue;
        rows += "<row r=\"" + std::to_string(row) + "\">";
        for (const GridCell& cell : line)
            AppendCell({row, cell.column}, cell.value, rows);
        rows += "</row>";
        lastRow = row;
        lastColumn = std::max(lastColumn, line.back().column);
    }
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n<worksheet xmlns=\"" +
           mainNamespace + "\"><dimension ref=\"" + RangeAddress({{1, 1}, {lastRow, lastColumn}}) +
           "\"/><sheetData>" + rows + "</sheetData></worksheet>";
}

// A part name beside the first sheet's part that the package does not have yet.
std::string NewSheetEntry(const ZipPackageReader& package, const PackageLayout& layout,
                          const std::vector<NewPart>& parts) {
    const std::string& first = layout.sheets.front().entryName;
    const std::string folder = first.substr(0, first.rfind('/') + 1);
    for (std::size_t n = layout.sheets.size() + 1;; ++n) {
        const std::string entry = folder + "sheet" + std::to_string(n) + ".xml";
        const bool used = std::any_of(parts.begin(), parts.end(), [&](const NewPart& part) {
            return EqualsIgnoreCase(part.entry, entry);
        });
        if (!used && package.FindEntry(entry).empty()) return entry;
    }
}

} // namespace

std::string UniqueSheetName(std::string_view wanted, const std::vector<std::string>& taken) {
    if (!IsValidSheetName(wanted)) {
        for (std::size_t n = taken.size() + 1;; ++n)
            if (!IsTaken("Sheet" + std::to_string(n), taken)) return "Sheet" + std::to_string(n);
    }
    if (!IsTaken(wanted, taken)) return std::string(wanted);
    for (std::size_t n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        const std::string name =
            std::string(WithinUnits(wanted, kMaxSheetNameUnits - suffix.size())) + suffix;
        if (!IsTaken(name, taken)) return name;
    }
}

namespace {

// The documents of the three list parts, parsed together so that nothing is changed unless all
// three can be.
struct ListDocuments {
    pugi::xml_document types, workbook, rels;

    bool Load(const SheetListParts& lists) {
        return types.load_buffer(lists.contentTypes.data(), lists.contentTypes.size(), kXmlParseOptions) &&
               workbook.load_buffer(lists.workbook.data(), lists.workbook.size(), kXmlParseOptions) &&
               rels.load_buffer(lists.workbookRels.data(), lists.workbookRels.size(), kXmlParseOptions);
    }
};

// The first relationship of the workbook part whose type ends in `suffix`.
pugi::xml_node RelationshipOfType(const pugi::xml_document& rels, std::string_view suffix) {
    for (pugi::xml_node node : rels.document_element().children())
        if (LocalName(node.name()) == "Relationship" && EndsWith(node.attribute("Type").value(), suffix))
            return node;
    return {};
}

std::string NewRelationshipId(const pugi::xml_document& rels) {
    for (std::size_t n = 1;; ++n) {
        const std::string id = "rId" + std::to_string(n);
        bool used = false;
        for (pugi::xml_node node : rels.document_element().children())
            used = used || id == node.attribute("Id").value();
        if (!used) return id;
    }
}

std::vector<pugi::xml_node> SheetNodes(pugi::xml_node sheets) {
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node node : sheets.children())
        if (LocalName(node.name()) == "sheet") nodes.push_back(node);
    return nodes;
}

// Lists one more sheet named `name` whose part is `entry` in the three documents.
bool ListSheet(ListDocuments& docs, const std::string& name, const std::string& entry,
               const std::string& contentType) {
    const pugi::xml_node worksheetRel = RelationshipOfType(docs.rels, "/worksheet");
    pugi::xml_node sheets = Child(docs.workbook.document_element(), "sheets");
    const std::vector<pugi::xml_node> listed = SheetNodes(sheets);
    if (!worksheetRel || listed.empty() || !PrefixedAttribute(listed.front(), "id")) return false;
    unsigned long long lastId = 0;
    for (pugi::xml_node node : listed)
        lastId = std::max(lastId, node.attribute("sheetId").as_ullong());
    const std::string id = NewRelationshipId(docs.rels);

    // A new relationship of the worksheet relationship's own type, whatever else that one holds
    // or lacks (a package read here may have a relationship without an Id).
    pugi::xml_node rel = docs.rels.document_element().append_child(worksheetRel.name());
    rel.append_attribute("Id").set_value(id.c_str());
    rel.append_attribute("Type").set_value(worksheetRel.attribute("Type").value());
    rel.append_attribute("Target").set_value(("/" + entry).c_str());

    // A copy of the first sheet's entry keeps the workbook's prefixes; it must not be hidden.
    pugi::xml_node sheet = sheets.append_copy(listed.front());
    SetAttribute(sheet, "name", name.c_str());
    SetAttribute(sheet, "sheetId", std::to_string(lastId + 1).c_str());
    sheet.remove_attribute("state");
    PrefixedAttribute(sheet, "id").set_value(id.c_str());

    pugi::xml_node types = docs.types.document_element();
    pugi::xml_node override = types.append_child((PrefixOf(types) + "Override").c_str());
    override.append_attribute("PartName").set_value(("/" + entry).c_str());
    override.append_attribute("ContentType").set_value(contentType.c_str());
    return true;
}

} // namespace

bool AddSheetsToPackage(const ZipPackageReader& package, const PackageLayout& layout,
                        const std::vector<ValueSheet>& sheets, SheetListParts& lists,
                        std::vector<NewPart>& parts) {
    if (sheets.empty()) return true;
    ListDocuments docs;
    if (!docs.Load(lists)) return false;
    std::string contentType = OverrideContentType(lists.contentTypes, layout.sheets.front().entryName);
    if (contentType.empty()) contentType = kWorksheetType;
    const std::string mainNamespace = MainNamespace(docs.workbook.document_element());
    std::vector<std::string> names;
    for (const SheetEntry& sheet : layout.sheets)
        names.push_back(sheet.name);
    std::vector<NewPart> added;
    for (const ValueSheet& sheet : sheets) {
        names.push_back(UniqueSheetName(sheet.name, names));
        added.push_back({NewSheetEntry(package, layout, added), WorksheetXml(sheet.cells, mainNamespace)});
        if (!ListSheet(docs, names.back(), added.back().entry, contentType)) return false;
    }
    lists = {Serialize(docs.types), Serialize(docs.workbook), Serialize(docs.rels)};
    std::move(added.begin(), added.end(), std::back_inserter(parts));
    return true;
}

} // namespace iploc::workbook

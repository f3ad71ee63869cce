/*
 * Finds the parts of an .xlsx package by following its relationships, and rewrites the small XML
 * parts that a save changes. ReadPackageLayout goes from the root relationships to the workbook
 * part. From there it follows the workbook's relationships to each sheet, the shared strings, the
 * calculation chain and the macros, and records their zip entry names in a PackageLayout.
 * ResolveTarget resolves each relationship target against its source part, and the package's
 * FindEntry matches it to a real entry. The With and Without functions parse [Content_Types].xml
 * or a relationships part, edit or remove elements, and serialize the result back without adding a
 * declaration.
 */
#include "workbook/xlsx_package.h"

#include "text/text.h"
#include "workbook/xml_nodes.h"

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

namespace iploc::workbook {
namespace {

// Reads and parses a small part; on failure `fault` says why (a missing part is Damaged here).
bool LoadPart(const ZipPackageReader& package, const std::string& entry, pugi::xml_document& doc,
              WorkbookFault& fault) {
    // Set first so that a missing entry or an XML parse failure reports Damaged. It stays Damaged
    // on success too, so callers set the final fault themselves.
    fault = WorkbookFault::Damaged;
    if (entry.empty()) return false;
    PartError error = PartError::None;
    auto bytes = package.Read(entry, kMaxSmallPartSize, &error);
    if (!bytes) return fault = FaultOfPart(error), false;
    return doc.load_buffer(bytes->data(), bytes->size(), kXmlParseOptions);
}

struct Relationship {
    std::string id;
    std::string type;
    std::string target; // resolved part name
};

std::vector<Relationship> ReadRelationships(const pugi::xml_document& doc, std::string_view sourcePart) {
    std::vector<Relationship> list;
    for (pugi::xml_node node : doc.document_element().children()) {
        if (LocalName(node.name()) != "Relationship") continue;
        // External targets name no part of the package, so they are left out.
        if (std::string_view(node.attribute("TargetMode").value()) == "External") continue;
        // Targets are stored already resolved against `sourcePart`, so callers can compare them
        // with part names directly. The root relationships pass an empty source, so their targets
        // resolve from the package root.
        list.push_back({node.attribute("Id").value(), node.attribute("Type").value(),
                        ResolveTarget(sourcePart, node.attribute("Target").value())});
    }
    return list;
}

std::string Serialize(const pugi::xml_document& doc) {
    std::ostringstream out;
    // Raw format writes the tree as parsed, with no indentation and no added declaration.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

std::vector<pugi::xml_node> SheetNodes(const pugi::xml_document& workbook) {
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node sheet : Child(workbook.document_element(), "sheets").children())
        if (LocalName(sheet.name()) == "sheet") nodes.push_back(sheet);
    return nodes;
}

bool ReadSheets(const ZipPackageReader& package, const std::vector<pugi::xml_node>& sheets,
                const std::vector<Relationship>& rels, PackageLayout& layout) {
    for (pugi::xml_node sheet : sheets) {
        // A sheet names its part only by relationship id, read through its prefixed id attribute.
        // A sheet whose id has no relationship, or whose target is no entry, makes the whole
        // layout fail.
        const std::string id = PrefixedAttribute(sheet, "id").value();
        auto rel = std::find_if(rels.begin(), rels.end(), [&](const Relationship& r) { return r.id == id; });
        if (rel == rels.end()) return false;
        SheetEntry entry{sheet.attribute("name").value(), package.FindEntry(rel->target),
                         EndsWith(rel->type, "/worksheet")};
        if (entry.entryName.empty()) return false;
        layout.sheets.push_back(std::move(entry));
    }
    return true;
}

// Saving drops the calculation chain and the macros; a relationship of that type that names a part
// the package needs otherwise (a sheet, a main part, the content types, relationships) is ignored.
bool IsNeededPart(const ZipPackageReader& package, const PackageLayout& layout, const std::string& entry) {
    if (entry == layout.workbookEntry || entry == layout.sharedStringsEntry || EndsWith(entry, ".rels") ||
        entry == package.FindEntry("[Content_Types].xml"))
        return true;
    return std::any_of(layout.sheets.begin(), layout.sheets.end(),
                       [&](const SheetEntry& sheet) { return sheet.entryName == entry; });
}

// The workbook part named by the package relationships; empty, with `fault` set, when there is
// none: a zip archive without one is some other kind of file.
std::string FindWorkbookEntry(const ZipPackageReader& package, WorkbookFault& fault) {
    // Preset so that a package without _rels/.rels reports NotAWorkbook rather than Damaged.
    fault = WorkbookFault::NotAWorkbook;
    const std::string rootRelsEntry = package.FindEntry("_rels/.rels");
    if (rootRelsEntry.empty()) return {};
    pugi::xml_document rootRels;
    if (!LoadPart(package, rootRelsEntry, rootRels, fault)) return {};
    std::string workbookEntry;
    // When several relationships have the officeDocument type, the last one read wins.
    for (const auto& rel : ReadRelationships(rootRels, ""))
        if (EndsWith(rel.type, "/officeDocument")) workbookEntry = package.FindEntry(rel.target);
    fault = workbookEntry.empty() ? WorkbookFault::NotAWorkbook : WorkbookFault::None;
    return workbookEntry;
}

} // namespace

std::string RelationshipsPartOf(std::string_view partName) {
    // A name without a slash has an empty directory: "a.xml" gives "_rels/a.xml.rels".
    const std::size_t slash = partName.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? "" : partName.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string path;
    // A leading slash makes the target absolute from the package root. Otherwise the target is
    // joined to the source part's directory: source "xl/drawings/d.xml" and target
    // "../media/a.png" give "xl/drawings/../media/a.png".
    if (!target.empty() && target.front() == '/') {
        path = target.substr(1);
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        path = std::string(slash == std::string_view::npos ? "" : sourcePart.substr(0, slash + 1)) +
               std::string(target);
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Splits at each slash, dropping empty and "." segments; each ".." removes the previous
    // segment. The example above becomes xl, media, a.png, so "xl/media/a.png". A ".." with
    // nothing before it is ignored, so a result never climbs above the root. The `<=` lets the
    // segment after the last slash be handled.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const auto& segment : segments)
        resolved += (resolved.empty() ? "" : "/") + segment;
    return resolved;
}

std::optional<PackageLayout> ReadPackageLayout(const ZipPackageReader& package, WorkbookFault* fault) {
    WorkbookFault ignored;
    // Faults go to a local when the caller passes no pointer, so the code below can always assign.
    WorkbookFault& why = fault ? *fault : ignored;
    PackageLayout layout;
    layout.workbookEntry = FindWorkbookEntry(package, why);
    pugi::xml_document workbook, workbookRels;
    if (layout.workbookEntry.empty() || !LoadPart(package, layout.workbookEntry, workbook, why))
        return std::nullopt;
    // The main part of a document or a presentation package is no workbook.
    if (LocalName(workbook.document_element().name()) != "workbook")
        return why = WorkbookFault::NotAWorkbook, std::nullopt;
    // A <sheets> list with no sheet element is NoSheet, found before any relationships are read.
    const auto sheets = SheetNodes(workbook);
    if (sheets.empty()) return why = WorkbookFault::NoSheet, std::nullopt;
    // FindEntry gives an empty name when the relationships part is absent, and LoadPart then
    // reports Damaged.
    layout.workbookRelsEntry = package.FindEntry(RelationshipsPartOf(layout.workbookEntry));
    if (!LoadPart(package, layout.workbookRelsEntry, workbookRels, why)) return std::nullopt;
    const auto rels = ReadRelationships(workbookRels, layout.workbookEntry);
    // If a type occurs more than once, the last relationship of that type wins. A target that is
    // no entry leaves an empty name.
    for (const auto& rel : rels) {
        if (EndsWith(rel.type, "/sharedStrings")) layout.sharedStringsEntry = package.FindEntry(rel.target);
        if (EndsWith(rel.type, "/calcChain")) layout.calcChainEntry = package.FindEntry(rel.target);
        if (EndsWith(rel.type, "/vbaProject")) layout.vbaProjectEntry = package.FindEntry(rel.target);
    }
    if (!ReadSheets(package, sheets, rels, layout)) return why = WorkbookFault::Damaged, std::nullopt;
    // Runs after ReadSheets because IsNeededPart compares against the sheet entries.
    if (IsNeededPart(package, layout, layout.calcChainEntry)) layout.calcChainEntry.clear();
    if (IsNeededPart(package, layout, layout.vbaProjectEntry)) layout.vbaProjectEntry.clear();
    why = WorkbookFault::None;
    return layout;
}

std::optional<std::string> WithoutContentType(std::string_view contentTypesXml, std::string_view partName) {
    pugi::xml_document doc;
    if (!doc.load_buffer(contentTypesXml.data(), contentTypesXml.size(), kXmlParseOptions))
        return std::nullopt;
    // ResolveTarget strips the leading slash from both the wanted name and each PartName, so
    // "/xl/calcChain.xml" and "xl/calcChain.xml" match the same override.
    const std::string wanted = "/" + ResolveTarget("", partName);
    pugi::xml_node root = doc.document_element();
    // The next sibling is taken before any removal, since a removed node no longer leads to its
    // sibling. Every matching override is removed, not just the first.
    for (pugi::xml_node node = root.first_child(); node;) {
        pugi::xml_node next = node.next_sibling();
        if (LocalName(node.name()) == "Override" &&
            ResolveTarget("", node.attribute("PartName").value()) == ResolveTarget("", wanted))
            root.remove_child(node);
        node = next;
    }
    return Serialize(doc);
}

namespace {

// The <Override> element for `partName`; an empty node when there is none.
pugi::xml_node OverrideOf(const pugi::xml_document& doc, std::string_view partName) {
    // ResolveTarget strips the leading slash that PartName values carry, so `partName` may be
    // given with or without one.
    const std::string wanted = ResolveTarget("", partName);
    for (pugi::xml_node node : doc.document_element().children())
        if (LocalName(node.name()) == "Override" &&
            ResolveTarget("", node.attribute("PartName").value()) == wanted)
            return node;
    return {};
}

} // namespace

std::string OverrideContentType(std::string_view contentTypesXml, std::string_view partName) {
    pugi::xml_document doc;
    if (!doc.load_buffer(contentTypesXml.data(), contentTypesXml.size(), kXmlParseOptions)) return {};
    // An empty node gives an empty attribute, whose value is the empty string; that is the "none"
    // result.
    return OverrideOf(doc, partName).attribute("ContentType").value();
}

std::optional<std::string> WithContentType(std::string_view contentTypesXml, std::string_view partName,
                                           std::string_view contentType) {
    pugi::xml_document doc;
    if (!doc.load_buffer(contentTypesXml.data(), contentTypesXml.size(), kXmlParseOptions))
        return std::nullopt;
    pugi::xml_node node = OverrideOf(doc, partName);
    // Also nullopt when the part has no override. A type given by extension default is not changed
    // here.
    if (!node) return std::nullopt;
    node.attribute("ContentType").set_value(std::string(contentType).c_str());
    return Serialize(doc);
}

std::optional<std::string> WithoutRelationshipsTo(const ZipPackageReader& package, std::string_view relsXml,
                                                  std::string_view sourcePart, std::string_view typeSuffix,
                                                  const std::string& entry) {
    pugi::xml_document doc;
    if (!doc.load_buffer(relsXml.data(), relsXml.size(), kXmlParseOptions)) return std::nullopt;
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_node node = root.first_child(); node;) {
        pugi::xml_node next = node.next_sibling();
        // A relationship goes only when both its type suffix matches and its resolved target's
        // entry is `entry`.
        if (LocalName(node.name()) == "Relationship" &&
            EndsWith(node.attribute("Type").value(), typeSuffix) &&
            package.FindEntry(ResolveTarget(sourcePart, node.attribute("Target").value())) == entry)
            root.remove_child(node);
        node = next;
    }
    return Serialize(doc);
}

} // namespace iploc::workbook

/*
 * Builds the changes that a save makes to an .xlsx package, then writes the result through
 * ZipPackageWriter. Changes runs its steps in a fixed order: make the workbook part plain, rewrite
 * each edited sheet, request recalculation and perhaps drop the calculation chain, then add new
 * sheets. Each step reads parts through Current, so it edits what earlier steps already replaced.
 * PackageChanges collects replaced bytes, rewritten sheets whose rows sit in temporary files,
 * dropped entries and new parts. SaveXlsxPackage then walks the source entries in order and, for
 * each one, drops it, streams a rewritten sheet, writes a replacement or copies it raw; the new
 * parts are appended last.
 */
#include "workbook/xlsx_saver.h"

#include "workbook/added_sheets.h"
#include "workbook/sheet_writer.h"
#include "workbook/table_headers.h"
#include "workbook/temporary_file.h"
#include "workbook/xlsx_workbook.h"
#include "workbook/xml_nodes.h"

#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>

namespace iploc::workbook {
namespace {

// Elements that follow <calcPr> in a workbook part, in the order the format fixes.
constexpr std::string_view kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                             "smartTagPr",     "smartTagTypes",       "webPublishing",
                                             "fileRecoveryPr", "webPublishObjects",   "extLst"};

// The workbook part asking for a full recalculation when opened, since written cells may feed
// formulas whose stored results are now stale.
std::optional<std::string> WithFullCalcOnLoad(std::string_view workbookXml) {
    pugi::xml_document doc;
    // parse_declaration keeps the part's own XML declaration as a node. It is therefore written
    // back, even though saving adds none of its own.
    if (!doc.load_buffer(workbookXml.data(), workbookXml.size(),
                         pugi::parse_default | pugi::parse_declaration))
        return std::nullopt;
    pugi::xml_node root = doc.document_element();
    const std::string_view rootName(root.name());
    // The new element takes the root's namespace prefix: a root "x:workbook" gives "x:" and so
    // "x:calcPr", while a root "workbook" gives no prefix.
    const std::string prefix(
        rootName.substr(0, rootName.find(':') == rootName.npos ? 0 : rootName.find(':') + 1));
    pugi::xml_node calcPr;
    pugi::xml_node before;
    // Finds an existing calcPr and the first child, in document order, that the format places
    // after calcPr.
    for (pugi::xml_node child : root.children()) {
        if (LocalName(child.name()) == "calcPr") calcPr = child;
        for (std::string_view later : kAfterCalcPr)
            if (!before && LocalName(child.name()) == later) before = child;
    }
    // Inserting before that child keeps the element order the schema requires. When none of those
    // children is present, calcPr goes last.
    if (!calcPr)
        calcPr = before ? root.insert_child_before((prefix + "calcPr").c_str(), before)
                        : root.append_child((prefix + "calcPr").c_str());
    SetAttribute(calcPr, "fullCalcOnLoad", "1");
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// A rewritten sheet: its rows in a file beside the target, the rest in memory.
struct RewrittenSheet {
    SheetFrame frame;
    // Owned here, so the temporary file lives as long as the PackageChanges that names it.
    std::unique_ptr<TemporaryFile> rows;
};

struct PackageChanges {
    // Keys are zip entry names as FindEntry gives them.
    std::map<std::string, std::string> replaced; // entry -> new bytes
    std::map<std::string, RewrittenSheet> sheets;
    std::set<std::string> dropped;
    std::vector<NewPart> added; // parts the source does not have
    // Set when any rewritten sheet overwrote a formula cell. It decides whether the calculation
    // chain is dropped.
    bool replacedFormula = false;
};

// An entry as the saved package will hold it: changed already, or as read.
std::optional<std::string> Current(const ZipPackageReader& package, const PackageChanges& changes,
                                   const std::string& entry) {
    // A replacement is preferred, so a part edited by two steps keeps both edits.
    auto it = changes.replaced.find(entry);
    if (it != changes.replaced.end()) return it->second;
    return package.Read(entry, kMaxSmallPartSize);
}

bool DropCalcChain(const ZipPackageReader& package, const PackageLayout& layout, PackageChanges& changes) {
    const std::string typesEntry = package.FindEntry("[Content_Types].xml");
    auto types = Current(package, changes, typesEntry);
    auto rels = Current(package, changes, layout.workbookRelsEntry);
    if (!types || !rels) return false;
    // The override and the relationship are removed together and the part is dropped, so neither
    // list still refers to the dropped part.
    auto newTypes = WithoutContentType(*types, layout.calcChainEntry);
    auto newRels =
        WithoutRelationshipsTo(package, *rels, layout.workbookEntry, "/calcChain", layout.calcChainEntry);
    if (!newTypes || !newRels) return false;
    changes.replaced[typesEntry] = std::move(*newTypes);
    changes.replaced[layout.workbookRelsEntry] = std::move(*newRels);
    changes.dropped.insert(layout.calcChainEntry);
    return true;
}

constexpr std::string_view kWorkbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// The file is saved as .xlsx, which a spreadsheet opens only when its workbook part has the plain
// workbook type: a macro-enabled workbook or a template becomes a plain workbook, its macros left
// out, as saving it as .xlsx in a spreadsheet application does.
bool MakePlainWorkbook(const ZipPackageReader& package, const PackageLayout& layout,
                       PackageChanges& changes) {
    const std::string typesEntry = package.FindEntry("[Content_Types].xml");
    auto types = Current(package, changes, typesEntry);
    if (!types) return false;
    const std::string type = OverrideContentType(*types, layout.workbookEntry);
    // A workbook part with no override, or one already of the plain type, needs no change.
    if (type.empty() || type == kWorkbookType) return true;
    auto plain = WithContentType(*types, layout.workbookEntry, kWorkbookType);
    if (!plain) return false;
    // Macros are left out only on this path, where the type had to change.
    if (!layout.vbaProjectEntry.empty()) {
        auto rels = Current(package, changes, layout.workbookRelsEntry);
        plain = plain ? WithoutContentType(*plain, layout.vbaProjectEntry) : std::nullopt;
        auto withoutMacros = rels ? WithoutRelationshipsTo(package, *rels, layout.workbookEntry,
                                                           "/vbaProject", layout.vbaProjectEntry)
                                  : std::nullopt;
        if (!plain || !withoutMacros) return false;
        changes.replaced[layout.workbookRelsEntry] = std::move(*withoutMacros);
        changes.dropped.insert(layout.vbaProjectEntry);
        // The macro part's own relationships part, when present, is dropped along with it.
        const std::string macroRels = package.FindEntry(RelationshipsPartOf(layout.vbaProjectEntry));
        if (!macroRels.empty()) changes.dropped.insert(macroRels);
    }
    // Stored last, after every check has passed, so a false return leaves `changes` untouched.
    changes.replaced[typesEntry] = std::move(*plain);
    return true;
}

bool RewriteSheet(const ZipPackageReader& package, const std::string& entry, const LoadedSheet& sheet,
                  const StreamedRows* rows, const std::filesystem::path& target, PackageChanges& changes) {
    TableHeaders tables;
    // The sheet's table parts are loaded so WriteSheetRows can use them. Any parts it changes join
    // the replacements.
    if (!tables.Load(package, entry)) return false;
    auto body = std::make_unique<TemporaryFile>(target);
    if (!body->IsOpen()) return false;
    // Rows stream into a temporary file beside the target. The frame returns the head and tail of
    // the sheet XML, which stay in memory.
    auto frame =
        WriteSheetRows(sheet, rows, tables, [&](std::string_view piece) { return body->Write(piece); });
    if (!frame || !body->Finish()) return false;
    for (auto& [part, xml] : tables.ChangedParts())
        changes.replaced[part] = std::move(xml);
    changes.replacedFormula = changes.replacedFormula || frame->replacedFormula;
    changes.sheets[entry] = {std::move(*frame), std::move(body)};
    return true;
}

// The workbook part asking for a recalculation, and the calculation chain dropped when a written
// cell held a formula: the rewritten sheets' consequences for the rest of the package.
bool AfterRewrittenSheets(const ZipPackageReader& package, const PackageLayout& layout,
                          PackageChanges& changes) {
    // With no rewritten sheet, the workbook part and the calculation chain are left as they are.
    if (changes.sheets.empty()) return true;
    // The chain is dropped only when a formula cell was overwritten and the workbook has one.
    if (changes.replacedFormula && !layout.calcChainEntry.empty() && !DropCalcChain(package, layout, changes))
        return false;
    auto workbookXml = package.Read(layout.workbookEntry, kMaxSmallPartSize);
    auto recalculating = workbookXml ? WithFullCalcOnLoad(*workbookXml) : std::nullopt;
    if (!recalculating) return false;
    changes.replaced[layout.workbookEntry] = std::move(*recalculating);
    return true;
}

bool AddSheets(const ZipPackageReader& package, const PackageLayout& layout,
               const std::vector<ValueSheet>& added, PackageChanges& changes) {
    if (added.empty()) return true;
    const std::string typesEntry = package.FindEntry("[Content_Types].xml");
    auto types = Current(package, changes, typesEntry);
    auto workbook = Current(package, changes, layout.workbookEntry);
    auto rels = Current(package, changes, layout.workbookRelsEntry);
    if (!types || !workbook || !rels) return false;
    // AddSheetsToPackage edits the three list parts in place and appends new parts to
    // changes.added. The lists are stored back only on success.
    SheetListParts lists{std::move(*types), std::move(*workbook), std::move(*rels)};
    if (!AddSheetsToPackage(package, layout, added, lists, changes.added)) return false;
    changes.replaced[typesEntry] = std::move(lists.contentTypes);
    changes.replaced[layout.workbookEntry] = std::move(lists.workbook);
    changes.replaced[layout.workbookRelsEntry] = std::move(lists.workbookRels);
    return true;
}

std::optional<PackageChanges> Changes(const ZipPackageReader& package, const PackageLayout& layout,
                                      const std::vector<const LoadedSheet*>& sheets, const StreamedRows* rows,
                                      const std::filesystem::path& target,
                                      const std::vector<ValueSheet>& added) {
    PackageChanges changes;
    if (!MakePlainWorkbook(package, layout, changes)) return std::nullopt;
    // `sheets` and layout.sheets are walked together up to the shorter one. Only index 0 receives
    // the streamed rows.
    for (std::size_t i = 0; i < sheets.size() && i < layout.sheets.size(); ++i) {
        const StreamedRows* streamed = i == 0 ? rows : nullptr;
        // A sheet never loaded, or loaded with no writes and no streamed rows, keeps its original
        // entry bytes.
        if (!sheets[i] || (sheets[i]->edits.IsEmpty() && !streamed)) continue;
        if (!RewriteSheet(package, layout.sheets[i].entryName, *sheets[i], streamed, target, changes))
            return std::nullopt;
    }
    if (!AfterRewrittenSheets(package, layout, changes) || !AddSheets(package, layout, added, changes))
        return std::nullopt;
    return changes;
}

} // namespace

bool SaveXlsxPackage(const ZipPackageReader& package, const PackageLayout& layout,
                     const std::vector<const LoadedSheet*>& sheets, const std::filesystem::path& path,
                     const StreamedRows* rows, const std::vector<ValueSheet>& added) {
    auto changes = Changes(package, layout, sheets, rows, path, added);
    if (!changes) return false;
    ZipPackageWriter writer;
    for (const std::string& entry : package.EntryNames()) {
        // Dropping is checked first, so an entry that is both dropped and replaced is left out.
        if (changes->dropped.count(entry)) continue;
        if (auto sheet = changes->sheets.find(entry); sheet != changes->sheets.end()) {
            SheetFrame& frame = sheet->second.frame;
            // A rewritten sheet is written as its head, then the rows file named by path, then its
            // tail.
            writer.AddPieces(entry, std::move(frame.head), sheet->second.rows->path(), std::move(frame.tail));
        } else if (auto it = changes->replaced.find(entry); it != changes->replaced.end()) {
            writer.AddBytes(entry, std::move(it->second));
        } else {
            writer.AddCopy(package, entry);
        }
    }
    // New parts go after every source entry.
    for (NewPart& part : changes->added)
        writer.AddBytes(part.entry, std::move(part.bytes));
    return writer.Commit(path);
}

} // namespace iploc::workbook

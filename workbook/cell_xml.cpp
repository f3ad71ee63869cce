/*
 * Reads one <c> element with a pull scanner, then turns its stored value into the text a
 * spreadsheet shows. ReadCellXml takes the cell's attributes and hands each direct child to
 * ReadChild. ReadChild fills <v> and <f> through ReadChildText and fills <is> through
 * ReadStringItem. ShownText and ShownValue then pick a display rule by the t attribute.
 */
#include "workbook/cell_xml.h"

#include "workbook/number_text.h"
#include "workbook/ooxml_text.h"
#include "workbook/shared_strings.h"
#include "workbook/xml_scanner.h"

#include <charconv>

namespace iploc::workbook {
namespace {

// Reads the text of the child element the scanner has just entered, up to its end.
bool ReadChildText(XmlScanner& scanner, std::string& out) {
    // The depth on entry is the child's own depth. Only text at that depth is appended, so the
    // text of nested elements is skipped. The child is closed when the depth falls below it. Any
    // End or Error token before that means the element was cut short.
    const std::size_t depth = scanner.Depth();
    while (true) {
        switch (scanner.Next()) {
        case XmlScanner::Token::Text:
            if (scanner.Depth() == depth) scanner.AppendText(out);
            break;
        case XmlScanner::Token::EndElement:
            if (scanner.Depth() < depth) return true;
            break;
        case XmlScanner::Token::StartElement:
            break;
        default:
            return false;
        }
    }
}

bool ReadChild(XmlScanner& scanner, CellXml& out) {
    const std::string_view name = scanner.LocalName();
    if (name == "v") return ReadChildText(scanner, out.value);
    if (name == "is") return ReadStringItem(scanner, out.inlineText);
    if (name == "f") {
        out.hasFormula = true;
        out.formulaType = scanner.AttributeValue("t");
        out.formulaRef = scanner.AttributeValue("ref");
        out.sharedIndex = scanner.AttributeValue("si");
        return ReadChildText(scanner, out.formula);
    }
    // Other children are accepted and ignored. Their nested content is never read, because the
    // caller acts only on depth-2 starts.
    return true;
}

} // namespace

bool ReadCellXml(std::string_view element, CellXml& out) {
    out = CellXml();
    // Each thread keeps one scanner, reused between calls; `Reset` points it at the new element.
    thread_local XmlScanner scanner;
    scanner.Reset(element);
    if (scanner.Next() != XmlScanner::Token::StartElement || scanner.LocalName() != "c") return false;
    out.type = scanner.AttributeValue("t");
    out.style = scanner.AttributeValue("s");
    while (true) {
        switch (scanner.Next()) {
        case XmlScanner::Token::StartElement:
            // Depth 2 means direct children of <c>.
            if (scanner.Depth() == 2 && !ReadChild(scanner, out)) return false;
            break;
        case XmlScanner::Token::End:
            return true;
        case XmlScanner::Token::Error:
            return false;
        default:
            break;
        }
    }
}

std::string ShownText(const CellXml& cell, const SharedStrings& strings) {
    if (cell.type == "inlineStr") return cell.inlineText;
    return ShownValue(cell.type, cell.value, strings);
}

std::string ShownValue(std::string_view type, const std::string& value, const SharedStrings& strings) {
    // An empty <v> shows as empty text, whatever the type.
    if (value.empty()) return {};
    if (type == "s") {
        std::size_t index = 0;
        const char* end = value.data() + value.size();
        std::string_view text;
        auto [ptr, ec] = std::from_chars(value.data(), end, index);
        // The index must be all digits and must be present in the table. "3x", an overflowing
        // index or a missing entry all show as empty.
        if (ec != std::errc() || ptr != end || !strings.Find(index, text)) return {};
        return std::string(text);
    }
    if (type == "str") {
        std::string text = value;
        DecodeCharacterEscapes(text);
        return text;
    }
    // Only "1" or "true" shows as TRUE; any other value shows as FALSE.
    if (type == "b") return value == "1" || value == "true" ? "TRUE" : "FALSE";
    if (type == "e" || type == "d") return value;
    // Type "n", an empty type and any unrecognized type are formatted as numbers.
    return ShownNumberText(value);
}

} // namespace iploc::workbook

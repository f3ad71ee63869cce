/*
 * Reads the shared-string part into one text block. LoadFrom walks the <si> elements at depth 2
 * and has ReadStringItem append each kept item's text to texts_. It pushes the end offset to
 * offsets_, which starts as {0}, so kept item k spans offsets_[k] to offsets_[k+1]. With a wanted
 * list, indices_ records each kept item's part index in ascending order for Find to search. Any
 * failure clears the table.
 */
#include "workbook/shared_strings.h"

#include "workbook/ooxml_text.h"
#include "workbook/xml_scanner.h"

#include <algorithm>

namespace iploc::workbook {

bool ReadStringItem(XmlScanner& scanner, std::string& out) {
    const std::size_t itemDepth = scanner.Depth();
    std::size_t phoneticDepth = 0; // depth of an open <rPh>, 0 when outside one
    bool inText = false;
    const std::size_t start = out.size();
    while (true) {
        switch (scanner.Next()) {
        case XmlScanner::Token::StartElement:
            // Only the outermost <rPh> is recorded, so elements nested inside a phonetic guide
            // neither reset it nor count as text.
            if (scanner.LocalName() == "rPh" && phoneticDepth == 0) phoneticDepth = scanner.Depth();
            inText = scanner.LocalName() == "t" && phoneticDepth == 0;
            break;
        case XmlScanner::Token::EndElement:
            if (scanner.Depth() < itemDepth) {
                // Only the text this call appended, from `start` on, is decoded; earlier items
                // already in `out` are left alone.
                if (out.find("_x", start) != std::string::npos) { // rare: only then pay for a copy
                    std::string text = out.substr(start);
                    DecodeCharacterEscapes(text);
                    out.replace(start, out.npos, text);
                }
                return true;
            }
            if (scanner.Depth() < phoneticDepth) phoneticDepth = 0;
            inText = false;
            break;
        case XmlScanner::Token::Text:
            if (inText) scanner.AppendText(out);
            break;
        default:
            // The document ended or went wrong before the item closed.
            return false;
        }
    }
}

namespace {

// Reads past the element the scanner is on (its start tag just read).
bool SkipElement(XmlScanner& scanner) {
    const std::size_t depth = scanner.Depth();
    while (true) {
        const XmlScanner::Token token = scanner.Next();
        if (token == XmlScanner::Token::Error || token == XmlScanner::Token::End) return false;
        if (token == XmlScanner::Token::EndElement && scanner.Depth() < depth) return true;
    }
}

} // namespace

bool SharedStrings::Load(std::string_view xml) {
    XmlScanner scanner(xml);
    return LoadFrom(scanner, nullptr);
}

bool SharedStrings::LoadSelected(XmlScanner& scanner, std::vector<std::uint64_t> wanted) {
    return LoadFrom(scanner, &wanted);
}

bool SharedStrings::LoadFrom(XmlScanner& scanner, const std::vector<std::uint64_t>* wanted) {
    texts_.clear();
    offsets_.assign(1, 0);
    indices_.clear();
    selected_ = wanted != nullptr;
    if (wanted) {
        indices_.reserve(wanted->size());
        offsets_.reserve(wanted->size() + 1);
    }
    std::uint64_t item = 0;
    std::size_t nextWanted = 0;
    while (true) {
        const XmlScanner::Token token = scanner.Next();
        if (token == XmlScanner::Token::End) return true;
        if (token == XmlScanner::Token::Error) break;
        if (token != XmlScanner::Token::StartElement || scanner.LocalName() != "si" || scanner.Depth() != 2)
            continue;
        // `wanted` is walked in step with the item numbers, one comparison per item; wanted {3,
        // 10} keeps items 3 and 10 only.
        const bool keep = !wanted || (nextWanted < wanted->size() && (*wanted)[nextWanted] == item);
        bool read = true;
        // An empty item still takes a number and, when kept, gets an empty span.
        if (scanner.IsEmptyElement())
            scanner.Next(); // <si/>: an empty item
        else
            read = keep ? ReadStringItem(scanner, texts_) : SkipElement(scanner);
        // These limits keep every offset and index within uint32; reaching one fails the whole
        // load.
        if (!read || texts_.size() > UINT32_MAX || item >= UINT32_MAX) break;
        if (keep) {
            offsets_.push_back(std::uint32_t(texts_.size()));
            if (wanted) indices_.push_back(std::uint32_t((*wanted)[nextWanted++]));
        }
        ++item;
    }
    // A failed load leaves no partial table, so Find then finds nothing.
    texts_.clear();
    offsets_.assign(1, 0);
    indices_.clear();
    return false;
}

bool SharedStrings::Find(std::uint64_t index, std::string_view& out) const {
    std::uint64_t kept = index;
    if (selected_) {
        if (index >= UINT32_MAX) return false;
        // indices_ is ascending, so a binary search maps a part index to its kept position; with
        // {3, 10} kept, index 10 becomes kept item 1.
        auto it = std::lower_bound(indices_.begin(), indices_.end(), std::uint32_t(index));
        if (it == indices_.end() || *it != index) return false;
        kept = std::uint64_t(it - indices_.begin());
    }
    if (kept >= Kept()) return false;
    out = std::string_view(texts_).substr(offsets_[kept], offsets_[kept + 1] - offsets_[kept]);
    return true;
}

} // namespace iploc::workbook

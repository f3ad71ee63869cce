// The shared-string table of an .xlsx workbook, kept as one text block with offsets: all of it, or
// only the items a reader asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iploc::workbook {

class XmlScanner;

class SharedStrings {
public:
    // Reads the part's items; rich-text runs are joined and phonetic guides left out.
    // False when the XML is malformed (the table is then empty).
    bool Load(std::string_view xml);
    // The same from a scanner (which may be streaming the part), keeping only the items whose
    // index is in `wanted` (ascending, each once): the others are checked but not kept.
    bool LoadSelected(XmlScanner& scanner, std::vector<std::uint64_t> wanted);
    // Sets `out` to the UTF-8 text of item `index`; false when there is no such item (or it was
    // not kept).
    bool Find(std::uint64_t index, std::string_view& out) const;

private:
    bool LoadFrom(XmlScanner& scanner, const std::vector<std::uint64_t>* wanted);
    std::size_t Kept() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }

    std::string texts_;
    std::vector<std::uint32_t> offsets_; // kept item k is texts_[offsets_[k], offsets_[k + 1])
    std::vector<std::uint32_t> indices_; // when selected: kept item k is item indices_[k] of the part
    bool selected_ = false;
};

// Gathers the text of a string item (<si> or <is>) from the scanner positioned on its start
// element, up to and including its end element. False on malformed XML.
bool ReadStringItem(XmlScanner& scanner, std::string& out);

} // namespace iploc::workbook

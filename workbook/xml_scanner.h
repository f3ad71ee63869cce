// A small pull parser for the XML parts of a workbook package.
//
// It reads the document in place (no tree, no copies), so a sheet of a million rows costs
// no more than its text; or it streams the document from a source, holding only a window of it
// (the token being read and a read-ahead), so that a part can be read without inflating it whole. Elements
// and attributes are matched by local name: producers may put any prefix on the spreadsheet namespace. It
// checks what a well-formed document needs for our purposes (matching end tags, quoted attributes, valid
// character references, a single root, a bounded depth) and stops with Token::Error at the first fault.
// Document type declarations are refused: a workbook part has none, and entity expansion is a known way to
// blow up a parser.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace iploc::workbook {

// Where a streamed document comes from: fills `buffer` with up to `size` bytes and returns how
// many; 0 at the end of the document, -1 when reading fails.
using XmlSource = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

struct XmlAttribute {
    std::string_view localName;
    std::string_view rawValue;   // entity references not yet decoded
    std::size_t valueOffset = 0; // where rawValue starts in the document
};

class XmlScanner {
public:
    enum class Token { StartElement, EndElement, Text, End, Error };

    explicit XmlScanner(std::string_view document = {});
    // Starts over on another document, keeping the buffers (for many small documents).
    void Reset(std::string_view document);
    // Starts over on a document read from `source` piece by piece, at least `readAhead` bytes
    // ahead of each token (four times as much at a time). The views and offsets the scanner gives
    // then hold until the next call of Next, and offsets count from the start of a window that
    // moves on.
    void ResetStream(XmlSource source, std::size_t readAhead = std::size_t(64) << 10);
    // After Token::Error on a streamed document: reading the source failed, or one token was
    // larger than the window may grow (64 MiB).
    bool SourceFailed() const { return sourceFailed_; }
    bool TokenTooLarge() const { return tooLarge_; }

    Token Next();

    // For StartElement and EndElement.
    std::string_view QualifiedName() const { return name_; }
    std::string_view LocalName() const;
    std::string_view Prefix() const; // empty when the name has none
    // A StartElement written as <x/>; its EndElement is the next token.
    bool IsEmptyElement() const { return emptyElement_; }
    const std::vector<XmlAttribute>& Attributes() const { return attributes_; }
    // The first attribute with that local name; nullptr when there is none.
    const XmlAttribute* FindAttribute(std::string_view localName) const;
    // The attribute's decoded value; empty when absent.
    std::string AttributeValue(std::string_view localName) const;

    // For Text (character data or a CDATA section): the raw text.
    std::string_view RawText() const { return text_; }
    bool IsCData() const { return cdata_; }
    // Appends the decoded text to `out`.
    void AppendText(std::string& out) const;

    // Byte offsets of the current token in the document: [TokenBegin, TokenEnd).
    std::size_t TokenBegin() const { return tokenBegin_; }
    std::size_t TokenEnd() const { return pos_; }
    std::string_view Document() const { return doc_; }
    // Elements open around the current position (a StartElement counts itself).
    std::size_t Depth() const { return open_.size(); }

private:
    void ResetState(std::string_view document);
    Token Scan();
    Token NextStreamed();
    bool Refill(std::size_t keepFrom);
    void KeepOpenNames();
    bool Past(std::size_t at);
    bool Starts(std::string_view markup);
    Token Fail();
    Token ReadText();
    Token ReadMarkup();
    Token ReadEndTag();
    Token ReadStartTag();
    bool ReadAttributes();
    bool SkipPast(std::string_view terminator);
    std::string_view ReadName();
    void SkipSpace();

    std::string_view doc_;
    std::size_t pos_ = 0;
    std::size_t tokenBegin_ = 0;
    std::string_view name_;
    std::string_view text_;
    bool cdata_ = false;
    bool emptyElement_ = false;
    bool pendingEnd_ = false;
    bool rootSeen_ = false;
    bool failed_ = false;
    bool hitEnd_ = false; // the current token's scan reached the end of the document (or window)
    std::vector<std::string_view> open_;
    std::vector<XmlAttribute> attributes_;
    // Streaming
    XmlSource source_;
    std::size_t readAhead_ = 0;
    std::string window_;
    std::string openNames_; // the open elements' names once the window has moved past them
    bool sourceEnded_ = false;
    bool sourceFailed_ = false;
    bool tooLarge_ = false;
};

// Decodes entity and character references of well-formed raw text, appending to `out`.
// Returns false on a reference that is not one of the five named ones or a valid code point.
bool DecodeXmlText(std::string_view raw, std::string& out);
// Escapes text for element content (`inAttribute` also escapes quotes).
void AppendEscapedXml(std::string_view text, std::string& out, bool inAttribute = false);

} // namespace iploc::workbook

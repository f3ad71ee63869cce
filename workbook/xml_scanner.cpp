/*
 * A pull parser that reads the document in place: Next hands each token to Scan, which skips
 * declarations, comments and blanks outside the root, then passes to ReadText or ReadMarkup and on
 * to the tag readers. Names, text and attribute values are views into doc_, and open_ holds the
 * stack of open element names used to match end tags. failed_ makes an error stick, pendingEnd_
 * yields the end of an <x/> element, and hitEnd_ records that a token's scan touched the end of
 * the text, so the streaming side can read that token again.
 */
#include "workbook/xml_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace iploc::workbook {
namespace {

// Start tags are refused once this many elements are open, which bounds open_ and the nesting.
constexpr std::size_t kMaxDepth = 256;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes that end a name, as a table: names are scanned byte by byte on every tag.
constexpr auto kNameEnds = [] {
    std::array<bool, 256> table{};
    // The table also holds '<', '=' and the quotes, so a malformed name stops before them and the
    // caller's next check fails.
    for (unsigned char c : std::string_view(" \t\r\n/>=<\"'"))
        table[c] = true;
    return table;
}();
bool EndsName(char c) {
    return kNameEnds[static_cast<unsigned char>(c)];
}

bool AllSpace(std::string_view text) {
    for (char c : text)
        if (!IsSpace(c)) return false;
    return true;
}

// Encodes one code point. For example, 0xE9 is below 0x800 and gives two bytes: 0xC0|3 = 0xC3,
// then 0x80|0x29 = 0xA9. Callers pass only code points that DecodeReference has checked.
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes the reference `ref` (the text between '&' and ';'); false when it is not valid.
bool DecodeReference(std::string_view ref, std::string* out) {
    static constexpr struct {
        std::string_view name;
        char value;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& named : kNamed)
        if (ref == named.name) {
            if (out) *out += named.value;
            return true;
        }
    // Numeric references are "#65" in decimal or "#x41" in hex, and only a lowercase x marks hex.
    // For example, "#x41" gives 4*16+1 = 65, which is 'A'.
    if (ref.size() < 2 || ref[0] != '#') return false;
    const bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    // At most eight digits keep cp inside char32_t (at most 0xFFFFFFFF) until the range check
    // below.
    if (digits.empty() || digits.size() > 8) return false;
    char32_t cp = 0;
    for (char c : digits) {
        int v = (c >= '0' && c <= '9') ? c - '0' : -1;
        // c | 0x20 lowercases ASCII letters, so 'A'..'F' and 'a'..'f' both map to 10..15.
        if (hex && v < 0 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') v = (c | 0x20) - 'a' + 10;
        if (v < 0) return false;
        cp = cp * (hex ? 16 : 10) + char32_t(v);
    }
    // Zero, values past Unicode and surrogate halves are not characters, so the reference is
    // refused.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (out) AppendUtf8(cp, *out);
    return true;
}

// Walks the references of `raw`, decoding into `out` when given; false on a bad one.
bool WalkReferences(std::string_view raw, std::string* out) {
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t amp = raw.find('&', pos);
        // Copies the literal run up to the next '&', or the rest of the text. When out is null,
        // the walk only validates.
        if (out) out->append(raw.substr(pos, amp == std::string_view::npos ? raw.npos : amp - pos));
        if (amp == std::string_view::npos) break;
        const std::size_t semi = raw.find(';', amp);
        // The longest valid reference body is "#x" plus eight digits (10 bytes), so a ';' more
        // than 12 bytes after the '&' is refused rather than paired with a distant one.
        if (semi == std::string_view::npos || semi - amp > 12) return false;
        if (!DecodeReference(raw.substr(amp + 1, semi - amp - 1), out)) return false;
        pos = semi + 1;
    }
    return true;
}

} // namespace

// On false, out keeps whatever was appended before the bad reference.
bool DecodeXmlText(std::string_view raw, std::string& out) {
    return WalkReferences(raw, &out);
}

// Copies each unescaped run in one append and escapes only the bytes that need it, so "a<b"
// becomes "a&lt;b". '\r' is escaped everywhere because parsers normalise line ends. Newline and
// tab are escaped in attributes because attribute normalisation turns them into spaces.
void AppendEscapedXml(std::string_view text, std::string& out, bool inAttribute) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* replacement = c == '<'                     ? "&lt;"
                                  : c == '>'                   ? "&gt;"
                                  : c == '&'                   ? "&amp;"
                                  : (inAttribute && c == '"')  ? "&quot;"
                                  : (inAttribute && c == '\n') ? "&#10;"
                                  : (inAttribute && c == '\t') ? "&#9;"
                                  : (c == '\r')                ? "&#13;"
                                                               : nullptr;
        if (!replacement) continue;
        out.append(text.substr(run, i - run));
        out += replacement;
        run = i + 1;
    }
    out.append(text.substr(run));
}

XmlScanner::XmlScanner(std::string_view document) {
    Reset(document);
}

void XmlScanner::Reset(std::string_view document) {
    // Dropping source_ makes Next use the in-place Scan again.
    if (source_) { // rarely: a scanner that streamed before
        source_ = nullptr;
        window_.clear();
    }
    ResetState(document);
}

// doc_ is only a view, so the caller keeps the document alive while scanning.
void XmlScanner::ResetState(std::string_view document) {
    doc_ = document;
    pos_ = tokenBegin_ = 0;
    name_ = text_ = {};
    cdata_ = emptyElement_ = pendingEnd_ = rootSeen_ = failed_ = false;
    open_.clear();
    attributes_.clear();
    // A byte order mark may precede the document.
    if (doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

std::string_view XmlScanner::LocalName() const {
    const std::size_t colon = name_.find(':');
    return colon == std::string_view::npos ? name_ : name_.substr(colon + 1);
}

std::string_view XmlScanner::Prefix() const {
    const std::size_t colon = name_.find(':');
    return colon == std::string_view::npos ? std::string_view() : name_.substr(0, colon);
}

const XmlAttribute* XmlScanner::FindAttribute(std::string_view localName) const {
    for (const auto& attribute : attributes_)
        if (attribute.localName == localName) return &attribute;
    return nullptr;
}

// Attribute values with references were walked when the tag was read, so this decode finds no bad
// reference.
std::string XmlScanner::AttributeValue(std::string_view localName) const {
    std::string value;
    if (const XmlAttribute* attribute = FindAttribute(localName)) DecodeXmlText(attribute->rawValue, value);
    return value;
}

// CDATA content holds no references, so it is appended as it stands.
void XmlScanner::AppendText(std::string& out) const {
    if (cdata_)
        out.append(text_);
    else
        DecodeXmlText(text_, out);
}

// failed_ makes every later Scan return Error at once.
XmlScanner::Token XmlScanner::Fail() {
    failed_ = true;
    return Token::Error;
}

XmlScanner::Token XmlScanner::Next() {
    return source_ ? NextStreamed() : Scan();
}

XmlScanner::Token XmlScanner::Scan() {
    if (failed_) return Token::Error;
    // After an <x/> StartElement, this call yields its EndElement without reading. It pops the
    // name pushed by ReadStartTag.
    if (pendingEnd_) {
        pendingEnd_ = false;
        emptyElement_ = false;
        attributes_.clear();
        open_.pop_back();
        return Token::EndElement;
    }
    // Reset for each token, so the streaming side learns whether this token reached the end of the
    // window.
    hitEnd_ = false;
    while (!Past(pos_)) {
        tokenBegin_ = pos_;
        if (doc_[pos_] != '<') {
            const Token token = ReadText();
            // Whitespace outside the root is dropped here and never returned.
            if (token == Token::Text && open_.empty()) continue; // blanks between top-level markup
            return token;
        }
        const char next = Past(pos_ + 1) ? '\0' : doc_[pos_ + 1];
        // Processing instructions, including the XML declaration, and comments are skipped whole.
        // Any other "<!" goes to ReadMarkup.
        if (next == '?') {
            if (!SkipPast("?>")) return Fail();
        } else if (next == '!' && Starts("<!--")) {
            if (!SkipPast("-->")) return Fail();
        } else {
            return ReadMarkup();
        }
    }
    // The end is valid only after a root was seen and closed. An empty document, or "<a>" with a
    // open at the end, gives Error.
    return open_.empty() && rootSeen_ ? Token::End : Fail();
}

XmlScanner::Token XmlScanner::ReadText() {
    const char* lt = static_cast<const char*>(std::memchr(doc_.data() + pos_, '<', doc_.size() - pos_));
    hitEnd_ = hitEnd_ || !lt; // the text may go on past the window
    const std::size_t end = lt ? std::size_t(lt - doc_.data()) : doc_.size();
    text_ = doc_.substr(pos_, end - pos_);
    cdata_ = false;
    pos_ = end;
    // Outside the root only blanks are allowed. Any other character data there is a fault.
    if (open_.empty()) return AllSpace(text_) ? Token::Text : Fail();
    // Text inside an element is checked without decoding. AppendText decodes it on request.
    if (!WalkReferences(text_, nullptr)) return Fail();
    return Token::Text;
}

XmlScanner::Token XmlScanner::ReadMarkup() {
    const char next = Past(pos_ + 1) ? '\0' : doc_[pos_ + 1];
    if (next == '/') return ReadEndTag();
    if (next != '!') return ReadStartTag();
    if (Starts("<![CDATA[")) {
        if (open_.empty()) return Fail();
        // pos_ + 9 skips the nine bytes of "<![CDATA[".
        const std::size_t end = doc_.find("]]>", pos_ + 9);
        // Notes the window end before failing, so the streaming side can retry with more text.
        if (end == std::string_view::npos) return hitEnd_ = true, Fail();
        text_ = doc_.substr(pos_ + 9, end - pos_ - 9);
        cdata_ = true;
        pos_ = end + 3;
        return Token::Text;
    }
    return Fail(); // document type declarations are refused
}

XmlScanner::Token XmlScanner::ReadEndTag() {
    // Skips "</".
    pos_ += 2;
    name_ = ReadName();
    SkipSpace();
    if (name_.empty() || Past(pos_) || doc_[pos_] != '>') return Fail();
    ++pos_;
    // The end tag must equal the innermost open name, prefix included. For example, </b> closing
    // <a> fails.
    if (open_.empty() || open_.back() != name_) return Fail();
    open_.pop_back();
    attributes_.clear();
    emptyElement_ = false;
    return Token::EndElement;
}

XmlScanner::Token XmlScanner::ReadStartTag() {
    ++pos_;
    // A second top-level element is refused.
    if (open_.empty() && rootSeen_) return Fail(); // a second root element
    name_ = ReadName();
    if (name_.empty() || open_.size() >= kMaxDepth || !ReadAttributes()) return Fail();
    rootSeen_ = true;
    open_.push_back(name_);
    // For <x/>, the name is still pushed so that Depth counts it, and the next Scan pops it.
    pendingEnd_ = emptyElement_;
    return Token::StartElement;
}

bool XmlScanner::ReadAttributes() {
    attributes_.clear();
    emptyElement_ = false;
    while (true) {
        const std::size_t before = pos_;
        SkipSpace();
        if (Past(pos_)) return false;
        if (doc_[pos_] == '>') return ++pos_, true;
        if (doc_[pos_] == '/' && !Past(pos_ + 1) && doc_[pos_ + 1] == '>')
            return pos_ += 2, emptyElement_ = true;
        // A position that SkipSpace did not move means no blank came first, so <a x="1"y="2">
        // fails at y.
        if (pos_ == before) return false; // attributes must be separated by blanks
        const std::string_view name = ReadName();
        SkipSpace();
        if (name.empty() || Past(pos_) || doc_[pos_] != '=') return false;
        ++pos_;
        SkipSpace();
        if (Past(pos_) || (doc_[pos_] != '"' && doc_[pos_] != '\'')) return false;
        // One pass over the (short) value: its end, and whether it holds '<' or references.
        const char quote = doc_[pos_];
        std::size_t close = pos_ + 1;
        bool references = false;
        for (; close < doc_.size() && doc_[close] != quote; ++close) {
            // A raw '<' is not allowed in an attribute value.
            if (doc_[close] == '<') return false;
            references = references || doc_[close] == '&';
        }
        // No closing quote before the end of the text.
        if (Past(close)) return false;
        const std::string_view value = doc_.substr(pos_ + 1, close - pos_ - 1);
        if (references && !WalkReferences(value, nullptr)) return false;
        const std::size_t colon = name.find(':');
        // valueOffset is the byte just after the opening quote.
        attributes_.push_back({colon == name.npos ? name : name.substr(colon + 1), value, pos_ + 1});
        pos_ = close + 1;
    }
}

// Reaching or passing the end sets hitEnd_, so every bounds check doubles as the streaming signal.
bool XmlScanner::Past(std::size_t at) {
    if (at < doc_.size()) return false;
    hitEnd_ = true;
    return true;
}

bool XmlScanner::Starts(std::string_view markup) {
    // A tail shorter than the markup cannot match here, but more text could, so hitEnd_ is set.
    if (doc_.size() - pos_ < markup.size()) hitEnd_ = true;
    return doc_.compare(pos_, markup.size(), markup) == 0;
}

bool XmlScanner::SkipPast(std::string_view terminator) {
    // The search starts after the opening "<?" or "<!".
    const std::size_t end = doc_.find(terminator, pos_ + 2);
    if (end == std::string_view::npos) return hitEnd_ = true, false;
    pos_ = end + terminator.size();
    return true;
}

// Returns an empty name when the first byte already ends one. Callers treat that as a fault.
std::string_view XmlScanner::ReadName() {
    const std::size_t begin = pos_;
    while (pos_ < doc_.size() && !EndsName(doc_[pos_]))
        ++pos_;
    // A name that runs to the end of the text may continue past it.
    hitEnd_ = hitEnd_ || pos_ == doc_.size();
    return doc_.substr(begin, pos_ - begin);
}

void XmlScanner::SkipSpace() {
    while (pos_ < doc_.size() && IsSpace(doc_[pos_]))
        ++pos_;
    hitEnd_ = hitEnd_ || pos_ == doc_.size();
}

} // namespace iploc::workbook

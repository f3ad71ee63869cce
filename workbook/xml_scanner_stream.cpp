// The streaming side of XmlScanner: the document is read piece by piece into a window that holds
// the token being read and a read-ahead. A token that runs into the end of the window is read again
// once more of the document is there, so tokens read exactly as they do from the whole document.
#include "workbook/xml_scanner.h"

#include <algorithm>

namespace iploc::workbook {
namespace {

// The window that holds one token of a streamed document may grow to kMaxWindow, which no token of
// a workbook part comes near (a cell holds at most 32,767 characters).
constexpr std::size_t kMaxWindow = std::size_t(64) << 20;

} // namespace

void XmlScanner::ResetStream(XmlSource source, std::size_t readAhead) {
    source_ = std::move(source);
    readAhead_ = std::max<std::size_t>(readAhead, 1);
    window_.clear();
    ResetState(window_);
    sourceEnded_ = sourceFailed_ = tooLarge_ = false;
    if (!Refill(0)) failed_ = true;
    if (window_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

XmlScanner::Token XmlScanner::NextStreamed() {
    if (failed_ || pendingEnd_) return Scan(); // the end of <x/> needs no more of the document
    while (true) {
        if (!sourceEnded_ && doc_.size() - pos_ < readAhead_ && !Refill(pos_)) return Fail();
        tokenBegin_ = pos_;
        const Token token = Scan();
        const bool maybeCut = token == Token::Error || token == Token::End || token == Token::Text;
        if (sourceEnded_ || !hitEnd_ || !maybeCut) return token;
        // The token ran into the end of the window: with more of the document it may read
        // differently, so it is read again.
        failed_ = false;
        pos_ = tokenBegin_;
        if (!Refill(tokenBegin_)) return Fail();
    }
}

// Drops the window up to `keepFrom`, which becomes its start, and reads more of the document:
// a read-ahead, or as much again as the window holds when one token outgrows it.
bool XmlScanner::Refill(std::size_t keepFrom) {
    KeepOpenNames();
    window_.erase(0, keepFrom);
    doc_ = window_;
    pos_ -= keepFrom;
    const std::size_t wanted = std::max(readAhead_ * 4, window_.size());
    if (window_.size() + wanted > kMaxWindow) return tooLarge_ = true, false;
    const std::size_t kept = window_.size();
    window_.resize(kept + wanted);
    std::size_t filled = kept;
    while (filled < window_.size()) {
        const std::ptrdiff_t got = source_(window_.data() + filled, window_.size() - filled);
        if (got < 0) return window_.resize(filled), doc_ = window_, sourceFailed_ = true, false;
        if (got == 0) {
            sourceEnded_ = true;
            break;
        }
        filled += std::size_t(got);
    }
    window_.resize(filled);
    doc_ = window_;
    return true;
}

// The names of the open elements point into the window; before it moves they are copied out.
void XmlScanner::KeepOpenNames() {
    std::string names;
    for (std::string_view name : open_)
        names.append(name);
    openNames_ = std::move(names);
    std::size_t at = 0;
    for (std::string_view& name : open_) {
        name = std::string_view(openNames_).substr(at, name.size());
        at += name.size();
    }
}

} // namespace iploc::workbook

#include "location_service/request_line.h"

#include <cstring>
#include <string_view>

namespace iploc {

namespace {

// Moves the text before the blanks that precede "HTTP/" forward so one blank is left;
// returns how many bytes at the front are now spare.
std::size_t CollapseBlanksBeforeVersion(char* data, std::string_view line) {
    const std::size_t version = line.rfind(" HTTP/");
    if (version == std::string_view::npos) return 0;
    std::size_t firstBlank = version;
    while (firstBlank > 0 && line[firstBlank - 1] == ' ')
        --firstBlank;
    const std::size_t extra = version - firstBlank;
    if (extra > 0) std::memmove(data + extra, data, firstBlank + 1);
    return extra;
}

} // namespace

RequestLineState PrepareRequestLine(char* data, std::size_t size, std::size_t maxLength, std::size_t& skip) {
    skip = 0;
    const std::string_view received(data, size);
    const std::size_t lineFeed = received.find('\n');
    if (lineFeed == std::string_view::npos)
        return size > maxLength + 1 ? RequestLineState::TooLong : RequestLineState::Incomplete;
    std::string_view line = received.substr(0, lineFeed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > maxLength) return RequestLineState::TooLong;
    skip = CollapseBlanksBeforeVersion(data, line);
    return RequestLineState::Ready;
}

} // namespace iploc

// Checks on the request line of a request that is still arriving, made before the HTTP
// parser sees it: its length (a line that is too long is refused with 414) and the blanks
// before the version, which the parser would take strictly.
#pragma once

#include <cstddef>

namespace iploc {

enum class RequestLineState {
    Incomplete, // no line end yet, and not too long so far
    Ready,      // the whole line is there and within the limit
    TooLong,    // longer than the limit (with or without its end)
};

// Looks at the first `size` bytes of a request, `data`. When the request line is complete
// and several blanks stand before "HTTP/", the extra ones are removed: the bytes before them
// move forward and `skip` is set to how many bytes at the front the caller must drop
// (otherwise 0). HTTP lets a server read the line on blank boundaries; a raw blank after an
// address in the target cannot be told from that separator, so such a request is answered
// for the address without it.
RequestLineState PrepareRequestLine(char* data, std::size_t size, std::size_t maxLength, std::size_t& skip);

} // namespace iploc

// Reading little-endian numbers out of a database's bytes, with bounds checks that cannot
// overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace iploc {

// True when bytes [offset, offset + length) lie inside `bytes`.
inline bool Fits(std::string_view bytes, std::uint64_t offset, std::uint64_t length) {
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

// The number at `offset`; the caller has checked Fits(bytes, offset, 2 or 4).
inline std::uint16_t U16At(std::string_view bytes, std::size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t U32At(std::string_view bytes, std::size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

} // namespace iploc

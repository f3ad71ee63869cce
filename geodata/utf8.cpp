#include "geodata/utf8.h"

#include <cstdint>

namespace iploc {

namespace {

// The length of the sequence that `lead` begins and the allowed range of its second byte
// (the tighter ranges rule out overlong forms, surrogates and values past U+10FFFF).
struct LeadRule {
    int length;
    std::uint8_t secondMin;
    std::uint8_t secondMax;
};

LeadRule RuleFor(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[pos]);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        const LeadRule rule = RuleFor(lead);
        if (rule.length == 0 || text.size() - pos < static_cast<std::size_t>(rule.length)) return false;
        const auto second = static_cast<std::uint8_t>(text[pos + 1]);
        if (second < rule.secondMin || second > rule.secondMax) return false;
        for (int i = 2; i < rule.length; ++i) {
            if ((static_cast<std::uint8_t>(text[pos + i]) & 0xC0) != 0x80) return false;
        }
        pos += static_cast<std::size_t>(rule.length);
    }
    return true;
}

} // namespace iploc

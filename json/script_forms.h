// Two forms of JSON text that script evaluation reads but nlohmann's parser refuses:
// numbers beyond the range of a double, which read as Infinity or -Infinity, and \u
// escapes that leave a surrogate unpaired, which stay in the string as that lone code unit.
//
// When the parser has refused a text, FindScriptForms looks for them and gives the parser
// a text in which each such token is replaced by an accepted one of the same length (so
// error positions stay true), together with the values the replaced tokens stand for.
// Tokens are counted in document order, numbers apart from strings (member names
// included), which is the order in which the parser reports them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace iploc {

struct ReplacedNumber {
    std::size_t ordinal; // among the number tokens
    double value;        // +Infinity or -Infinity
};

struct ReplacedString {
    std::size_t ordinal; // among the string tokens
    // UTF-8, each lone surrogate written as its 3-byte generalized UTF-8 form (ED A0 80 for
    // U+D800). No valid UTF-8 holds these bytes, so they cannot be confused with a character.
    std::string value;
};

struct ScriptForms {
    std::string parserText; // the text with the tokens replaced; empty when nothing was found
    std::vector<ReplacedNumber> numbers;
    std::vector<ReplacedString> strings;

    bool empty() const { return numbers.empty() && strings.empty(); }
};

// Scans `utf8` as JSON tokens. On text that is not JSON the result is of no use, but the
// parser refuses such text anyway.
ScriptForms FindScriptForms(std::string_view utf8);

} // namespace iploc

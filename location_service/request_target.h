// What the service reads from a request target: whether it names the lookup path and
// the value of its `ip` query parameter. Kept apart from the server so the rules for
// raw client bytes can be tested (and fuzzed) on their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace iploc {

struct LookupTarget {
    bool isLookup = false;         // the path is exactly "/json" (after percent-decoding)
    std::optional<std::string> ip; // the first `ip` parameter, decoded; empty when there is none
};

// Splits `target` ("/json?ip=1.2.3.4&x=y") into path and query. Path and query names and
// values are percent-decoded; in the query `+` is a blank. A parameter without `=` has an
// empty value. A `%` not followed by two hexadecimal digits is kept as it is.
LookupTarget ParseLookupTarget(std::string_view target);

// Percent-decodes `text`; with `plusIsBlank`, `+` becomes a blank.
std::string PercentDecode(std::string_view text, bool plusIsBlank);

} // namespace iploc

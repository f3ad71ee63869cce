// The output forms of `iploc lookup`: one line per address, in input order.
#pragma once

#include "app/answer_memory.h"

#include <optional>
#include <string>
#include <string_view>

namespace iploc {

enum class LookupFormat {
    Text, // the five values joined, as the window shows them; an empty line when there are none
    Tsv,  // ip and the five values, tab-separated, after a header line
    Csv,  // the same as RFC 4180 comma-separated values
    Json, // one JSON object per line (JSON Lines): ip and the five values, or ip and "error"
};

// "text", "tsv", "csv" or "json"; nullopt for anything else.
std::optional<LookupFormat> ParseLookupFormat(std::string_view name);

// The header line of tsv and csv ("ip", then the five answer keys); empty for the others.
std::string LookupHeader(LookupFormat format);

// The line (without its line end) for the address `ipUtf8` and what the service said about it.
// An address the service refused has empty values (text: an empty line; json: an "error" member
// with the refusal's status or error text instead of the values).
std::string LookupLine(LookupFormat format, const std::string& ipUtf8, const RememberedAnswer& answer);

} // namespace iploc

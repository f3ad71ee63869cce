// The summary table as the command line prints it: text for people, TSV and JSON for programs.
// Every format is UTF-8 and ends with a newline.
#pragma once

#include "app/summary_table.h"

#include <optional>
#include <string>

namespace iploc {

// The title, a header and a row per group in aligned columns (value, count, share in percent).
// With `terminalColumns` (the width of the terminal it goes to), each row also gets a bar of
// block characters as long as its count is against the largest, the bars fitting the width; no
// bars when the width leaves them no room. Control characters of the values are shown as "?".
std::string SummaryText(const SummaryTable& table, std::optional<int> terminalColumns);

// A header line and one line per row: value, count, share (a number of percent: "37.5"), separated
// by tabs; tabs, line breaks and other control characters of the values become "?".
std::string SummaryTsv(const SummaryTable& table);

// One JSON object: {"by": field name, "caption": 国家…, "total": records, "groups": distinct
// values, "rows": [{"value", "count", "share"}, …], "other": {"count", "share", "groups"}};
// the row of the records without a value has "value": "未知" and "unknown": true, and "other"
// is there only when --top folded groups together.
std::string SummaryJson(const SummaryTable& table);

} // namespace iploc

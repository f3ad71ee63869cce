// The sheet "统计" that `iploc export --summary` adds to the exported workbook: the exported
// records counted by country, province and carrier, three small tables side by side.
#pragma once

#include "workbook/workbook_session.h"

#include <optional>

namespace iploc {

class RecordCursor;

// The sheet for the records of `records` (its snapshot, so the counts are those of the records
// the export writes; null: no store, empty tables). Each table has a header row (caption, 数据个数,
// 占比（%）) and a row per value in the summary's order: the value (未知 for the records without
// one), the count and the share as numbers; the tables take columns A-C, E-G and I-K. nullopt
// when the counts cannot be read.
std::optional<AddedSheet> SummarySheet(RecordCursor* records);

} // namespace iploc

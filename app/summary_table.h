// A summary of the stored records by one field: the rows the command line prints and the chart
// draws, each with its share, and the rest past --top folded into one row.
#pragma once

#include "store/record_summary.h"
#include "text/text.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace iploc {

// What a summary groups the records by.
enum class SummaryField { Country, Province, City, Isp };

// The store's field name, which is also the word `iploc summary --by` takes: "country",
// "province", "city" or "isp".
const char* SummaryFieldName(SummaryField field);
std::optional<SummaryField> SummaryFieldNamed(std::string_view name);
// The field's caption: 国家, 省份, 城市, 运营商 (code page 936).
Text SummaryFieldCaption(SummaryField field);

struct SummaryRow {
    enum class Kind { Value, Unknown, Other };
    Kind kind = Kind::Value;
    // The value as stored (code page 936); 未知 for the records without one, 其他 for the
    // groups folded together.
    Text label;
    std::int64_t count = 0;
    double share = 0;        // percent of all the records, rounded to one decimal
    std::int64_t groups = 1; // the groups the row stands for: more than one only for 其他
};

struct SummaryTable {
    SummaryField field = SummaryField::Country;
    std::int64_t total = 0;  // the records counted
    std::int64_t groups = 0; // their distinct values, the empty one included
    std::vector<SummaryRow> rows;
};

// The rows of `counts`, in their order (largest first, equal counts by value). With `top`, only
// the first `top` groups get a row of their own and the rest, when there is any, is folded into
// one 其他 row at the end.
SummaryTable MakeSummaryTable(SummaryField field, const FieldCounts& counts,
                              std::optional<std::int64_t> top = std::nullopt);

// The heading of the table and the chart: "按国家统计：共1234个数据，分为56组" (code page 936).
Text SummaryTitle(const SummaryTable& table);
// A share as it is shown: "37.5".
std::string ShareText(double share);

} // namespace iploc

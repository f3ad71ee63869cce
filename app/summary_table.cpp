/*
 * Maps each SummaryField to its store name and caption through the single kFields table, and
 * builds SummaryTables from FieldCounts. Groups are taken in the order given, and an empty value
 * is labelled 未知. With `top`, the groups past the first `top` rows are summed into one 其他 row
 * placed last. Every share is a percent of counts.total, rounded to one decimal.
 */
#include "app/summary_table.h"

#include "text/encoding.h"

#include <cmath>
#include <cstdio>

namespace iploc {
namespace {

struct FieldWords {
    SummaryField field;
    const char* name;
    const char* captionUtf8;
};

constexpr FieldWords kFields[] = {
    {SummaryField::Country, "country", "国家"},
    {SummaryField::Province, "province", "省份"},
    {SummaryField::City, "city", "城市"},
    {SummaryField::Isp, "isp", "运营商"},
};

const FieldWords& WordsOf(SummaryField field) {
    for (const FieldWords& words : kFields)
        if (words.field == field) return words;
    // A field missing from kFields falls back to the first entry.
    return kFields[0];
}

double Share(std::int64_t count, std::int64_t total) {
    // Rounds to one decimal via tenths of a percent, e.g. 3 of 8: 3*1000/8 = 375, then 375/10 =
    // 37.5; a total of 0 gives 0.
    return total > 0 ? std::round(static_cast<double>(count) * 1000.0 / static_cast<double>(total)) / 10.0
                     : 0.0;
}

} // namespace

const char* SummaryFieldName(SummaryField field) {
    return WordsOf(field).name;
}

std::optional<SummaryField> SummaryFieldNamed(std::string_view name) {
    for (const FieldWords& words : kFields)
        if (name == words.name) return words.field;
    return std::nullopt;
}

Text SummaryFieldCaption(SummaryField field) {
    return Utf8ToText(WordsOf(field).captionUtf8);
}

SummaryTable MakeSummaryTable(SummaryField field, const FieldCounts& counts,
                              std::optional<std::int64_t> top) {
    // `groups` counts every distinct value, including those later folded into 其他.
    SummaryTable table{field, counts.total, static_cast<std::int64_t>(counts.groups.size()), {}};
    SummaryRow other{SummaryRow::Kind::Other, Utf8ToText("其他"), 0, 0, 0};
    for (const ValueCount& group : counts.groups) {
        // The 未知 row counts toward `top` like any other; a top of 0 folds every group.
        if (top && static_cast<std::int64_t>(table.rows.size()) >= *top) {
            other.count += group.count;
            ++other.groups;
            continue;
        }
        const bool unknown = group.value.empty();
        table.rows.push_back({unknown ? SummaryRow::Kind::Unknown : SummaryRow::Kind::Value,
                              unknown ? Utf8ToText("未知") : group.value, group.count,
                              Share(group.count, counts.total), 1});
    }
    // 其他 is added only when at least one group was folded.
    if (other.groups > 0) {
        other.share = Share(other.count, counts.total);
        table.rows.push_back(std::move(other));
    }
    return table;
}

Text SummaryTitle(const SummaryTable& table) {
    return Utf8ToText("按") + SummaryFieldCaption(table.field) + Utf8ToText("统计：共") +
           std::to_string(table.total) + Utf8ToText("个数据，分为") + std::to_string(table.groups) +
           Utf8ToText("组");
}

std::string ShareText(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", share);
    // Formatted to one decimal, e.g. 37.5 becomes "37.5"; the buffer is copied into the returned
    // string.
    return text;
}

} // namespace iploc

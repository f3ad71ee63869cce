/*
 * Builds the 统计 sheet from three tables: the records counted per value of country, province and
 * isp, each made into a SummaryTable with no top limit. The tables are placed side by side in one
 * grid of cells, with a blank column between them. The grid's rows grow to the longest table, and
 * cells that no table fills stay default.
 */
#include "app/summary_sheet.h"

#include "app/summary_table.h"
#include "store/record_store.h"
#include "text/encoding.h"

namespace iploc {
namespace {

constexpr SummaryField kSheetFields[] = {SummaryField::Country, SummaryField::Province, SummaryField::Isp};
constexpr std::size_t kTableColumns = 3;

// Puts `table` into `rows` from `firstColumn` (0-based) on: a header, then a row per group.
void PlaceTable(const SummaryTable& table, std::size_t firstColumn,
                std::vector<std::vector<AddedSheet::Cell>>& rows) {
    // Rows needed: one header plus one per group.
    const std::size_t needed = table.rows.size() + 1;
    if (rows.size() < needed) rows.resize(needed);
    // Every row is widened, so a later table can write its columns even on rows that an earlier,
    // longer table added.
    for (auto& row : rows)
        if (row.size() < firstColumn + kTableColumns) row.resize(firstColumn + kTableColumns);
    rows[0][firstColumn] = SummaryFieldCaption(table.field);
    rows[0][firstColumn + 1] = Utf8ToText("数据个数");
    rows[0][firstColumn + 2] = Utf8ToText("占比（%）");
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const SummaryRow& row = table.rows[i];
        rows[i + 1][firstColumn] = row.label;
        rows[i + 1][firstColumn + 1] = static_cast<double>(row.count);
        rows[i + 1][firstColumn + 2] = row.share;
    }
}

} // namespace

// Table i starts at column i*(3+1): 0, 4 and 8, which are A, E and I.
std::optional<AddedSheet> SummarySheet(RecordCursor* records) {
    AddedSheet sheet{Utf8ToText("统计"), {}};
    for (std::size_t i = 0; i < std::size(kSheetFields); ++i) {
        FieldCounts counts;
        // A null or failed cursor gives empty counts, so each table has only its header row.
        if (records && records->ok()) {
            auto counted = records->CountByValue(SummaryFieldName(kSheetFields[i]));
            // One failed count drops the whole sheet.
            if (!counted) return std::nullopt;
            counts = std::move(*counted);
        }
        // A blank column between the tables.
        PlaceTable(MakeSummaryTable(kSheetFields[i], counts), i * (kTableColumns + 1), sheet.rows);
    }
    return sheet;
}

} // namespace iploc

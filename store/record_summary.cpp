/*
 * Counts a store's records by one field's values without a RecordStore. SummarizeStore inspects
 * the file for reading, finds the field's column by name, and runs the GROUP BY in CountValues.
 * FindField and CountValues sit in store_file so RecordCursor can run the same count inside its
 * snapshot, which keeps both sets of counts alike.
 */
#include "store/record_summary.h"

#include "store/store_file.h"
#include "store/value_counts.h"
#include "text/encoding.h"

#include <sqlite3.h>

namespace iploc {
namespace store_file {

int FindField(const std::vector<FieldSpec>& fields, const Text& name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (EqualsIgnoreCase(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Sets *rc before every return, to the prepare error or the last Step result, so callers can
// classify the failure. Example of the ordering: stored groups ("A",5), ("",5), ("B",2) come back
// as ("",5), ("A",5), ("B",2). Ties sort by value, and the empty value sorts first.
std::optional<FieldCounts> CountValues(sqlite::Database& db, const std::string& column, int* rc) {
    // Grouped on the stored bytes (BLOBs compare byte by byte), so the empty value is one group
    // and no two spellings of a name in different encodings are merged or split by accident.
    const std::string quoted = sqlite::QuoteIdentifier(column);
    sqlite::Statement query(db, "SELECT " + quoted + ", count(*) FROM " + std::string(kRecordTable) +
                                    " GROUP BY 1 ORDER BY 2 DESC, 1");
    *rc = query ? SQLITE_OK : sqlite3_errcode(db.get());
    if (!query) return std::nullopt;
    FieldCounts counts;
    while ((*rc = query.Step()) == SQLITE_ROW) {
        ValueCount group{query.ColumnBytes(0), query.ColumnInt64(1)};
        counts.total += group.count;
        counts.groups.push_back(std::move(group));
    }
    // A scan ending in anything other than SQLITE_DONE, such as a busy or I/O error midway,
    // discards the partial counts.
    if (*rc != SQLITE_DONE) return std::nullopt;
    return counts;
}

} // namespace store_file

namespace {

SummaryProblem ProblemOf(store_file::Verdict verdict) {
    switch (verdict) {
    case store_file::Verdict::NotOurs:
        return SummaryProblem::NotAStore;
    case store_file::Verdict::Locked:
        return SummaryProblem::Locked;
    default:
        return SummaryProblem::Unavailable;
    }
}

} // namespace

StoreSummary SummarizeStore(const std::filesystem::path& file, const Text& field) {
    store_file::Inspection inspection = store_file::InspectForReading(file);
    // Nothing at the path gives a summary with total zero, no groups and problem None.
    if (inspection.verdict == store_file::Verdict::Missing) return {};
    if (inspection.verdict != store_file::Verdict::Ours)
        return {{}, ProblemOf(inspection.verdict), inspection.reason};
    const int index = store_file::FindField(inspection.fields, field);
    if (index < 0) return {{}, SummaryProblem::NoSuchField, "no field named " + TextToUtf8(field)};
    int rc = SQLITE_OK;
    auto counts = store_file::CountValues(inspection.db, inspection.columns[std::size_t(index)], &rc);
    if (!counts)
        return {
            {}, ProblemOf(store_file::VerdictForFailure(rc)), "counting: " + inspection.db.ErrorMessage()};
    return {std::move(*counts), SummaryProblem::None, {}};
}

} // namespace iploc

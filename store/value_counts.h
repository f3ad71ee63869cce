// The GROUP BY behind the record summaries, shared by the summary of a store file and the count
// inside a cursor's snapshot.
#pragma once

#include "store/record_store.h"
#include "store/sqlite_db.h"

#include <optional>
#include <string>
#include <vector>

namespace iploc::store_file {

// The position of the field named `name` (ASCII case ignored) in `fields`; -1 when there is none.
int FindField(const std::vector<FieldSpec>& fields, const Text& name);

// The records of the record table counted by the values of `column` (its UTF-8 name), in the
// order FieldCounts gives; nullopt when the query fails, with its SQLite result code in `*rc`.
std::optional<FieldCounts> CountValues(sqlite::Database& db, const std::string& column, int* rc);

} // namespace iploc::store_file

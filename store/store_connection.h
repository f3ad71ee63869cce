// The connection of an open store and its prepared statements. Not locked itself:
// RecordStore holds its one lock around every call.
#pragma once

#include "store/record_store.h"
#include "store/sqlite_db.h"
#include "store/store_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iploc {

struct RecordStore::Connection {
    sqlite::Database db; // first member: closed after the statements are finalised
    std::vector<FieldSpec> fields;
    std::vector<std::string> columns; // the fields' column names (UTF-8)
    sqlite::Statement count, first, next, last, insertBlank, append;
    std::vector<sqlite::Statement> update; // one per field

    // Takes over an inspected store of ours; false from Ready() when a statement does not
    // compile (the store is then unusable).
    explicit Connection(store_file::Inspection&& opened);
    bool Ready() const;

    int FieldIndex(const Text& name) const;
    std::int64_t Count();
    bool First(StorePosition& position);
    bool Skip(StorePosition& position, std::int64_t by);
    std::optional<std::vector<Text>> Last();
    bool AddBlank(StorePosition& position);
    bool Update(StorePosition& position, int index, const Text& value);
    StoreWrite Append(std::span<const ResultRecord> records);
    bool Clear();

private:
    void Prepare();
    // Steps a bound navigation query: its row becomes the position, or, when it has none,
    // the position goes past the last record. False (position unchanged) on an error.
    bool MoveTo(sqlite::Statement& query, StorePosition& position);
    // One record appended by the prepared INSERT; the SQLite result code of the step.
    int AppendOne(const ResultRecord& values);
};

// `text` cut to `width` bytes without splitting a two-byte character; a view into `text`.
std::string_view FitToWidth(std::string_view text, int width);

} // namespace iploc

/*
 * Builds and runs the prepared SQL behind an open store. The constructor takes the connection and
 * field list from an inspection and compiles every statement once. Each operation then steps one
 * of them and resets it on exit through ResetOnExit, so no statement stays active between calls.
 * Navigation is keyset-based: a StorePosition carries the current row's key and a copy of its
 * field values, and each move asks for rows with a greater key, so rows added or removed meanwhile
 * do not shift the cursor. Field values are stored as BLOBs cut to each field's width.
 */
#include "store/store_connection.h"

#include <sqlite3.h>

namespace iploc {
namespace {

using sqlite::PrimaryCode;
using sqlite::ResetOnExit;
using sqlite::Statement;

// The columns are quoted and kept in field order, so SELECT and INSERT columns line up with field
// indexes.
std::string JoinColumns(const std::vector<std::string>& columns) {
    std::string joined;
    for (const std::string& column : columns) {
        if (!joined.empty()) joined += ", ";
        joined += sqlite::QuoteIdentifier(column);
    }
    return joined;
}

std::string Placeholders(std::size_t count) {
    std::string list;
    for (std::size_t i = 1; i <= count; ++i)
        list += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return list;
}

bool IsLockCode(int rc) {
    const int code = PrimaryCode(rc);
    // Extended codes are reduced first, so variants such as SQLITE_BUSY_SNAPSHOT also count as a
    // lock.
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

} // namespace

std::string_view FitToWidth(std::string_view text, int width) {
    const auto maxBytes = static_cast<std::size_t>(width);
    if (text.size() <= maxBytes) return text;
    // Only the length of CutToWidth's result is used, so the returned view still points into text
    // itself.
    return text.substr(0, CutToWidth(text, maxBytes).size());
}

RecordStore::Connection::Connection(store_file::Inspection&& opened)
    : db(std::move(opened.db)), fields(std::move(opened.fields)), columns(std::move(opened.columns)) {
    Prepare();
}

void RecordStore::Connection::Prepare() {
    const std::string table = store_file::kRecordTable;
    const std::string key = store_file::kKeyColumn;
    // The key comes first, so column 0 is the key and column i+1 is field i in every navigation
    // row, as MoveTo expects.
    const std::string selectRow = "SELECT " + key + ", " + JoinColumns(columns) + " FROM " + table;
    count = Statement(db, "SELECT count(*) FROM " + table);
    first = Statement(db, selectRow + " ORDER BY " + key + " LIMIT 1");
    // ?1 is the current key and ?2 the rows to pass over: skipping by 3 binds offset 2 and lands
    // on the third record after the current one.
    next = Statement(db, selectRow + " WHERE " + key + " > ?1 ORDER BY " + key + " LIMIT 1 OFFSET ?2");
    last = Statement(db, selectRow + " ORDER BY " + key + " DESC LIMIT 1");
    insertBlank = Statement(db, "INSERT INTO " + table + " DEFAULT VALUES");
    append = Statement(db, "INSERT INTO " + table + "(" + JoinColumns(columns) + ") VALUES(" +
                               Placeholders(columns.size()) + ")");
    // There is one UPDATE per field because a column name cannot be bound as a parameter.
    for (const std::string& column : columns)
        update.emplace_back(db, "UPDATE " + table + " SET " + sqlite::QuoteIdentifier(column) +
                                    " = ?1 WHERE " + key + " = ?2");
}

bool RecordStore::Connection::Ready() const {
    for (const Statement& stmt : update)
        if (!stmt) return false;
    // A statement that failed to compile is null, so one false member makes the whole connection
    // unusable.
    return count && first && next && last && insertBlank && append;
}

int RecordStore::Connection::FieldIndex(const Text& name) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (EqualsIgnoreCase(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

bool RecordStore::Connection::MoveTo(Statement& query, StorePosition& position) {
    const int rc = query.Step();
    if (rc == SQLITE_DONE) {
        // An empty position means past the last record.
        position = StorePosition{};
        return true;
    }
    if (rc != SQLITE_ROW) return false;
    position.key = query.ColumnInt64(0);
    // Resizing first gives values exactly one entry per field.
    position.values.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        position.values[i] = query.ColumnBytes(static_cast<int>(i) + 1);
    return true;
}

std::int64_t RecordStore::Connection::Count() {
    ResetOnExit reset(count);
    // 0 on any failure as well as for an empty table.
    return count.Step() == SQLITE_ROW ? count.ColumnInt64(0) : 0;
}

bool RecordStore::Connection::First(StorePosition& position) {
    ResetOnExit reset(first);
    // On an empty table the query succeeds but the result is false, with the position past the
    // end.
    return MoveTo(first, position) && position.key.has_value();
}

bool RecordStore::Connection::Skip(StorePosition& position, std::int64_t by) {
    if (by < 0 || !position.key) return false;
    // A zero skip succeeds without querying, even though the record may since have been removed.
    if (by == 0) return true;
    ResetOnExit reset(next);
    // When no row lies that far ahead, MoveTo puts the position past the end and still returns
    // true.
    return next.BindInt64(1, *position.key) && next.BindInt64(2, by - 1) && MoveTo(next, position);
}

std::optional<std::vector<Text>> RecordStore::Connection::Last() {
    ResetOnExit reset(last);
    StorePosition position;
    // nullopt both on an error and for an empty table.
    if (!MoveTo(last, position) || !position.key) return std::nullopt;
    return std::move(position.values);
}

bool RecordStore::Connection::AddBlank(StorePosition& position) {
    ResetOnExit reset(insertBlank);
    if (insertBlank.Step() != SQLITE_DONE) return false;
    // The new row's columns take their empty defaults, mirrored by the empty values below.
    position.key = sqlite3_last_insert_rowid(db.get());
    position.values.assign(fields.size(), Text());
    return true;
}

bool RecordStore::Connection::Update(StorePosition& position, int index, const Text& value) {
    if (index < 0 || !position.key) return false;
    // Only negative indexes are rejected, so index must come from FieldIndex for this store.
    const std::string_view fitted = FitToWidth(value, fields[index].maxLength);
    Statement& stmt = update[index];
    ResetOnExit reset(stmt);
    if (!stmt.BindBlob(1, fitted) || !stmt.BindInt64(2, *position.key) || stmt.Step() != SQLITE_DONE)
        return false;
    // No row changed: the record was removed meanwhile (the store cleared by another process).
    if (sqlite3_changes(db.get()) != 1) return false;
    // The cached value changes only once the row did, so it matches what was stored.
    position.values[index] = Text(fitted);
    return true;
}

int RecordStore::Connection::AppendOne(const ResultRecord& values) {
    ResetOnExit reset(append);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!append.BindBlob(static_cast<int>(i) + 1, FitToWidth(values[i], fields[i].maxLength)))
            return SQLITE_MISUSE;
    }
    return append.Step();
}

StoreWrite RecordStore::Connection::Append(std::span<const ResultRecord> records) {
    // A store whose field count differs from ResultRecord's size refuses every append.
    if (fields.size() != ResultRecord().size()) return StoreWrite::Failed;
    // An empty span takes the transaction path, commits nothing and reports Stored.
    if (records.size() == 1) { // one INSERT is a transaction of its own
        const int rc = AppendOne(records.front());
        if (rc == SQLITE_DONE) return StoreWrite::Stored;
        return IsLockCode(rc) ? StoreWrite::Locked : StoreWrite::Failed;
    }
    // Several records share one BEGIN IMMEDIATE, so they are stored together or not at all.
    sqlite::Transaction transaction(db);
    if (!transaction.Started())
        return IsLockCode(transaction.BeginCode()) ? StoreWrite::Locked : StoreWrite::Failed;
    for (const ResultRecord& record : records) {
        const int rc = AppendOne(record);
        if (rc != SQLITE_DONE) return IsLockCode(rc) ? StoreWrite::Locked : StoreWrite::Failed; // rolls back
    }
    // A failed COMMIT counts as Failed even when it was a lock, and the destructor then rolls
    // back.
    return transaction.Commit() ? StoreWrite::Stored : StoreWrite::Failed;
}

bool RecordStore::Connection::Clear() {
    const std::string deleteAll = "DELETE FROM " + std::string(store_file::kRecordTable);
    // Only a failed DELETE fails the call.
    if (db.Exec(deleteAll.c_str()) != SQLITE_OK) return false;
    // Give the space back: rebuild the file, then fold the WAL into it and cut the WAL to
    // nothing. Either may find another reader (another process, an export's snapshot) and do
    // less; the records are gone regardless, so their results do not change the outcome.
    db.Exec("VACUUM");
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}

} // namespace iploc

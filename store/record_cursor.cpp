// RecordCursor: a snapshot read of every record through a connection of its own.
//
// The store's journal is WAL, so a read transaction on a second connection sees the file as
// it was when the transaction began while the store's own connection goes on appending; the
// export reads the records stored when it started without holding the store's lock between
// records and without a copy of them in memory.
#include "store/record_store.h"
#include "store/sqlite_db.h"
#include "store/store_connection.h"
#include "store/store_file.h"
#include "store/value_counts.h"

#include <sqlite3.h>

namespace iploc {

struct RecordCursor::Reader {
    sqlite::Database db; // first member: closed after the statements are finalised
    sqlite::Statement rows;
    bool inTransaction = false;
    std::vector<FieldSpec> fields;
    std::vector<std::string> columns; // the fields' column names (UTF-8)

    ~Reader() {
        rows = sqlite::Statement();
        if (inTransaction) db.Exec("COMMIT"); // a read transaction: ends the snapshot
    }
};

RecordCursor::RecordCursor(std::unique_ptr<Reader> reader) : reader_(std::move(reader)) {}
RecordCursor::~RecordCursor() = default;
RecordCursor::RecordCursor(RecordCursor&&) noexcept = default;
RecordCursor& RecordCursor::operator=(RecordCursor&&) noexcept = default;

bool RecordCursor::ok() const {
    return reader_ != nullptr;
}

bool RecordCursor::Next(ResultRecord& record) {
    if (!reader_) return false;
    if (reader_->rows.Step() != SQLITE_ROW) {
        reader_.reset(); // the end: the snapshot is let go at once
        return false;
    }
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = reader_->rows.ColumnBytes(static_cast<int>(i));
    return true;
}

std::optional<FieldCounts> RecordCursor::CountByValue(const Text& field) {
    if (!reader_) return std::nullopt;
    const int index = store_file::FindField(reader_->fields, field);
    if (index < 0) return std::nullopt;
    int rc = 0;
    // On the cursor's connection, inside its read transaction: the same snapshot as the rows.
    return store_file::CountValues(reader_->db, reader_->columns[std::size_t(index)], &rc);
}

RecordCursor RecordStore::Records() {
    if (fields().size() != ResultRecord().size()) return RecordCursor(nullptr);
    auto reader = std::make_unique<RecordCursor::Reader>();
    reader->db = sqlite::Database::Open(file_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!reader->db) return RecordCursor(nullptr);
    sqlite3_busy_timeout(reader->db.get(), store_file::kBusyTimeoutMs);
    reader->fields = connection_->fields;
    reader->columns = connection_->columns;
    std::string columns;
    for (const std::string& column : connection_->columns)
        columns += (columns.empty() ? "" : ", ") + sqlite::QuoteIdentifier(column);
    const std::string table = store_file::kRecordTable;
    // BEGIN and the count fix the snapshot; the row query then reads within it.
    reader->inTransaction = reader->db.Exec("BEGIN") == SQLITE_OK;
    std::int64_t size = 0;
    if (!reader->inTransaction ||
        reader->db.QueryInt64(("SELECT count(*) FROM " + table).c_str(), &size) != SQLITE_ROW)
        return RecordCursor(nullptr);
    reader->rows = sqlite::Statement(reader->db, "SELECT " + columns + " FROM " + table + " ORDER BY " +
                                                     store_file::kKeyColumn);
    if (!reader->rows) return RecordCursor(nullptr);
    RecordCursor cursor(std::move(reader));
    cursor.size_ = size;
    return cursor;
}

} // namespace iploc

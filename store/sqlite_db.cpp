/*
 * Wraps SQLite connections, prepared statements and transactions in owning objects. Database and
 * Statement keep their handles in unique_ptrs with custom deleters, so destruction closes or
 * finalises them, and a default or failed object holds null and tests false. A Statement is
 * compiled against a Database's handle, so the Database must outlive it. Transaction issues BEGIN
 * IMMEDIATE when built and ROLLBACK when destroyed, unless Commit succeeded.
 */
#include "store/sqlite_db.h"

#include <sqlite3.h>

namespace iploc::sqlite {

int PrimaryCode(int resultCode) {
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT (517, 0x205)
    // gives 5, SQLITE_BUSY.
    return resultCode & 0xff;
}

void Database::Closer::operator()(sqlite3* db) const {
    // close_v2 defers the close if a statement is still alive instead of failing.
    sqlite3_close_v2(db);
}

Database Database::Open(const std::filesystem::path& file, int flags, int* resultCode) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Database db;
    db.handle_.reset(raw); // SQLite may hand out a handle even on failure; it must be closed.
    if (resultCode) *resultCode = rc;
    // Closing here means callers only test the returned object, while the code still reaches them
    // through resultCode.
    if (rc != SQLITE_OK) db.Close();
    return db;
}

int Database::Exec(const char* sql) {
    if (!handle_) return SQLITE_MISUSE;
    return sqlite3_exec(handle_.get(), sql, nullptr, nullptr, nullptr);
}

int Database::QueryInt64(const char* sql, std::int64_t* value) {
    Statement stmt(*this, sql);
    // A failed prepare leaves its error on the connection, so the connection's last code is
    // returned.
    if (!stmt) return handle_ ? sqlite3_errcode(handle_.get()) : SQLITE_MISUSE;
    const int rc = stmt.Step();
    // On SQLITE_DONE (no rows) the value is left unchanged.
    if (rc == SQLITE_ROW && value) *value = stmt.ColumnInt64(0);
    return rc;
}

std::string Database::ErrorMessage() const {
    return handle_ ? std::string(sqlite3_errmsg(handle_.get())) : std::string("no connection");
}

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

Statement::Statement(const Database& db, std::string_view sql) {
    if (!db) return;
    sqlite3_stmt* raw = nullptr;
    // The explicit byte length means sql need not be NUL-terminated; PERSISTENT suits statements
    // kept and reused.
    const int rc = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    handle_.reset(raw);
    // Resetting makes the object test false whether or not SQLite left a handle.
    if (rc != SQLITE_OK) handle_.reset();
}

bool Statement::BindBlob(int index, std::string_view value) {
    // A null data pointer would bind NULL; an empty view may carry one, so use zeroblob(0).
    if (value.empty()) return sqlite3_bind_zeroblob(handle_.get(), index, 0) == SQLITE_OK;
    // SQLITE_STATIC makes SQLite use the bytes without copying, so they must stay alive until the
    // statement is reset or rebound.
    return sqlite3_bind_blob64(handle_.get(), index, value.data(), value.size(), SQLITE_STATIC) == SQLITE_OK;
}

bool Statement::BindText(int index, std::string_view utf8) {
    const char* data = utf8.empty() ? "" : utf8.data(); // a null pointer would bind NULL
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may end right after the
    // call.
    return sqlite3_bind_text64(handle_.get(), index, data, utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

bool Statement::BindInt64(int index, std::int64_t value) {
    return sqlite3_bind_int64(handle_.get(), index, value) == SQLITE_OK;
}

int Statement::Step() {
    return handle_ ? sqlite3_step(handle_.get()) : SQLITE_MISUSE;
}

void Statement::Reset() {
    if (!handle_) return;
    sqlite3_reset(handle_.get());
    // Reset alone keeps the bound values; clearing them returns each parameter to NULL.
    sqlite3_clear_bindings(handle_.get());
}

std::string Statement::ColumnBytes(int column) {
    const void* data = sqlite3_column_blob(handle_.get(), column);
    const int size = sqlite3_column_bytes(handle_.get(), column);
    // A zero-length BLOB and a NULL column both give a null pointer, and both become an empty
    // string.
    if (!data || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::int64_t Statement::ColumnInt64(int column) {
    return sqlite3_column_int64(handle_.get(), column);
}

Transaction::Transaction(Database& db) : db_(db) {
    // IMMEDIATE takes the write lock at once, so a busy store fails here, visible through
    // BeginCode, rather than on a later write.
    beginCode_ = db_.Exec("BEGIN IMMEDIATE");
    started_ = beginCode_ == SQLITE_OK;
}

Transaction::~Transaction() {
    if (started_ && !done_) db_.Exec("ROLLBACK");
}

bool Transaction::Commit() {
    if (!started_ || done_) return false;
    // A failed COMMIT leaves done_ false, so the destructor still rolls back.
    done_ = db_.Exec("COMMIT") == SQLITE_OK;
    return done_;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace iploc::sqlite

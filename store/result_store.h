// ResultStore: the store's ten operations in the shape the written program uses them (open
// under an alias, a current record, field-by-field writes), as a thin adapter over
// RecordStore. The library tests check this contract; the application uses RecordStore.
//
// One store is open per object at a time; its operations act on it. Failures are results
// (false, 0, empty text), never messages. Each operation is atomic under the underlying
// store's lock, so one thread may append while another walks; Open and Close replace the
// open store and must not run while another thread uses the same object.
#pragma once

#include "store/record_store.h"
#include "text/text.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace iploc {

class ResultStore {
public:
    ResultStore();
    ~ResultStore();
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    // Opens the store at `file` under `alias`; it becomes the store every later operation
    // acts on, and its first record becomes current. False when the file is missing, cannot
    // be used just now (locked, not readable or writable), or is not a store of ours. In the
    // last case the file is moved aside beside itself ("<name>.unreadable-<stamp>") and a
    // note goes to stderr. A store that was open stays open when this fails.
    bool Open(const std::filesystem::path& file, const Text& alias);

    // Writes an empty store with `fields` (in order) at `file`; does not open it. False when
    // the list is empty or invalid (an empty or repeated name, a width below 1) or a store
    // already stands at the path. A file there that is not a store of ours is moved aside
    // first, as Open does; an existing store is never replaced.
    bool Create(const std::filesystem::path& file, const std::vector<FieldSpec>& fields);

    // The number of records; 0 when no store is open.
    std::int64_t RecordCount();

    // Makes the first record current. False when no store is open or it has no records
    // (the position is then one past the last record).
    bool GoToFirst();
    // Moves the current record forward by `count` records, at most to one past the last.
    // False when no store is open, `count` is negative, or it already stood past the last.
    bool Skip(std::int64_t count = 1);

    // Appends a record with every field empty and makes it current.
    bool AddBlankRecord();
    // Stores `value`, cut to the field's width, in the named field (ASCII case ignored)
    // of the current record. False without a current record or for an unknown field.
    bool WriteField(const Text& name, const Text& value);
    // The named field of the current record, exactly as written; empty text without a
    // current record or for an unknown field.
    Text ReadField(const Text& name);

    // Removes every record and shrinks the file; the position is then past the end.
    bool Clear();
    // Closes the store when it was opened under `alias`; false otherwise.
    bool Close(const Text& alias);
    bool IsOpen() const;

    // Appends one whole record (each value cut to its width) in one transaction, so a crash
    // never leaves a blank or half-written record. The current record is NOT moved, so an
    // export reading by navigation while a batch appends is not disturbed. False when no
    // store is open or the store does not have exactly six fields.
    bool AppendRecord(const ResultRecord& values);
    // Appends several whole records in one transaction: all of them or none.
    bool AppendRecords(std::span<const ResultRecord> records);

private:
    std::unique_ptr<RecordStore> store_; // null while no store is open
    Text alias_;
    StorePosition current_;
};

} // namespace iploc

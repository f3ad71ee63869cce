// RecordStore: the local record store that keeps one record per looked-up address, as an
// object its owner opens, passes to whoever needs it, and closes by destroying it.
//
// The store is one SQLite file with text fields of fixed maximum widths. Every operation
// takes the store's one lock, so the window thread, a batch run's writer and an export may
// use the same store at once. Operations report failure by their result and never throw.
//
// Field values are code page 936 text and are kept byte for byte. A value longer than its
// field is cut to the field's width in bytes, never inside a two-byte character.
#pragma once

#include "store/record_summary.h"
#include "text/text.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace iploc {

// One text field of the store; maxLength counts code page 936 bytes.
struct FieldSpec {
    Text name;
    int maxLength;
};

// The six fields of a result record, in order: "ip" 20, "country", "province", "city",
// "area" and "isp" 50 each.
const std::vector<FieldSpec>& ResultFields();

// The values of one record, in field order.
using ResultRecord = std::array<Text, 6>;

// Why a store could not be opened.
enum class StoreProblem {
    None,
    Missing,      // nothing at the path
    Locked,       // another program holds the file locked beyond the wait
    MovedAside,   // the file was not a store of ours and has been moved aside
    Unavailable,  // cannot be used now: no access, a directory, a newer version, I/O
    CreateFailed, // it was missing and a new store could not be written
};

class RecordStore;

// The outcome of opening: the store, or why there is none.
struct StoreOpening {
    std::unique_ptr<RecordStore> store;
    StoreProblem problem = StoreProblem::None;
    std::string detail; // UTF-8, for notes and logs
};

// The outcome of an append.
enum class StoreWrite {
    Stored,
    Locked, // another program held the store locked beyond the wait: nothing was stored
    Failed, // nothing was stored (I/O error, disk full, a store without six fields)
};

// A place in store order for callers that walk the store record by record: the record's
// key and a copy of its values; no key means one past the last record.
struct StorePosition {
    std::optional<std::int64_t> key;
    std::vector<Text> values;
};

// A read of every record stored when it was made, in store order, through a connection of
// its own: appends and clears made meanwhile are not seen, and nothing is held in memory but
// the record being read. Use it on one thread.
class RecordCursor {
public:
    ~RecordCursor();
    RecordCursor(RecordCursor&&) noexcept;
    RecordCursor& operator=(RecordCursor&&) noexcept;

    // False when the snapshot could not be taken; Next then yields nothing.
    bool ok() const;
    // The number of records in the snapshot.
    std::int64_t size() const { return size_; }
    // The next record in store order; false at the end (or on a read error).
    bool Next(ResultRecord& record);
    // The records of the snapshot counted by the values of the field named `field` (ASCII case
    // ignored), as SummarizeStore counts them, so the counts match the records Next yields. Before
    // the end only: nullopt once Next has said false, when the snapshot was not taken, or when the
    // store has no such field.
    std::optional<FieldCounts> CountByValue(const Text& field);

private:
    friend class RecordStore;
    struct Reader;
    explicit RecordCursor(std::unique_ptr<Reader> reader);
    std::unique_ptr<Reader> reader_;
    std::int64_t size_ = 0;
};

class RecordStore {
public:
    // Opens the store of ours at `file`. Never creates one. A file there that is not a store
    // of ours is moved aside beside itself ("<name>.unreadable-<stamp>", a note on stderr).
    static StoreOpening Open(const std::filesystem::path& file);
    // Writes an empty store with `fields` (in order) at `file`; does not open it. False when
    // the list is invalid (an empty or repeated name, a width below 1) or anything stands at
    // the path afterwards other than the new store (an existing store is never replaced). A
    // file there that is not a store of ours is moved aside first.
    static bool Create(const std::filesystem::path& file, const std::vector<FieldSpec>& fields);
    // Opens the store at `file`, creating it with `fields` when it is missing. Safe against
    // another process creating it at the same moment: whoever loses that race opens the
    // store the other made.
    static StoreOpening OpenOrCreate(const std::filesystem::path& file, const std::vector<FieldSpec>& fields);

    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    const std::filesystem::path& file() const { return file_; }
    const std::vector<FieldSpec>& fields() const;

    std::int64_t Count();
    // Appends `records` whole (each value cut to its width), in order, in one transaction:
    // all of them or none, so a crash never leaves a blank or half-written record.
    StoreWrite Append(std::span<const ResultRecord> records);
    // The last record in store order; nullopt when there is none (or the store does not
    // have six fields).
    std::optional<ResultRecord> Last();
    // Removes every record and shrinks the file.
    bool Clear();
    // Every record stored at this moment, read lazily (see RecordCursor).
    RecordCursor Records();

    // Record-by-record access for walkers (the navigation façade). Field names ignore ASCII
    // case. Each call is atomic; a position is the caller's, moved only by these calls.
    bool GoToFirst(StorePosition& position);
    // Forward by `count` records, at most to one past the last. False for a negative count
    // or a position already past the last.
    bool Skip(StorePosition& position, std::int64_t count);
    // Appends a blank record and puts `position` on it.
    bool AddBlank(StorePosition& position);
    bool WriteField(StorePosition& position, const Text& name, const Text& value);
    Text ReadField(const StorePosition& position, const Text& name);

private:
    struct Connection;
    RecordStore(std::filesystem::path file, std::unique_ptr<Connection> connection);

    std::filesystem::path file_;
    std::mutex mutex_; // the store's one lock: every operation on the connection holds it
    std::unique_ptr<Connection> connection_;
};

} // namespace iploc

/*
 * Opens, creates and guards the SQLite result store. Open and Create first classify the path with
 * store_file::Inspect. A foreign file is moved aside with a note on stderr, an existing store is
 * configured and wrapped in a Connection, and any other verdict maps to a StoreProblem.
 * OpenOrCreate combines the two so that losing a creation race still ends in an open store. Once a
 * store is open, each operation takes mutex_ and forwards to the Connection.
 */
#include "store/record_store.h"

#include "store/store_connection.h"
#include "store/store_file.h"
#include "store/store_paths.h"

#include <cstdio>
#include <sqlite3.h>

namespace iploc {
namespace {

// Moves an unusable file aside and says so on stderr; false when it had to stay.
bool MoveAsideAndReport(const std::filesystem::path& file, const std::string& reason) {
    std::string error;
    const std::filesystem::path target = store_file::MoveAside(file, &error);
    // MoveAside reports failure with an empty path and fills `error`.
    if (target.empty()) {
        std::fprintf(stderr, "iploc: %s is not a usable result store (%s) and could not be moved aside: %s\n",
                     file.c_str(), reason.c_str(), error.c_str());
        return false;
    }
    std::fprintf(stderr, "iploc: %s is not a usable result store (%s); moved it aside to %s\n", file.c_str(),
                 reason.c_str(), target.c_str());
    return true;
}

// Every verdict not listed, including those derived by VerdictForFailure, becomes Unavailable.
StoreProblem ProblemOf(store_file::Verdict verdict) {
    switch (verdict) {
    case store_file::Verdict::Missing:
        return StoreProblem::Missing;
    case store_file::Verdict::Locked:
        return StoreProblem::Locked;
    case store_file::Verdict::NotOurs:
        return StoreProblem::MovedAside;
    default:
        return StoreProblem::Unavailable;
    }
}

StoreOpening Failure(StoreProblem problem, std::string detail) {
    return StoreOpening{nullptr, problem, std::move(detail)};
}

} // namespace

const std::vector<FieldSpec>& ResultFields() {
    static const std::vector<FieldSpec> fields = {{"ip", 20},   {"country", 50}, {"province", 50},
                                                  {"city", 50}, {"area", 50},    {"isp", 50}};
    return fields;
}

RecordStore::RecordStore(std::filesystem::path file, std::unique_ptr<Connection> connection)
    : file_(std::move(file)), connection_(std::move(connection)) {}

RecordStore::~RecordStore() = default;

StoreOpening RecordStore::Open(const std::filesystem::path& file) {
    store_file::Inspection inspection = store_file::Inspect(file);
    // A foreign file that was moved aside is reported as MovedAside, and OpenOrCreate takes that
    // as its cue to create. If the file could not be moved, it stays, and the path counts as
    // Unavailable.
    if (inspection.verdict == store_file::Verdict::NotOurs) {
        if (!MoveAsideAndReport(file, inspection.reason))
            return Failure(StoreProblem::Unavailable, inspection.reason);
        return Failure(StoreProblem::MovedAside, inspection.reason);
    }
    if (inspection.verdict != store_file::Verdict::Ours)
        return Failure(ProblemOf(inspection.verdict), inspection.reason);
    // Configuration runs on the inspection's own connection before that connection moves into
    // Connection. Its failure code is classified like a verdict from Inspect.
    const int rc = store_file::ConfigureConnection(inspection.db);
    if (rc != SQLITE_OK)
        return Failure(ProblemOf(store_file::VerdictForFailure(rc)),
                       "setting up: " + inspection.db.ErrorMessage());
    auto connection = std::make_unique<Connection>(std::move(inspection));
    // Only a Connection that reports Ready is handed to a RecordStore; otherwise it is destroyed
    // here.
    if (!connection->Ready())
        return Failure(StoreProblem::Unavailable, "statements: " + connection->db.ErrorMessage());
    return StoreOpening{
        std::unique_ptr<RecordStore>(new RecordStore(file, std::move(connection))), StoreProblem::None, {}};
}

bool RecordStore::Create(const std::filesystem::path& file, const std::vector<FieldSpec>& fields) {
    if (!store_file::IsValidFieldList(fields)) return false;
    const store_file::Inspection inspection = store_file::Inspect(file);
    bool movedAside = false;
    // A leftover journal with no database is treated like a foreign file, so the new store is not
    // written beside it.
    if (inspection.verdict == store_file::Verdict::NotOurs ||
        (inspection.verdict == store_file::Verdict::Missing && store_file::HasJournalCompanion(file))) {
        const std::string reason = inspection.verdict == store_file::Verdict::NotOurs
                                       ? inspection.reason
                                       : "a journal without its database";
        if (!MoveAsideAndReport(file, reason)) return false;
        movedAside = true;
    } else if (inspection.verdict != store_file::Verdict::Missing) {
        return false; // a store, or a file that cannot be told apart now: never replaced
    }
    if (!store_file::WriteNewStore(file, fields)) return false;
    // The note is printed only after a move aside, to say what now stands in the file's place.
    if (movedAside) std::fprintf(stderr, "iploc: created a new, empty result store at %s\n", file.c_str());
    return true;
}

StoreOpening RecordStore::OpenOrCreate(const std::filesystem::path& file,
                                       const std::vector<FieldSpec>& fields) {
    StoreOpening opening = Open(file);
    // Only Missing and MovedAside lead to creating. Locked, Unavailable and the other problems
    // come back unchanged.
    if (opening.store ||
        (opening.problem != StoreProblem::Missing && opening.problem != StoreProblem::MovedAside))
        return opening;
    // Creating fails when another process has just made the store; opening again then opens
    // theirs, and only when nothing stands at the path is creating the problem.
    const bool created = Create(file, fields);
    opening = Open(file);
    // Example: processes A and B both see Missing, and B writes the store first. A's Create then
    // finds a store and returns false, and A's second Open returns B's store with problem None.
    // CreateFailed replaces only Missing; a failed create followed by, for example, Locked keeps
    // Locked.
    if (!created && opening.problem == StoreProblem::Missing) opening.problem = StoreProblem::CreateFailed;
    return opening;
}

const std::vector<FieldSpec>& RecordStore::fields() const {
    return connection_->fields; // fixed once opened: no lock needed
}

std::int64_t RecordStore::Count() {
    std::lock_guard lock(mutex_);
    return connection_->Count();
}

StoreWrite RecordStore::Append(std::span<const ResultRecord> records) {
    std::lock_guard lock(mutex_);
    return connection_->Append(records);
}

std::optional<ResultRecord> RecordStore::Last() {
    std::lock_guard lock(mutex_);
    std::optional<std::vector<Text>> values = connection_->Last();
    // A Connection answer with any count other than six values gives nullopt rather than a partial
    // record.
    if (!values || values->size() != ResultRecord().size()) return std::nullopt;
    ResultRecord record;
    std::move(values->begin(), values->end(), record.begin());
    return record;
}

bool RecordStore::Clear() {
    std::lock_guard lock(mutex_);
    return connection_->Clear();
}

bool RecordStore::GoToFirst(StorePosition& position) {
    std::lock_guard lock(mutex_);
    return connection_->First(position);
}

bool RecordStore::Skip(StorePosition& position, std::int64_t count) {
    std::lock_guard lock(mutex_);
    return connection_->Skip(position, count);
}

bool RecordStore::AddBlank(StorePosition& position) {
    std::lock_guard lock(mutex_);
    return connection_->AddBlank(position);
}

bool RecordStore::WriteField(StorePosition& position, const Text& name, const Text& value) {
    std::lock_guard lock(mutex_);
    return connection_->Update(position, connection_->FieldIndex(name), value);
}

Text RecordStore::ReadField(const StorePosition& position, const Text& name) {
    std::lock_guard lock(mutex_);
    const int index = connection_->FieldIndex(name);
    // The value comes from the copy held in the position, without reading the file again. A
    // position with no key (past the last record) or an unknown field name gives empty Text.
    if (index < 0 || !position.key || static_cast<std::size_t>(index) >= position.values.size())
        return Text();
    return position.values[static_cast<std::size_t>(index)];
}

} // namespace iploc

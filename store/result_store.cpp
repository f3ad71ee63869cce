/*
 * Adapts a RecordStore to a single-cursor interface. Open swaps in a newly opened store, its alias
 * and a fresh position, and later calls hand that position (current_) to the store, which reads or
 * moves it. Each operation checks store_ first, so with no open store the result is false, 0 or
 * empty text.
 */
#include "store/result_store.h"

namespace iploc {

ResultStore::ResultStore() = default;
ResultStore::~ResultStore() = default;

bool ResultStore::Open(const std::filesystem::path& file, const Text& alias) {
    StoreOpening opening = RecordStore::Open(file);
    // Returning before the assignments leaves the previously open store, alias and position in
    // place.
    if (!opening.store) return false;
    store_ = std::move(opening.store);
    alias_ = alias;
    current_ = StorePosition{};
    // The result is ignored, so an empty store still opens successfully.
    store_->GoToFirst(current_);
    return true;
}

bool ResultStore::Create(const std::filesystem::path& file, const std::vector<FieldSpec>& fields) {
    return RecordStore::Create(file, fields);
}

std::int64_t ResultStore::RecordCount() {
    return store_ ? store_->Count() : 0;
}

bool ResultStore::GoToFirst() {
    return store_ && store_->GoToFirst(current_);
}

bool ResultStore::Skip(std::int64_t count) {
    return store_ && store_->Skip(current_, count);
}

bool ResultStore::AddBlankRecord() {
    return store_ && store_->AddBlank(current_);
}

bool ResultStore::WriteField(const Text& name, const Text& value) {
    return store_ && store_->WriteField(current_, name, value);
}

Text ResultStore::ReadField(const Text& name) {
    return store_ ? store_->ReadField(current_, name) : Text();
}

bool ResultStore::Clear() {
    if (!store_ || !store_->Clear()) return false;
    current_ = StorePosition{};
    return true;
}

bool ResultStore::Close(const Text& alias) {
    // A mismatched alias leaves the store open.
    if (!store_ || alias_ != alias) return false;
    store_.reset();
    current_ = StorePosition{};
    return true;
}

bool ResultStore::IsOpen() const {
    return store_ != nullptr;
}

bool ResultStore::AppendRecord(const ResultRecord& values) {
    // A one-element span over the caller's record lets single appends use the batch path.
    return AppendRecords(std::span<const ResultRecord>(&values, 1));
}

bool ResultStore::AppendRecords(std::span<const ResultRecord> records) {
    // Locked and Failed both become false, so callers cannot tell a busy store from a broken one.
    return store_ && store_->Append(records) == StoreWrite::Stored;
}

} // namespace iploc

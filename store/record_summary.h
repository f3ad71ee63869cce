// Counting the stored records by the value of one field, for the summary of a batch: one GROUP BY
// over the stored bytes, read on a connection of its own.
#pragma once

#include "text/text.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace iploc {

// One value of a field and the number of records that hold it.
struct ValueCount {
    Text value; // the stored bytes (code page 936); empty for the records without a value
    std::int64_t count = 0;
    friend bool operator==(const ValueCount&, const ValueCount&) = default;
};

// The records counted by the value of one field.
struct FieldCounts {
    std::int64_t total = 0; // the records counted
    // Every value held, once: by count, largest first; equal counts by value in byte order.
    std::vector<ValueCount> groups;
};

// Why a store could not be counted.
enum class SummaryProblem {
    None,
    NotAStore,   // the file is not a store of ours (left where it is)
    NoSuchField, // the store has no field of that name
    Locked,      // another program held the file locked beyond the wait
    Unavailable, // cannot be read now: no access, a directory, a newer version, I/O
};

struct StoreSummary {
    FieldCounts counts;
    SummaryProblem problem = SummaryProblem::None;
    std::string detail; // UTF-8, for messages
};

// Counts the records of the store at `file` by the values of the field `field` (its name; ASCII
// case ignored). The store is read on a read-only connection of its own in one statement, which
// sees the records committed when it starts; it takes neither the run lock nor any lock a writer
// waits for (the journal is WAL), so a batch run appending meanwhile goes on undisturbed. Nothing
// at the path counts as an empty store: nothing is created, and a file that is not a store of
// ours is reported, never moved aside.
StoreSummary SummarizeStore(const std::filesystem::path& file, const Text& field);

} // namespace iploc

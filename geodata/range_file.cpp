/*
 * Reads correction ranges from CSV records of start,end,country,province,city,area,isp, skipping a
 * header on the first record. Each record is checked, then stored in an IPv4 or an IPv6 list
 * together with its line number. Each list is then built into a table with BasicRangeTable::Build,
 * which refuses overlapping ranges. Every error is prefixed with "name:line: " so the faulty
 * record can be found.
 */
#include "geodata/range_file.h"

#include "geodata/csv_reader.h"
#include "geodata/utf8.h"
#include "text/text.h"

#include <fstream>

namespace iploc {

namespace {

constexpr std::size_t kFieldCount = 7;

struct RecordRange {
    // Placeholders; ReadEnds overwrites both.
    IpAddress first = IpAddress::V4(0);
    IpAddress last = IpAddress::V4(0);
    Location location;
};

std::string Format(std::uint32_t address) {
    return FormatIpv4(address);
}
std::string Format(const Ipv6Bytes& address) {
    return FormatIpv6(address);
}
std::string Format(const IpAddress& address) {
    return address.isV4() ? Format(address.v4()) : Format(address.v6());
}

bool IsHeader(const CsvRecord& record) {
    // Only the first record is tested (see ReadRanges); a later record starting this way is read
    // as data and fails as an address.
    return StartsWith(record.fields.front(), "start", true);
}

// Reads one address field; false with `error` set when it is not an address.
bool ReadAddress(const std::string& field, const char* what, IpAddress& address, std::string& error) {
    const auto parsed = ParseIpAddress(field);
    if (!parsed) {
        error = std::string(what) + " address \"" + field + "\" is not an IPv4 or IPv6 address";
        return false;
    }
    address = *parsed;
    return true;
}

bool ReadEnds(const CsvRecord& record, RecordRange& range, std::string& error) {
    if (!ReadAddress(record.fields[0], "start", range.first, error)) return false;
    if (!ReadAddress(record.fields[1], "end", range.last, error)) return false;
    // Families are compared before the ends because order is only checked within one family.
    if (range.first.isV4() != range.last.isV4()) {
        error = "the start and end addresses are not of the same family (IPv4 and IPv6)";
        return false;
    }
    const bool inOrder =
        range.first.isV4() ? range.first.v4() <= range.last.v4() : range.first.v6() <= range.last.v6();
    if (!inOrder) {
        error =
            "the start address " + Format(range.first) + " comes after the end address " + Format(range.last);
        return false;
    }
    return true;
}

// The range one record describes; false with `error` set when the record is faulty.
bool ReadRange(const CsvRecord& record, RecordRange& range, std::string& error) {
    const auto& fields = record.fields;
    if (fields.size() != kFieldCount) {
        error = "expected 7 fields (start,end,country,province,city,area,isp), found " +
                std::to_string(fields.size());
        return false;
    }
    if (!ReadEnds(record, range, error)) return false;
    // Only the five text fields are checked; the error counts fields from 1, so index 2 is
    // reported as field 3.
    for (std::size_t i = 2; i < kFieldCount; ++i) {
        if (!IsValidUtf8(fields[i])) {
            error = "field " + std::to_string(i + 1) + " is not UTF-8 text";
            return false;
        }
    }
    range.location = Location{fields[2], fields[3], fields[4], fields[5], fields[6]};
    return true;
}

std::string Where(const std::string& name, std::size_t line) {
    return name + ":" + std::to_string(line) + ": ";
}

// Builds one family's table into `table`; false with `error` naming the overlapping lines.
template <typename Address>
bool BuildTable(std::vector<BasicRange<Address>> ranges, const std::string& name,
                BasicRangeTable<Address>& table, std::string& error) {
    typename BasicRangeTable<Address>::Overlap overlap;
    auto built = BasicRangeTable<Address>::Build(std::move(ranges), &overlap);
    if (built) {
        table = std::move(*built);
        return true;
    }
    // The later source line is the one reported as faulty and the earlier one is named in the
    // text, whichever order Build gives them in.
    const std::size_t first = std::min(overlap.earlier.sourceLine, overlap.later.sourceLine);
    const std::size_t second = std::max(overlap.earlier.sourceLine, overlap.later.sourceLine);
    error = Where(name, second) + "the range shares addresses with the range on line " +
            std::to_string(first) + " (from " + Format(overlap.later.first) + ")";
    return false;
}

struct CollectedRanges {
    std::vector<Range> v4;
    std::vector<Range6> v6;

    // The line number travels with each range so an overlap can be traced back to both records.
    void Add(RecordRange range, std::size_t line) {
        if (range.first.isV4()) {
            v4.push_back(Range{range.first.v4(), range.last.v4(), std::move(range.location), line});
        } else {
            v6.push_back(Range6{range.first.v6(), range.last.v6(), std::move(range.location), line});
        }
    }
};

} // namespace

std::optional<AddressRanges> ReadRanges(std::istream& in, const std::string& name, std::string& error) {
    CsvReader reader(in);
    CollectedRanges collected;
    CsvRecord record;
    bool firstRecord = true;
    while (reader.Next(record)) {
        // Only the very first record may be a header.
        const bool header = firstRecord && IsHeader(record);
        firstRecord = false;
        if (header) continue;
        RecordRange range;
        std::string fault;
        if (!ReadRange(record, range, fault)) {
            error = Where(name, record.line) + fault;
            return std::nullopt;
        }
        collected.Add(std::move(range), record.line);
    }
    // Next returning false means either the end of input or a fault, and only the reader's error
    // tells them apart.
    if (!reader.error().empty()) {
        error = Where(name, reader.errorLine()) + reader.error();
        return std::nullopt;
    }
    AddressRanges ranges;
    // The IPv4 table is built first; when it reports an overlap, the IPv6 table is not built.
    if (!BuildTable(std::move(collected.v4), name, ranges.v4, error) ||
        !BuildTable(std::move(collected.v6), name, ranges.v6, error)) {
        return std::nullopt;
    }
    return ranges;
}

std::optional<AddressRanges> LoadRangeFile(const std::string& path, std::string& error) {
    // Binary mode hands the bytes and line endings to CsvReader unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the range file";
        return std::nullopt;
    }
    auto ranges = ReadRanges(in, path, error);
    // bad() marks a failed read, as opposed to the end of the file; it is checked only when
    // parsing succeeded.
    if (ranges && in.bad()) {
        error = path + ": reading the range file failed";
        return std::nullopt;
    }
    return ranges;
}

} // namespace iploc

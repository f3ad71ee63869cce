// iploc summary: the stored records counted by country, province, city or carrier, as a table
// (text, TSV or JSON) and, with --chart, as a bar chart in a PNG or SVG file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace iploc {

struct SummaryOptions {
    std::string by = "country"; // country, province, city or isp
    std::optional<std::int64_t> top;
    std::string format = "text"; // text, tsv or json
    std::string chart;           // a .png or .svg file; empty: no chart
};

// Registers the subcommand "summary" with its options, which fill `options`.
CLI::App* AddSummaryCommand(CLI::App& cli, SummaryOptions& options);

// Reads the store on a connection of its own, without the run lock, so it works while a batch
// runs; prints the table on stdout and writes the chart. Exit status 0, or 1 when the store
// cannot be read or the chart not written.
int RunSummaryCommand(const SummaryOptions& options);

} // namespace iploc

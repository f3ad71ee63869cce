/*
 * Renders a SummaryTable as aligned text, as TSV and as JSON. SummaryText measures the label,
 * count and share columns with TerminalColumns, so wide characters count by their display width.
 * It pads every cell to its column and, when a terminal width leaves at least kNarrowestBars
 * columns, adds block bars scaled against the largest count. SummaryJson writes the 其他 row as a
 * trailing "other" object rather than an entry of "rows".
 */
#include "app/summary_format.h"

#include "text/encoding.h"
#include "text/terminal_width.h"

#include "json/json_writer.h"
#include <algorithm>

namespace iploc {
namespace {

// Bars narrower than this say nothing; the table is shown without them.
constexpr int kNarrowestBars = 10;
// Spaces between two columns; a row has three gaps when bars are shown.
constexpr int kGap = 2;

// A value as a terminal or a TSV reader may be given it: UTF-8, control characters as "?".
std::string Printable(const Text& text) {
    std::string utf8 = TextToUtf8(text);
    for (char& c : utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return utf8;
}

std::string PadRight(const std::string& utf8, int columns) {
    // A string already wider than `columns` is returned unpadded, never cut.
    return utf8 + std::string(static_cast<std::size_t>(std::max(0, columns - TerminalColumns(utf8))), ' ');
}

std::string PadLeft(const std::string& utf8, int columns) {
    return std::string(static_cast<std::size_t>(std::max(0, columns - TerminalColumns(utf8))), ' ') + utf8;
}

// `eighths` eighths of a column in block characters: full blocks and one partial block.
std::string Bar(std::int64_t eighths) {
    static const char* const kPartial[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    std::string bar;
    // For example, 19 eighths gives 19/8 = 2 full blocks followed by kPartial[3], "▍".
    for (std::int64_t i = 0; i < eighths / 8; ++i)
        bar += "█";
    return bar + kPartial[eighths % 8];
}

struct Columns {
    int label = 0, count = 0, share = 0, bars = 0;
};

Columns LayOut(const SummaryTable& table, const std::vector<std::string>& labels,
               std::optional<int> terminalColumns) {
    // The label's starting width is replaced on the next line. The count column is at least as
    // wide as its header, and the share column fits the widest share, "100.0%".
    Columns widths{TerminalColumns("数据个数"), TerminalColumns("数据个数"), TerminalColumns("100.0%"), 0};
    widths.label = TerminalColumns(TextToUtf8(SummaryFieldCaption(table.field)));
    // `labels` is parallel to table.rows, so the same index reaches both.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        widths.label = std::max(widths.label, TerminalColumns(labels[i]));
        widths.count = std::max(widths.count, static_cast<int>(std::to_string(table.rows[i].count).size()));
    }
    if (terminalColumns) {
        // The last column is left free: a line that fills it wraps on some terminals.
        const int bars = *terminalColumns - 1 - widths.label - widths.count - widths.share - 3 * kGap;
        widths.bars = bars >= kNarrowestBars ? bars : 0;
    }
    return widths;
}

} // namespace

std::string SummaryText(const SummaryTable& table, std::optional<int> terminalColumns) {
    std::vector<std::string> labels;
    std::int64_t largest = 0;
    for (const SummaryRow& row : table.rows) {
        labels.push_back(Printable(row.label));
        largest = std::max(largest, row.count);
    }
    const Columns widths = LayOut(table, labels, terminalColumns);
    const std::string gap(kGap, ' ');
    std::string out = TextToUtf8(SummaryTitle(table)) + "\n";
    out += PadRight(TextToUtf8(SummaryFieldCaption(table.field)), widths.label) + gap +
           PadLeft("数据个数", widths.count) + gap + PadLeft("占比", widths.share) + "\n";
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const SummaryRow& row = table.rows[i];
        std::string line = PadRight(labels[i], widths.label) + gap +
                           PadLeft(std::to_string(row.count), widths.count) + gap +
                           PadLeft(ShareText(row.share) + "%", widths.share);
        // The largest > 0 test keeps the division below from dividing by zero.
        if (widths.bars > 0 && largest > 0) {
            // At least an eighth for any count, so no group looks empty.
            const std::int64_t eighths = std::max<std::int64_t>(1, row.count * widths.bars * 8 / largest);
            line += gap + Bar(eighths);
        }
        out += line + "\n";
    }
    return out;
}

std::string SummaryTsv(const SummaryTable& table) {
    // The header names the share column with its unit, so the values carry no "%".
    std::string out = TextToUtf8(SummaryFieldCaption(table.field)) + "\t数据个数\t占比（%）\n";
    for (const SummaryRow& row : table.rows)
        out += Printable(row.label) + "\t" + std::to_string(row.count) + "\t" + ShareText(row.share) + "\n";
    return out;
}

std::string SummaryJson(const SummaryTable& table) {
    std::string out = "{\"by\":";
    AppendJsonString(SummaryFieldName(table.field), out);
    out += ",\"caption\":";
    AppendJsonString(TextToUtf8(SummaryFieldCaption(table.field)), out);
    out += ",\"total\":" + std::to_string(table.total) + ",\"groups\":" + std::to_string(table.groups) +
           ",\"rows\":[";
    // The folded row is held back and written after the rows array is closed.
    std::string other;
    for (const SummaryRow& row : table.rows) {
        const std::string figures =
            "\"count\":" + std::to_string(row.count) + ",\"share\":" + ShareText(row.share);
        if (row.kind == SummaryRow::Kind::Other) {
            other = ",\"other\":{" + figures + ",\"groups\":" + std::to_string(row.groups) + "}";
            continue;
        }
        // The first row follows '[' directly; every later row needs a leading comma.
        out += out.back() == '[' ? "{\"value\":" : ",{\"value\":";
        AppendJsonString(TextToUtf8(row.label), out);
        out += "," + figures + (row.kind == SummaryRow::Kind::Unknown ? ",\"unknown\":true}" : "}");
    }
    return out + "]" + other + "}\n";
}

} // namespace iploc

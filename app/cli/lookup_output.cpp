/*
 * Renders one lookup answer as a text, tsv, csv or json line. Fields puts the address first and
 * then one field per answer value, blank when the service refused. TsvField and CsvField escape
 * each field and Separated joins them, while JsonLine pairs the values with AnswerKeys. The tsv
 * and csv header is built from "ip" and AnswerKeys in the same order, so its columns line up with
 * the data lines.
 */
#include "app/cli/lookup_output.h"

#include "text/encoding.h"

#include "json/json_writer.h"
#include <vector>

namespace iploc {
namespace {

std::vector<std::string> Fields(const std::string& ipUtf8, const RememberedAnswer& answer) {
    std::vector<std::string> fields{ipUtf8};
    for (const Text& value : answer.values)
        fields.push_back(answer.refused ? std::string() : TextToUtf8(value));
    return fields;
}

// A tab or line break would split the field: it is written as a blank.
std::string TsvField(std::string field) {
    // Example: "a\tb" is written as "a b".
    for (char& c : field)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return field;
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
std::string CsvField(std::string field) {
    // Example: x,y becomes "x,y" in quotes, and a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Separated(const std::vector<std::string>& fields, char separator,
                      std::string (*field)(std::string)) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line.push_back(separator);
        line += field(fields[i]);
    }
    return line;
}

std::string JsonLine(const std::vector<std::string>& fields, const RememberedAnswer& answer) {
    std::string line = "{\"ip\":";
    AppendJsonString(fields[0], line);
    if (answer.refused) {
        line += ",\"error\":";
        AppendJsonString(TextToUtf8(answer.reason), line);
        return line + "}";
    }
    // Value i of the answer is written under key i, so the order of the values must follow
    // AnswerKeys; fields[0] is the address.
    for (std::size_t i = 0; i < AnswerKeys().size(); ++i) {
        line += ",";
        AppendJsonString(AnswerKeys()[i], line);
        line += ":";
        AppendJsonString(fields[i + 1], line);
    }
    return line + "}";
}

std::vector<std::string> HeaderFields() {
    std::vector<std::string> fields{"ip"};
    fields.insert(fields.end(), AnswerKeys().begin(), AnswerKeys().end());
    return fields;
}

} // namespace

std::optional<LookupFormat> ParseLookupFormat(std::string_view name) {
    if (name == "text") return LookupFormat::Text;
    if (name == "tsv") return LookupFormat::Tsv;
    if (name == "csv") return LookupFormat::Csv;
    if (name == "json") return LookupFormat::Json;
    return std::nullopt;
}

std::string LookupHeader(LookupFormat format) {
    if (format == LookupFormat::Tsv) return Separated(HeaderFields(), '\t', TsvField);
    if (format == LookupFormat::Csv) return Separated(HeaderFields(), ',', CsvField);
    return {};
}

std::string LookupLine(LookupFormat format, const std::string& ipUtf8, const RememberedAnswer& answer) {
    switch (format) {
    case LookupFormat::Text:
        return answer.refused ? std::string() : TextToUtf8(ResultText(answer.values));
    case LookupFormat::Tsv:
        return Separated(Fields(ipUtf8, answer), '\t', TsvField);
    case LookupFormat::Csv:
        return Separated(Fields(ipUtf8, answer), ',', CsvField);
    case LookupFormat::Json:
        return JsonLine(Fields(ipUtf8, answer), answer);
    }
    // Reached only for a value outside the enum's four.
    return {};
}

} // namespace iploc

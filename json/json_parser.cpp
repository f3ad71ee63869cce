#include "json/json_parser.h"

#include "json/model_text.h"
#include "json/script_forms.h"
#include <algorithm>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

namespace iploc {
namespace {

// Builds the document from nlohmann's SAX events, keeping the open containers on a stack
// of pointers. A pointer stays valid while its container is open: the container's parent
// receives no other member until the container is closed.
//
// Numbers and strings that the parser was given in a replaced form (script_forms.h) get
// the values they stand for, found by counting the parser's number and string events.
class DocumentBuilder {
public:
    using Json = nlohmann::json;

    explicit DocumentBuilder(ScriptForms& forms) : forms_(forms) {}

    bool null() { return Place(JsonValue::Null()) != nullptr; }
    bool boolean(bool value) { return Place(JsonValue::Boolean(value)) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return PlaceNumber(static_cast<double>(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return PlaceNumber(static_cast<double>(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return PlaceNumber(value); }
    bool string(Json::string_t& value) {
        return Place(JsonValue::Text(std::move(StringOf(value)))) != nullptr;
    }
    bool binary(Json::binary_t&) { return false; } // JSON text has no binary values
    bool start_object(std::size_t) { return Open(JsonValue::Object()); }
    bool key(Json::string_t& name) {
        key_ = std::move(StringOf(name));
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(JsonValue::Array()); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        errorPosition_ = position;
        errorMessage_ = ex.what();
        return false;
    }

    JsonValue& root() { return root_; }
    int maxDepth() const { return maxDepth_; }
    bool tooDeep() const { return tooDeep_; }
    std::size_t errorPosition() const { return errorPosition_; }
    const std::string& errorMessage() const { return errorMessage_; }

private:
    static constexpr std::size_t kNoOrdinal = SIZE_MAX;

    template <typename Replaced>
    static std::size_t OrdinalAt(const std::vector<Replaced>& replaced, std::size_t index) {
        return index < replaced.size() ? replaced[index].ordinal : kNoOrdinal;
    }

    bool PlaceNumber(double parsed) {
        double value = parsed;
        if (numberCount_++ == nextNumberOrdinal_) {
            value = forms_.numbers[nextNumber_++].value;
            nextNumberOrdinal_ = OrdinalAt(forms_.numbers, nextNumber_);
        }
        return Place(JsonValue::Number(value)) != nullptr;
    }

    // The parsed string, or the value it stands for when it was replaced.
    std::string& StringOf(std::string& parsed) {
        if (stringCount_++ != nextStringOrdinal_) return parsed;
        std::string& value = forms_.strings[nextString_++].value;
        nextStringOrdinal_ = OrdinalAt(forms_.strings, nextString_);
        return value;
    }

    JsonValue* Place(JsonValue value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        JsonValue& parent = *stack_.back();
        if (parent.Is(JsonKind::Array)) {
            parent.elements().push_back(std::move(value));
            return &parent.elements().back();
        }
        JsonValue& slot = parent.members().Slot(key_);
        slot = std::move(value);
        return &slot;
    }

    bool Open(JsonValue container) {
        if (++depth_ > kMaxJsonNesting) {
            tooDeep_ = true;
            return false;
        }
        maxDepth_ = std::max(maxDepth_, depth_);
        stack_.push_back(Place(std::move(container)));
        return true;
    }

    bool Close() {
        stack_.pop_back();
        --depth_;
        return true;
    }

    ScriptForms& forms_;
    std::size_t numberCount_ = 0, nextNumber_ = 0, nextNumberOrdinal_ = OrdinalAt(forms_.numbers, 0);
    std::size_t stringCount_ = 0, nextString_ = 0, nextStringOrdinal_ = OrdinalAt(forms_.strings, 0);
    JsonValue root_;
    std::vector<JsonValue*> stack_;
    std::string key_;
    int depth_ = 0;
    int maxDepth_ = 0;
    bool tooDeep_ = false;
    std::size_t errorPosition_ = 0;
    std::string errorMessage_;
};

constexpr std::size_t kMaxDescriptionBytes = 240;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// nlohmann's message without its "[json.exception...]" tag and position (reported
// separately), cut to a readable length on a character boundary.
std::string DescriptionOf(const std::string& what) {
    std::string_view text(what);
    if (const auto tagEnd = text.find("] "); tagEnd != std::string_view::npos) text.remove_prefix(tagEnd + 2);
    if (text.rfind("parse error", 0) == 0) {
        if (const auto colon = text.find(": "); colon != std::string_view::npos)
            text.remove_prefix(colon + 2);
    }
    if (text.size() > kMaxDescriptionBytes) {
        auto cut = kMaxDescriptionBytes;
        while (cut > 0 && IsContinuationByte(text[cut]))
            --cut;
        return std::string(text.substr(0, cut)) + "...";
    }
    return std::string(text);
}

// Offset of the bracket that opens level kMaxJsonNesting + 1. The text before it is well
// formed (the parser got that far), so strings are the only thing to step over.
std::size_t TooDeepOffset(std::string_view utf8) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return utf8.size();
}

// 1-based line and character column of the byte at `offset`.
void LocateOffset(std::string_view utf8, std::size_t offset, JsonParseError& error) {
    offset = std::min(offset, utf8.size());
    const auto before = utf8.substr(0, offset);
    error.line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    const auto lineStart = before.rfind('\n');
    const auto line = before.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
    error.column = 1 + static_cast<int>(std::count_if(line.begin(), line.end(),
                                                      [](char c) { return !IsContinuationByte(c); }));
}

void DescribeFailure(std::string_view utf8, const DocumentBuilder& builder, JsonParseError& error) {
    if (builder.tooDeep()) {
        error.number = kJsonNestingTooDeep;
        error.description = "nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels";
        LocateOffset(utf8, TooDeepOffset(utf8), error);
        return;
    }
    error.number = kJsonSyntaxError;
    error.description = DescriptionOf(builder.errorMessage());
    // The parser reports how many characters it had read, the faulty one included.
    const auto position = builder.errorPosition();
    LocateOffset(utf8, position > 0 ? position - 1 : 0, error);
}

// One run of the parser over `text` into a fresh `builder`, which takes the values that
// `forms` holds for replaced tokens.
bool RunParser(std::string_view text, ScriptForms& forms, std::optional<DocumentBuilder>& builder) {
    builder.emplace(forms);
    return nlohmann::json::sax_parse(text.begin(), text.end(), &*builder);
}

} // namespace

bool ParseJsonText(std::string_view utf8, ParsedJson& out, JsonParseError* error) {
    ScriptForms forms; // none at first: most texts parse as they are
    std::optional<DocumentBuilder> builder;
    bool ok = false;
    try {
        ok = RunParser(utf8, forms, builder);
        // Only a text the library refuses can hold the forms it refuses. Those that do are
        // parsed once more with the forms replaced; the replaced text has the same length,
        // so positions in an error report hold for both.
        if (!ok && !builder->tooDeep()) {
            forms = FindScriptForms(utf8);
            if (!forms.empty()) ok = RunParser(forms.parserText, forms, builder);
        }
    } catch (const std::exception& ex) {
        if (error) *error = JsonParseError{kJsonSyntaxError, ex.what(), 1, 1};
        return false;
    }
    if (!ok) {
        if (error) DescribeFailure(utf8, *builder, *error);
        return false;
    }
    out.value = std::move(builder->root());
    out.depth = builder->maxDepth();
    return true;
}

bool ParseJsonFromText(std::string_view text, ParsedJson& out, JsonParseError* error) {
    return ParseJsonText(ToModelText(text.substr(0, text.find('\0'))), out, error);
}

} // namespace iploc

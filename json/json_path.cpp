/*
 * Turns path text such as a[0]['b'], with or without the root variable's name in front, into a
 * list of PathSteps and walks a JsonValue tree with them to read, assign or delete the value at
 * the end. ChainReader parses one accessor after another and decodes quoted names as script string
 * literals. Step, LookUp and LookUpMutable follow the steps, while AssignmentSlot and DeleteAt
 * look up the parent of the last step and then act on that step. An index step can name an object
 * member and a quoted digit name can index an array, so [3] and ['3'] reach the same value.
 */
#include "json/json_path.h"

#include "json/model_text.h"
#include <charconv>
#include <optional>

namespace iploc {
namespace {

// Highest array index (2^32 - 2); larger numbers are ordinary member names.
constexpr std::uint64_t kMaxArrayIndex = 4294967294u;
// Most holes one assignment past the end of an array may create.
constexpr std::uint64_t kMaxArrayGap = 1u << 20;
// Longest index in brackets; every such number is exact in a double.
constexpr std::size_t kMaxIndexDigits = 15;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsIdentifierChar(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || IsDigit(c) || b == '_' || b == '$' ||
           b >= 0x80;
}

// Reads a member chain from UTF-8 path text.
class ChainReader {
public:
    explicit ChainReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }

    // A name as it may follow ".": letters, digits, "_", "$" and non-ASCII characters,
    // not starting with a digit.
    bool ReadIdentifier(std::string& out) {
        const auto start = pos_;
        // Fails on an empty rest or a leading digit, so ".1" is refused rather than read as a
        // name.
        if (AtEnd() || IsDigit(text_[pos_])) return false;
        while (!AtEnd() && IsIdentifierChar(text_[pos_]))
            ++pos_;
        out.assign(text_.substr(start, pos_ - start));
        // A name of no characters, as in "a.-", also fails.
        return pos_ > start;
    }

    // Accessors up to the end of the text: ".name", "[index]", "['name']", "[\"name\"]".
    bool ReadAccessors(PathSteps& steps) {
        while (!AtEnd()) {
            // Each accessor's first character is consumed here; anything but "." or "[" makes the
            // whole chain fail, as does a trailing "." with no name.
            const char c = text_[pos_++];
            PathStep step;
            if (c == '.') {
                if (!ReadIdentifier(step.name)) return false;
            } else if (c != '[' || !ReadBracket(step)) {
                return false;
            }
            steps.push_back(std::move(step));
        }
        return true;
    }

private:
    bool ReadBracket(PathStep& step) {
        if (AtEnd()) return false;
        const char c = text_[pos_];
        // A leading digit means an index and a quote means a quoted name; anything else, such as
        // "[-1]" or "[ 1]", fails, and either form must be closed by "]" at once.
        const bool ok = IsDigit(c) ? ReadIndex(step) : (c == '\'' || c == '"') && ReadQuoted(step.name);
        return ok && !AtEnd() && text_[pos_++] == ']';
    }

    bool ReadIndex(PathStep& step) {
        const auto start = pos_;
        while (!AtEnd() && IsDigit(text_[pos_]))
            ++pos_;
        const auto digits = text_.substr(start, pos_ - start);
        // Refuses more than 15 digits and any leading zero except "0" itself, so "[007]" is not a
        // path; an index above kMaxArrayIndex is still read and only later acts as a member name.
        if (digits.size() > kMaxIndexDigits || (digits.size() > 1 && digits[0] == '0')) return false;
        step.isIndex = true;
        // The result is not checked: ReadBracket saw at least one digit, and the digit limit keeps
        // the number small.
        std::from_chars(digits.data(), digits.data() + digits.size(), step.index);
        return true;
    }

    // A quoted name with the escapes a script string literal knows.
    bool ReadQuoted(std::string& out) {
        const char quote = text_[pos_++];
        while (!AtEnd()) {
            const char c = text_[pos_++];
            if (c == quote) return true;
            // An unescaped line break inside the quotes fails, as in a script literal; running out
            // of text before the closing quote fails too.
            if (c == '\n' || c == '\r') return false;
            if (c != '\\') {
                out.push_back(c);
            } else if (AtEnd() || !ReadEscape(out)) {
                return false;
            }
        }
        return false;
    }

    bool ReadEscape(std::string& out) {
        // Called with at least one character left, which ReadQuoted checks.
        const char c = text_[pos_++];
        switch (c) {
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'v':
            out.push_back('\v');
            return true;
        case '0':
            out.push_back('\0');
            return true;
        case '\n':
            return true; // a line continuation
        // CR LF after a backslash counts as one line break and adds nothing.
        case '\r':
            if (!AtEnd() && text_[pos_] == '\n') ++pos_;
            return true;
        case 'x':
            return ReadHexEscape(2, out);
        case 'u':
            return ReadHexEscape(4, out);
        default:
            out.push_back(c);
            return true; // any other character stands for itself
        }
    }

    std::optional<char32_t> ReadHex(std::size_t count) {
        // Needs exactly `count` hex digits: too little text left, as in "\x4" at the end, or a
        // non-hex character among them, as in "\x4g", fails the escape.
        if (text_.size() - pos_ < count) return std::nullopt;
        unsigned value = 0;
        const auto* first = text_.data() + pos_;
        const auto result = std::from_chars(first, first + count, value, 16);
        if (result.ptr != first + count) return std::nullopt;
        pos_ += count;
        return static_cast<char32_t>(value);
    }

    bool ReadHexEscape(std::size_t count, std::string& out) {
        auto c = ReadHex(count);
        if (!c) return false;
        if (*c >= 0xD800 && *c <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            const auto low = ReadHex(4);
            if (!low) return false;
            if (*low >= 0xDC00 && *low <= 0xDFFF) {
                AppendModelCharacter(0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00), out);
                return true;
            }
            AppendModelCharacter(*c, out); // the high half stays unpaired, as in a parsed string
            c = low;
        }
        AppendModelCharacter(*c, out);
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The array index a member name stands for: decimal digits without a leading zero.
std::optional<std::uint64_t> ArrayIndexOf(std::string_view name) {
    // More than 10 digits always exceeds kMaxArrayIndex, and a leading zero as in "01" keeps the
    // name a plain member; "4294967295" passes the length test but is refused below.
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
    std::uint64_t index = 0;
    const auto result = std::from_chars(name.data(), name.data() + name.size(), index);
    if (result.ptr != name.data() + name.size() || index > kMaxArrayIndex) return std::nullopt;
    return index;
}

std::optional<std::uint64_t> ArrayIndexOf(const PathStep& step) {
    // An index step above the limit, such as [4294967295], is no array index.
    if (step.isIndex) return step.index <= kMaxArrayIndex ? std::optional(step.index) : std::nullopt;
    return ArrayIndexOf(step.name);
}

std::string MemberNameOf(const PathStep& step) {
    return step.isIndex ? std::to_string(step.index) : step.name;
}

// One step from `from`; nullptr for a missing member. `failed` when `from` holds nothing.
const JsonValue* Step(const JsonValue& from, const PathStep& step, bool& failed) {
    switch (from.kind()) {
    case JsonKind::Missing:
    case JsonKind::Null:
        failed = true;
        return nullptr;
    case JsonKind::Object:
        // On an object an index step looks up its decimal text, so [3] finds the member "3".
        return step.isIndex ? from.members().Find(MemberNameOf(step)) : from.members().Find(step.name);
    case JsonKind::Array: {
        const auto index = ArrayIndexOf(step);
        // An index at or past the end, or a name that is no index, yields nullptr without setting
        // `failed`.
        return index && *index < from.elements().size() ? &from.elements()[*index] : nullptr;
    }
    default:
        return nullptr; // texts, numbers and logicals have no members
    }
}

bool ParseRelative(std::string_view path, PathSteps& steps) {
    // An empty path has no steps, so it resolves to the root itself.
    if (path.empty()) return true;
    ChainReader reader(path);
    // Unless it opens with a bracket, a relative path starts with a bare name, as in "a.b".
    if (path.front() != '[') {
        steps.emplace_back();
        if (!reader.ReadIdentifier(steps.back().name)) return false;
    }
    return reader.ReadAccessors(steps);
}

bool ParseRooted(std::string_view path, PathSteps& steps) {
    ChainReader reader(path);
    std::string first;
    // The first identifier must equal kRootVariableName in full, so a longer name that only starts
    // with it fails here and the text is then read as relative.
    return reader.ReadIdentifier(first) && first == kRootVariableName && reader.ReadAccessors(steps);
}

} // namespace

ResolvedPath ResolvePathSteps(std::string_view pathUtf8, const JsonValue& root) {
    ResolvedPath resolved;
    // The rooted reading is kept only when it parses and its lookup HoldsValue; otherwise the
    // whole text, root name included, is parsed again as a path relative to `root`, so a member of
    // that name can still be reached.
    if (pathUtf8.substr(0, kRootVariableName.size()) == kRootVariableName &&
        ParseRooted(pathUtf8, resolved.steps)) {
        resolved.target = LookUp(root, resolved.steps);
        if (resolved.target.HoldsValue()) {
            resolved.valid = resolved.keptAsGiven = true;
            return resolved;
        }
    }
    // Drops any steps a rooted attempt left behind.
    resolved.steps.clear();
    resolved.valid = ParseRelative(pathUtf8, resolved.steps);
    // A path that does not parse reports failed with no target.
    resolved.target = resolved.valid ? LookUp(root, resolved.steps) : PathLookup{true, nullptr};
    return resolved;
}

PathLookup LookUp(const JsonValue& root, std::span<const PathStep> steps) {
    PathLookup lookup{false, &root};
    for (const auto& step : steps) {
        // A missing member before the last step leaves the rest unreachable, which counts as
        // failed; a missing last member gives nullptr without failing.
        if (lookup.value == nullptr) return PathLookup{true, nullptr};
        lookup.value = Step(*lookup.value, step, lookup.failed);
        if (lookup.failed) return lookup;
    }
    return lookup;
}

JsonValue* LookUpMutable(JsonValue& root, std::span<const PathStep> steps, bool* failed) {
    const auto lookup = LookUp(root, steps);
    if (failed) *failed = lookup.failed;
    // The lookup only reads; the value belongs to `root`, which the caller may change.
    return const_cast<JsonValue*>(lookup.value);
}

JsonValue* AssignmentSlot(JsonValue& root, const PathSteps& steps) {
    // No steps means the root itself is the slot.
    if (steps.empty()) return &root;
    JsonValue* parent = LookUpMutable(root, std::span(steps).first(steps.size() - 1));
    // A missing or failed parent leaves nowhere to assign.
    if (parent == nullptr) return nullptr;
    const auto& last = steps.back();
    // Objects take any name, an index step as its decimal text.
    if (parent->Is(JsonKind::Object)) return &parent->members().Slot(MemberNameOf(last));
    if (!parent->Is(JsonKind::Array)) return nullptr;
    const auto index = ArrayIndexOf(last);
    auto& elements = parent->elements();
    // An index may reach at most kMaxArrayGap - 1 places past the end: with 5 elements, index
    // 1048580 grows the array to 1048581, while 1048581 is refused, as is any name that is no
    // index.
    if (!index || (*index >= elements.size() && *index - elements.size() >= kMaxArrayGap)) return nullptr;
    // The places created are default-constructed JsonValues.
    if (*index >= elements.size()) elements.resize(*index + 1);
    return &elements[*index];
}

bool DeleteAt(JsonValue& root, const PathSteps& steps) {
    if (steps.empty()) return false;
    JsonValue* parent = LookUpMutable(root, std::span(steps).first(steps.size() - 1));
    // Deleting through nothing fails; a parent of another kind, an absent member or an index out
    // of range still counts as done.
    if (parent == nullptr || parent->IsNothing()) return false;
    const auto& last = steps.back();
    if (parent->Is(JsonKind::Object)) {
        parent->members().Remove(MemberNameOf(last));
    } else if (parent->Is(JsonKind::Array)) {
        const auto index = ArrayIndexOf(last);
        // An array element is reset to a default JsonValue rather than removed, so the length and
        // the later indices stay as they were.
        if (index && *index < parent->elements().size()) parent->elements()[*index] = JsonValue();
    }
    return true;
}

} // namespace iploc

/*
 * Makes one GET to the location service and sorts its answer into answered, refused or failed.
 * Attempt builds the URL with RequestUrl, sends it through WebRequest, which fills the head and
 * the status text, and passes all three to Judge. Judge reads the status code first, reads
 * Retry-After only for 429 and 503, and parses the body into the member JSON object only for 2xx
 * answers. The object is cleared after each attempt, so one ServiceLookup serves many attempts on
 * its thread.
 */
#include "app/service_lookup.h"

#include "text/encoding.h"
#include "web/web_request.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <utility>

namespace iploc {
namespace {

using std::chrono::seconds;

// The status code of an answer's head ("HTTP/1.1 414 URI Too Long" gives 414); 0 without one.
int StatusCode(std::string_view head) {
    const std::size_t space = head.find(' ');
    if (space == std::string_view::npos) return 0;
    int code = 0;
    const char* begin = head.data() + space + 1;
    const auto [end, error] = std::from_chars(begin, head.data() + head.size(), code);
    // Only exactly three digits after the first space count. A head without a space, or with four
    // digits there, gives 0, which Judge treats as no answer.
    return error == std::errc() && end - begin == 3 ? code : 0;
}

// The value of the first header line named `name` (ASCII case ignored), without blanks.
std::optional<std::string_view> HeaderValue(std::string_view head, std::string_view name) {
    // Scanning starts at the first newline, so the status line is never read as a header; the last
    // line runs to the end of the head.
    for (std::size_t start = head.find('\n'); start != std::string_view::npos;) {
        const std::size_t end = head.find('\n', start + 1);
        std::string_view line = head.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        start = end;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !EqualsIgnoreCase(line.substr(0, colon), name)) continue;
        line.remove_prefix(colon + 1);
        const std::size_t first = line.find_first_not_of(" \t");
        // A trailing carriage return is trimmed along with the blanks, so "Retry-After:  120\r"
        // yields 120. A header that is present but empty yields an empty view, not nullopt.
        const std::size_t last = line.find_last_not_of(" \t\r");
        return first == std::string_view::npos ? std::string_view() : line.substr(first, last - first + 1);
    }
    return std::nullopt;
}

bool IsTransientStatus(int status) {
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

bool IsRefusalStatus(int status) {
    return status == 400 || status == 404 || status == 414 || status == 422;
}

LookupOutcome Outcome(LookupOutcome::Kind kind, Text reason) {
    LookupOutcome outcome;
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    return outcome;
}

// "Wed, 21 Oct 2015 07:28:00 GMT" (the HTTP date form) as a time point; nullopt otherwise.
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view value) {
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::size_t comma = value.find(", ");
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string rest(value.substr(comma + 2));
    std::tm time{};
    char month[4] = {};
    char zone[4] = {};
    // The weekday before the comma is not checked. Anything but exactly seven fields ending in the
    // zone GMT is rejected.
    if (std::sscanf(rest.c_str(), "%2d %3s %4d %2d:%2d:%2d %3s", &time.tm_mday, month, &time.tm_year,
                    &time.tm_hour, &time.tm_min, &time.tm_sec, zone) != 7 ||
        std::string_view(zone) != "GMT")
        return std::nullopt;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (std::string_view(month) != kMonths[i]) continue;
        time.tm_mon = static_cast<int>(i);
        time.tm_year -= 1900;
        // tm_year counts from 1900, and timegm reads the fields as UTC, which matches the GMT
        // zone. The month name must match exactly, case included.
        return std::chrono::system_clock::from_time_t(::timegm(&time));
    }
    return std::nullopt;
}

} // namespace

const std::array<Text, 5>& AnswerKeys() {
    static const std::array<Text, 5> keys{"country", "province", "city", "area", "isp"};
    return keys;
}

Text ResultText(const AnswerValues& values) {
    Text joined;
    for (const Text& value : values)
        joined += value;
    return joined;
}

Text RequestUrl(const Text& urlPrefix, const Text& address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text url = urlPrefix;
    // ASCII reads the same in code page 936 and UTF-8, so most addresses need no conversion.
    const bool ascii = std::all_of(address.begin(), address.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Non-ASCII text is code page 936 and is converted to UTF-8 first, so each UTF-8 byte becomes
    // one %XX; a space becomes %20.
    for (const char c : ascii ? address : TextToUtf8(address)) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            url.push_back(c);
        } else {
            url.append({'%', kHex[byte >> 4], kHex[byte & 0xF]});
        }
    }
    return url;
}

std::optional<seconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
    long long count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // Only a value made wholly of digits (a leading minus aside) takes this branch, and a negative
    // count gives nullopt. An empty value falls through to the date parse, which fails for lack of
    // a comma.
    if (error == std::errc() && end == value.data() + value.size() && !value.empty())
        return count < 0 ? std::nullopt : std::optional<seconds>(seconds(count));
    const auto date = ParseHttpDate(value);
    if (!date) return std::nullopt;
    // The delay is rounded up to whole seconds and clamped at zero: a date 90.2 seconds ahead
    // gives 91 s.
    return std::max(std::chrono::ceil<seconds>(*date - now), seconds(0));
}

ServiceLookup::ServiceLookup(Text urlPrefix) : urlPrefix_(std::move(urlPrefix)) {}

LookupOutcome ServiceLookup::Attempt(const Text& address, const std::atomic<bool>* abortFlag) {
    Text head;
    Text statusText;
    const Text body = WebRequest({.url = RequestUrl(urlPrefix_, address),
                                  .method = 0,
                                  .returnedHeaders = &head,
                                  .statusText = &statusText,
                                  .abortFlag = abortFlag});
    LookupOutcome outcome = Judge(body, head, statusText);
    // Judge has already copied what it needs into the outcome, so clearing the object here leaves
    // the next attempt an empty one.
    json_.Clear();
    return outcome;
}

LookupOutcome ServiceLookup::Judge(const Text& body, const Text& head, const Text& statusText) {
    using Kind = LookupOutcome::Kind;
    const int status = StatusCode(head);
    // A missing status line means no answer came. The transport's status text becomes the reason,
    // or a fixed text when the transport gave none.
    if (status == 0) return Outcome(Kind::Failed, statusText.empty() ? Utf8ToText("无应答") : statusText);
    if (IsTransientStatus(status)) {
        LookupOutcome outcome = Outcome(Kind::Failed, statusText);
        const auto retryAfter = HeaderValue(head, "Retry-After");
        // An unparsable Retry-After leaves retryAfter unset; the outcome is still Failed.
        if ((status == 429 || status == 503) && retryAfter)
            outcome.retryAfter = ParseRetryAfter(*retryAfter, std::chrono::system_clock::now());
        return outcome;
    }
    if (IsRefusalStatus(status)) return Outcome(Kind::Refused, statusText);
    // This check comes after the refusal statuses, so any other non-2xx answer, such as 301 or
    // 403, counts as Failed.
    if (status < 200 || status > 299) return Outcome(Kind::Failed, statusText);
    if (!json_.Parse(Utf8ToAnsi(body))) return Outcome(Kind::Failed, Utf8ToText("应答不是有效的JSON"));
    if (json_.Exists("error")) return Outcome(Kind::Refused, json_.GetText("error"));
    LookupOutcome outcome = Outcome(Kind::Answered, {});
    // Values are taken by index in AnswerKeys order: values[0] is country and values[4] is isp.
    for (std::size_t i = 0; i < outcome.values.size(); ++i)
        outcome.values[i] = json_.GetText(AnswerKeys()[i]);
    return outcome;
}

} // namespace iploc

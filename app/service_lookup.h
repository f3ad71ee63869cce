// One lookup attempt at the location service, shared by the single lookup and the batch run,
// and the judgement of its answer.
#pragma once

#include "text/text.h"

#include "json/json_object.h"
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>

namespace iploc {

// The values of the answer keys "country", "province", "city", "area", "isp", in this order.
using AnswerValues = std::array<Text, 5>;

// The answer keys, in the order above.
const std::array<Text, 5>& AnswerKeys();

// The five values joined without any separator: the single lookup's result text.
Text ResultText(const AnswerValues& values);

// What one attempt came to (the rule is written down in docs/app.md):
// - Answered: a 2xx answer that parses as JSON and is not an error answer of the service;
// - Refused: the service refuses this address for good (400, 404, 414, 422, or a JSON
//   answer with an "error" key): asking again would get the same;
// - Failed: no answer, 408, 429, 5xx, another status, or an answer that does not parse:
//   worth asking again after a pause.
struct LookupOutcome {
    enum class Kind { Answered, Refused, Failed };
    Kind kind = Kind::Failed;
    AnswerValues values; // Answered only
    Text reason;         // Refused and Failed: the status ("414 URI Too Long") or the error text
    std::optional<std::chrono::seconds> retryAfter; // a 429 or 503 answer's Retry-After
};

// urlPrefix + the address as a percent-encoded query value: the UTF-8 of the text with every
// byte but the unreserved characters (A-Z a-z 0-9 - . _ ~) written %XX, so no cell can add a
// parameter, start a fragment or turn into something else on the way.
Text RequestUrl(const Text& urlPrefix, const Text& address);

// The delay a Retry-After value asks for: whole seconds, or an HTTP date (counted from `now`);
// nullopt when it is neither. A date in the past gives zero.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

// Owns the JSON object of one workflow run or one worker; use it on one thread.
class ServiceLookup {
public:
    // `urlPrefix` is ServiceUrlPrefix(settings).
    explicit ServiceLookup(Text urlPrefix);

    // GET of RequestUrl(urlPrefix, address), judged as LookupOutcome says. `abortFlag`,
    // when set, aborts the request in flight (the attempt then counts as Failed).
    LookupOutcome Attempt(const Text& address, const std::atomic<bool>* abortFlag = nullptr);

private:
    LookupOutcome Judge(const Text& body, const Text& head, const Text& statusText);

    Text urlPrefix_;
    JsonObject json_;
};

} // namespace iploc

// The batch run's memory of answered addresses, so a repeated address costs no second
// request. Bounded: once it holds `capacity` addresses, remembering another forgets the
// oldest one remembered, so a million distinct rows do not hold a million answers.
#pragma once

#include "app/service_lookup.h"
#include "text/text.h"

#include <cstddef>
#include <deque>
#include <unordered_map>

namespace iploc {

// What the service said about one address: its values, or that it refused it and why.
struct RememberedAnswer {
    AnswerValues values;
    bool refused = false;
    Text reason; // a refusal's status or error text ("400 Bad Request")
};

class AnswerMemory {
public:
    explicit AnswerMemory(std::size_t capacity);

    // The answer for `address` (the cell text exactly as read), or nullptr.
    const RememberedAnswer* Find(const Text& address) const;
    // Remembers the answer for `address`; an address already remembered keeps its place.
    void Remember(const Text& address, RememberedAnswer answer);
    std::size_t size() const { return answers_.size(); }

private:
    std::size_t capacity_;
    std::unordered_map<Text, RememberedAnswer> answers_;
    std::deque<Text> order_; // oldest first
};

} // namespace iploc

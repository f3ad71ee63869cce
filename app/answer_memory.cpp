/*
 * Maps exact cell text to its answer; a deque of insertion order lets Remember drop the oldest
 * address once capacity is exceeded.
 */
#include "app/answer_memory.h"

#include <utility>

namespace iploc {

AnswerMemory::AnswerMemory(std::size_t capacity) : capacity_(capacity) {}

const RememberedAnswer* AnswerMemory::Find(const Text& address) const {
    const auto found = answers_.find(address);
    return found == answers_.end() ? nullptr : &found->second;
}

void AnswerMemory::Remember(const Text& address, RememberedAnswer answer) {
    // Capacity 0 remembers nothing; a duplicate keeps its old answer and its place.
    if (capacity_ == 0 || !answers_.emplace(address, std::move(answer)).second) return;
    order_.push_back(address);
    if (order_.size() > capacity_) {
        answers_.erase(order_.front());
        order_.pop_front();
    }
}

} // namespace iploc

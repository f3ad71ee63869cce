#include "location_service/connection_registry.h"

namespace iploc {

ConnectionRegistry::Admission ConnectionRegistry::Admit() {
    std::lock_guard lock(mutex_);
    if (serving_ < maxConnections_) {
        ++serving_;
        return Admission::Serve;
    }
    if (refusing_ < maxRefusing_) {
        ++refusing_;
        return Admission::Refuse;
    }
    return Admission::Drop;
}

void ConnectionRegistry::Add(HttpSession* session) {
    std::lock_guard lock(mutex_);
    sessions_.insert(session);
}

void ConnectionRegistry::Remove(HttpSession* session, Admission admission) {
    std::lock_guard lock(mutex_);
    sessions_.erase(session);
    if (admission == Admission::Serve) --serving_;
    if (admission == Admission::Refuse) --refusing_;
}

void ConnectionRegistry::ForEach(const std::function<void(HttpSession&)>& visit) {
    std::lock_guard lock(mutex_);
    for (HttpSession* session : sessions_)
        visit(*session);
}

} // namespace iploc

#include "location_service/connection_registry.h"

#include "location_service/http_session.h"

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

std::vector<std::shared_ptr<HttpSession>> ConnectionRegistry::OpenSessions() {
    std::vector<std::shared_ptr<HttpSession>> open;
    std::lock_guard lock(mutex_);
    open.reserve(sessions_.size());
    // A session whose destructor runs (and waits for this lock) cannot be locked any more.
    for (HttpSession* session : sessions_)
        if (auto alive = session->weak_from_this().lock()) open.push_back(std::move(alive));
    return open;
}

} // namespace iploc

/*
 * Counts and tracks the server's open sessions under one mutex. Admit() reserves a Serve or Refuse
 * slot; a session's constructor calls Add and its destructor calls Remove with the same admission,
 * which frees that slot. Select returns owning pointers only to sessions still alive.
 */
#include "location_service/connection_registry.h"

#include "location_service/http_session.h"

namespace iploc {

ConnectionRegistry::Admission ConnectionRegistry::Admit() {
    std::lock_guard lock(mutex_);
    if (serving_ < maxConnections_) {
        ++serving_;
        return Admission::Serve;
    }
    // Refusals are counted only once every serving slot is taken. With a cap of 2 and a budget of
    // 64, the 3rd to 66th concurrent connections are refused and the 67th is dropped.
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
    return Select([](const HttpSession&) { return true; });
}

std::vector<std::shared_ptr<HttpSession>>
ConnectionRegistry::PastDeadline(std::chrono::steady_clock::time_point now) {
    return Select([now](const HttpSession& session) { return session.PastDeadline(now); });
}

bool ConnectionRegistry::Empty() {
    std::lock_guard lock(mutex_);
    return sessions_.empty();
}

std::vector<std::shared_ptr<HttpSession>>
ConnectionRegistry::Select(const std::function<bool(const HttpSession&)>& wanted) {
    // Declared before the lock, so the pointers it holds are released after the lock is.
    std::vector<std::shared_ptr<HttpSession>> selected;
    std::lock_guard lock(mutex_);
    // A session whose destructor runs (and waits for this lock) cannot be locked any more.
    for (HttpSession* session : sessions_) {
        if (!wanted(*session)) continue;
        if (auto alive = session->weak_from_this().lock()) selected.push_back(std::move(alive));
    }
    return selected;
}

} // namespace iploc

// The location service on demand: when the lookups go to the build's own local service and
// nothing listens there, iploc-service is started (the one beside the running program, which
// finds the installed data itself) before the first request. The service ends by itself
// after its idle time (docs/service.md), so the check is made at the start of every single
// lookup and every batch run, not once per program.
#pragma once

#include "app/settings.h"
#include "text/text.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace iploc {

struct LocalServiceOptions {
    // host[:port] of the service (port 443 when none is given). Only a service on this
    // machine can be started: the host must be 127.x.x.x or localhost.
    std::string host;
    // The iploc-service to start.
    std::filesystem::path executable;
    // Given to it as --data-dir (certificate and key); it also holds the service's log
    // "iploc-service.log" and the lock that keeps two starters apart.
    std::filesystem::path dataDirectory;
    // Further options for the service (tests use a short --idle-exit).
    std::vector<std::string> extraArguments;
    // How long the started service has to listen.
    std::chrono::milliseconds listenWait{5000};
};

struct LocalServiceResult {
    enum class Kind {
        NotLocal,  // the host is not one this machine can serve: nothing done
        Listening, // something listens there already: used as it is, whatever it is
        Started,   // the service was started and now listens
        Failed,    // it could not be started; `failure` says why
        Stopped,   // the stop flag was raised while waiting
    };
    Kind kind = Kind::NotLocal;
    int pid = -1; // the started service's process id (Started)
    Text failure; // code page 936 (Failed): what failed, with the last lines of the log
};

// Makes sure something listens at `options.host`, starting the service when nothing does.
// One TCP connect when something listens. Starters are kept apart by a lock file in the
// data directory, so two programs starting at once end up with one service. Waits at most
// `options.listenWait` for the started service, less when it ends first or `stop` is raised.
LocalServiceResult EnsureLocalService(const LocalServiceOptions& options,
                                      const std::atomic<bool>* stop = nullptr);

// The service's data directory when no --data-dir is given, as the service works it out:
// $XDG_DATA_HOME/iploc-service when XDG_DATA_HOME is absolute, else
// $HOME/.local/share/iploc-service; empty when neither is set.
std::filesystem::path DefaultServiceDataDirectory();

// The log of a service started on demand, in its data directory.
std::filesystem::path ServiceLogFile(const std::filesystem::path& dataDirectory);

// What the workflows call before a single lookup or a batch run: when the settings' host is
// the build's default (IPLOC_SERVICE_HOST is not set), the service beside this program is
// started as needed. A host named through IPLOC_SERVICE_HOST is used as it is, never
// started. Returns the message to show when the service could not be started.
std::optional<Text> StartServiceOnDemand(const Settings& settings, const std::atomic<bool>* stop = nullptr);

} // namespace iploc

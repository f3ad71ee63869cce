/*
 * Makes sure something listens at a loopback host, starting iploc-service detached when nothing
 * does. EnsureLocalService turns the host into an endpoint and makes one connect check; otherwise
 * a ServiceStart takes over. Its Run prepares the data directory, waits for the start lock and
 * checks again. Launch then builds the command line and starts the process, and WaitUntilListening
 * polls until the service listens, ends, the stop flag is raised or the wait runs out. Each
 * failure becomes a Failed result whose UTF-8 message passes through Utf8ToText; once a process
 * was launched, the message also carries the log's last lines.
 */
#include "app/local_service.h"

#include "app/detached_process.h"
#include "app/local_service_parts.h"
#include "text/encoding.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace iploc {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Kind = LocalServiceResult::Kind;

// How often a starter looks whether the service listens, and how long it keeps looking
// once the service it started has ended (another one may be binding the port right then).
constexpr auto kPollInterval = 20ms;
constexpr auto kGraceAfterExit = 300ms;

// Rounds to the nearest tenth of a second and drops a zero tenth: 5000 ms gives tenths 50 and "5",
// 1250 ms gives 13 and "1.3", 300 ms gives 3 and "0.3".
std::string Seconds(std::chrono::milliseconds wait) {
    const auto tenths = (wait.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

LocalServiceResult Outcome(Kind kind, int pid = -1) {
    LocalServiceResult result;
    result.kind = kind;
    result.pid = pid;
    return result;
}

// A null pointer means the caller gave no stop flag, so nothing ever stops the wait.
bool Raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load();
}

// One start of the service, from taking the lock to the service listening.
class ServiceStart {
public:
    // options_ is kept by reference, so the options must outlive this object; in
    // EnsureLocalService it lives only for the one Run call.
    ServiceStart(const LocalServiceOptions& options, ServiceEndpoint endpoint, const std::atomic<bool>* stop)
        : options_(options), endpoint_(std::move(endpoint)), stop_(stop),
          logFile_(ServiceLogFile(options.dataDirectory)) {}

    LocalServiceResult Run() {
        // Checked first because without a directory there is no place for the lock file or the
        // log.
        if (options_.dataDirectory.empty()) return Failed("没有数据目录（HOME 和 XDG_DATA_HOME 都没有设置）");
        if (const std::string problem = PrepareDataDirectory(options_.dataDirectory); !problem.empty())
            return Failed(problem);
        // The wait runs one second past listenWait so that it outlasts a holder that spends its
        // whole listenWait waiting for its own service.
        const std::optional<StartLock> lock =
            StartLock::Acquire(options_.dataDirectory, Clock::now() + options_.listenWait + 1s, stop_);
        // Acquire also returns nullopt when stopped, so the flag is tested first to tell a stop
        // from a timeout; a lock already taken is released when Run returns.
        if (Raised(stop_)) return Outcome(Kind::Stopped);
        // No lock means another starter held it until the deadline; one last look decides between
        // its success and a failure.
        if (!lock) {
            if (Listens(endpoint_)) return Outcome(Kind::Listening);
            return Failed("另一个程序正在启动位置服务，但它在" + Seconds(options_.listenWait) +
                          "秒内没有在 " + options_.host + " 上监听");
        }
        // Another starter may have started it while this one waited for the lock.
        if (Listens(endpoint_)) return Outcome(Kind::Listening);
        // The lock stays held through Launch and the whole listening wait, and drops only when Run
        // returns.
        return Launch();
    }

private:
    LocalServiceResult Launch() {
        // Absolute, since the service starts in "/".
        std::error_code error;
        // On an error fs::absolute returns an empty path, which the F_OK check below then reports
        // as a missing program.
        const std::string program = fs::absolute(options_.executable, error).string();
        if (::access(program.c_str(), F_OK) != 0) return Failed("找不到程序 " + program);
        // F_OK and X_OK are tested apart so that a missing program and one that cannot be run get
        // different messages, the latter with access's errno.
        if (::access(program.c_str(), X_OK) != 0) return CannotRun(program, errno);
        // Records where this start's lines will begin, so that FailedWithLog shows only them.
        logStart_ = PrepareLog(logFile_);
        std::vector<std::string> argv{program,
                                      "--bind",
                                      endpoint_.address,
                                      "--port",
                                      std::to_string(endpoint_.port),
                                      "--data-dir",
                                      options_.dataDirectory.string()};
        // Extra arguments come after the fixed ones.
        argv.insert(argv.end(), options_.extraArguments.begin(), options_.extraArguments.end());
        const DetachedStart start = StartDetached(argv, logFile_);
        if (start.failure == DetachedStart::Failure::Log)
            return Failed("不能写日志文件 " + logFile_.string() + "（" + std::strerror(start.error) + "）");
        // A negative pid means the process could not be started; start.error holds its errno.
        if (start.pid < 0) return CannotRun(program, start.error);
        return WaitUntilListening(start.pid);
    }

    LocalServiceResult WaitUntilListening(int pid) {
        const Clock::time_point deadline = Clock::now() + options_.listenWait;
        for (;;) {
            // Listening is checked before anything else, so a service that listens on the last
            // poll counts even past the deadline.
            if (Listens(endpoint_)) return Outcome(Kind::Started, pid);
            if (Raised(stop_)) return Outcome(Kind::Stopped);
            if (!ProcessRunning(pid)) return AfterExit();
            if (Clock::now() >= deadline) {
                ::kill(pid, SIGTERM); // left running, it would hold the port without serving
                return FailedWithLog(options_.executable.string() + " 在" + Seconds(options_.listenWait) +
                                     "秒内没有在 " + options_.host + " 上监听，已将它停止");
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    // The started service ended: usually a fault it wrote to its log, but another service
    // that took the port at the same moment serves just as well.
    LocalServiceResult AfterExit() {
        // The do-while makes at least one check, about fifteen in all at 20 ms each over 300 ms.
        const Clock::time_point until = Clock::now() + kGraceAfterExit;
        do {
            if (Listens(endpoint_)) return Outcome(Kind::Listening);
            std::this_thread::sleep_for(kPollInterval);
        } while (Clock::now() < until);
        return FailedWithLog(options_.executable.string() + " 启动后立即退出");
    }

    LocalServiceResult CannotRun(const std::string& program, int error) const {
        return Failed("程序 " + program + " 不能运行（" + std::strerror(error) + "）");
    }

    LocalServiceResult Failed(const std::string& what) const {
        LocalServiceResult result = Outcome(Kind::Failed);
        result.failure = Utf8ToText("位置服务无法启动：" + what);
        return result;
    }

    LocalServiceResult FailedWithLog(const std::string& what) const {
        // Five non-empty lines from logStart_ on; with none, the message stands without the log
        // part.
        const std::string tail = LogTail(logFile_, logStart_, 5);
        if (tail.empty()) return Failed(what);
        return Failed(what + "。日志 " + logFile_.string() + " 的最后几行：\n" + tail);
    }

    const LocalServiceOptions& options_;
    const ServiceEndpoint endpoint_;
    const std::atomic<bool>* stop_;
    const fs::path logFile_;
    // Zero until Launch sets it; FailedWithLog is only reached after Launch.
    std::uintmax_t logStart_ = 0;
};

bool HostIsBuildDefault(const Settings& settings) {
    // A set, non-empty IPLOC_SERVICE_HOST means the host came from the environment; an empty value
    // counts as unset.
    const char* fromEnvironment = std::getenv("IPLOC_SERVICE_HOST");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return false;
    return settings.serviceHost == DefaultServiceHost();
}

} // namespace

LocalServiceResult EnsureLocalService(const LocalServiceOptions& options, const std::atomic<bool>* stop) {
    const std::optional<ServiceEndpoint> endpoint = LocalEndpoint(options.host);
    // Only a 127.x.x.x or localhost host can be started here.
    if (!endpoint) return Outcome(Kind::NotLocal);
    if (Listens(*endpoint)) return Outcome(Kind::Listening);
    return ServiceStart(options, *endpoint, stop).Run();
}

fs::path DefaultServiceDataDirectory() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Relative values are invalid by the XDG base directory rules and are ignored.
    if (dataHome != nullptr && dataHome[0] == '/') return fs::path(dataHome) / "iploc-service";
    const char* home = std::getenv("HOME");
    // An empty HOME is treated as unset; the empty path returned below makes Run fail with its
    // first check.
    if (home != nullptr && home[0] != '\0') return fs::path(home) / ".local" / "share" / "iploc-service";
    return {};
}

fs::path ServiceLogFile(const fs::path& dataDirectory) {
    return dataDirectory / "iploc-service.log";
}

std::optional<Text> StartServiceOnDemand(const Settings& settings, const std::atomic<bool>* stop) {
    if (!HostIsBuildDefault(settings)) return std::nullopt;
    LocalServiceOptions options;
    options.host = settings.serviceHost;
    options.executable = ExecutableDirectory() / "iploc-service";
    options.dataDirectory = DefaultServiceDataDirectory();
    LocalServiceResult result = EnsureLocalService(options, stop);
    // Every kind but Failed, NotLocal and Stopped included, yields no message.
    if (result.kind != Kind::Failed) return std::nullopt;
    return std::move(result.failure);
}

} // namespace iploc

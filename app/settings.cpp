/*
 * Works out the run's settings from environment variables and the executable's location.
 * LoadSettings takes the service host, the job count and the program directory, which is where the
 * store file and the export workbooks are placed. ProgramDirectory prefers IPLOC_HOME, then the
 * executable's own directory, then the per-user data directory, and creates the one it chooses. An
 * unset variable and an empty one are treated alike.
 */
#include "app/settings.h"

#include "text/encoding.h"

#include <charconv>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace iploc {
namespace {

namespace fs = std::filesystem;

Text EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? Text(value) : Text();
}

bool IsWritableDirectory(const fs::path& directory) {
    std::error_code error;
    // Both write and search permission are needed to create files in the directory. An empty path,
    // as a failed executable lookup gives, is refused.
    return !directory.empty() && fs::is_directory(directory, error) &&
           ::access(directory.c_str(), W_OK | X_OK) == 0;
}

// Creates the directory when missing; an existing one is left as it is.
fs::path Prepared(const fs::path& directory) {
    std::error_code error;
    // A creation error is ignored; the path is returned either way.
    fs::create_directories(directory, error);
    return directory;
}

fs::path UserDataDirectory() {
    const Text xdg = EnvironmentValue("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored. Without HOME the fallback is ./.local/share/iploc under
    // the working directory.
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "iploc";
    const Text home = EnvironmentValue("HOME");
    return fs::path(home.empty() ? "." : home) / ".local" / "share" / "iploc";
}

fs::path ProgramDirectory() {
    const Text home = EnvironmentValue("IPLOC_HOME");
    if (!home.empty()) return Prepared(fs::absolute(fs::path(home)));
    return Prepared(ProgramDirectoryFor(ExecutableDirectory(), UserDataDirectory()));
}

} // namespace

fs::path ProgramDirectoryFor(const fs::path& executableDirectory, const fs::path& userDataDirectory) {
    // A directory named bin is never used, even when writable, so an executable in …/bin keeps its
    // data in the user data directory.
    const bool binDirectory = executableDirectory.filename() == "bin";
    if (!binDirectory && IsWritableDirectory(executableDirectory)) return executableDirectory;
    return userDataDirectory;
}

Text DefaultServiceHost() {
    return IPLOC_DEFAULT_SERVICE_HOST;
}

fs::path ExecutableDirectory() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : executable.parent_path();
}

Settings LoadSettings() {
    const Text host = EnvironmentValue("IPLOC_SERVICE_HOST");
    const std::optional<int> jobs = ParseJobs(EnvironmentValue("IPLOC_JOBS"));
    return Settings{host.empty() ? DefaultServiceHost() : host, ProgramDirectory(),
                    jobs.value_or(Settings::kDefaultJobs)};
}

std::optional<int> ParseJobs(std::string_view text) {
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    // Trailing text, overflow and empty input give nullopt: "8" gives 8, while "8x" and "" do not.
    // LoadSettings then uses the default job count.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (jobs < 1 || jobs > Settings::kMostJobs) return std::nullopt;
    return jobs;
}

Text ServiceUrlPrefix(const Settings& settings) {
    // RequestUrl appends the encoded address directly after this prefix's trailing "ip=".
    return "https://" + settings.serviceHost + "/json?ip=";
}

fs::path StorePath(const Settings& settings) {
    return settings.programDirectory / fs::path("数据暂存库.edb");
}

const Text& StoreAlias() {
    static const Text alias = Utf8ToText("数据库");
    return alias;
}

fs::path ExportPath(const Settings& settings, const Text& timestampDigits) {
    return settings.programDirectory / fs::path("归属地查询结果" + TextToUtf8(timestampDigits) + ".xlsx");
}

} // namespace iploc

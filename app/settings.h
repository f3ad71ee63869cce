// Where the program keeps its files and which location service it asks.
#pragma once

#include "text/text.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace iploc {

struct Settings {
    // host[:port] of the location service, e.g. "127.0.0.1:8443".
    Text serviceHost;
    // The program directory: the store and the exported workbooks live here.
    std::filesystem::path programDirectory;
    // Lookups a batch run keeps in flight (1 = one at a time).
    int jobs = kDefaultJobs;

    static constexpr int kDefaultJobs = 8;
    static constexpr int kMostJobs = 64;
};

// The settings of this process:
// - serviceHost: the environment variable IPLOC_SERVICE_HOST when set and not empty,
//   else the build's default (CMake cache variable IPLOC_SERVICE_HOST);
// - programDirectory: IPLOC_HOME when set and not empty (created when missing), else
//   ProgramDirectoryFor(the executable's directory, $XDG_DATA_HOME/iploc, by default
//   ~/.local/share/iploc), created when missing;
// - jobs: IPLOC_JOBS when it is a whole number from 1 to Settings::kMostJobs, else 8.
Settings LoadSettings();

// The program directory when IPLOC_HOME is not set: the executable's directory when it is
// writable and is not a "bin" directory, else `userDataDirectory`. Installed programs sit in a
// bin directory shared with other programs (/usr/bin, /usr/local/bin, ~/.local/bin, the build
// tree's bin), which is no place for a store and exported workbooks even where the user may
// write; a copy unpacked into a folder of its own keeps its store beside it.
std::filesystem::path ProgramDirectoryFor(const std::filesystem::path& executableDirectory,
                                          const std::filesystem::path& userDataDirectory);

// `text` as a number of jobs (1 to Settings::kMostJobs); nullopt for anything else.
std::optional<int> ParseJobs(std::string_view text);

// The build's default service host.
Text DefaultServiceHost();

// The executable's directory, from /proc/self/exe; empty when it cannot be read.
std::filesystem::path ExecutableDirectory();

// "https://" + host + "/json?ip=": the request address is this followed by the address.
Text ServiceUrlPrefix(const Settings& settings);

// The store file "数据暂存库.edb" in the program directory.
std::filesystem::path StorePath(const Settings& settings);
// The alias under which the store is opened, "数据库" (code page 936).
const Text& StoreAlias();

// The program directory + "/归属地查询结果" + `timestampDigits` + ".xlsx".
std::filesystem::path ExportPath(const Settings& settings, const Text& timestampDigits);

} // namespace iploc

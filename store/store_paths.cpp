/*
 * Does the file-system work around the store file, treating the file and its SQLite companions
 * "-wal", "-shm" and "-journal" as one group. MoveAside asks FreeAsideName for a name at which no
 * member of the group stands, then moves each existing member with RenameNoReplace, so no existing
 * file is overwritten. RemoveWithCompanions deletes a whole group, and PathExists underlies every
 * check.
 */
#include "store/store_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>

namespace iploc::store_file {
namespace {

// Caps the numbered tries for an aside name; past it FreeAsideName gives up with an empty path.
constexpr int kMaxAsideNames = 1000;

// Appends to the whole file name, so "a.edb" with "-wal" gives "a.edb-wal" rather than a changed
// extension.
std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path result = file;
    result += suffix;
    return result;
}

// The local time as YYYYMMDD-HHMMSS.
std::string LocalStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char buffer[32] = {};
    // When the clock cannot be converted or formatted, a fixed stamp of zeros keeps the name well
    // formed.
    if (!localtime_r(&now, &local) || std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local) == 0)
        return "00000000-000000";
    return buffer;
}

// The first "<name>.unreadable-<stamp>[-n]" at which neither the file nor a companion stands.
std::filesystem::path FreeAsideName(const std::filesystem::path& file) {
    const std::string base = ".unreadable-" + LocalStamp();
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        const auto candidate = WithSuffix(file, n == 1 ? base : base + "-" + std::to_string(n));
        bool taken = false;
        // A name counts as taken when any of its four group paths exists, so moved companions
        // never land beside another file's.
        for (const auto& path : WithCompanions(candidate))
            taken = taken || PathExists(path);
        if (!taken) return candidate;
    }
    return {};
}

} // namespace

std::array<std::filesystem::path, 4> WithCompanions(const std::filesystem::path& file) {
    return {file, WithSuffix(file, "-wal"), WithSuffix(file, "-shm"), WithSuffix(file, "-journal")};
}

bool PathExists(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts; an error other than
    // not-found also gives a type other than not_found and so counts as present.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

bool HasJournalCompanion(const std::filesystem::path& file) {
    return PathExists(WithSuffix(file, "-wal")) || PathExists(WithSuffix(file, "-journal"));
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // EINVAL or ENOSYS means RENAME_NOREPLACE is not supported here; any other failure, EEXIST
    // among them, is reported as it is.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // The file system cannot rename without replacing: check first, then rename.
        if (PathExists(to)) {
            // Set so the strerror below reports that the target exists.
            errno = EEXIST;
        } else {
            result = std::rename(from.c_str(), to.c_str());
        }
    }
    if (result != 0 && error) *error = std::strerror(errno);
    return result == 0;
}

void RemoveWithCompanions(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const auto& path : WithCompanions(file))
        std::filesystem::remove(path, ignored);
}

std::filesystem::path MoveAside(const std::filesystem::path& file, std::string* error) {
    const std::filesystem::path target = FreeAsideName(file);
    if (target.empty()) {
        if (error) *error = "no free name to move it to";
        return {};
    }
    const auto from = WithCompanions(file);
    const auto to = WithCompanions(target);
    // The main file goes first. When a rename fails the loop returns empty, and members already
    // renamed stay at their new names.
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (PathExists(from[i]) && !RenameNoReplace(from[i], to[i], error)) return {};
    }
    return target;
}

} // namespace iploc::store_file

/*
 * Finds the installed data directory from the running executable's own location and lists the
 * default database paths in it.
 */
#include "geodata/data_location.h"

#include <system_error>

namespace iploc {

std::filesystem::path DataDirOf(const std::filesystem::path& executable) {
    return (executable.parent_path() / IPLOC_DATA_FROM_BIN).lexically_normal();
}

std::filesystem::path InstalledDataDir() {
    std::error_code error;
    // When the link cannot be read the directory is empty, so DefaultDatabaseFiles then gives bare
    // file names, taken relative to the working directory.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : DataDirOf(executable);
}

std::vector<std::filesystem::path> DefaultDatabaseFiles() {
    const std::filesystem::path dir = InstalledDataDir();
    return {dir / kIpv4DatabaseFile, dir / kCountryDatabaseFile};
}

} // namespace iploc

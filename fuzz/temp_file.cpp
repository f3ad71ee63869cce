/*
 * Gives fuzz targets paths inside one scratch directory, made on first use, and writes a whole
 * input to such a path, truncating what an earlier run left there.
 */
#include "fuzz/temp_file.h"

#include "fuzz/fuzz_input.h"
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace iploc::fuzz {
namespace {

// One directory for the fuzzer's whole run, removed when the process exits.
const std::filesystem::path& MakeScratchDirectory() {
    // As a function-local static the directory is created on the first call only, and every later
    // call shares it.
    static const test::ScratchDir directory("iploc-fuzz");
    return directory.path();
}

} // namespace

std::filesystem::path ScratchPath(std::string_view fileName) {
    return MakeScratchDirectory() / std::filesystem::path(fileName);
}

std::filesystem::path WriteScratchFile(std::string_view fileName, std::string_view bytes) {
    const auto path = ScratchPath(fileName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // Checked after close, so a failed open, write or final flush all end the run here.
    if (!out) Fail("cannot write the scratch file");
    return path;
}

} // namespace iploc::fuzz

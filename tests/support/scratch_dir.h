// A directory of its own for one test or one benchmark run.
#pragma once

#include <filesystem>
#include <string_view>

namespace iploc::test {

// A fresh directory under the system's temporary directory (named <prefix>-XXXXXX),
// removed with everything in it when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view prefix = "iploc-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace iploc::test

// A file of our own beside a target path, removed when the object goes unless it was moved onto
// the target. Saving writes through such files, so that an existing file at the target is replaced
// only by a complete one, and large intermediate data lies on the target's file system rather than
// in a memory-backed /tmp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace iploc::workbook {

class TemporaryFile {
public:
    // Creates a new file in the directory of `target` (its name starts with a dot and the target's
    // name); IsOpen() tells whether that worked.
    explicit TemporaryFile(const std::filesystem::path& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }
    // Appends to the file (buffered); false once anything failed.
    bool Write(std::string_view bytes);
    // Ends writing: flushes and closes. False when any write failed.
    bool Finish();
    std::uint64_t size() const { return size_; }
    // Replaces `target` with this file (which is then no longer removed). False when it fails.
    bool MoveTo(const std::filesystem::path& target);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
    bool kept_ = false;
};

} // namespace iploc::workbook

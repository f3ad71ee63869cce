// A file mapped into memory read-only, unmapped when the object goes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace iploc {

class MappedFile {
public:
    // The whole file at `path`, mapped read-only and shared (the pages come from the page cache,
    // nothing is copied). Empty with `error` set ("cannot open: No such file or directory", ...)
    // when it cannot be opened or mapped, or is not a regular file.
    static std::optional<MappedFile> Open(const std::filesystem::path& path, std::string& error);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // The file's bytes; they stay where they are when the object is moved.
    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}

    void* data_ = nullptr; // nullptr for an empty file, which cannot be mapped
    std::size_t size_ = 0;
};

} // namespace iploc

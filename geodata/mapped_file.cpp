/*
 * Opens a file read-only, makes sure it is a regular file, and maps all of it. The descriptor
 * closes when Open returns, while the mapping lives on in the MappedFile. Moves hand the pointer
 * over and leave the source empty, so exactly one object unmaps a given mapping.
 */
#include "geodata/mapped_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace iploc {

namespace {

// Closes a descriptor when the scope ends; the mapping outlives it.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string SystemError(const char* what) {
    // errno is read here, so this must be called straight after the failing call.
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::optional<MappedFile> MappedFile::Open(const std::filesystem::path& path, std::string& error) {
    // O_CLOEXEC keeps the descriptor from being inherited across exec.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        error = SystemError("cannot open");
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        error = SystemError("cannot read its size");
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // A zero-length mmap fails, so an empty file becomes a null, zero-size object whose bytes() is
    // empty.
    if (size == 0) return MappedFile(nullptr, 0);
    // MAP_SHARED with PROT_READ maps the page cache directly, without a private copy.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, 0);
    if (data == MAP_FAILED) {
        error = SystemError("cannot map");
        return std::nullopt;
    }
    return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The current mapping is released before the other's is taken over; the self-move check
        // keeps an object from unmapping its own bytes.
        if (data_) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

} // namespace iploc

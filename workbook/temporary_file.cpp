/*
 * Creates a uniquely named hidden file beside a target, writes it through a large stdio buffer,
 * and either renames it onto the target or deletes it on destruction. Write may be called any
 * number of times, then MoveTo, which calls Finish if the file is still open. failed_ stays set
 * across Write and Finish, so one failed write blocks the move.
 */
#include "workbook/temporary_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace iploc::workbook {
namespace {

constexpr std::size_t kBufferSize = std::size_t(1) << 20;

} // namespace

TemporaryFile::TemporaryFile(const std::filesystem::path& target) {
    std::random_device random;
    // O_EXCL makes creation fail with EEXIST when the random name exists; only that case retries,
    // up to 16 times, and any other error stops.
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
        path_ = target.parent_path() /
                ("." + target.filename().string() + "." + std::to_string(random()) + ".part");
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        file_.reset(::fdopen(fd, "wb"));
        if (!file_) {
            ::close(fd);
            break;
        }
        // A 1 MiB buffer, set before any I/O on the stream as setvbuf requires.
        std::setvbuf(file_.get(), nullptr, _IOFBF, kBufferSize);
    }
    if (!file_) path_.clear();
}

TemporaryFile::~TemporaryFile() {
    // Closing first flushes and releases the stream before the file is removed.
    file_.reset();
    std::error_code error;
    if (!kept_ && !path_.empty()) std::filesystem::remove(path_, error);
}

bool TemporaryFile::Write(std::string_view bytes) {
    if (!file_ || failed_) return false;
    failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size();
    size_ += bytes.size();
    return !failed_;
}

bool TemporaryFile::Finish() {
    if (!file_) return false;
    // release() hands the stream to fclose so Closer does not close it twice; a flush error
    // surfacing only here still fails.
    failed_ = std::fclose(file_.release()) != 0 || failed_;
    return !failed_;
}

bool TemporaryFile::MoveTo(const std::filesystem::path& target) {
    if (path_.empty() || (file_ && !Finish()) || failed_) return false;
    std::error_code error;
    std::filesystem::rename(path_, target, error);
    // On success the file now is the target, so the destructor must not remove it.
    kept_ = !error;
    return kept_;
}

} // namespace iploc::workbook

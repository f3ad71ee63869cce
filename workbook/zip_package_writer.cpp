// Writing a new zip container: entries copied still compressed from a reader, and new entries from
// memory or from a file with a head and a tail around it.
#include "workbook/zip_handles.h"
#include "workbook/zip_package.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace iploc::workbook {
namespace {

// Deflate level of the parts we write. Level 1 deflates a rewritten sheet about three times as
// fast as the default level 6, for files about a fifth larger: saving a large export is bound
// by deflate, and the file is opened once and saved again by whoever edits it next.
constexpr int kDeflateLevel = 1;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An entry's data as libzip reads it while writing the archive: a head in memory, the bytes of a
// file, and a tail in memory.
class PiecesSource {
public:
    PiecesSource(std::string head, std::filesystem::path body, std::string tail)
        : head_(std::move(head)), bodyPath_(std::move(body)), tail_(std::move(tail)) {
        zip_error_init(&error_);
    }
    ~PiecesSource() { zip_error_fini(&error_); }

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<PiecesSource*>(self)->Run(data, length, command);
    }

private:
    zip_int64_t Run(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t Open();
    zip_int64_t Read(char* out, zip_uint64_t length);
    zip_int64_t Stat(zip_stat_t* stat);
    zip_int64_t Fail(int zipError) {
        zip_error_set(&error_, zipError, errno);
        return -1;
    }

    std::string head_;
    std::filesystem::path bodyPath_;
    std::string tail_;
    std::uint64_t bodySize_ = 0;
    std::unique_ptr<std::FILE, FileCloser> body_;
    std::uint64_t position_ = 0;
    zip_error_t error_;
};

zip_int64_t PiecesSource::Run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return Open();
    case ZIP_SOURCE_READ:
        return Read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
        body_.reset();
        return 0;
    case ZIP_SOURCE_STAT:
        return length < sizeof(zip_stat_t) ? Fail(ZIP_ER_INVAL) : Stat(static_cast<zip_stat_t*>(data));
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_FREE:
        delete this;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return Fail(ZIP_ER_OPNOTSUPP);
    }
}

zip_int64_t PiecesSource::Open() {
    std::error_code error;
    bodySize_ = std::filesystem::file_size(bodyPath_, error);
    body_.reset(error ? nullptr : std::fopen(bodyPath_.c_str(), "rb"));
    if (!body_) return Fail(ZIP_ER_OPEN);
    position_ = 0;
    return 0;
}

zip_int64_t PiecesSource::Read(char* out, zip_uint64_t length) {
    std::uint64_t done = 0;
    while (done < length) {
        std::uint64_t got = 0;
        if (position_ < head_.size()) {
            got = std::min<std::uint64_t>(length - done, head_.size() - position_);
            std::memcpy(out + done, head_.data() + position_, got);
        } else if (position_ < head_.size() + bodySize_) {
            const std::uint64_t left = head_.size() + bodySize_ - position_;
            got = std::fread(out + done, 1, std::min<std::uint64_t>(length - done, left), body_.get());
            if (got == 0) return Fail(ZIP_ER_READ); // the file shrank or failed
        } else {
            const std::uint64_t at = position_ - head_.size() - bodySize_;
            got = std::min<std::uint64_t>(length - done, tail_.size() - at);
            if (got == 0) break;
            std::memcpy(out + done, tail_.data() + at, got);
        }
        done += got;
        position_ += got;
    }
    return zip_int64_t(done);
}

zip_int64_t PiecesSource::Stat(zip_stat_t* stat) {
    std::error_code error;
    const std::uint64_t bodySize = std::filesystem::file_size(bodyPath_, error);
    if (error) return Fail(ZIP_ER_READ);
    zip_stat_init(stat);
    stat->size = head_.size() + bodySize + tail_.size();
    stat->mtime = std::time(nullptr);
    stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
}

} // namespace

struct ZipPackageWriter::Entry {
    std::string name;
    const ZipPackageReader* source = nullptr; // copied from here when set
    std::string bytes;                        // the data, or the head of it when `body` is set
    std::filesystem::path body;               // a file whose bytes follow the head
    std::string tail;                         // after the body
};

ZipPackageWriter::ZipPackageWriter() = default;
ZipPackageWriter::~ZipPackageWriter() = default;

void ZipPackageWriter::AddCopy(const ZipPackageReader& source, const std::string& entryName) {
    entries_.push_back({entryName, &source, {}, {}, {}});
}

void ZipPackageWriter::AddBytes(const std::string& entryName, std::string bytes) {
    entries_.push_back({entryName, nullptr, std::move(bytes), {}, {}});
}

void ZipPackageWriter::AddPieces(const std::string& entryName, std::string head,
                                 const std::filesystem::path& body, std::string tail) {
    entries_.push_back({entryName, nullptr, std::move(head), body, std::move(tail)});
}

bool ZipPackageWriter::Commit(const std::filesystem::path& path) {
    int error = 0;
    ZipPtr zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) return false;
    for (Entry& entry : entries_) {
        zip_source_t* source = nullptr;
        if (entry.source) {
            zip_t* from = entry.source->Handle();
            const zip_int64_t index = zip_name_locate(from, entry.name.c_str(), ZIP_FL_ENC_RAW);
            if (index < 0) return false;
            source = zip_source_zip(zip.get(), from, zip_uint64_t(index), 0, 0, -1);
        } else if (!entry.body.empty()) {
            auto pieces =
                std::make_unique<PiecesSource>(std::move(entry.bytes), entry.body, std::move(entry.tail));
            source = zip_source_function(zip.get(), &PiecesSource::Callback, pieces.get());
            if (source) pieces.release(); // the source frees it
        } else {
            source = zip_source_buffer(zip.get(), entry.bytes.data(), entry.bytes.size(), 0);
        }
        if (source == nullptr) return false;
        const zip_int64_t added = zip_file_add(zip.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (added < 0) return zip_source_free(source), false;
        if (!entry.source &&
            zip_set_file_compression(zip.get(), zip_uint64_t(added), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
            return false;
    }
    if (zip_close(zip.get()) != 0) return false;
    zip.release(); // zip_close freed it
    return true;
}

} // namespace iploc::workbook

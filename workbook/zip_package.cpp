// Reading the zip container: the archive, its entry names, and entries inflated under a cap.
#include "workbook/zip_package.h"

#include "workbook/zip_handles.h"

#include <algorithm>

namespace iploc::workbook {
namespace {

// Folds ASCII letters only, so bytes of 0x80 and above compare exactly.
bool EqualsAsciiCaseless(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x | 0x20 : x) == (y >= 'A' && y <= 'Z' ? y | 0x20 : y);
           });
}

// A null source means creating it failed. If opening fails, the source is freed here, and the
// libzip error detail is discarded, so callers see only nullptr.
zip_t* OpenSource(zip_source_t* source, zip_error_t& error) {
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (source && !zip) zip_source_free(source);
    zip_error_fini(&error);
    return zip;
}

zip_t* OpenArchive(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source reads bytes in place and does not free them, so the bytes must outlive the
    // archive. Archive keeps both together for this.
    return OpenSource(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), error);
}

zip_t* OpenArchiveFile(const std::filesystem::path& path) {
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 read the whole file.
    return OpenSource(zip_source_file_create(path.c_str(), 0, -1, &error), error);
}

// The entry opened in `zip` (which `ownArchive`, when given, owns); nullptr with `error` set when
// it is missing, its header gives more than `maxSize` or it does not open.
std::unique_ptr<ZipEntryStream> OpenEntry(zip_t* zip, std::string_view entryName, std::size_t maxSize,
                                          PartError& error, ZipPtr ownArchive = nullptr) {
    // Looks up the exact stored name as raw bytes. FindEntry gives that name for a part name.
    const zip_int64_t index = zip_name_locate(zip, std::string(entryName).c_str(), ZIP_FL_ENC_RAW);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0)
        return error = PartError::Missing, nullptr;
    // Without a known size the cap cannot be checked, so the entry is refused.
    if (!(stat.valid & ZIP_STAT_SIZE)) return error = PartError::Damaged, nullptr;
    // The cap is checked against the header before anything is inflated. ZipEntryStream then makes
    // the data end exactly at that size.
    if (stat.size > maxSize) return error = PartError::TooLarge, nullptr;
    auto handles = std::make_unique<ZipEntryStream::Handles>();
    handles->file.reset(zip_fopen_index(zip, zip_uint64_t(index), 0));
    if (!handles->file) return error = PartError::Damaged, nullptr;
    // In Handles, ownArchive is declared before file, so the file closes before its archive view.
    handles->ownArchive = std::move(ownArchive);
    error = PartError::None;
    return std::make_unique<ZipEntryStream>(std::move(handles), stat.size);
}

std::optional<std::string> ReadEntry(zip_t* zip, std::string_view entryName, std::size_t maxSize,
                                     PartError& error) {
    auto stream = OpenEntry(zip, entryName, maxSize, error);
    if (!stream) return std::nullopt;
    std::string content(std::size_t(stream->Size()), '\0');
    std::size_t filled = 0;
    while (true) {
        const std::ptrdiff_t got = stream->Read(content.data() + filled, content.size() - filled);
        if (got < 0) return error = stream->error(), std::nullopt;
        // Read returns 0 only after exactly Size() bytes, so content is full at this point.
        if (got == 0) return content;
        filled += std::size_t(got);
    }
}

} // namespace

struct ZipPackageReader::Archive {
    std::string bytes;          // the archive reads from these,
    std::filesystem::path path; // or from this file when it is set
    ZipPtr zip;

    // Opens a new, independent libzip view over the same bytes or file, so each reader can have
    // its own.
    zip_t* OpenView() const { return path.empty() ? OpenArchive(bytes) : OpenArchiveFile(path); }
};

std::unique_ptr<ZipPackageReader> ZipPackageReader::Open(std::string bytes) {
    auto archive = std::make_unique<Archive>();
    archive->bytes = std::move(bytes);
    return FromArchive(std::move(archive));
}

std::unique_ptr<ZipPackageReader> ZipPackageReader::OpenFile(const std::filesystem::path& path) {
    auto archive = std::make_unique<Archive>();
    archive->path = path;
    return FromArchive(std::move(archive));
}

std::unique_ptr<ZipPackageReader> ZipPackageReader::FromArchive(std::unique_ptr<Archive> archive) {
    archive->zip.reset(archive->OpenView());
    if (!archive->zip) return nullptr;
    std::unique_ptr<ZipPackageReader> reader(new ZipPackageReader(std::move(archive)));
    zip_t* zip = reader->archive_->zip.get();
    // Names are gathered once. If libzip cannot give any one of them, the open fails.
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) return nullptr;
        reader->names_.emplace_back(name);
    }
    return reader;
}

ZipPackageReader::ZipPackageReader(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
ZipPackageReader::~ZipPackageReader() = default;

zip_t* ZipPackageReader::Handle() const {
    return archive_->zip.get();
}

std::string ZipPackageReader::FindEntry(std::string_view partName) const {
    // A part name's leading '/' is dropped. An exact match wins before a caseless one, so entries
    // that differ only in case resolve predictably.
    if (!partName.empty() && partName.front() == '/') partName.remove_prefix(1);
    for (const auto& name : names_)
        if (name == partName) return name;
    for (const auto& name : names_)
        if (EqualsAsciiCaseless(name, partName)) return name;
    return {};
}

std::optional<std::string> ZipPackageReader::Read(std::string_view entryName, std::size_t maxSize,
                                                  PartError* error) const {
    // Stands in for the error when the caller passes none.
    PartError ignored;
    return ReadEntry(archive_->zip.get(), entryName, maxSize, error ? *error : ignored);
}

std::optional<std::string> ZipPackageReader::ReadBeside(std::string_view entryName, std::size_t maxSize,
                                                        PartError* error) const {
    PartError ignored;
    PartError& why = error ? *error : ignored;
    // This view lives only for the call and closes on return.
    ZipPtr own(archive_->OpenView());
    if (!own) return why = PartError::Damaged, std::nullopt;
    return ReadEntry(own.get(), entryName, maxSize, why);
}

std::unique_ptr<ZipEntryStream> ZipPackageReader::OpenStream(std::string_view entryName, std::size_t maxSize,
                                                             PartError& error) const {
    ZipPtr own(archive_->OpenView());
    if (!own) return error = PartError::Damaged, nullptr;
    zip_t* zip = own.get();
    // zip is taken before own is moved, because OpenEntry receives the view and then owns it.
    return OpenEntry(zip, entryName, maxSize, error, std::move(own));
}

ZipEntryStream::ZipEntryStream(std::unique_ptr<Handles> handles, std::uint64_t size)
    : handles_(std::move(handles)), size_(size) {}
ZipEntryStream::~ZipEntryStream() = default;

std::ptrdiff_t ZipEntryStream::Read(char* buffer, std::size_t size) {
    // Once a read has failed, every later read fails too.
    if (error_ != PartError::None) return -1;
    zip_file_t* file = handles_->file.get();
    if (read_ == size_) {
        // The header's size is what the cap trusts: the data must end exactly there (and libzip
        // checks the checksum on reaching the end).
        char extra;
        // At the header's size, one more byte is requested. Zero bytes means the data really ends
        // there. Anything more means the data is longer than the header said.
        if (zip_fread(file, &extra, 1) == 0) return 0;
        error_ = PartError::Damaged;
        return -1;
    }
    // Never asks for more than remains of the header's size. If zip_fread returns 0 before that
    // point, the data is shorter than the header.
    const zip_int64_t got = zip_fread(file, buffer, std::min<std::uint64_t>(size, size_ - read_));
    if (got <= 0) {
        error_ = PartError::Damaged;
        return -1;
    }
    // For example, with a size of 10 and reads of 6 and 4, read_ reaches 10 and the next call
    // returns 0.
    read_ += std::uint64_t(got);
    return std::ptrdiff_t(got);
}

} // namespace iploc::workbook

// Reading and writing the zip container of an .xlsx package through libzip.
//
// The reader works on the file's bytes held in memory, so the file on disk is opened only once
// and never written; or, for a read-only pass, on the file itself, which libzip then reads piece
// by piece. Every part is read with a cap on its inflated size: a part that claims or inflates to
// more is refused, which stops zip bombs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip; // libzip's archive

namespace iploc::workbook {

// Why a part could not be read.
enum class PartError {
    None,
    Missing,  // no such entry
    TooLarge, // its header gives more than the cap allows
    Damaged,  // it does not inflate, fails its checksum, or its data and its header disagree
};

class ZipEntryStream;

class ZipPackageReader {
public:
    // nullptr when `bytes` is not a readable zip archive.
    static std::unique_ptr<ZipPackageReader> Open(std::string bytes);
    // The same on the file at `path`, which is read when parts are read.
    static std::unique_ptr<ZipPackageReader> OpenFile(const std::filesystem::path& path);
    ~ZipPackageReader();
    ZipPackageReader(const ZipPackageReader&) = delete;
    ZipPackageReader& operator=(const ZipPackageReader&) = delete;

    // Entry names in the archive's order.
    const std::vector<std::string>& EntryNames() const { return names_; }
    // The name as stored for `partName` (compared without regard to ASCII case, as package
    // part names are); empty when there is no such entry.
    std::string FindEntry(std::string_view partName) const;
    // The inflated entry; nullopt when it is missing, damaged or larger than `maxSize`, and then
    // `error` (when given) says which.
    std::optional<std::string> Read(std::string_view entryName, std::size_t maxSize,
                                    PartError* error = nullptr) const;
    // The same through a second view of the archive, so that it may run on another thread
    // beside Read (one libzip archive must not be read from two threads at once).
    std::optional<std::string> ReadBeside(std::string_view entryName, std::size_t maxSize,
                                          PartError* error = nullptr) const;
    // The entry opened for reading piece by piece (through a view of its own, like ReadBeside);
    // nullptr, with `error` set, when it cannot be.
    std::unique_ptr<ZipEntryStream> OpenStream(std::string_view entryName, std::size_t maxSize,
                                               PartError& error) const;

private:
    struct Archive;
    explicit ZipPackageReader(std::unique_ptr<Archive> archive);
    static std::unique_ptr<ZipPackageReader> FromArchive(std::unique_ptr<Archive> archive);
    friend class ZipPackageWriter;
    ::zip* Handle() const; // for copying entries

    std::unique_ptr<Archive> archive_;
    std::vector<std::string> names_;
};

// One entry inflated piece by piece, never more than its header gives nor more than its cap.
class ZipEntryStream {
public:
    struct Handles; // libzip's, opaque here
    ZipEntryStream(std::unique_ptr<Handles> handles, std::uint64_t size);
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    // Fills `buffer` with up to `size` bytes and returns how many; 0 at the end of the entry, -1
    // when it fails (error() says why).
    std::ptrdiff_t Read(char* buffer, std::size_t size);
    PartError error() const { return error_; }
    // The inflated size its header gives.
    std::uint64_t Size() const { return size_; }

private:
    std::unique_ptr<Handles> handles_;
    std::uint64_t size_ = 0; // as the header gives it
    std::uint64_t read_ = 0;
    PartError error_ = PartError::None;
};

// Builds a new archive from entries copied from a reader and entries given as bytes.
class ZipPackageWriter {
public:
    ZipPackageWriter();
    ~ZipPackageWriter();
    ZipPackageWriter(const ZipPackageWriter&) = delete;
    ZipPackageWriter& operator=(const ZipPackageWriter&) = delete;

    // Copies the entry, still compressed, from `source` (which must outlive Commit).
    void AddCopy(const ZipPackageReader& source, const std::string& entryName);
    // Adds an entry with these bytes, deflated.
    void AddBytes(const std::string& entryName, std::string bytes);
    // Adds an entry of `head`, the bytes of the file at `body` (which must stay until Commit) and
    // `tail`, deflated as it is written: the body is never held in memory.
    void AddPieces(const std::string& entryName, std::string head, const std::filesystem::path& body,
                   std::string tail);
    // Writes the archive to `path` (through a temporary file that replaces it at the end);
    // false when anything failed, in which case the file at `path` is left as it was.
    bool Commit(const std::filesystem::path& path);

private:
    struct Entry;
    std::vector<Entry> entries_;
};

} // namespace iploc::workbook

// Writing a new zip container: entries copied still compressed from a reader, and new entries.
#include "workbook/zip_handles.h"
#include "workbook/zip_package.h"

namespace iploc::workbook {
namespace {

// Deflate level of the parts we write. Level 1 deflates a rewritten sheet about three times as
// fast as the default level 6, for files about a fifth larger: saving a large export is bound
// by deflate, and the file is opened once and saved again by whoever edits it next.
constexpr int kDeflateLevel = 1;

} // namespace

struct ZipPackageWriter::Entry {
    std::string name;
    const ZipPackageReader* source = nullptr; // copied from here when set
    std::string bytes;
};

ZipPackageWriter::ZipPackageWriter() = default;
ZipPackageWriter::~ZipPackageWriter() = default;

void ZipPackageWriter::AddCopy(const ZipPackageReader& source, const std::string& entryName) {
    entries_.push_back({entryName, &source, {}});
}

void ZipPackageWriter::AddBytes(const std::string& entryName, std::string bytes) {
    entries_.push_back({entryName, nullptr, std::move(bytes)});
}

bool ZipPackageWriter::Commit(const std::filesystem::path& path) {
    int error = 0;
    ZipPtr zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) return false;
    for (const Entry& entry : entries_) {
        zip_source_t* source = nullptr;
        if (entry.source) {
            zip_t* from = entry.source->Handle();
            const zip_int64_t index = zip_name_locate(from, entry.name.c_str(), ZIP_FL_ENC_RAW);
            if (index < 0) return false;
            source = zip_source_zip(zip.get(), from, zip_uint64_t(index), 0, 0, -1);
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

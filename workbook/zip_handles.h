// libzip's handles owned by RAII types, for the zip reader and writer (kept out of the public
// zip_package.h).
#pragma once

#include "workbook/zip_package.h"

#include <memory>
#include <zip.h>

namespace iploc::workbook {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct ZipEntryStream::Handles {
    ZipPtr ownArchive; // the stream's own view of the archive, when it has one
    ZipFilePtr file;
};

} // namespace iploc::workbook

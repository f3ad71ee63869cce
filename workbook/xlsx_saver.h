// Saving an .xlsx workbook under a new name: the package is copied entry by entry, and only
// the sheets that have written cells are rewritten (see sheet_writer.h), through files beside the
// target that hold their rows.
#pragma once

#include "workbook/workbook.h"
#include "workbook/xlsx_package.h"
#include "workbook/zip_package.h"

#include <filesystem>
#include <vector>

namespace iploc::workbook {

struct LoadedSheet;

// `sheets` follows layout.sheets; an entry is nullptr for a sheet never loaded. `rows`, when
// given, are streamed into the first sheet; `added` become further sheets after the package's own.
bool SaveXlsxPackage(const ZipPackageReader& package, const PackageLayout& layout,
                     const std::vector<const LoadedSheet*>& sheets, const std::filesystem::path& path,
                     const StreamedRows* rows = nullptr, const std::vector<ValueSheet>& added = {});

} // namespace iploc::workbook

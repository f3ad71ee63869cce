// Sheets a save adds after a workbook's own sheets (the export's summary sheet): their names, and
// the parts that carry them into a copied .xlsx package.
#pragma once

#include "workbook/workbook.h"
#include "workbook/xlsx_package.h"
#include "workbook/zip_package.h"

#include <string>
#include <string_view>
#include <vector>

namespace iploc::workbook {

// `wanted` (UTF-8) as a sheet name that none of `taken` holds (compared without regard to ASCII
// case, as spreadsheets compare them): "统计", else "统计 (2)", "统计 (3)", ...; cut so the name
// keeps within the 31 characters a sheet name may have. A name a spreadsheet refuses (empty, or
// holding one of : \ / ? * [ ], or starting or ending with an apostrophe) becomes "Sheet<n>".
std::string UniqueSheetName(std::string_view wanted, const std::vector<std::string>& taken);

// The parts of a package that list its sheets, as the saved package is to hold them.
struct SheetListParts {
    std::string contentTypes;
    std::string workbook;
    std::string workbookRels;
};

// A part the saved package gets that the source does not have.
struct NewPart {
    std::string entry;
    std::string bytes;
};

// Adds `sheets` after the package's own sheets: a worksheet part for each (appended to `parts`,
// beside the first sheet's part), and its content type, its relationship from the workbook part
// and its entry in the workbook part's sheet list, edited into `lists`. False, with `lists` left
// as it was, when one of the list parts does not parse.
bool AddSheetsToPackage(const ZipPackageReader& package, const PackageLayout& layout,
                        const std::vector<ValueSheet>& sheets, SheetListParts& lists,
                        std::vector<NewPart>& parts);

} // namespace iploc::workbook

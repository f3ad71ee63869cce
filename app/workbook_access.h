// The workflows' access to a workbook: column A of its first sheet for the batch run, and
// the copy with the stored records that the export saves. The one place where a workbook is
// opened and closed for the workflows.
#pragma once

#include "app/address_source.h"
#include "store/record_store.h"
#include "text/text.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace iploc {

class WorkbookAutomation;

// Column A of the first sheet of the workbook at `path` (code page 936 text, as typed in the
// edit box). A workbook that cannot be opened reads as an empty column.
class WorkbookAddresses : public AddressSource {
public:
    explicit WorkbookAddresses(const Text& path);
    ~WorkbookAddresses() override;
    Text AddressOfRow(std::int64_t row) override;

private:
    std::unique_ptr<WorkbookAutomation> workbook_;
};

// Saves a copy of the workbook at `sourcePath` as a new .xlsx at `target` with rows 1..N of
// columns A to F holding the records that `next` yields, in order; every other cell as the
// sheet held it. A workbook that cannot be opened gives a new one. False when nothing was saved.
using RecordSource = std::function<bool(ResultRecord& record)>;
bool SaveWithRecords(const Text& sourcePath, const std::filesystem::path& target, const RecordSource& next);

} // namespace iploc

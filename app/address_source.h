// Where a batch run reads its addresses: the text of cell A<row> of a workbook's first sheet.
// The lookup pipeline needs nothing else of the workbook, so it sees only this.
#pragma once

#include "text/text.h"

#include <cstdint>

namespace iploc {

class AddressSource {
public:
    virtual ~AddressSource() = default;
    // The text of row `row` (from 1), exactly as the cell shows it; empty text for an empty
    // cell or a row past the end. Called from one thread at a time.
    virtual Text AddressOfRow(std::int64_t row) = 0;
};

} // namespace iploc

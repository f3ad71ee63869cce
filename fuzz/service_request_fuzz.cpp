// The bytes a client sends to iploc-service, read the way a connection reads them: the
// request line checks, Beast's parser with the service's limits, then the lookup target.
//
// Input: one byte giving the size of the pieces the bytes arrive in (1-256), then the bytes.
#include "fuzz/fuzz_input.h"
#include "location_service/request_reader.h"
#include "location_service/request_target.h"

#include <algorithm>
#include <cstring>

namespace {

using iploc::RequestReader;
using iploc::fuzz::Expect;

void CheckRequest(const RequestReader::Request& request) {
    const std::string_view target = request.target();
    const iploc::LookupTarget lookup = iploc::ParseLookupTarget(target);
    Expect(!lookup.ip || lookup.ip->size() <= target.size(), "a decoded parameter is never longer");
    Expect(!lookup.ip || lookup.isLookup, "only the lookup path has an ip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = std::size_t{data[0]} + 1;
    std::string_view bytes = iploc::fuzz::AsView(data + 1, size - 1);
    RequestReader reader;
    for (;;) {
        const auto outcome = reader.Parse();
        if (outcome == RequestReader::Outcome::Complete) {
            CheckRequest(reader.request());
            reader.NextRequest();
            continue;
        }
        if (outcome == RequestReader::Outcome::Refused) {
            const int status = reader.refusedStatus();
            Expect(status == 400 || status == 413 || status == 414 || status == 431, "a known refusal");
            return 0;
        }
        if (bytes.empty()) return 0;
        const auto room = reader.Prepare();
        Expect(room.size() > 0, "a reader that needs more bytes has room for them");
        const std::size_t piece = std::min({chunk, room.size(), bytes.size()});
        std::memcpy(room.data(), bytes.data(), piece);
        reader.Commit(piece);
        bytes.remove_prefix(piece);
    }
}

// Any input either fails to parse or gives a Root Data within the reader's
// limits whose byte form parses back to the same record.
#include "host/arbitrary_data.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zub::RootData r;
    if (!zub::ParseRootData(data, size, r))
        return 0;
    if (r.links.size() > zub::kMaxRootLinks)
        std::abort();
    for (const zub::RootLink& link : r.links)
        if (link.chain < 0 || link.slot < 0 || link.slot > 7 || std::isnan(link.x) || std::isnan(link.y) ||
            link.name.size() > zub::kMaxRootNameBytes)
            std::abort();
    const std::vector<uint8_t> again = zub::SerializeRootData(r);
    if (again.size() > size)
        std::abort();
    zub::RootData back;
    if (!zub::ParseRootData(again.data(), again.size(), back) || !(back == r))
        std::abort();
    return 0;
}

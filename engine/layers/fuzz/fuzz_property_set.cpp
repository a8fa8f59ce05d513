// Feeds arbitrary bytes to the property-set parser as a summary stream.
// Whatever it reads must hold only properties whose values lie inside it.
#include <cstdint>
#include <cstdlib>

#include "engine/layers/records/property_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VQ::CPropertySet set;
    if (!set.Read(data, size)) return 0;
    for (const VQ::CPropertySection& s : set.sections)
        for (const VQ::CProperty& p : s.properties)
            if (p.value.size() > size) std::abort();
    return 0;
}

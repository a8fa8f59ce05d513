// Feeds arbitrary bytes to the label-text and system-information readers
// (the first byte picks which).
#include <cstdint>

#include "document/fuzz/fuzz_setup.h"
#include "document/label_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    VQ::MemArc in(data + 1, static_cast<std::int32_t>(size - 1));
    try {
        if (data[0] & 1) {
            CSystemInfoData system;
            system.Read(in);
        } else {
            CLabelInfoData label;
            label.Read(in);
        }
    } catch (VQ::Err) {
    }
    return 0;
}

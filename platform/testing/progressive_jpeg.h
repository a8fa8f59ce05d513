#pragma once
// A grey progressive JPEG of the given size and number of scans: a DC scan,
// then AC scans that end every block at once. Valid, cheap to write, and as
// costly to decode per scan as any other.
#include <cstdint>
#include <vector>

namespace platform::testing {

inline std::vector<std::uint8_t> ProgressiveJpeg(int width, int height, int scans) {
    std::vector<std::uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    j.insert(j.end(), 64, 1);  // a flat quantisation table
    const std::vector<std::uint8_t> frame = {0xFF, 0xC2, 0x00, 0x0B, 0x08, std::uint8_t(height >> 8),
                                             std::uint8_t(height), std::uint8_t(width >> 8), std::uint8_t(width),
                                             0x01, 0x01, 0x11, 0x00};
    j.insert(j.end(), frame.begin(), frame.end());
    for (std::uint8_t tableClass : {0x00, 0x10}) {  // one code, for the symbol 0
        j.insert(j.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
        j.insert(j.end(), 16, 0);
    }
    for (int s = 0; s < scans; ++s) {
        j.insert(j.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00});
        j.insert(j.end(), {std::uint8_t(s == 0 ? 0 : 1), std::uint8_t(s == 0 ? 0 : 63), 0x00});
        if (s == 0) j.insert(j.end(), {0x00, 0x00});  // every block's DC the same
    }
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

}  // namespace platform::testing

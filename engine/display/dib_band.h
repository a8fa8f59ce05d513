#pragma once
// Bands of 64 rows as bottom-up 24-bit bitmaps: the layout every drawing
// host copies to its device. Row r of a tile lands in band row 63 - r; each
// pixel is blue, green, red; rows are padded to four bytes.

#include <cstdint>

#include "engine/pixels/pix_blk.h"

namespace VQ {

constexpr int kBandRows = 64;
constexpr int kMaxBandWidth = 2048;

// ((width x 3 + 3) / 4) x 4.
constexpr int DibStride(int width) { return ((width * 3 + 3) / 4) * 4; }

// ceil(width / 64) x 64, 2048 at most; 0 for no width.
constexpr int BandWidthFor(int width) {
    if (width <= 0) return 0;
    const int b = (width + 63) / 64 * 64;
    return b > 2111 ? kMaxBandWidth : b;
}

// Writes a 64 x 64 tile into the columns 64 x column .. + 63 of a band of
// `stride` bytes a row; a uniform plane writes its value's high byte.
void PackBandTile(const PixBlk8Triple& tile, std::uint8_t* band, int stride, int column);

// The same from three 8-bit planes of width x height (rows top-down) into
// a bottom-up bitmap of `height` rows.
void PackPlanes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, int width,
                int height, std::uint8_t* out, int stride);

}  // namespace VQ

#pragma once
// Packed device-independent bitmaps (DIBs) and raster layers: the form in
// which pictures travel through the clipboard. DIBs from other programs are
// untrusted; every size is checked against the block before a byte is read.

#include <cstdint>
#include <memory>

namespace VQ {

class FBitmap;
class GlobalMemory;
class PixBlk16Triple;

// Bytes of one 24-bit row: (width * 3 + 3) / 4 * 4.
std::int64_t DibRowBytes24(std::int64_t width);
// Pixel bytes of a 24-bit DIB of width x height (64-bit, never overflows).
std::int64_t DibImageBytes24(std::int64_t width, std::int64_t height);
// The pixels-per-metre field written for a layer's scale (dots per inch):
// trunc(dpi * 39.361111f), 2834 when dpi < 1.
std::int32_t DibPelsPerMeter(std::int32_t dpi);
// The layer scale read from a pixels-per-metre field: ppm * 0.025405787f
// rounded to the nearest whole value, as int16.
std::int16_t DibScaleFromPelsPerMeter(std::int32_t pelsPerMeter);
// Dots per inch reported for a pixels-per-metre field:
// (ppm * 72 + 36) * 0.00035285816f rounded to the nearest whole value.
std::int32_t DibResolution(std::int32_t pelsPerMeter);

// Largest width or height accepted from a DIB; bigger pictures are refused
// rather than allocated.
inline constexpr std::int32_t kDibMaxSide = 32767;

// Width, height, resolution (dots per inch) and bit count of a packed DIB;
// each output may be null. False for no block or a header that does not fit
// its block (outputs untouched).
bool DibGetInfo(GlobalMemory* memory, std::int32_t* width, std::int32_t* height,
                std::int32_t* resolution, std::int32_t* bitCount);

// A new layer from a packed DIB (caller owns it): 1, 4, 16, 24 and 32 bits
// make an RGB layer, 8 bits an indexed layer with the DIB's colours. Null for
// another depth, run-length compression, an empty or oversized picture, or a
// DIB whose header, colours, masks or rows reach past its block. Rows stored
// top-down (negative height) are read as such.
FBitmap* DibToBitmap(GlobalMemory* memory);

// A 24-bit packed DIB of the layer composited over the background tile
// (three 16-bit blocks, usually uniform), rows bottom-up; null when the
// block cannot be had.
std::unique_ptr<GlobalMemory> BitmapToDib(FBitmap& layer, const PixBlk16Triple& background);

}  // namespace VQ

#pragma once
// The header of a packed device-independent bitmap (DIB): the 40-byte
// information header or the older 12-byte core header, then the colour
// table, optionally three bit-field masks, then the pixel rows. Packed DIBs
// come from outside (the clipboard, picture conversions), so the reader
// refuses any header whose sizes would reach past its block.

#include <cstddef>
#include <cstdint>
#include <span>

namespace VQ {

class GlobalMemory;

inline constexpr std::int32_t kDibInfoHeaderBytes = 40;
inline constexpr std::int32_t kDibCoreHeaderBytes = 12;
inline constexpr std::int32_t kDibBitFields = 3;  // compression: three masks follow the header

// The information header's fields, little-endian in the block. A core header
// is held in the same 40 bytes as copied; its own fields are reached through
// the Core accessors.
struct DibHeader {
    std::int32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows stored top-down
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::int32_t compression = 0;
    std::int32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::int32_t colorsUsed = 0;
    std::int32_t colorsImportant = 0;

    bool IsCore() const { return size == kDibCoreHeaderBytes; }
    // The core header's u16 fields at offsets 4, 6, 8 and 10.
    std::uint16_t CoreWidth() const { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(width)); }
    std::uint16_t CoreHeight() const { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(width) >> 16); }
    std::uint16_t CorePlanes() const { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(height)); }
    std::uint16_t CoreBitCount() const {
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(height) >> 16);
    }
};

// Copies the header out of a packed DIB and completes it: for an information
// header an image size of 0 becomes the size of the padded rows, and a
// colours-used count of 0 the count the bit depth implies. False for no
// block, and for a header the block cannot hold: a block too small for its
// header, a negative width, colour count or image size, sizes past 2^31, or
// a header, colour table, masks and rows (uncompressed and bit-field forms)
// that reach past the block. On false the header is all zero.
bool ReadDibHeader(GlobalMemory* block, DibHeader& out);
// The same over the bytes of a locked block.
bool ReadDibHeader(std::span<const std::uint8_t> bytes, DibHeader& out);

// Entries of the colour table: a non-zero colours-used count of an
// information header as it stands, else 2, 16 or 256 for 1, 4 or 8 bits and
// 0 for any other depth.
std::int32_t DibColorCount(const DibHeader& header);
// The colour table's bytes: 3 per entry after a core header, else 4.
std::int64_t DibPaletteBytes(const DibHeader& header);
// Bytes of one pixel row, padded to a multiple of 4.
std::int64_t DibRowBytes(const DibHeader& header);

}  // namespace VQ

/*
 * Parses a little-endian DIB header from a memory block. The header is accepted only when it, its
 * colour table, any bit-field masks and, for uncompressed rows, the pixel rows fit inside the
 * block. ReadDibHeader copies up to 40 bytes into a zeroed buffer and decodes them. For a non-core
 * header it fills in a zero image size or colour count, then runs the fit check. DibColorCount,
 * DibPaletteBytes and DibRowBytes give the sizes for both header forms, and any failure leaves out
 * default-constructed.
 */
#include "engine/core/dib_header.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <limits>

#include "engine/core/global_memory.h"

namespace VQ {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kBitFieldMaskBytes = 12;

std::int32_t Int32At(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

std::uint16_t Uint16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

DibHeader Decode(const std::uint8_t bytes[kDibInfoHeaderBytes]) {
    DibHeader h;
    h.size = Int32At(bytes);
    h.width = Int32At(bytes + 4);
    h.height = Int32At(bytes + 8);
    h.planes = Uint16At(bytes + 12);
    h.bitCount = Uint16At(bytes + 14);
    h.compression = Int32At(bytes + 16);
    h.imageSize = Int32At(bytes + 20);
    h.xPelsPerMeter = Int32At(bytes + 24);
    h.yPelsPerMeter = Int32At(bytes + 28);
    h.colorsUsed = Int32At(bytes + 32);
    h.colorsImportant = Int32At(bytes + 36);
    return h;
}

// Only 1, 4 and 8 bits per pixel have an implied palette; other depths give 0 entries.
std::int32_t ColorCountForBits(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// Rows of the pixel data; -1 when the height cannot be a row count.
std::int64_t RowCount(const DibHeader& h) {
    if (h.IsCore()) return h.CoreHeight();
    // A negative height counts as its absolute value; INT32_MIN is refused.
    return h.height == std::numeric_limits<std::int32_t>::min() ? -1 : std::abs(std::int64_t{h.height});
}

// Whether the header, colour table, masks and (for the forms whose rows
// have a known size) the rows fit in blockBytes.
bool FitsInBlock(const DibHeader& h, std::size_t blockBytes) {
    const std::int64_t rows = RowCount(h);
    const std::int64_t rowBytes = DibRowBytes(h);
    if (rows < 0 || rowBytes < 0) return false;
    // The masks sit at bytes 40-51: after a 40-byte header, inside a longer one.
    std::int64_t need = std::int64_t{h.size};
    if (!h.IsCore() && h.compression == kDibBitFields)
        need = std::max<std::int64_t>(need, kDibInfoHeaderBytes + kBitFieldMaskBytes);
    need += DibPaletteBytes(h);
    // Compressed forms have no fixed row size, so their pixel bytes are not counted.
    const bool plainRows = h.IsCore() || h.compression == 0 || h.compression == kDibBitFields;
    if (plainRows) {
        if (rows > 0 && rowBytes > kInt32Max / rows) return false;
        need += rowBytes * rows;
    }
    // For example, an 8-bit 10×3 info header needs 40 + 256 × 4 + 12 × 3 = 1100 bytes.
    return need <= kInt32Max && static_cast<std::uint64_t>(need) <= blockBytes;
}

bool CompleteInfoHeader(DibHeader& h) {
    if (h.width < 0 || h.colorsUsed < 0 || h.imageSize < 0) return false;
    const std::int64_t rows = RowCount(h);
    if (rows < 0) return false;
    // A zero image size is computed from the row size with the same overflow guard, whatever the
    // compression.
    if (h.imageSize == 0) {
        const std::int64_t rowBytes = DibRowBytes(h);
        if (rows > 0 && rowBytes > kInt32Max / rows) return false;
        h.imageSize = static_cast<std::int32_t>(rowBytes * rows);
    }
    // colorsUsed is 0 here, so DibColorCount falls back to the bit-depth count, at most 256.
    if (h.colorsUsed == 0) h.colorsUsed = DibColorCount(h) & 0xFFFF;
    return true;
}

}  // namespace

bool ReadDibHeader(std::span<const std::uint8_t> bytes, DibHeader& out) {
    out = DibHeader{};
    if (bytes.size() < static_cast<std::size_t>(kDibCoreHeaderBytes)) return false;
    // A core DIB of a small picture may be shorter than 40 bytes: what the
    // block lacks reads as zero.
    std::uint8_t copy[kDibInfoHeaderBytes] = {};
    std::memcpy(copy, bytes.data(), std::min<std::size_t>(bytes.size(), kDibInfoHeaderBytes));
    DibHeader h = Decode(copy);
    if (!h.IsCore()) {
        // A non-core header must be fully present and declare at least 40 bytes, so its fields
        // come from the block rather than the zero padding.
        if (bytes.size() < static_cast<std::size_t>(kDibInfoHeaderBytes) || h.size < kDibInfoHeaderBytes) return false;
        if (!CompleteInfoHeader(h)) return false;
    }
    if (!FitsInBlock(h, bytes.size())) return false;
    out = h;
    return true;
}

bool ReadDibHeader(GlobalMemory* block, DibHeader& out) {
    if (!block) {
        out = DibHeader{};
        return false;
    }
    GlobalMemoryLock lock(*block);
    return ReadDibHeader(std::span<const std::uint8_t>(lock.Bytes()), out);
}

std::int32_t DibColorCount(const DibHeader& header) {
    if (header.IsCore()) return ColorCountForBits(header.CoreBitCount());
    if (header.colorsUsed != 0) return header.colorsUsed;
    return ColorCountForBits(header.bitCount);
}

std::int64_t DibPaletteBytes(const DibHeader& header) {
    return std::int64_t{DibColorCount(header)} * (header.IsCore() ? 3 : 4);
}

std::int64_t DibRowBytes(const DibHeader& header) {
    const std::int64_t bits = header.IsCore() ? header.CoreBitCount() : header.bitCount;
    const std::int64_t width = header.IsCore() ? header.CoreWidth() : header.width;
    if (width < 0) return -1;
    // Rows are padded to whole 32-bit words: 24 bits × 5 pixels = 120 bits, and (120 + 31) / 32 ×
    // 4 = 16 bytes.
    return (bits * width + 31) / 32 * 4;
}

}  // namespace VQ

/*
 * Converts packed DIB bytes held in a GlobalMemory block to a layer bitmap and back. DibToBitmap
 * checks the header and geometry through Layout, then feeds each image row to PutRow as 16-bit
 * samples, taking rows bottom-up unless the height is negative. 8-bit pixels go to an indexed
 * layer carrying the DIB's palette; 1, 4, 16, 24 and 32-bit pixels go through RowConverter to an
 * RGB layer. BitmapToDib composites the layer over a background tile by tile into a new 24-bit
 * bottom-up DIB. The remaining functions carry resolution between pixels per meter, dpi and the
 * layer's scale.
 */
#include "platform/dib_conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/dib_header.h"
#include "engine/core/global_memory.h"
#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

// Little-endian read of four bytes, whatever the host byte order.
std::uint32_t U32At(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Little-endian write; a negative value is stored as its two's-complement bit pattern.
void PutI32(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// One channel of a bit-field pixel: shift = trailing zeros of the mask, bits =
// the run of ones above it. A zero mask reads as 0.
struct BitField {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // A mask of 0x03E0 gives shift 5 and bits 5; only the lowest run of ones is counted.
    explicit BitField(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::countr_one(m >> shift);
    }
    // Widened to 8 bits by repeating the value's bits, then to 16.
    std::uint16_t Sample(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        const std::uint32_t c = (pixel & mask) >> shift;
        std::uint32_t v;
        if (bits >= 8) {
            // Wider than 8 bits: only the top 8 are kept.
            v = c >> (bits - 8);
        } else {
            // Fewer than 8 bits: the value moves to the top and its bits are copied down until 8
            // are filled. For 5 bits, 31 becomes 248, then 248 | 7 = 255, and 255 * 257 = 0xFFFF,
            // so a full channel reaches full intensity.
            v = c << (8 - bits);
            for (int filled = bits; filled < 8; filled += bits) v |= v >> bits;
        }
        return static_cast<std::uint16_t>((v & 0xFF) * 257);
    }
};

// The DIB's geometry after the header checks.
struct DibLayout {
    DibHeader header;
    std::int32_t width = 0;
    // Always positive; the sign of the info header's height is kept in topDown.
    std::int32_t rows = 0;
    bool topDown = false;
    int bits = 0;
    std::int32_t colorCount = 0;
    // 3 for core headers, whose palette entries have no fourth byte, 4 otherwise.
    int paletteEntryBytes = 4;
    std::int64_t paletteOffset = 0;
    std::int64_t pixelOffset = 0;
    std::int64_t rowBytes = 0;
    // Used by 16-bit pixels without bit fields: five bits each for red, green and blue.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
};

// End of the three 4-byte masks that follow the info header.
constexpr std::int64_t kMasksEnd = kDibInfoHeaderBytes + 12;

bool Layout(std::span<const std::uint8_t> bytes, DibLayout& out) {
    DibHeader& h = out.header;
    if (!ReadDibHeader(bytes, h)) return false;
    if (h.IsCore()) {
        out.width = h.CoreWidth();
        out.rows = h.CoreHeight();
        out.bits = h.CoreBitCount();
        out.paletteEntryBytes = 3;
    } else {
        if (h.compression != 0 && h.compression != kDibBitFields) return false;
        out.width = h.width;
        out.topDown = h.height < 0;
        out.rows = out.topDown ? -h.height : h.height;
        out.bits = h.bitCount;
    }
    if (out.width < 1 || out.rows < 1 || out.width > kDibMaxSide || out.rows > kDibMaxSide) return false;
    out.colorCount = DibColorCount(h);
    // The masks sit at bytes 40-51: after a 40-byte header, inside a longer one.
    // A header of 41 to 51 bytes ends inside them, so what follows starts after them.
    const bool bitFields = !h.IsCore() && h.compression == kDibBitFields;
    // With bit fields and a 40-byte header the palette starts at 52; a 108-byte header already
    // holds the masks, so it starts at 108.
    out.paletteOffset = bitFields ? std::max<std::int64_t>(h.size, kMasksEnd) : h.size;
    out.pixelOffset = out.paletteOffset + DibPaletteBytes(h);
    out.rowBytes = DibRowBytes(h);
    // Checked again here, before any byte past the header is read.
    if (out.pixelOffset + out.rowBytes * out.rows > static_cast<std::int64_t>(bytes.size())) return false;
    // Masks are read only for 16-bit pixels; RowConverter reads 32-bit pixels as fixed blue,
    // green, red bytes.
    if (bitFields && out.bits == 16) {
        for (int i = 0; i < 3; ++i) out.masks[i] = U32At(bytes.data() + kDibInfoHeaderBytes + 4 * i);
    }
    return true;
}

// Converts one stored row to 16-bit red, green, blue samples.
class RowConverter {
public:
    // Keeps a reference to the layout and a pointer into bytes, so both must outlive the
    // converter.
    RowConverter(const DibLayout& l, std::span<const std::uint8_t> bytes)
        : l_(l), palette_(bytes.data() + l.paletteOffset), fields_{BitField(l.masks[0]), BitField(l.masks[1]), BitField(l.masks[2])} {}

    void Convert(const std::uint8_t* row, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b) const {
        for (std::int32_t x = 0; x < l_.width; ++x) {
            switch (l_.bits) {
                // Bit 7 of each byte is the leftmost pixel; for 4 bits the high nibble holds the
                // even pixel.
                case 1: Indexed(row[x >> 3] >> (7 - (x & 7)) & 1, r[x], g[x], b[x]); break;
                case 4: Indexed(row[x >> 1] >> ((x & 1) ? 0 : 4) & 15, r[x], g[x], b[x]); break;
                case 16: {
                    // Two bytes, low byte first, then split by the three masks.
                    const std::uint32_t p = row[2 * x] | (std::uint32_t{row[2 * x + 1]} << 8);
                    r[x] = fields_[0].Sample(p);
                    g[x] = fields_[1].Sample(p);
                    b[x] = fields_[2].Sample(p);
                    break;
                }
                default: {
                    // Reached for 24 and 32 bits: a stride of 3 or 4 bytes, stored blue, green,
                    // red.
                    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * (l_.bits / 8);
                    r[x] = static_cast<std::uint16_t>(p[2] * 257);
                    g[x] = static_cast<std::uint16_t>(p[1] * 257);
                    b[x] = static_cast<std::uint16_t>(p[0] * 257);
                }
            }
        }
    }

private:
    // A value without a table entry: 1-bit black or white, 4-bit grey.
    void Indexed(unsigned v, std::uint16_t& r, std::uint16_t& g, std::uint16_t& b) const {
        if (static_cast<std::int32_t>(v) < l_.colorCount) {
            const std::uint8_t* e = palette_ + static_cast<std::ptrdiff_t>(v) * l_.paletteEntryBytes;
            r = static_cast<std::uint16_t>(e[2] * 257);
            g = static_cast<std::uint16_t>(e[1] * 257);
            b = static_cast<std::uint16_t>(e[0] * 257);
            return;
        }
        // Grey for 4 bits spreads 0-15 evenly: 1 gives 0x1111 and 15 gives 0xFFFF.
        const std::uint16_t grey = l_.bits == 1 ? (v ? 0xFFFF : 0) : static_cast<std::uint16_t>(v * 0x1111);
        r = g = b = grey;
    }

    const DibLayout& l_;
    const std::uint8_t* palette_;
    BitField fields_[3];
};

const std::uint8_t* RowAt(const DibLayout& l, std::span<const std::uint8_t> bytes, std::int32_t y) {
    // Bottom-up storage puts the first image row last: with 3 rows, y = 0 reads stored row 2.
    const std::int32_t stored = l.topDown ? y : l.rows - 1 - y;
    return bytes.data() + l.pixelOffset + l.rowBytes * stored;
}

FBitmap* IndexedLayer(const DibLayout& l, std::span<const std::uint8_t> bytes) {
    auto* layer = new FBitmapIndex(l.width, l.rows, 1);
    // The layer is a raw pointer until returned; any exception deletes it and is rethrown.
    try {
        // At most Palette::kEntries entries are copied, turning the stored blue-green-red order
        // into red-green-blue.
        const int entries = std::clamp(l.colorCount, 0, Palette::kEntries);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(entries) * 3);
        for (int i = 0; i < entries; ++i) {
            const std::uint8_t* e = bytes.data() + l.paletteOffset + static_cast<std::ptrdiff_t>(i) * l.paletteEntryBytes;
            rgb[3 * i] = e[2];
            rgb[3 * i + 1] = e[1];
            rgb[3 * i + 2] = e[0];
        }
        auto* palette = new Palette();
        palette->SetEntries(entries, rgb.data());
        layer->SetPalette(palette);
        // One plane buffer, refilled for every row, holds each index byte times 257.
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(l.width));
        Array<const std::uint16_t*> rows;
        rows.Add(samples.data());
        for (std::int32_t y = 0; y < l.rows; ++y) {
            const std::uint8_t* row = RowAt(l, bytes, y);
            for (std::int32_t x = 0; x < l.width; ++x) samples[x] = static_cast<std::uint16_t>(row[x] * 257);
            layer->PutRow({0, y}, l.width, rows, true);
        }
    } catch (...) {
        delete layer;
        throw;
    }
    return layer;
}

FBitmap* RgbLayer(const DibLayout& l, std::span<const std::uint8_t> bytes) {
    auto* layer = new FBitmapRGB(l.width, l.rows, 1, 8, true);
    try {
        // One buffer split into red, green and blue planes of width samples each, handed to PutRow
        // in that order.
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(l.width) * 3);
        std::uint16_t* r = samples.data();
        std::uint16_t* g = r + l.width;
        std::uint16_t* b = g + l.width;
        Array<const std::uint16_t*> rows;
        rows.Add(r);
        rows.Add(g);
        rows.Add(b);
        const RowConverter converter(l, bytes);
        for (std::int32_t y = 0; y < l.rows; ++y) {
            converter.Convert(RowAt(l, bytes, y), r, g, b);
            layer->PutRow({0, y}, l.width, rows, true);
        }
    } catch (...) {
        delete layer;
        throw;
    }
    return layer;
}

}  // namespace

// Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and is stored in 16.
std::int64_t DibRowBytes24(std::int64_t width) { return (width * 3 + 3) / 4 * 4; }

std::int64_t DibImageBytes24(std::int64_t width, std::int64_t height) { return DibRowBytes24(width) * height; }

std::int32_t DibPelsPerMeter(std::int32_t dpi) {
    // The product is truncated toward zero; below 1 dpi a fixed value is written.
    if (dpi < 1) return 2834;
    // The single-precision factor, multiplied in double precision.
    return static_cast<std::int32_t>(dpi * static_cast<double>(39.361111f));
}

std::int16_t DibScaleFromPelsPerMeter(std::int32_t pelsPerMeter) {
    // Rounded, not truncated: truncation turned the 7,084 written for 180 dpi into 179.
    return static_cast<std::int16_t>(std::llround(pelsPerMeter * static_cast<double>(0.025405787f)));
}

std::int32_t DibResolution(std::int32_t pelsPerMeter) {
    // For 7,084 pixels per meter: (510,048 + 36) times the factor is about 179.99, rounded to 180.
    // A core header passes 0, which gives 0.
    const double v = (pelsPerMeter * 72.0 + 36.0) * static_cast<double>(0.00035285816f);
    return static_cast<std::int32_t>(std::llround(v));
}

// Only the header is read, and each out pointer may be null. Height is the stored signed value,
// negative for top-down. A core header reports resolution 0.
bool DibGetInfo(GlobalMemory* memory, std::int32_t* width, std::int32_t* height, std::int32_t* resolution,
                std::int32_t* bitCount) {
    DibHeader h;
    if (!ReadDibHeader(memory, h)) return false;
    const bool core = h.IsCore();
    if (width) *width = core ? h.CoreWidth() : h.width;
    if (height) *height = core ? h.CoreHeight() : h.height;
    if (resolution) *resolution = DibResolution(core ? 0 : h.xPelsPerMeter);
    if (bitCount) *bitCount = core ? h.CoreBitCount() : h.bitCount;
    return true;
}

FBitmap* DibToBitmap(GlobalMemory* memory) {
    if (!memory) return nullptr;
    // The lock is held until return, covering every read of bytes.
    GlobalMemoryLock lock(*memory);
    const std::span<const std::uint8_t> bytes(lock.Bytes());
    DibLayout l;
    if (!Layout(bytes, l)) return nullptr;
    const bool bitFields = !l.header.IsCore() && l.header.compression == kDibBitFields;
    FBitmap* layer = nullptr;
    // Bit fields are accepted only with 16 and 32 bits. 8 bits builds an indexed layer, the other
    // listed depths build an RGB layer, and any other depth gives null.
    switch (l.bits) {
        case 1:
        case 4:
        case 24:
            if (bitFields) return nullptr;
            layer = RgbLayer(l, bytes);
            break;
        case 16:
        case 32: layer = RgbLayer(l, bytes); break;
        case 8:
            if (bitFields) return nullptr;
            layer = IndexedLayer(l, bytes);
            break;
        default: return nullptr;
    }
    // A core header has no resolution, so the scale becomes 0.
    layer->SetScale(DibScaleFromPelsPerMeter(l.header.IsCore() ? 0 : l.header.xPelsPerMeter));
    layer->OptimizeTree();
    return layer;
}

std::unique_ptr<GlobalMemory> BitmapToDib(FBitmap& layer, const PixBlk16Triple& background) {
    const std::int32_t width = layer.width;
    const std::int32_t height = layer.height;
    if (width < 1 || height < 1) return nullptr;
    const std::int64_t rowBytes = DibRowBytes24(width);
    const std::int64_t imageBytes = rowBytes * height;
    // Keeps header plus image within the signed 32-bit size field written at byte 20.
    if (imageBytes > 0x7FFFFFFF - kDibInfoHeaderBytes) return nullptr;

    std::unique_ptr<GlobalMemory> block;
    try {
        // An allocation failure returns null instead of throwing.
        block = std::make_unique<GlobalMemory>(static_cast<std::size_t>(kDibInfoHeaderBytes + imageBytes));
    } catch (...) {
        return nullptr;
    }
    GlobalMemoryLock lock(*block);
    std::uint8_t* out = lock.Bytes().data();
    // The layer's scale is taken as dpi.
    const std::int32_t ppm = DibPelsPerMeter(static_cast<std::int32_t>(layer.scale));
    // Info header fields in little-endian order: size, width, then a positive height so rows are
    // stored bottom-up. They are followed by 1 plane, 24 bits, the image size and equal x and y
    // resolution.
    PutI32(out, kDibInfoHeaderBytes);
    PutI32(out + 4, width);
    PutI32(out + 8, height);
    out[12] = 1;
    out[14] = 24;
    PutI32(out + 20, static_cast<std::int32_t>(imageBytes));
    PutI32(out + 24, ppm);
    PutI32(out + 28, ppm);
    std::uint8_t* pixels = out + kDibInfoHeaderBytes;

    // Tile by tile through the compositor, so no whole-image 16-bit copy is made.
    const FColors& space = layer.GetColorSpace();
    // 64 x 64 tiles; the last tile in each direction is cut to what remains of the image.
    for (std::int32_t ty = 0; ty * 64 < height; ++ty) {
        for (std::int32_t tx = 0; tx * 64 < width; ++tx) {
            PixBlk16Planes planes;
            PixBlk16 alpha;
            layer.CompositeTile(planes, alpha, {tx * 64, ty * 64}, false);
            PixBlk16Triple tile;
            tile.SetFromPlanes(planes, space);
            const std::int32_t w = std::min(64, width - tx * 64);
            const std::int32_t h = std::min(64, height - ty * 64);
            for (std::int32_t y = 0; y < h; ++y) {
                const std::int32_t imageRow = ty * 64 + y;
                // The image row is mirrored for bottom-up storage, and each tile column starts 192
                // bytes further along.
                std::uint8_t* dst = pixels + rowBytes * (height - 1 - imageRow) + std::int64_t{tx} * 64 * 3;
                for (std::int32_t x = 0; x < w; ++x) {
                    const unsigned a = alpha.GetPixel(x, y) >> 8;
                    // Ordered blue, green, red to match the byte order of 24-bit pixels.
                    const PixBlk16* fg[3] = {&tile.blue, &tile.green, &tile.red};
                    // The background is read at tile-local coordinates, so the same block lies
                    // under every tile.
                    const PixBlk16* bg[3] = {&background.blue, &background.green, &background.red};
                    for (int c = 0; c < 3; ++c) {
                        const unsigned f = fg[c]->GetPixel(x, y) >> 8;
                        const unsigned b = bg[c]->GetPixel(x, y) >> 8;
                        // Fully opaque and fully clear pixels copy the foreground or background;
                        // otherwise a rounded mix is used. For example, f 200, b 100 and a 128
                        // give (25,600 + 12,700 + 127) / 255 = 150.
                        dst[3 * x + c] = static_cast<std::uint8_t>(a == 255 ? f : a == 0 ? b : (f * a + b * (255 - a) + 127) / 255);
                    }
                }
            }
        }
    }
    return block;
}

}  // namespace VQ

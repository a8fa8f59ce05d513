// A small import plug-in for the tests. It claims "*.tpx" files that begin
// with "TPIC" (at offset 0, or 128 after a header): "TPIC", int32 width,
// int32 height, int16 bits (1, 4, 8, 16, 24 or 32), uint16 x and y density.
// Pixel (x, y) has colour index (x + 2y) mod the palette size (paletted
// depths, palette entry i = (i * 40, 255 - i * 40, i * 7)) or the colour
// (x * 8, y * 8, 100) (direct depths). The second variant answers every
// picture in one grey; the export variant is not an import plug-in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(TEST_SPI_EXPORT)
// Reported as entry 0 by GetPluginInfo; the export build reports the other value.
const char* kVersion = "00EX";
#else
const char* kVersion = "00IN";
#endif
#if defined(TEST_SPI_SECOND)
const char* kName = "second test plug-in";
#else
const char* kName = "test plug-in";
#endif

#pragma pack(push, 1)
// Packed to byte alignment so the fields sit without padding: 16 bytes of int32 position and size,
// 4 of densities, 2 of depth and 8 of text, 30 bytes in all.
struct PictureInfo {
    std::int32_t left, top, width, height;
    std::uint16_t xDensity, yDensity;
    std::int16_t colorDepth;
    std::uint64_t text;
};
#pragma pack(pop)

struct Head {
    std::int32_t width = 0, height = 0;
    std::int16_t bits = 0;
    std::uint16_t xd = 0, yd = 0;
};

// Reads the 18-byte header at offset: 4 magic bytes, then width, height, bits and the two
// densities, copied in the machine's byte order. A short file or wrong magic fails, and the size
// limits keep stride times height small; bits is not checked here.
bool ReadHead(const char* path, long offset, Head* h) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char b[18] = {};
    const bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(b, 1, 18, f) == 18;
    std::fclose(f);
    if (!ok || std::memcmp(b, "TPIC", 4) != 0) return false;
    std::memcpy(&h->width, b + 4, 4);
    std::memcpy(&h->height, b + 8, 4);
    std::memcpy(&h->bits, b + 12, 2);
    std::memcpy(&h->xd, b + 14, 2);
    std::memcpy(&h->yd, b + 16, 2);
    return h->width > 0 && h->height > 0 && h->width < 4096 && h->height < 4096;
}

void Put32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

extern "C" {

int GetPluginInfo(int number, char* buffer, int length) {
    const char* texts[] = {kVersion, kName, "*.tpx;*.TPY;", "test pictures"};
    // An index outside 0..3 or a length below 1 answers 0, emptying the buffer when it has room.
    if (number < 0 || number >= 4 || length < 1) {
        if (length > 0) buffer[0] = 0;
        return 0;
    }
    // snprintf truncates to length - 1 characters and strlen gives the length kept: length 5 with
    // "test plug-in" yields "test" and 4.
    std::snprintf(buffer, static_cast<std::size_t>(length), "%s", texts[number]);
    return static_cast<int>(std::strlen(buffer));
}

// Only the first four bytes of the given head are compared; the file name is ignored.
int IsSupported(const char*, const void* head) { return std::memcmp(head, "TPIC", 4) == 0 ? 1 : 0; }

int GetPictureInfo(const char* path, long offset, unsigned, PictureInfo* info) {
    Head h;
    if (!ReadHead(path, offset, &h)) return 2;
    info->left = info->top = 0;
    info->width = h.width;
    info->height = h.height;
    info->xDensity = h.xd;
    info->yDensity = h.yd;
    info->colorDepth = h.bits;
    // The text field receives the address of a fresh 16-byte block, widened to 64 bits.
    info->text = reinterpret_cast<std::uintptr_t>(std::malloc(16));
    return 0;
}

int GetPicture(const char* path, long offset, unsigned, void** bitmapInfo, void** bits, void*, long) {
    Head h;
    if (!ReadHead(path, offset, &h)) return 2;
    const int depth = h.bits;
    // Depths up to 8 carry 2^depth palette entries (2, 16 or 256); higher depths carry none.
    const int colours = depth <= 8 ? (1 << depth) : 0;
    // A 40-byte info header, 4 bytes per palette entry and 12 for three colour masks: depth 8
    // gives 1064 bytes, 16 gives 52, 24 gives 40.
    const int headerBytes = 40 + colours * 4 + (depth == 16 || depth == 32 ? 12 : 0);
    auto* info = static_cast<unsigned char*>(std::calloc(1, static_cast<std::size_t>(headerBytes)));
    // The standard bitmap info header: size 40, width, positive height, 1 plane at byte 12 and the
    // bit count at byte 14; calloc left the rest zero.
    Put32(info, 40);
    Put32(info + 4, static_cast<std::uint32_t>(h.width));
    Put32(info + 8, static_cast<std::uint32_t>(h.height));  // bottom-up
    info[12] = 1;
    info[14] = static_cast<unsigned char>(depth);
    if (depth == 16 || depth == 32) {
        // Compression 3 declares bit-field masks, stored right after the 40-byte header in red,
        // green, blue order.
        Put32(info + 16, 3);
        Put32(info + 40, depth == 16 ? 0xF800 : 0xFF0000);  // 5-6-5 for 16 bits
        Put32(info + 44, depth == 16 ? 0x07E0 : 0xFF00);
        Put32(info + 48, depth == 16 ? 0x001F : 0xFF);
    }
    // Entries are stored blue, green, red, and the unsigned char casts wrap the products: entry 7
    // has red 24 (280 mod 256), green 231 and blue 49.
    for (int i = 0; i < colours; ++i) {
        unsigned char* e = info + 40 + 4 * i;
        e[0] = static_cast<unsigned char>(i * 7);
        e[1] = static_cast<unsigned char>(255 - i * 40);
        e[2] = static_cast<unsigned char>(i * 40);
    }
    // Rows are padded to whole 32-bit words: width 5 at 24 bits is 120 bits, rounded up to 128, so
    // 16 bytes.
    const std::size_t stride = (static_cast<std::size_t>(h.width) * depth + 31) / 32 * 4;
    auto* px = static_cast<unsigned char*>(std::calloc(stride, static_cast<std::size_t>(h.height)));
    for (int y = 0; y < h.height; ++y) {
        // Picture line y goes to buffer row height - 1 - y, so the top line is stored last.
        unsigned char* row = px + stride * static_cast<std::size_t>(h.height - 1 - y);
        for (int x = 0; x < h.width; ++x) {
#if defined(TEST_SPI_SECOND)
            const unsigned r = 128, g = 128, b = 128;
#else
            const unsigned r = static_cast<unsigned>(x * 8) & 0xFF, g = static_cast<unsigned>(y * 8) & 0xFF, b = 100;
#endif
            if (depth <= 8) {
                const unsigned index = static_cast<unsigned>(x + 2 * y) % static_cast<unsigned>(colours);
                const int perByte = 8 / depth;
                // Pixels fill each byte from its high bits: at depth 4, x = 0 shifts by 4 and x =
                // 1 by 0; at depth 1, x = 3 and y = 2 give index 7 mod 2 = 1 at bit 4.
                row[x / perByte] |= static_cast<unsigned char>(index << (8 - depth * (x % perByte + 1)));
            } else if (depth == 16) {
                // Keeps the top 5, 6 and 5 bits of red, green and blue: blue 100 becomes 12.
                const std::uint16_t v = static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                std::memcpy(row + 2 * x, &v, 2);
            } else {
                // Depths 24 and 32 both write blue, green, red; at 32 the fourth byte stays zero
                // from calloc.
                const int n = depth / 8;
                row[n * x] = static_cast<unsigned char>(b);
                row[n * x + 1] = static_cast<unsigned char>(g);
                row[n * x + 2] = static_cast<unsigned char>(r);
            }
        }
    }
    *bitmapInfo = info;
    *bits = px;
    return 0;
}

int GetPreview(const char*, long, unsigned, void**, void**, void*, long) { return -1; }

// Frees the blocks this module allocated and handed to the host.
void SpiFree(void* block) { std::free(block); }

}  // extern "C"

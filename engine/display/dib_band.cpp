#include "engine/display/dib_band.h"

namespace VQ {

namespace {

// A block's samples, or 64 copies of its uniform value's high byte (every
// row of a uniform block reads the same 64 bytes).
const std::uint8_t* RowSource(const PixBlk8& block, std::uint8_t (&uniform)[64], int& rowStep) {
    if (const std::uint8_t* data = block.Data()) {
        rowStep = 64;
        return data;
    }
    const std::uint8_t v = static_cast<std::uint8_t>(block.Uniform() >> 8);
    for (std::uint8_t& u : uniform) u = v;
    rowStep = 0;
    return uniform;
}

// One row of 64 pixels; the band never overlaps the planes, which lets the
// compiler interleave them in vector registers.
void PackRow(const std::uint8_t* __restrict r, const std::uint8_t* __restrict g, const std::uint8_t* __restrict b,
             std::uint8_t* __restrict d) {
    for (int x = 0; x < 64; ++x) {
        d[3 * x] = b[x];
        d[3 * x + 1] = g[x];
        d[3 * x + 2] = r[x];
    }
}

}  // namespace

void PackBandTile(const PixBlk8Triple& tile, std::uint8_t* band, int stride, int column) {
    std::uint8_t ur[64], ug[64], ub[64];
    int sr = 0, sg = 0, sb = 0;
    const std::uint8_t* r = RowSource(tile.red, ur, sr);
    const std::uint8_t* g = RowSource(tile.green, ug, sg);
    const std::uint8_t* b = RowSource(tile.blue, ub, sb);
    std::uint8_t* d = band + static_cast<std::ptrdiff_t>(63) * stride + column * 64 * 3;
    for (int row = 0; row < 64; ++row, r += sr, g += sg, b += sb, d -= stride) PackRow(r, g, b, d);
}

void PackPlanes(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, int width,
                int height, std::uint8_t* out, int stride) {
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = out + static_cast<std::ptrdiff_t>(height - 1 - y) * stride;
        const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            d[3 * x] = blue[s + x];
            d[3 * x + 1] = green[s + x];
            d[3 * x + 2] = red[s + x];
        }
        for (int p = width * 3; p < stride; ++p) d[p] = 0;
    }
}

}  // namespace VQ

#include "engine/display/dib_band.h"

namespace VQ {

namespace {

// 64 samples of one tile row, whatever the block's storage.
void TileRow(const PixBlk8& block, int row, std::uint8_t* out) {
    const std::uint8_t* data = block.Data();
    if (data) {
        for (int x = 0; x < 64; ++x) out[x] = data[row * 64 + x];
        return;
    }
    const std::uint8_t v = static_cast<std::uint8_t>(block.Uniform() >> 8);
    for (int x = 0; x < 64; ++x) out[x] = v;
}

}  // namespace

void PackBandTile(const PixBlk8Triple& tile, std::uint8_t* band, int stride, int column) {
    std::uint8_t r[64], g[64], b[64];
    for (int row = 0; row < 64; ++row) {
        TileRow(tile.red, row, r);
        TileRow(tile.green, row, g);
        TileRow(tile.blue, row, b);
        std::uint8_t* d = band + static_cast<std::ptrdiff_t>(63 - row) * stride + column * 64 * 3;
        for (int x = 0; x < 64; ++x) {
            d[3 * x] = b[x];
            d[3 * x + 1] = g[x];
            d[3 * x + 2] = r[x];
        }
    }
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

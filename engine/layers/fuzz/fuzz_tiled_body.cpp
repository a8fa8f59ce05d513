// Feeds arbitrary bytes to the body reader of the tiled layers. The first
// byte picks the depth (bit 0 set: 16; else bit 4 set: 1; else 8) and the
// layer size (bits 1-3); the
// rest is the body. A body that reads must give every pixel without a crash
// (kept blocks decode on that first use, where bad ones throw), and must
// write and read back to the same pixels in every archive version.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace {

using namespace VQ;

constexpr int kSizes[8][2] = {{1, 1}, {64, 64}, {256, 256}, {257, 10}, {300, 200}, {10, 600}, {512, 512}, {0, 0}};

template <class Blk>
std::vector<std::uint16_t> Pixels(TiledGrid<Blk>& grid) {
    std::vector<std::uint16_t> out(std::size_t(grid.Width()) * grid.Height());
    for (int y = 0; y < grid.Height(); ++y)
        grid.GetRow({0, y}, grid.Width(), out.data() + std::size_t(y) * grid.Width());
    return out;
}

template <class Blk>
void Run(int w, int h, const std::uint8_t* data, std::size_t size) {
    TiledGrid<Blk> grid(w, h, false);
    MemArc arc(static_cast<const void*>(data), static_cast<std::int32_t>(size));
    std::vector<std::uint16_t> pixels;
    try {
        grid.ReadBody(arc, nullptr);
        pixels = Pixels(grid);
    } catch (Err) {
        return;
    }
    for (int version : {0, 2, 3}) {
        BuffArc out(1024, 65536);
        out.SetVersion(version);
        grid.WriteBody(out, nullptr);
        TiledGrid<Blk> back(w, h, false);
        MemArc in(static_cast<const void*>(out.Data()), out.Size());
        back.ReadBody(in, nullptr);
        if (Pixels(back) != pixels) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int pick = data[0];
    const int w = kSizes[(pick >> 1) & 7][0], h = kSizes[(pick >> 1) & 7][1];
    if (pick & 1) Run<PixBlk16>(w, h, data + 1, size - 1);
    else if (pick & 16) Run<PixBlk1>(w, h, data + 1, size - 1);
    else Run<PixBlk8>(w, h, data + 1, size - 1);
    return 0;
}

// Growing and shrinking masks by a product of each pixel's four neighbours.
#include "engine/layers/compose/mask_utilities.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/layers/tree/progress_range.h"

namespace VQ {

namespace {

constexpr int kMaskTile = FBitmap::kTileSize;
constexpr int kUnit = 4096;  // the product's fixed-point one

bool SameUniform(const PixBlk16& a, const PixBlk16& b) {
    return !a.HasStorage() && !b.HasStorage() && a.Uniform() == b.Uniform();
}

// One sample: all values non-negative, so each division rounds toward zero.
std::uint16_t ProductSample(int left, int right, int up, int down) {
    const int m = std::min({left, right, up, down});
    const int M = std::max({left, right, up, down});
    if (m == M) return static_cast<std::uint16_t>(m);
    const int range = M - m;
    const int nL = (left - m) * kUnit / range;
    const int nR = (right - m) * kUnit / range;
    const int nU = (up - m) * kUnit / range;
    const int nD = (down - m) * kUnit / range;
    int p = nR * nL / kUnit;
    p = nU * p / kUnit;
    p = nD * p / kUnit;
    return static_cast<std::uint16_t>(m + range * p / kUnit);
}

// The current layer's tile area at `at` as the product sees it: pixels
// outside the layer read as unselected, which is 0 when shrinking and 0xFFFF
// when growing (the layer then holds the complement).
void ReadSide(PixBlk16& out, FBitmap& layer, TmpPoint<int> at, const TmpRect<int>& bounds, bool complemented) {
    out = PixBlk16(0);
    layer.GetTile(out, at);
    PixBlk16 inside;
    inside.FromRect(at, bounds);
    out.MultiplyMask(inside);
    if (complemented) {
        inside.Invert();
        out.AddBlock(inside, false);
    }
    out.CollapseIfUniform();
}

}  // namespace

void NeighbourProduct(PixBlk16& out, const PixBlk16& left, const PixBlk16& right, const PixBlk16& up,
                      const PixBlk16& down) {
    if (SameUniform(left, right) && SameUniform(left, up) && SameUniform(left, down)) {
        out = PixBlk16(left.Uniform());
        return;
    }
    std::uint16_t buffers[4][PixBlk16::kSamples];
    const std::uint16_t* l = left.Pixels(buffers[0]);
    const std::uint16_t* r = right.Pixels(buffers[1]);
    const std::uint16_t* u = up.Pixels(buffers[2]);
    const std::uint16_t* d = down.Pixels(buffers[3]);
    PixBlk16 result;
    std::uint16_t* o = result.WritableData(false);
    for (int i = 0; i < PixBlk16::kSamples; ++i) o[i] = ProductSample(l[i], r[i], u[i], d[i]);
    result.SetDirty(true);
    result.CollapseIfUniform();
    out = result;
}

FBitmap* MaskNeighbourPasses(FBitmap& mask, int passes, bool shrink, Progress* progress) {
    if (!mask.IsNBit()) return nullptr;
    std::unique_ptr<FBitmap> current(mask.Duplicate(true));
    if (!current || passes <= 0 || mask.width <= 0 || mask.height <= 0) return current.release();

    // Growing is shrinking the complement.
    const bool grow = !shrink;
    if (grow) current->Invert(false);
    const int columns = (mask.width - 1) / kMaskTile + 1;
    const int rows = (mask.height - 1) / kMaskTile + 1;
    ProgressRange range(progress, std::int64_t{columns} * rows * passes);
    const TmpRect<int> bounds(0, 0, mask.width - 1, mask.height - 1);
    PixBlk16 left, right, up, down, out;
    for (int pass = 0; pass < passes; ++pass) {
        std::unique_ptr<FBitmap> next(current->CreateEmptyLike(mask.width, mask.height, mask.flags, true));
        if (!next) return nullptr;
        for (int ty = 0; ty < rows; ++ty)
            for (int tx = 0; tx < columns; ++tx) {
                range.Step();
                const TmpPoint<int> p(tx * kMaskTile, ty * kMaskTile);
                ReadSide(left, *current, {p.x - 1, p.y}, bounds, grow);
                ReadSide(right, *current, {p.x + 1, p.y}, bounds, grow);
                ReadSide(up, *current, {p.x, p.y - 1}, bounds, grow);
                ReadSide(down, *current, {p.x, p.y + 1}, bounds, grow);
                NeighbourProduct(out, left, right, up, down);
                next->PutTile(out, p, true);
            }
        current = std::move(next);
    }
    if (grow) current->Invert(false);
    range.End();

    // The pass layers start empty and unplaced; the result stands where the
    // mask stood, with the mask's own mask.
    if (mask.mask && current->mask) current->mask->CopyContentFrom(mask.mask);
    current->SetOffset(mask.offset, true);
    return current.release();
}

}  // namespace VQ

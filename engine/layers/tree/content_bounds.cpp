// Content bounds of a layer, found from tile fill states and exact samples,
// and copying pixels through a shape under selection masks.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/layers/tree/mask_placement.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/compose/block_coverage.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

// The scans index a tile's samples row by row as j * kBoundsTile + i, and take kSamples as the
// count of one tile.
constexpr int kBoundsTile = FBitmap::kTileSize;
constexpr int kSamples = PixBlk16::kSamples;

// Tile fill states that decide a tile for one searched value without reading it.
struct StateKey {
    bool decided;             // value is 0 or 0xFFFF
    std::uint16_t same;       // every sample equals the value
    std::uint16_t opposite;   // no sample equals the value
};

// Only 0 and 0xFFFF match a fill state. For 0, an empty tile holds nothing but the value and a
// full one holds none of it; 0xFFFF swaps the two. Any other value leaves the key undecided, so
// every tile is read.
StateKey KeyFor(std::uint16_t value) {
    if (value == 0) return {true, kFillEmpty, kFillFull};
    if (value == 0xFFFF) return {true, kFillFull, kFillEmpty};
    return {false, kFillMixed, kFillMixed};
}

// The tile's samples with everything outside the layer set to value, so only
// pixels inside can count as content.
void ReadTileInside(FBitmap& layer, int x, int y, std::uint16_t value, std::uint16_t* out) {
    // The block starts filled with value, so samples the layer does not write still count as no
    // content.
    PixBlk16 block(value);
    layer.GetTileRaw(block, TmpPoint<int>(x, y));
    alignas(32) std::uint16_t buffer[kSamples];
    const std::uint16_t* s = block.Pixels(buffer);
    // At the right and bottom edges only the part inside the layer is kept. Width 100 and x 64
    // give w 36, so columns 36..63 are forced to value.
    const int w = std::min(kBoundsTile, layer.width - x);
    const int h = std::min(kBoundsTile, layer.height - y);
    for (int j = 0; j < kBoundsTile; ++j)
        for (int i = 0; i < kBoundsTile; ++i) out[j * kBoundsTile + i] = (i < w && j < h) ? s[j * kBoundsTile + i] : value;
}

bool ColumnDiffers(const std::uint16_t* s, int column, std::uint16_t value) {
    for (int j = 0; j < kBoundsTile; ++j)
        if (s[j * kBoundsTile + column] != value) return true;
    return false;
}


// The four edges of a layer's content, each found by walking tiles in from
// its side: a tile decided by its fill state ends the walk (or is passed),
// others are read. decide(x, y): 1 content, 0 none, -1 read the tile.
struct BoundsScan {
    FBitmap& layer;
    std::uint16_t value;
    int lastX, lastY;
    std::uint16_t* s;  // a tile's samples

    // Tile rows are walked from the top, and the walk stops after the first row with content.
    // Within that row the least sample row found is kept. A tile decided as content gives its own
    // first row at once, which nothing else in the row can beat. The result is INT_MAX when no
    // tile has content.
    template <class Decide>
    int Top(Decide& decide) const {
        int top = INT_MAX;
        for (int y = 0; y <= lastY && top == INT_MAX; y += kBoundsTile) {
            for (int x = 0; x <= lastX; x += kBoundsTile) {
                const int d = decide(x, y);
                if (d == 1) {
                    top = y;
                    break;
                }
                if (d == 0) continue;
                ReadTileInside(layer, x, y, value, s);
                for (int i = 0; i < kSamples; ++i)
                    if (s[i] != value) {
                        top = std::min(top, y + i / kBoundsTile);
                        break;
                    }
            }
        }
        return top;
    }

    template <class Decide>
    int Bottom(Decide& decide) const {
        int bottom = INT_MIN;
        // Walks from the last tile row upward. A decided tile answers its last row, which may lie
        // below the layer for a partial tile and is clamped by the caller. The samples are read
        // backwards, so i / kBoundsTile counts rows up from the tile's bottom.
        for (int y = lastY; y >= 0 && bottom == INT_MIN; y -= kBoundsTile) {
            for (int x = 0; x <= lastX; x += kBoundsTile) {
                const int d = decide(x, y);
                if (d == 1) {
                    bottom = y + kBoundsTile - 1;
                    break;
                }
                if (d == 0) continue;
                ReadTileInside(layer, x, y, value, s);
                for (int i = 0; i < kSamples; ++i)
                    if (s[kSamples - 1 - i] != value) {
                        bottom = std::max(bottom, y + kBoundsTile - 1 - i / kBoundsTile);
                        break;
                    }
            }
        }
        return bottom;
    }

    template <class Decide>
    int Left(Decide& decide) const {
        int left = INT_MAX;
        // Left and Right walk tile columns the same way, comparing whole columns of samples inside
        // each tile instead of rows.
        for (int x = 0; x <= lastX && left == INT_MAX; x += kBoundsTile) {
            for (int y = 0; y <= lastY; y += kBoundsTile) {
                const int d = decide(x, y);
                if (d == 1) {
                    left = x;
                    break;
                }
                if (d == 0) continue;
                ReadTileInside(layer, x, y, value, s);
                for (int j = 0; j < kBoundsTile; ++j)
                    if (ColumnDiffers(s, j, value)) {
                        left = std::min(left, x + j);
                        break;
                    }
            }
        }
        return left;
    }

    template <class Decide>
    int Right(Decide& decide) const {
        int right = INT_MIN;
        // A decided tile answers its last column, which the caller clamps to the layer's width.
        for (int x = lastX; x >= 0 && right == INT_MIN; x -= kBoundsTile) {
            for (int y = 0; y <= lastY; y += kBoundsTile) {
                const int d = decide(x, y);
                if (d == 1) {
                    right = x + kBoundsTile - 1;
                    break;
                }
                if (d == 0) continue;
                ReadTileInside(layer, x, y, value, s);
                for (int j = kBoundsTile - 1; j >= 0; --j)
                    if (ColumnDiffers(s, j, value)) {
                        right = std::max(right, x + j);
                        break;
                    }
            }
        }
        return right;
    }
};

// The remainder of origin by 64 in 0..63.
int TileRemainder(int v) {
    // The % operator truncates toward zero, so a negative v gives a negative remainder, which is
    // moved up: -5 gives 59.
    const int r = v % kBoundsTile;
    return r < 0 ? r + kBoundsTile : r;
}

// One tile of a copy through a shape: the shape's coverage (times the
// masks, at the source when asked) carries the source's pixels onto the
// layer, whose own mask follows when given.
struct ShapeCopy {
    FBitmap& layer;
    FBitmap& source;
    FBitmap& shape;
    const Array<FBitmap*>& masks;
    bool masksAtSource;
    TmpPoint<int> extra;
    FBitmap* dmask;
    bool invalidate;
    FColors& dcs;
    FColors& scs;
    const TransferParams params{TransferParams::kBlendNormal};

    void Tile(TmpPoint<int> shapeAt, TmpPoint<int> DP, TmpPoint<int> SP) const {
        // L gathers the destination-side coverage of the masks and starts full. g is the shape's
        // coverage scaled by its opacity. An empty g leaves the tile unwritten, so a shape of
        // opacity 0 copies nothing.
        PixBlk16 L(0xFFFF);
        PixBlk16 g(0);
        shape.GetTile(g, shapeAt);
        MultiplyByValueOrClear(g, shape.opacity);
        if (g.IsEmpty()) return;
        // Null and hidden masks are skipped. Each mask is read at the destination into L and, only
        // when asked, at the source into g; otherwise f stays full and g is unchanged. Once either
        // is empty, the tile is left as it was.
        for (FBitmap* v : masks) {
            if (!v || !v->visible) continue;
            PixBlk16 f(0xFFFF);
            if (masksAtSource) {
                f = PixBlk16(0);
                v->GetTile(f, SP - v->offset + extra);
            }
            PixBlk16 q(0);
            v->GetTile(q, DP - v->offset + extra);
            L.MultiplyMask(q);
            g.MultiplyMask(f);
            if (L.IsEmpty() || g.IsEmpty()) return;
        }
        PixBlk16Planes SPl;
        source.GetTileChannels(SPl, SP);
        // SA is the source's own alpha and SB its bounds alpha. s is the coverage through shape,
        // masks and source bounds; m is the source alpha under it.
        PixBlk16 SA(0), SB(0);
        source.GetAlphaTile(SA, SP, FBitmap::kAlphaOwn);
        source.GetAlphaTile(SB, SP, FBitmap::kAlphaBounds);
        PixBlk16 s(g);
        s.MultiplyMask(L);
        s.MultiplyMask(SB);
        PixBlk16 m(SA);
        m.MultiplyMask(s);

        PixBlk16Planes DPl;
        layer.GetTileChannels(DPl, DP);
        PixBlk16 DA(0);
        layer.GetAlphaTile(DA, DP, FBitmap::kAlphaOwn);
        PixBlk16 W(0);
        {
            // UnionCoverage runs on a copy, so DA stays as read for the blend and the composition
            // below; its result goes to W.
            PixBlk16 united(DA);
            united.UnionCoverage(m, W);
        }
        DA.BlendBlockMasked(SA, s);
        DPl.Compose(dcs, SPl, scs, W, params, DA, SA);
        layer.PutTileChannels(DPl, DP, invalidate);
        // The blended alpha goes to the destination mask, collapsed when uniform, at the mask's
        // position for DP.
        if (dmask) {
            DA.CollapseIfUniform();
            dmask->PutTile(DA, MaskPoint(*dmask, DP), invalidate);
        }
    }
};

}  // namespace

// Layers that are not N-bit answer their whole bounds without reading samples. The result stays
// empty for a layer without size or without content.
TmpRect<int>& FBitmap::FindContentBounds(TmpRect<int>& out, std::uint16_t value) {
    if (!IsNBit()) {
        GetBounds(out);
        return out;
    }
    out = TmpRect<int>();
    if (width <= 0 || height <= 0) return out;
    const StateKey key = KeyFor(value);
    // These are the starts of the last tile column and row. With 64-pixel tiles, width 200 gives
    // 263 / 64 * 64 - 64 = 192.
    const int lastX = (width + kBoundsTile - 1) / kBoundsTile * kBoundsTile - kBoundsTile;
    const int lastY = (height + kBoundsTile - 1) / kBoundsTile * kBoundsTile - kBoundsTile;
    alignas(32) std::uint16_t s[kSamples];

    // What a tile says without being read: 1 opposite, 0 same, -1 read it.
    auto decide = [&](int x, int y) {
        if (!key.decided) return -1;
        const std::uint16_t st = GetTileFillStateRaw(TmpPoint<int>(x, y));
        if (st == key.opposite) return 1;
        if (st == key.same) return 0;
        return -1;
    };

    const BoundsScan scan{*this, value, lastX, lastY, s};
    const int top = scan.Top(decide);
    // Without a top edge there is no content anywhere, so the other three scans are skipped.
    if (top == INT_MAX) return out;
    const int bottom = scan.Bottom(decide);
    const int left = scan.Left(decide);
    const int right = scan.Right(decide);

    // Decided tiles at the right and bottom edges answer their full extent, so those two edges are
    // clamped to the layer.
    out.Set(left, top, std::min(right, width - 1), std::min(bottom, height - 1));
    return out;
}

void FBitmap::CopyThroughShape(TmpPoint<int> sourcePosition, const Array<FBitmap*>& masks, FBitmap* shape,
                               FBitmap* source, bool masksAtSource, bool useDestinationMask,
                               const TmpPoint<int>* extraOffset, bool invalidate) {
    // Nothing is copied without a shape or when the shape's bounds are invalid.
    if (!shape) return;
    FBitmap* dmask = useDestinationMask ? mask : nullptr;
    TmpRect<int> S;
    shape->GetBounds(S);
    if (!S.IsValid()) return;
    const TmpPoint<int> extra = extraOffset ? *extraOffset : TmpPoint<int>(0, 0);
    // origin is where shape pixel 0 lands on the layer. Subtracting E and D puts each tile's
    // destination corner on the layer's tile grid, while the shape and source reads may straddle
    // tiles. With origin.x 70, E is 6, and column 0 writes at 64 and reads the shape at -6.
    const TmpPoint<int> origin = shape->offset - extra;
    const int E = TileRemainder(origin.x);
    const int D = TileRemainder(origin.y);
    // Adding E and D to the far edges covers shape pixels pushed past the last aligned tile: S.x2
    // 199 with E 6 gives column 3.
    const int c0 = FloorDiv(S.x1, kBoundsTile), c1 = FloorDiv(S.x2 + E, kBoundsTile);
    const int r0 = FloorDiv(S.y1, kBoundsTile), r1 = FloorDiv(S.y2 + D, kBoundsTile);

    int colStep = 1, rowStep = 1;
    int colFirst = c0, colLast = c1, rowFirst = r0, rowLast = r1;
    if (!source) {
        // Reading the layer being written: walk away from the source so a
        // tile is always read before it is overwritten.
        source = this;
        // A destination strictly right of the source reads from its left, so columns are walked
        // right to left and each source tile is read before it is overwritten. When the two are
        // equal, the forward walk is kept.
        if (origin.x > sourcePosition.x) std::swap(colFirst, colLast), colStep = -1;
        if (origin.y > sourcePosition.y) std::swap(rowFirst, rowLast), rowStep = -1;
    }
    const ShapeCopy copy{*this, *source, *shape, masks, masksAtSource, extra, dmask, invalidate, GetColorSpace(),
                         source->GetColorSpace()};
    // Both loops include their ends and stop on the last one, so they run in either direction. c0
    // is at most c1 because the bounds are valid and E and D are never negative.
    for (int row = rowFirst;; row += rowStep) {
        for (int col = colFirst;; col += colStep) {
            const int K = col * kBoundsTile, G = row * kBoundsTile;
            const TmpPoint<int> DP(K + origin.x - E, G + origin.y - D);
            const TmpPoint<int> SP(K + sourcePosition.x - E, G + sourcePosition.y - D);
            copy.Tile(TmpPoint<int>(K - E, G - D), DP, SP);
            if (col == colLast) break;
        }
        if (row == rowLast) break;
    }
}

}  // namespace VQ

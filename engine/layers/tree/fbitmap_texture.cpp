/*
 * Renders the tiles of a texture layer from its single source layer and stores the texture's
 * mapping in the layer record. A tile request goes through EnsureTile, which keeps the last
 * rendered tile in cachedPlanes and cachedAlpha until a TileCacheWatch callback, SetPlane or
 * SetMapping drops it. RenderTile picks RenderRepeated for the identity mapping, which reads the
 * source at positions within its period and joins the copies a tile crosses. Any other mapping
 * goes to RenderMapped, which copies the source area under the tile's mapped corners into a
 * SourceRegion buffer and walks it in 1/4096-pixel fixed point, sampling nearest or bilinear.
 * WriteData and ReadData carry the five mapping floats and the flags as a length-prefixed
 * extension.
 */
#include "engine/layers/tree/fbitmap_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_group.h"

namespace VQ {

namespace {

// Side of a square tile; a block holds kTextureTile × kTextureTile samples with rows kTextureTile
// apart, which CopyBlockArea and WalkMappedTile rely on.
constexpr int kTextureTile = FBitmap::kTileSize;
// Bytes after the length field: five floats and three ints of four bytes each, 5 × 4 + 3 × 4 = 32.
constexpr std::int32_t kExtensionLength = 32;
// Degrees to radians, as the stored angles have always been turned.
constexpr long double kDegreesToRadians = 0.01745329251993889L;
// A mapped tile whose source region would need more samples per plane than
// this (a source shrunk far below its size) is left empty rather than
// allocating without bound.
constexpr std::int64_t kMaxRegionSamples = std::int64_t{1} << 22;
// Mapped coordinates beyond this cannot be addressed in 1/4096 pixel.
constexpr double kMaxMappedCoordinate = double(1 << 28);
// Start point and steps stay below 2^50, so adding 63 row steps and 63 column steps to the start
// cannot leave int64.
constexpr double kMaxFixedPoint = double(std::int64_t{1} << 50);

// Remainder in [0, m) for m > 0, also for negative a: PositiveMod(-3, 10) is 7, where % alone
// gives -3.
int PositiveMod(int a, int m) {
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// A tile without picture still gets one empty block per channel of the source.
void SetTextureEmptyPlanes(PixBlk16Planes& planes, int n) {
    planes = PixBlk16Planes();
    for (int i = 0; i < n; ++i) planes.Add(PixBlk16::EmptyBlock());
}

// Held within 0..kMaxPlanes, the size of the outPlanes array in RenderMapped.
int ChannelsOf(FBitmap* layer) {
    return std::clamp(layer->GetChannelCount(), 0, int(PixBlk16Planes::kMaxPlanes));
}

// The source's picture at p: its own tile when it has no children, else its
// composite.
void ReadSourceAt(FBitmap* source, PixBlk16Planes& planes, PixBlk16& alpha, TmpPoint<int> p) {
    if (source->Count() > 0) {
        source->CompositeTile(planes, alpha, p, false);
        return;
    }
    source->GetTileChannels(planes, p);
    source->GetAlphaTile(alpha, p,
                         FBitmap::kAlphaOpacity | FBitmap::kAlphaOwn | FBitmap::kAlphaCompanion |
                             FBitmap::kAlphaBounds);
}

// Every render path ends here, so a tile that came out uniform is handed on in its collapsed form.
void CollapseAll(PixBlk16Planes& planes, PixBlk16& alpha) {
    for (int i = 0; i < planes.count; ++i) planes.plane[i].CollapseIfUniform();
    alpha.CollapseIfUniform();
}

// The part of the source a mapped tile samples, repeated with the source's
// period: columns K..L and rows M..N of the repeated source, behind them
// padding. Plane 0 is alpha (0xFFFF where nothing was read), then one plane
// per channel (0 where nothing was read).
struct SourceRegion {
    // K..L and M..N are inclusive columns and rows of the repeated source, so they may be negative
    // or beyond the source's size.
    int K = 0, M = 0, L = 0, N = 0;
    // Buffer width and height, which PlaceRegion rounds up to a multiple of 64 with at least 64 to
    // spare past L-K and N-M; that spare room keeps the +1 neighbours of bilinear sampling inside
    // the buffer.
    int stride = 0;
    int rows = 0;
    int channels = 0;
    // (1 + channels) planes of stride × rows samples each, plane 0 first.
    std::vector<std::uint16_t> samples;
    // alphaUniform stays true while every alpha block read was uniform with one value, alphaValue;
    // alphaSeen tells whether a block has been noted. RenderMapped then gives the whole tile that
    // single alpha.
    bool alphaUniform = true;
    bool alphaSeen = false;
    std::uint16_t alphaValue = 0;

    std::uint16_t* Plane(int i) { return samples.data() + std::size_t(i) * std::size_t(stride) * rows; }
};

// Copies the top-left w × h of a block into target with row stride stride; a block without storage
// (Data() null) is written as its uniform value.
void CopyBlockArea(const PixBlk16& block, int w, int h, std::uint16_t* target, int stride) {
    const std::uint16_t* data = block.Data();
    for (int y = 0; y < h; ++y) {
        std::uint16_t* row = target + std::size_t(y) * stride;
        if (data)
            std::memcpy(row, data + y * kTextureTile, std::size_t(w) * sizeof(std::uint16_t));
        else
            std::fill(row, row + w, block.Uniform());
    }
}

// Storage, or a uniform value unlike the first block's, turns alphaUniform off for good. Example:
// uniform 0xFFFF, then 0xFFFF keeps it on; a following uniform 0 turns it off.
void NoteAlphaBlock(SourceRegion& region, const PixBlk16& alpha) {
    if (alpha.HasStorage()) {
        region.alphaUniform = false;
    } else if (!region.alphaSeen) {
        region.alphaValue = alpha.Uniform();
    } else if (alpha.Uniform() != region.alphaValue) {
        region.alphaUniform = false;
    }
    region.alphaSeen = true;
}

// Fills the region from the source, walking it in tiles cut at its right and
// bottom edges and starting over from 0 there.
void ReadSourceRegion(FBitmap* source, SourceRegion& region) {
    const int w = source->width;
    const int h = source->height;
    // The walk starts inside the source: M = -3 with height 10 starts at source row 7.
    int sy = PositiveMod(region.M, h);
    // ry and rx run over the buffer and stop at the region's extent (N-M, L-K) or the buffer's
    // size, whichever comes first.
    for (int ry = 0; ry <= region.N - region.M && ry < region.rows;) {
        // Each piece is cut at the tile size, the source's edge and the buffer's end, so no read
        // crosses a source edge; the coordinate then restarts at 0. Example: height 10, sy 7 gives
        // th = 3, and the next sy is 0.
        const int th = std::min({kTextureTile, h - sy, region.rows - ry});
        int sx = PositiveMod(region.K, w);
        for (int rx = 0; rx <= region.L - region.K && rx < region.stride;) {
            const int tw = std::min({kTextureTile, w - sx, region.stride - rx});
            PixBlk16Planes planes;
            PixBlk16 alpha(0);
            // Only the top-left tw × th of this composite is used.
            source->CompositeTile(planes, alpha, TmpPoint<int>(sx, sy), false);
            // Collapsing looks only at blocks marked dirty; the used part
            // decides whatever the block held.
            alpha.SetDirty(true);
            alpha.CollapseIfUniformArea(tw, th);
            NoteAlphaBlock(region, alpha);
            // Buffer offset of the piece: row ry, column rx.
            const std::size_t at = std::size_t(ry) * region.stride + rx;
            // A full-uniform piece is left to plane 0's prefill of 0xFFFF.
            if (!alpha.IsFullUniform()) CopyBlockArea(alpha, tw, th, region.Plane(0) + at, region.stride);
            // Channels under an empty alpha stay at their prefill of 0; only channels both the
            // source gave and the region holds are copied.
            if (!alpha.IsEmpty()) {
                const int n = std::min(planes.count, region.channels);
                for (int c = 0; c < n; ++c)
                    CopyBlockArea(planes.plane[c], tw, th, region.Plane(c + 1) + at, region.stride);
            }
            rx += tw;
            sx += tw;
            if (sx >= w) sx = 0;
        }
        ry += th;
        sy += th;
        if (sy >= h) sy = 0;
    }
}

// Integer walk of the mapping in 1/4096 pixel.
struct MappedWalk {
    // In 1/4096 pixel: one texture pixel right adds (stepXx, stepXy) to the source point, one row
    // down adds (stepYx, stepYy); startX and startY are the source point of the tile's top-left
    // pixel.
    std::int64_t stepXx = 0, stepXy = 0;  // along a row
    std::int64_t stepYx = 0, stepYy = 0;  // from row to row
    std::int64_t startX = 0, startY = 0;
};

// Rejects NaN, infinities and magnitudes of 2^50 or more before conversion to int64.
bool FitsFixed(double v) { return std::isfinite(v) && std::fabs(v) < kMaxFixedPoint; }

// Fixed-point form of MapPoint: one pixel right moves the source by (c/scaleX, s/scaleY), one row
// down by (-s/scaleX, c/scaleY), each times 4096 and truncated. Example: angle 0, scale 2, origin
// 0, p = (128, 64): ax = by = 2048 and the start is (262144, 131072), i.e. source (64, 32).
bool MakeWalk(MappedWalk& walk, TmpPoint<int> p, double c, double s, const FBitmapTexture& t) {
    const double ax = std::trunc(4096.0 * c / t.mappingScaleX);
    const double ay = std::trunc(4096.0 * s / t.mappingScaleY);
    const double bx = std::trunc(4096.0 * s / t.mappingScaleX);
    const double by = std::trunc(4096.0 * c / t.mappingScaleY);
    const double dx = double(p.x) - double(t.mappingOriginX);
    const double dy = double(p.y) - double(t.mappingOriginY);
    // The truncations here and in the steps let the walk drift slightly from MapPoint, which is
    // why WalkMappedTile clamps its addresses to the region.
    const double sx = std::trunc(dx * ax) - std::trunc(dy * bx);
    const double sy = std::trunc(dx * ay) + std::trunc(dy * by);
    // A zero scale or a non-finite origin or angle gives a non-finite value here, and the tile is
    // refused.
    for (double v : {ax, ay, bx, by, sx, sy})
        if (!FitsFixed(v)) return false;
    walk.stepXx = std::int64_t(ax);
    walk.stepXy = std::int64_t(ay);
    walk.stepYx = -std::int64_t(bx);
    walk.stepYy = std::int64_t(by);
    walk.startX = std::int64_t(sx);
    walk.startY = std::int64_t(sy);
    return true;
}

// Sets the region's bounds from the tile's mapped corners; false when the
// mapping cannot be addressed or the region would be too large.
bool PlaceRegion(SourceRegion& region, TmpPoint<int> p, double c, double s, const FBitmapTexture& t) {
    double left = 0, top = 0, right = 0, bottom = 0;
    // The tile's four corner pixels; under this affine map their mapped box holds every pixel's
    // mapped point.
    const int corners[4][2] = {{0, 0}, {kTextureTile - 1, 0}, {0, kTextureTile - 1}, {kTextureTile - 1, kTextureTile - 1}};
    for (int i = 0; i < 4; ++i) {
        const TmpPoint<float> m = FBitmapTexture::MapPoint(
            TmpPoint<float>(float(p.x + corners[i][0]), float(p.y + corners[i][1])), t.mappingOriginX,
            t.mappingOriginY, c, s, t.mappingScaleX, t.mappingScaleY);
        // Non-finite points from a NaN origin, an infinite angle or a zero scale end here as well
        // as far ones.
        if (!std::isfinite(m.x) || !std::isfinite(m.y) || std::fabs(m.x) > kMaxMappedCoordinate ||
            std::fabs(m.y) > kMaxMappedCoordinate)
            return false;
        left = i == 0 ? m.x : std::min<double>(left, m.x);
        right = i == 0 ? m.x : std::max<double>(right, m.x);
        top = i == 0 ? m.y : std::min<double>(top, m.y);
        bottom = i == 0 ? m.y : std::max<double>(bottom, m.y);
    }
    // Two pixels of margin on each side and one more right and below for the bilinear neighbour;
    // trunc rounds toward zero, and the margin covers its difference from floor for negative
    // bounds. Example: left -0.5 gives K = trunc(-2.5) = -2.
    region.K = int(std::trunc(left - 2));
    region.M = int(std::trunc(top - 2));
    region.L = int(std::trunc(right + 1 + 2));
    region.N = int(std::trunc(bottom + 1 + 2));
    // Example: L - K = 69 gives ((69 + 64) / 64 + 1) × 64 = 3 × 64 = 192 columns.
    const std::int64_t stride = ((std::int64_t(region.L) - region.K + 64) / 64 + 1) * 64;
    const std::int64_t rows = ((std::int64_t(region.N) - region.M + 64) / 64 + 1) * 64;
    // Refuses planes over 2^22 samples, as at scale 1e-6, where a 64-pixel tile spans about 6.3e7
    // source pixels.
    if (stride * rows > kMaxRegionSamples) return false;
    region.stride = int(stride);
    region.rows = int(rows);
    return true;
}

// Bilinear weights in 1/4096 for the top-left, top-right, bottom-left and bottom-right samples.
struct Weights {
    std::int64_t w00, w10, w01, w11;
};

// fx and fy are fractions in 0..4095. Three weights are derived by subtraction, so the four always
// sum to exactly 4096 and a uniform neighbourhood keeps its value. Example: fx = 2048, fy = 0
// gives 2048, 2048, 0, 0.
Weights BilinearWeights(std::int64_t fx, std::int64_t fy) {
    Weights w;
    w.w00 = ((4096 - fy) * (4096 - fx)) >> 12;
    w.w10 = (4096 - fy) - w.w00;
    w.w01 = (4096 - fx) - w.w00;
    w.w11 = w.w00 + fy - (4096 - fx);
    return w;
}

// s points at the top-left sample; the right one is s[1], the lower pair lies stride further.
std::uint16_t Interpolate(const Weights& w, const std::uint16_t* s, std::size_t stride) {
    return std::uint16_t((w.w00 * s[0] + w.w10 * s[1] + w.w01 * s[stride] + w.w11 * s[stride + 1]) >> 12);
}

// Samples the region along the walk into one tile: the nearest sample, or
// bilinear (colours weighted by their alpha where the alpha varies); without
// outAlpha the alpha is uniform.
void WalkMappedTile(SourceRegion& region, const MappedWalk& walk, bool bilinear, std::uint16_t* outAlpha,
                    std::uint16_t* const* outPlanes) {
    const int channels = region.channels;
    // Clamping col and row to these keeps col + 1 and row + 1 within the region's extent, and the
    // buffer exceeds that by at least 64, so every neighbour read stays inside.
    const int lastCol = std::max(0, region.L - region.K - 1);
    const int lastRow = std::max(0, region.N - region.M - 1);
    const std::size_t stride = std::size_t(region.stride);
    // Source point of the current row's first pixel, advanced by the row step on each line.
    std::int64_t rowX = walk.startX;
    std::int64_t rowY = walk.startY;
    for (int y = 0; y < kTextureTile; ++y, rowX += walk.stepYx, rowY += walk.stepYy) {
        std::int64_t sx = rowX;
        std::int64_t sy = rowY;
        for (int x = 0; x < kTextureTile; ++x, sx += walk.stepXx, sy += walk.stepXy) {
            // Whole part and fraction both measured from the lower whole
            // number, so negative source coordinates sample the right
            // pair; the address stays inside the region whatever the
            // rounding of the integer walk.
            const std::int64_t col = std::clamp<std::int64_t>((sx >> 12) - region.K, 0, lastCol);
            const std::int64_t row = std::clamp<std::int64_t>((sy >> 12) - region.M, 0, lastRow);
            const std::size_t at = std::size_t(row) * stride + std::size_t(col);
            const int o = y * kTextureTile + x;
            // Nearest takes the sample whose cell holds the point (floor), without rounding to the
            // closer one.
            if (!bilinear) {
                if (outAlpha) outAlpha[o] = region.Plane(0)[at];
                for (int i = 0; i < channels; ++i) outPlanes[i][o] = region.Plane(i + 1)[at];
                continue;
            }
            // sx & 0xFFF is the fraction above the floor also for negatives: sx = -2048 gives
            // column -1 (sx >> 12) with fraction 2048.
            const Weights w = BilinearWeights(sx & 0xFFF, sy & 0xFFF);
            // Uniform alpha already sits in alphaOut, so only the channels are interpolated.
            if (!outAlpha) {
                for (int i = 0; i < channels; ++i) outPlanes[i][o] = Interpolate(w, region.Plane(i + 1) + at, stride);
                continue;
            }
            const std::uint16_t* a = region.Plane(0) + at;
            // Four equal alphas: the alpha is copied and the colours plainly interpolated; at
            // alpha 0 the colour keeps the plane's starting value.
            if (a[0] == a[1] && a[0] == a[stride] && a[0] == a[stride + 1]) {
                outAlpha[o] = a[0];
                if (a[0] != 0)
                    for (int i = 0; i < channels; ++i)
                        outPlanes[i][o] = Interpolate(w, region.Plane(i + 1) + at, stride);
                continue;
            }
            // Mixed alphas: the alpha is interpolated, and each colour's weight is its bilinear
            // weight times its alpha, shifted down by 16, so a clear sample adds nothing. Example:
            // fx = 2048 between 0xFFFF and 0 gives alpha 0x7FFF, v00 = 2047, v10 = 0, and the
            // colour is q[0].
            outAlpha[o] =
                std::uint16_t((w.w11 * a[stride + 1] + w.w01 * a[stride] + w.w10 * a[1] + w.w00 * a[0]) >> 12);
            const std::int64_t v00 = (w.w00 * a[0]) >> 16, v10 = (w.w10 * a[1]) >> 16;
            const std::int64_t v01 = (w.w01 * a[stride]) >> 16, v11 = (w.w11 * a[stride + 1]) >> 16;
            // sum is 0 when every weighted alpha falls below 1 after the shift; the colour is then
            // 0.
            const std::int64_t sum = v00 + v10 + v01 + v11;
            for (int i = 0; i < channels; ++i) {
                const std::uint16_t* q = region.Plane(i + 1) + at;
                outPlanes[i][o] =
                    sum == 0 ? 0
                             : std::uint16_t((v00 * q[0] + v10 * q[1] + v01 * q[stride] + v11 * q[stride + 1]) / sum);
            }
        }
    }
}

}  // namespace

// ---- watch on invalidation ---------------------------------------------------------

class FBitmapTexture::TileCacheWatch : public FBitmap::Cache {
public:
    // Each callback drops the whole cached tile, whatever rectangle or pixel it names.
    explicit TileCacheWatch(FBitmapTexture* texture) : texture_(texture) {}
    void SetPixelRect(const TmpRect<int>&, bool) override { texture_->DropTileCache(); }
    void SetAtPixel(TmpPoint<int>, bool) override { texture_->DropTileCache(); }
    void SetAll(bool) override { texture_->DropTileCache(); }

private:
    // Not owned by the watch; the texture removes the watch in its destructor.
    FBitmapTexture* texture_;
};

// ---- construction ------------------------------------------------------------------

FBitmapTexture::FBitmapTexture() : watch_(new TileCacheWatch(this)) {
    InitMapping();
    // From here on the texture's invalidations reach the watch and drop the cached tile.
    AddCache(watch_, false);
}

FBitmapTexture::FBitmapTexture(int w, int h, std::uint8_t f) : FBitmap(w, h, f), watch_(new TileCacheWatch(this)) {
    InitMapping();
    AddCache(watch_, false);
}

FBitmapTexture::~FBitmapTexture() {
    // The watch leaves the cache list before the source is deleted; the texture owns only its
    // current source.
    RemoveCache(watch_, true, false);
    watch_ = nullptr;
    delete source;
    source = nullptr;
}

void FBitmapTexture::InitMapping() {
    source = nullptr;
    mappingOriginX = mappingOriginY = 0.0f;
    mappingAngle = 0.0f;
    mappingScaleX = mappingScaleY = 1.0f;
    // Default flags: sampling writes the planes, bilinearly.
    mappingFlags = kMappingWrites | kMappingBilinear;
    DropTileCache();
}

// tileCacheValid is what EnsureTile checks; the blocks are also reset to let go of their contents.
void FBitmapTexture::DropTileCache() {
    tileCacheValid = 0;
    cachedPlanes = PixBlk16Planes();
    cachedAlpha = PixBlk16(0);
}

// Every new mapping makes the cached tile stale, hence the drop.
void FBitmapTexture::SetMapping(float originX, float originY, float angle, float scaleX, float scaleY) {
    mappingOriginX = originX;
    mappingOriginY = originY;
    mappingAngle = angle;
    mappingScaleX = scaleX;
    mappingScaleY = scaleY;
    DropTileCache();
}

// Origin and angle compare by value (-0.0 counts as 0); mappingFlags play no part, so the identity
// path ignores kMappingWrites and kMappingBilinear.
bool FBitmapTexture::IsIdentityMapping() const {
    const auto bits = [](float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    return mappingAngle == 0.0f && mappingOriginX == 0.0f && mappingOriginY == 0.0f &&
           bits(mappingScaleX) == bits(1.0f) && bits(mappingScaleY) == bits(1.0f);
}

// With d = p − origin the result is ((dx·cos − dy·sin)/scaleX, (dy·cos + dx·sin)/scaleY). Example:
// angle 90 (cos 0, sin 1), scale 1, origin 0 maps (x, y) to (−y, x).
TmpPoint<float> FBitmapTexture::MapPoint(TmpPoint<float> p, float originX, float originY, double cosine,
                                         double sine, float scaleX, float scaleY) {
    const double dx = double(p.x) - originX;
    const double dy = double(p.y) - originY;
    return TmpPoint<float>(float((dx * cosine - dy * sine) / scaleX), float((dy * cosine + dx * sine) / scaleY));
}

// ---- planes and colour space ----------------------------------------------------------

void FBitmapTexture::SetPlane(int index, FBitmap* layer) {
    // Only plane 0 exists; other indices change nothing.
    if (index != 0) return;
    // Setting the same layer again changes no links and invalidates nothing; only the cached tile
    // is dropped.
    if (layer != source) {
        if (source) {
            UnlinkChild(source);
            source->isPlane = false;
            InvalidateAll(true);
        }
        source = layer;
        if (layer) {
            LinkChild(layer);
            layer->isPlane = true;
            InvalidateAll(true);
        }
    }
    // Dropped also when the layer did not change, where no invalidation reached the watch.
    DropTileCache();
}

void FBitmapTexture::UpdateColorSpace() {
    // Without a source the colour space stays as it was.
    if (source) colorSpace = source->GetColorSpace();
}

// ---- tiles -------------------------------------------------------------------------

void FBitmapTexture::EnsureTile(TmpPoint<int> p) {
    // A hit needs a valid cache at the same tile position; any other position renders anew and
    // replaces the one cached tile.
    if (tileCacheValid && cachedX == p.x && cachedY == p.y) return;
    // Rendered aside: reading the source may realise pending vector work in
    // it, whose invalidation drops the cache while the tile is being made.
    PixBlk16Planes planes;
    PixBlk16 alpha(0);
    RenderTile(planes, alpha, p);
    cachedPlanes = planes;
    cachedAlpha = alpha;
    cachedX = p.x;
    cachedY = p.y;
    tileCacheValid = 1;
}

bool FBitmapTexture::GetAlphaSourceTile(PixBlk16& out, TmpPoint<int> tile) {
    // Without source: false, with out left as passed in.
    if (!source) return false;
    EnsureTile(tile);
    out = cachedAlpha;
    return true;
}

void FBitmapTexture::GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) {
    // Without source, out is left as passed in.
    if (!source) return;
    EnsureTile(tile);
    out = cachedPlanes;
}

void FBitmapTexture::RenderTile(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p) {
    // Without source both outputs are left as passed in.
    if (!source) return;
    // A source without a size has no period to repeat with.
    if (source->IsUnbounded() || source->width <= 0 || source->height <= 0) {
        alphaOut = PixBlk16(0);
        SetTextureEmptyPlanes(planesOut, ChannelsOf(source));
        return;
    }
    // Identity takes the unsampled path; any other mapping, however close, is resampled.
    if (IsIdentityMapping())
        RenderRepeated(planesOut, alphaOut, p);
    else
        RenderMapped(planesOut, alphaOut, p);
}

void FBitmapTexture::RenderRepeated(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p) {
    const int w = source->width;
    const int h = source->height;
    // x0 is the tile's left edge in the source's repeated pattern, after the texture's offset and
    // the source's offset reduced to its period. Example: width 10, source offset 3, p.x 0 gives
    // x0 = −3.
    const int x0 = p.x - offset.x - PositiveMod(source->offset.x, w);
    const int y0 = p.y - offset.y - PositiveMod(source->offset.y, h);
    // t, u index the copy holding the tile's first pixel; cols, rows count the copies the 64
    // pixels cross; cx, cy are where in that copy the tile starts. Example: x0 = −3, w = 10 gives
    // t = −1, cols = 8, cx = 7.
    const int t = FloorDiv(x0, w);
    const int u = FloorDiv(y0, h);
    const int cols = FloorDiv(x0 + kTextureTile - 1, w) - t + 1;
    const int rows = FloorDiv(y0 + kTextureTile - 1, h) - u + 1;
    const int cx = x0 - t * w;
    const int cy = y0 - u * h;

    // A tile inside one copy is read in one go.
    if (cols == 1 && rows == 1) {
        ReadSourceAt(source, planesOut, alphaOut, TmpPoint<int>(cx, cy));
        CollapseAll(planesOut, alphaOut);
        return;
    }
    alphaOut = PixBlk16(0);
    for (int k = 0; k < rows; ++k) {
        for (int j = 0; j < cols; ++j) {
            // Reading at cx − j·w puts copy j at tile column j·w − cx; inside marks the tile
            // pixels that fall within the source's bounds there.
            const TmpPoint<int> at(cx - j * w, cy - k * h);
            PixBlk16Planes copy;
            PixBlk16 copyAlpha(0);
            ReadSourceAt(source, copy, copyAlpha, at);
            PixBlk16 inside(0);
            source->GetAlphaTile(inside, at, kAlphaBounds);
            // The first copy with any alpha is taken whole; later ones add their alpha and replace
            // channels only where inside.
            if (alphaOut.IsEmpty()) {
                alphaOut = copyAlpha;
                planesOut = copy;
                continue;
            }
            alphaOut.AddBlock(copyAlpha, false);
            // A copy lying wholly outside its bounds here leaves the channels as they are.
            if (inside.IsEmpty()) continue;
            const int n = std::min(planesOut.count, copy.count);
            // Channels are replaced wholesale where the copy covers the whole tile, else blended
            // through the bounds mask.
            for (int i = 0; i < n; ++i) {
                if (inside.IsFullUniform())
                    planesOut.plane[i] = copy.plane[i];
                else
                    planesOut.plane[i].BlendBlockMasked(copy.plane[i], inside);
            }
        }
    }
    CollapseAll(planesOut, alphaOut);
}

void FBitmapTexture::RenderMapped(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p) {
    // The angle is in degrees and turned into radians in long double before cos and sin.
    const long double radians = static_cast<long double>(mappingAngle) * kDegreesToRadians;
    const double c = double(std::cos(radians));
    const double s = double(std::sin(radians));
    // The mapped path uses only p and the mapping origin; neither the texture's nor the source's
    // offset enters it.
    const int channels = ChannelsOf(source);
    planesOut = PixBlk16Planes();
    // Each plane is made writable before sampling; its starting content is what remains wherever
    // the walk writes nothing.
    for (int i = 0; i < channels; ++i) {
        planesOut.Add(PixBlk16::EmptyBlock());
        planesOut.plane[i].MakeWritable(true);
    }
    alphaOut = PixBlk16(0);

    SourceRegion region;
    MappedWalk walk;
    // An unusable mapping (zero or non-finite scale, far-away origin, a
    // source shrunk beyond the region limit) shows nothing.
    if (!PlaceRegion(region, p, c, s, *this) || !MakeWalk(walk, p, c, s, *this)) {
        CollapseAll(planesOut, alphaOut);
        return;
    }
    region.channels = channels;
    const std::size_t planeSize = std::size_t(region.stride) * region.rows;
    // Channel planes start at 0 and plane 0 at 0xFFFF, the SourceRegion rule for places nothing
    // was read.
    region.samples.assign(planeSize * (1 + channels), 0);
    std::fill(region.samples.begin(), region.samples.begin() + planeSize, std::uint16_t{0xFFFF});
    ReadSourceRegion(source, region);

    // With uniform alpha the tile takes that one value and the walk writes only the channels.
    const bool perPixelAlpha = !region.alphaUniform;
    if (perPixelAlpha)
        alphaOut.MakeWritable(true);
    else
        alphaOut = PixBlk16(region.alphaValue);

    // Without kMappingWrites nothing is sampled: channels keep their start and the alpha stays as
    // just set.
    if (mappingFlags & kMappingWrites) {
        // Entries of outPlanes past channels stay null and are never read.
        std::uint16_t* outAlpha = perPixelAlpha ? alphaOut.UniqueData() : nullptr;
        std::uint16_t* outPlanes[PixBlk16Planes::kMaxPlanes] = {};
        for (int i = 0; i < channels; ++i) outPlanes[i] = planesOut.plane[i].UniqueData();
        WalkMappedTile(region, walk, (mappingFlags & kMappingBilinear) != 0, outAlpha, outPlanes);
    }
    CollapseAll(planesOut, alphaOut);
}

// ---- making textures ------------------------------------------------------------------

FBitmap* FBitmapTexture::CreateEmpty(int w, int h, std::uint8_t f) { return new FBitmapTexture(w, h, f); }

// The mapping is not copied: the copy keeps the constructor's default, and a fresh copy of the
// source becomes its plane 0.
FBitmap* FBitmapTexture::CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) {
    auto* copy = new FBitmapTexture(width, height, flags);
    if (source) copy->ReplacePlane(0, source->CreateCopy(options, palettes), false);
    return copy;
}

// ---- record extension -------------------------------------------------------------------

void FBitmapTexture::WriteData(ARCBase& archive, Progress*, PaletteWriteRegistry*) {
    // Below version 1 only the no-extension marker is written; reading it keeps the default
    // mapping.
    if (archive.Version() < 1) {
        archive.WriteInt(kBodyNoExtension);
        return;
    }
    archive.WriteInt(kBodyExtension);
    // The length counts the 32 bytes that follow; the last two ints are -1 and a count of further
    // bytes, here 0.
    archive.WriteInt(kExtensionLength);
    archive.WriteFloat(mappingOriginX);
    archive.WriteFloat(mappingOriginY);
    archive.WriteFloat(mappingAngle);
    archive.WriteFloat(mappingScaleX);
    archive.WriteFloat(mappingScaleY);
    archive.WriteInt(mappingFlags);
    archive.WriteInt(-1);
    archive.WriteInt(0);
}

void FBitmapTexture::ReadData(ARCBase& archive) {
    std::int32_t marker = 0;
    archive.ReadInt(marker);
    // A record without extension keeps the mapping the constructor set.
    if (marker == kBodyNoExtension) return;
    if (marker != kBodyExtension) VQGlobal::Throw(ErrBadData);
    std::int32_t length = 0;
    archive.ReadInt(length);
    // Length 0 is an empty extension: default mapping, nothing more read.
    if (length == 0) return;
    // The mapping is read within the stated length, so that the next record
    // starts where the writer put it, whatever it added after the mapping.
    if (length < kExtensionLength) VQGlobal::Throw(ErrBadData);
    // Remaining() below 0 skips the check; a length past the end throws before any float is read.
    const std::int64_t left = archive.Remaining();
    if (left >= 0 && length > left) VQGlobal::Throw(ErrBadData);
    float values[5];
    for (float& v : values) archive.ReadFloat(v);
    std::int32_t readFlags = 0;
    // The int after the flags is read and not used.
    std::int32_t dropped = 0;
    std::int32_t further = 0;
    archive.ReadInt(readFlags);
    archive.ReadInt(dropped);
    archive.ReadInt(further);
    // further must lie within the stated length, but the skip goes by length alone, so the next
    // record starts right after it. Example: length 40, further 8: 8 bytes skipped.
    if (further < 0 || further > length - kExtensionLength) VQGlobal::Throw(ErrBadData);
    archive.Skip(length - kExtensionLength);
    // SetMapping drops the cached tile and leaves mappingFlags alone, so the flags are set after
    // it.
    SetMapping(values[0], values[1], values[2], values[3], values[4]);
    mappingFlags = readFlags;
}

}  // namespace VQ

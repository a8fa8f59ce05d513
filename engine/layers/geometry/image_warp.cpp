/*
 * Draws up to four 8-bit planes of a source image, plus an optional alpha plane, into destination
 * planes through a quadrilateral or a grid of patches, one scanline at a time. The destination
 * planes are reset to the integer box of the shape's bounds, clipped, and the box's top-left goes
 * back through origin. For each row, DrawQuadRows finds where the edges cross it and takes the two
 * leftmost crossings. It maps each crossing to a point on the border of a source rectangle and
 * steps the source position linearly between them, sampling nearest or bilinear through
 * WarpTarget. The quad draws the whole source through one rectangle; the grid hands each sub-patch
 * and its share of the source to DrawSubPatch through RasterizePatchGrid.
 */
#include "engine/layers/geometry/image_warp.h"

#include <algorithm>
#include <cmath>

#include "engine/layers/geometry/work_vector.h"

namespace VQ {

namespace {

// 2^30: coordinates within this bound floor to values that fit an int.
constexpr float kCoordinateLimit = 1073741824.0f;  // keeps floors inside int

struct QuadEdge {
    float x0, y0, x1, y1;
    // The corner number, not the array index (horizontal edges are dropped), selects which side of
    // the source rectangle SourcePoint uses.
    int number;  // edge from corner number to corner number + 1
};

struct RowCrossing {
    float x;
    // In [0, 1].
    float t;  // along the edge from its first corner
    int edge;
};

struct DestinationBox {
    int left, top;
    int width, height;
};

// The integer box of a float box, clipped; false when it misses the clip.
bool MakeBox(float minX, float minY, float maxX, float maxY, const TmpRect<int>* clip, DestinationBox& box) {
    // Non-finite or huge coordinates are refused before the floors convert them to int.
    for (float v : {minX, minY, maxX, maxY})
        if (!std::isfinite(v) || std::fabs(v) > kCoordinateLimit) return false;
    // A maxX of exactly 10.0 gives right = 10, but the trim below drops column 10; a maxX of 10.5
    // keeps it.
    int left = static_cast<int>(std::floor(minX)), top = static_cast<int>(std::floor(minY));
    int right = static_cast<int>(std::floor(maxX)), bottom = static_cast<int>(std::floor(maxY));
    if (clip) {
        if (!clip->IsValid()) return false;
        // The clip is normalized first, so its corners may come in either order; its bounds are
        // inclusive.
        const TmpRect<int> c = clip->Normalized();
        left = std::max(left, c.x1), top = std::max(top, c.y1);
        right = std::min(right, c.x2), bottom = std::min(bottom, c.y2);
        if (left > right || top > bottom) return false;
    }
    box.left = left;
    box.top = top;
    box.width = right - left + 1;
    box.height = bottom - top + 1;
    // A box whose far side lies exactly on a pixel edge does not reach into that pixel.
    if (box.width > 1 && maxX == static_cast<float>(right)) --box.width;
    if (box.height > 1 && maxY == static_cast<float>(bottom)) --box.height;
    return true;
}

// Plain sample arrays of the source image and the destination planes.
class WarpTarget {
public:
    // W and H are the source size; dw and dh are the destination box size, which Prepare sets.
    int W = 0, H = 0;
    int channels = 0;
    int dw = 0, dh = 0;
    bool nearest = false;

    // Must run before Sample. It copies up to four source planes into flat arrays and resets each
    // destination plane to dw x dh zeros, so pixels that are never sampled stay 0.
    void Prepare(const CoveragePlane8Set& source, const CoveragePlane8* sourceAlpha, CoveragePlane8Set& dest,
                 CoveragePlane8* destAlpha, const DestinationBox& box) {
        W = source.width;
        H = source.height;
        // Clamped because the sample arrays hold four planes.
        channels = std::clamp(source.count, 0, 4);
        dw = box.width;
        dh = box.height;
        for (int i = 0; i < channels; ++i) WorkingCopy(*source.At(i), src_[i]);
        if (sourceAlpha) WorkingCopy(*sourceAlpha, srcAlpha_);
        hasSourceAlpha_ = sourceAlpha != nullptr;
        dest.count = channels;
        dest.width = dw;
        dest.height = dh;
        for (int i = 0; i < channels; ++i) dst_[i] = Blank(*dest.At(i));
        dstAlpha_ = destAlpha ? Blank(*destAlpha) : nullptr;
    }

    void Sample(int column, int row, float u, float v) const {
        if (nearest) {
            SampleNearest(column, row, u, v);
        } else {
            SampleBilinear(column, row, u, v);
        }
    }

private:
    // The image's samples as a plain W x H array (a uniform plane's samples
    // all hold its uniform; anything outside the plane reads 0).
    void WorkingCopy(const CoveragePlane8& plane, WorkVector<std::uint8_t>& out) const {
        // Sized W x H and zero-filled first, so a plane smaller than the source reads 0 beyond its
        // edge.
        out.assign(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
        for (int y = 0; y < std::min(H, plane.height); ++y)
            for (int x = 0; x < std::min(W, plane.width); ++x) out[static_cast<std::size_t>(y) * W + x] = plane.At(x, y);
    }

    std::uint8_t* Blank(CoveragePlane8& plane) const {
        plane.Reset(dw, dh, 0);
        // Returns the reset plane's samples, addressed with row stride dw.
        return plane.WritableData();
    }

    std::size_t At(int x, int y) const { return static_cast<std::size_t>(y) * W + x; }
    std::size_t Out(int x, int y) const { return static_cast<std::size_t>(y) * dw + x; }

    void SampleNearest(int column, int row, float u, float v) const {
        // Adds 0.5 and truncates: for non-negative positions this rounds, so 3.5 gives 4.
        const int ix = static_cast<int>(u + 0.5f), iy = static_cast<int>(v + 0.5f);
        // Off-source positions leave the destination pixel at 0.
        if (ix < 0 || iy < 0 || ix >= W || iy >= H) return;
        if (dstAlpha_ && hasSourceAlpha_) dstAlpha_[Out(column, row)] = srcAlpha_[At(ix, iy)];
        for (int i = 0; i < channels; ++i) dst_[i][Out(column, row)] = src_[i][At(ix, iy)];
    }

    void SampleBilinear(int column, int row, float u, float v) const {
        const int ix = static_cast<int>(u), iy = static_cast<int>(v);
        if (ix < -1 || ix >= W || iy < -1 || iy >= H) return;
        const float fx = u - ix, fy = v - iy;
        float w[4];
        // The same subtraction scheme as before: w[k] belongs to (xs[k], ys[k]), and fx = 0.5, fy
        // = 0.25 give 0.375, 0.375, 0.125 and 0.125.
        w[0] = (1 - fx) * (1 - fy);
        w[1] = (1 - fy) - w[0];
        w[2] = (1 - fx) - w[0];
        w[3] = w[0] + fy - (1 - fx);
        const int xs[4] = {ix, ix + 1, ix, ix + 1};
        const int ys[4] = {iy, iy, iy + 1, iy + 1};
        auto read = [&](const WorkVector<std::uint8_t>& plane, int k) -> float {
            const int x = xs[k], y = ys[k];
            // Neighbours off the source read 0 in every plane, alpha included.
            return x < 0 || y < 0 || x >= W || y >= H ? 0.0f : plane[At(x, y)];
        };
        const std::size_t out = Out(column, row);
        if (hasSourceAlpha_) {
            float a[4];
            for (int k = 0; k < 4; ++k) a[k] = read(srcAlpha_, k);
            // An alpha equal on all four neighbours cancels out of the colour division below, so
            // it is copied as is and the weights stay unscaled; if all four are zero, the pixel
            // stays empty.
            if (a[0] == a[1] && a[0] == a[2] && a[0] == a[3]) {
                if (dstAlpha_) dstAlpha_[out] = static_cast<std::uint8_t>(a[0]);
                if (a[0] == 0) return;
            } else {
                float alpha = 0;
                for (int k = 0; k < 4; ++k) alpha += a[k] * w[k];
                if (dstAlpha_) dstAlpha_[out] = ToByte(alpha);
                // Weights are scaled by alpha / 255 so that transparent neighbours add no colour.
                for (int k = 0; k < 4; ++k) w[k] = w[k] * a[k] / 255;
            }
        }
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += w[k];
        for (int i = 0; i < channels; ++i) {
            float c = 0;
            for (int k = 0; k < 4; ++k) c += read(src_[i], k) * w[k];
            // Dividing by the weight sum gives an alpha-weighted average: a neighbour with alpha 0
            // drops out and the others renormalize.
            dst_[i][out] = sum == 0 ? 0 : ToByte(c / sum);
        }
    }

    // Rounding can take a weighted sum a hair outside 0..255.
    static std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

    // Index i holds source plane i; only the first channels entries are filled.
    WorkVector<std::uint8_t> src_[4];
    WorkVector<std::uint8_t> srcAlpha_;
    bool hasSourceAlpha_ = false;
    std::uint8_t* dst_[4] = {};
    std::uint8_t* dstAlpha_ = nullptr;
};

// The source point of a crossing on edge e at parameter t, inside the
// source rectangle cl..cr, rt..rb.
void SourcePoint(int e, float t, float cl, float cr, float rt, float rb, float& u, float& v) {
    // Edge 0 runs along the top from left to right, 1 down the right side, 2 along the bottom from
    // right to left, and 3 up the left side, so corners 0..3 take the source corners clockwise
    // from (cl, rt). Example: edge 2 with t = 0.25, cl = 0 and cr = 8 gives u = 6.
    switch (e) {
        case 0: u = cl + (cr - cl) * t, v = rt; break;
        case 1: u = cr, v = rt + (rb - rt) * t; break;
        case 2: u = cl + (cr - cl) * (1 - t), v = rb; break;
        default: u = cl, v = rt + (rb - rt) * (1 - t); break;
    }
}

// Sorts at most four crossings by x and merges equal x (the first stays).
int SortAndMerge(RowCrossing* c, int count) {
    // A stable insertion sort, so among equal x the crossing from the earlier edge comes first and
    // is the one kept; two edges meeting at a shared corner give such a pair.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && c[j].x < c[j - 1].x; --j) std::swap(c[j], c[j - 1]);
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (kept == 0 || c[i].x != c[kept - 1].x) c[kept++] = c[i];
    return kept;
}

// Draws rows rowFrom..rowTo of a quadrilateral (corners relative to the
// destination origin) whose edges carry the source rectangle cl..cr, rt..rb.
void DrawQuadRows(const WarpTarget& target, const TmpPoint<float> corners[4], float cl, float cr, float rt, float rb,
                  int rowFrom, int rowTo) {
    // Horizontal edges are dropped because they give no single x for a row; the edges on either
    // side still cross the rows at their height.
    QuadEdge edges[4];
    int edgeCount = 0;
    for (int k = 0; k < 4; ++k) {
        const TmpPoint<float> a = corners[k], b = corners[(k + 1) % 4];
        if (a.y != b.y) edges[edgeCount++] = {a.x, a.y, b.x, b.y, k};
    }
    for (int Y = rowFrom; Y <= rowTo; ++Y) {
        RowCrossing crossings[4];
        int count = 0;
        for (int i = 0; i < edgeCount; ++i) {
            const QuadEdge& e = edges[i];
            const float top = std::min(e.y0, e.y1), bottom = std::max(e.y0, e.y1);
            // An edge crosses every integer row from its top to its bottom, both ends included.
            if (Y < top || Y > bottom) continue;
            // The parameter runs over one row less than the edge's height: an edge from y 0 to 10
            // reaches f = 1 at row 9 and stays there at row 10. An edge exactly one row tall gives
            // 0 on its top row and 1 on the next.
            const float span = bottom - top - 1;
            const float f = span == 0 ? (Y > top ? 1.0f : 0.0f) : std::clamp((Y - top) / span, 0.0f, 1.0f);
            // t counts from the edge's first corner, so an edge drawn upward takes 1 - f.
            const float t = e.y1 > e.y0 ? f : 1 - f;
            // The crossing's x comes from this same t.
            crossings[count++] = {e.x0 + t * (e.x1 - e.x0), t, e.number};
        }
        count = SortAndMerge(crossings, count);
        // Fewer than two distinct crossings leave the row empty.
        if (count < 2) continue;
        // Only the two leftmost crossings span the row; any others are not used.
        const RowCrossing& A = crossings[0];
        const RowCrossing& B = crossings[1];
        float uA, vA, uB, vB;
        SourcePoint(A.edge, A.t, cl, cr, rt, rb, uA, vA);
        SourcePoint(B.edge, B.t, cl, cr, rt, rb, uB, vB);
        // Columns run from floor(A.x) to floor(B.x), one fewer when B.x is a whole number,
        // matching MakeBox. Example: A.x = 2.3 and B.x = 7.0 give columns 2..6 and n = 4, so each
        // column moves a quarter of the source difference.
        int k = static_cast<int>(std::floor(A.x));
        int l = static_cast<int>(std::floor(B.x));
        if (B.x == std::floor(B.x)) --l;
        const int n = l - k;
        const float du = n > 0 ? (uB - uA) / n : 0.0f;
        const float dv = n > 0 ? (vB - vA) / n : 0.0f;
        float u = uA, v = vA;
        // Columns left of the box are skipped by advancing u and v past them.
        if (k < 0) {
            u += du * static_cast<float>(-k);
            v += dv * static_cast<float>(-k);
            k = 0;
        }
        // Columns right of the box are cut off.
        l = std::min(l, target.dw - 1);
        for (int column = k; column <= l; ++column, u += du, v += dv) target.Sample(column, Y, u, v);
    }
}

// False for an empty source or for an alpha plane of a different size.
bool SourceAlphaFits(const CoveragePlane8Set& source, const CoveragePlane8* sourceAlpha) {
    if (source.width < 1 || source.height < 1) return false;
    return !sourceAlpha || (sourceAlpha->width == source.width && sourceAlpha->height == source.height);
}

// Reaches DrawSubPatch through RasterizePatchGrid's void* argument.
struct PatchContext {
    const WarpTarget* target;
    float originX, originY;
};

void DrawSubPatch(void* context, const TmpPoint<float> corners[4], float left, float top, float right, float bottom) {
    // Corners are moved into box coordinates; a sub-patch with a non-finite corner, or one wholly
    // outside the box, is skipped.
    const PatchContext& c = *static_cast<PatchContext*>(context);
    const WarpTarget& t = *c.target;
    TmpPoint<float> local[4];
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int k = 0; k < 4; ++k) {
        local[k] = {corners[k].x - c.originX, corners[k].y - c.originY};
        if (!std::isfinite(local[k].x) || !std::isfinite(local[k].y)) return;
        minX = k ? std::min(minX, local[k].x) : local[k].x;
        maxX = k ? std::max(maxX, local[k].x) : local[k].x;
        minY = k ? std::min(minY, local[k].y) : local[k].y;
        maxY = k ? std::max(maxY, local[k].y) : local[k].y;
    }
    if (maxX < 0 || maxY < 0 || std::floor(minX) > t.dw - 1 || std::floor(minY) > t.dh - 1) return;
    // left..bottom are fractions of the source: W = 101 with left 0.2 and right 0.3 gives columns
    // 20 to 30.
    const float cl = (t.W - 1) * left, cr = (t.W - 1) * right;
    const float rt = (t.H - 1) * top, rb = (t.H - 1) * bottom;
    // Only rows inside the box are drawn.
    const int rowFrom = std::max(static_cast<int>(std::floor(minY)), 0);
    const int rowTo = std::min(static_cast<int>(std::floor(maxY)), t.dh - 1);
    DrawQuadRows(t, local, cl, cr, rt, rb, rowFrom, rowTo);
}

}  // namespace

bool DrawImageThroughQuad(const TmpPolygon<float>& quad, const CoveragePlane8Set& source,
                          const CoveragePlane8* sourceAlpha, CoveragePlane8Set& dest, CoveragePlane8* destAlpha,
                          TmpPoint<float>* origin, bool nearest, const TmpRect<int>* clip) {
    // Four points are needed, the alpha plane must match the source, and every corner must be
    // finite; quad[0]..quad[3] take the source's top-left, top-right, bottom-right and
    // bottom-left.
    if (quad.Count() < 4 || !SourceAlphaFits(source, sourceAlpha)) return false;
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(quad[k].x) || !std::isfinite(quad[k].y)) return false;
    TmpRect<float> bounds;
    quad.GetBounds(bounds);
    DestinationBox box;
    if (!MakeBox(bounds.x1, bounds.y1, bounds.x2, bounds.y2, clip, box)) return false;
    // origin receives the box's top-left, where dest's pixel (0, 0) lies.
    if (origin) *origin = {static_cast<float>(box.left), static_cast<float>(box.top)};
    WarpTarget target;
    target.nearest = nearest;
    target.Prepare(source, sourceAlpha, dest, destAlpha, box);
    TmpPoint<float> corners[4];
    // Corners move into box coordinates so that column 0 is the box's left side.
    for (int k = 0; k < 4; ++k) corners[k] = {quad[k].x - box.left, quad[k].y - box.top};
    DrawQuadRows(target, corners, 0, static_cast<float>(target.W - 1), 0, static_cast<float>(target.H - 1), 0,
                 target.dh - 1);
    return true;
}

bool DrawImageThroughPatchGrid(const PatchGrid& grid, int columns, int rows, const CoveragePlane8Set& source,
                               const CoveragePlane8* sourceAlpha, CoveragePlane8Set& dest, CoveragePlane8* destAlpha,
                               TmpPoint<float>* origin, bool nearest, const TmpRect<int>* clip) {
    if (!SourceAlphaFits(source, sourceAlpha)) return false;
    TmpRect<float> bounds;
    // The box covers the union of every patch's bounds.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) bounds.Union(grid.PatchBounds(c, r));
    // Bounds that come out invalid refuse the draw.
    if (!bounds.IsValid()) return false;
    bounds.Normalize();
    DestinationBox box;
    if (!MakeBox(bounds.x1, bounds.y1, bounds.x2, bounds.y2, clip, box)) return false;
    if (origin) *origin = {static_cast<float>(box.left), static_cast<float>(box.top)};
    WarpTarget target;
    target.nearest = nearest;
    target.Prepare(source, sourceAlpha, dest, destAlpha, box);
    // k grows with the box width (250 wide gives 25, anything under 20 wide gives 1) and is passed
    // to RasterizePatchGrid for both directions.
    const int k = std::max(box.width / 10, 1);
    PatchContext context{&target, static_cast<float>(box.left), static_cast<float>(box.top)};
    grid.RasterizePatchGrid(columns, rows, k, k, &DrawSubPatch, &context);
    return true;
}

}  // namespace VQ

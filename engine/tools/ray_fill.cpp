/*
 * Implements the ray fill with a RayFiller that casts one straight, integer-stepped ray from the
 * seed to each border pixel of the fill bounds. In the two-pass form the first pass only measures:
 * each ray records its path length up to its first non-matching pixel and marks pixels done
 * without writing results. CloseGaps then shortens rays that leaked, and the second pass refills
 * by those lengths alone and adds the soft tails; the single pass matches and writes at once.
 * RayFill owns the progress range, one step per ray per pass, and turns a cancel into false before
 * any tile is flushed.
 */
#include "engine/tools/ray_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/progress.h"
#include "engine/tools/fill_context.h"

namespace VQ {

namespace {

// length is the summed path length up to and including the stop pixel; endX and endY are the stop
// pixel, or the border target when the ray never stopped.
struct Ray {
    float length = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
};

// Distance (squared) beyond which a far side of a leak is never taken.
constexpr float kFarSideLimit = 9999999.0f;

class RayFiller {
public:
    // Holds one ray per border pixel; rayCount is expected to be 2 x width + 2 x height of the
    // bounds, the range of indices Target walks.
    RayFiller(FillContext& c, TmpPoint<int> seed, std::int64_t rayCount) : c_(c), seed_(seed), rays_(rayCount) {
        const TmpRect<int>& b = c_.bounds;
        width_ = b.x2 - b.x1 + 1;
        height_ = b.y2 - b.y1 + 1;
    }

    int RayCount() const { return static_cast<int>(rays_.size()); }

    // Border pixels: top row rightward, right column downward, bottom row
    // leftward, left column upward; corners twice.
    TmpPoint<int> Target(int i) const {
        // Example for bounds 3 wide and 2 high at (0, 0): indices 0-2 give the top row, 3-4 give
        // (2,0),(2,1), 5-7 give (2,1),(1,1),(0,1), and 8-9 give (0,1),(0,0).
        const TmpRect<int>& b = c_.bounds;
        if (i < width_) return {b.x1 + i, b.y1};
        i -= width_;
        if (i < height_) return {b.x2, b.y1 + i};
        i -= height_;
        if (i < width_) return {b.x2 - i, b.y2};
        i -= width_;
        return {b.x1, b.y2 - i};
    }

    // One pass over every ray; measuring is the first pass of a two-pass fill,
    // filling writes results.
    void Pass(bool first, bool measuring, Progress* progress) {
        // ProgressStep may throw the cancel, which leaves this loop at once and reaches RayFill's
        // catch.
        for (int i = 0; i < RayCount(); ++i) {
            Cast(i, first, measuring);
            if (progress) progress->ProgressStep(1);
        }
    }

    void CloseGaps(int gap);

private:
    void Cast(int index, bool first, bool measuring);
    void SoftTail(int sign, int dMinor, bool xMajor, int from, int steps);
    void Fill(int x, int y, bool writeResult);

    FillContext& c_;
    TmpPoint<int> seed_;
    std::vector<Ray> rays_;
    int width_ = 0;
    int height_ = 0;
    int shortest_ = 0;
    float shortestLength_ = 0.0f;
};

void RayFiller::Fill(int x, int y, bool writeResult) {
    FillTile* t = c_.TileAt(x, y);
    if (!t) return;
    const int lx = x - t->position.x, ly = y - t->position.y;
    // A pixel already done is left as it is; in the measuring pass only the done mark is set and
    // results stay untouched.
    if (t->done.Get(lx, ly)) return;
    t->done.Set(lx, ly);
    if (writeResult) t->result.SetPixel(lx, ly, 0xFFFF);
}

void RayFiller::Cast(int index, bool first, bool measuring) {
    Ray& ray = rays_[index];
    const TmpPoint<int> target = Target(index);
    const int dx = target.x - seed_.x, dy = target.y - seed_.y;
    // A target at the seed itself, possible when the seed lies on the border, gives a zero-length
    // ray that fills nothing.
    if (dx == 0 && dy == 0) {
        if (first) ray = Ray{0.0f, static_cast<float>(seed_.x), static_cast<float>(seed_.y)};
    } else {
        // Steps one pixel along the major axis; the minor coordinate is i x dMinor / steps
        // truncated toward zero, and each step adds sqrt(ratio^2 + 1), the length of one major
        // step: about 1.118 for dx 4, dy 2.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
        const int steps = std::abs(dMajor), sign = dMajor > 0 ? 1 : -1;
        const float ratio = static_cast<float>(dMinor) / static_cast<float>(dMajor);
        const float increment = std::sqrt(ratio * ratio + 1.0f);
        float running = 0.0f;
        bool stopped = false;
        for (int i = 0; i <= steps; ++i) {
            const int major = i * sign;
            const int minor = static_cast<int>(std::int64_t{i} * dMinor / steps);
            const int x = seed_.x + (xMajor ? major : minor), y = seed_.y + (xMajor ? minor : major);
            // running grows before the test, so it counts the current pixel: a horizontal ray
            // stopping at i = 3 gets length 4.
            running += increment;
            // The later pass repeats the same sums, so running first reaches the length at the old
            // stop pixel and the same pixels come out inside unless CloseGaps shortened the ray. A
            // ray that never stopped has the length of its last pixel, so that border pixel
            // becomes the stop in the later pass.
            const bool inside = first ? c_.Matches(x, y) : running < ray.length;
            if (inside) {
                Fill(x, y, !measuring);
                continue;
            }
            if (first) {
                ray.endX = static_cast<float>(x);
                ray.endY = static_cast<float>(y);
            }
            // Tails are written only with results, never in the measuring pass.
            if (!measuring && c_.softness >= 1) SoftTail(sign, dMinor, xMajor, i, steps);
            stopped = true;
            break;
        }
        if (first) {
            ray.length = running;
            if (!stopped) {
                ray.endX = static_cast<float>(target.x);
                ray.endY = static_cast<float>(target.y);
            }
        }
    }
    // Keeps the first pass's shortest ray as CloseGaps' starting point; with the strict comparison
    // a tie keeps the earlier index.
    if (first && (index == 0 || ray.length < shortestLength_)) {
        shortest_ = index;
        shortestLength_ = ray.length;
    }
}

// The stop pixel takes its edge coverage e, the next softness - 1 pixels of
// the ray e x k / softness for k falling to 1. A pixel keeps the larger of
// what it holds and the tail's value, so a tail crossing pixels that other
// rays filled leaves them filled.
void RayFiller::SoftTail(int sign, int dMinor, bool xMajor, int from, int steps) {
    std::uint16_t e = 0;
    // With softness 2 the stop pixel takes e and the next e x 1 / 2; the tail ends early at the
    // ray's last pixel or where no tile exists.
    for (int j = 0; j < c_.softness && from + j <= steps; ++j) {
        const int i = from + j;
        const int major = i * sign;
        const int minor = static_cast<int>(std::int64_t{i} * dMinor / steps);
        const int x = seed_.x + (xMajor ? major : minor), y = seed_.y + (xMajor ? minor : major);
        FillTile* t = c_.TileAt(x, y);
        if (!t) return;
        // e is read once, at the stop pixel, and scales the whole tail.
        if (j == 0) e = c_.EdgeCoverage(x, y);
        const auto v = static_cast<std::uint16_t>(std::int64_t{e} * (c_.softness - j) / c_.softness);
        const int lx = x - t->position.x, ly = y - t->position.y;
        if (v > t->result.GetPixel(lx, ly)) t->result.SetPixel(lx, ly, v);
    }
}

// Rays much longer than the ray before them escaped through a gap: they are
// cut back to lengths interpolated between the rays on either side of the
// leak, the far side being the ray after a sharp drop whose end lies nearest
// the near side's end.
void RayFiller::CloseGaps(int gap) {
    const int n = RayCount();
    if (n == 0) return;
    const float g = static_cast<float>(gap);
    // The far side of a leak is searched within a third of all rays from its start.
    const int span = n / 3;
    // No ray is shorter than the shortest, so the walk cannot open a leak on its first step.
    int v = shortest_;
    for (int iteration = 0; iteration < n; ++iteration) {
        const int w = (v - 1 + n) % n;
        // A rise of more than gap from w to v marks v as the first ray of a leak.
        if (rays_[w].length < rays_[v].length - g) {
            const float wx = std::trunc(rays_[w].endX), wy = std::trunc(rays_[w].endY);
            int best = 0;
            float bestDistance = kFarSideLimit;
            // Candidates are rays r that follow a drop of more than gap from the ray before them;
            // the one whose end lies nearest w's truncated end becomes the far side, at offset
            // best from v.
            for (int t = 0; t < span; ++t) {
                const Ray& m = rays_[(v + t) % n];
                const Ray& r = rays_[(v + t + 1) % n];
                if (!(m.length - g > r.length)) continue;
                const float ex = r.endX - wx, ey = r.endY - wy;
                const float d = ex * ex + ey * ey;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = t + 1;
                }
            }
            if (best > 0) {
                // Unwrapped: w = v - 1 < v <= j < B = v + best.
                const float lw = rays_[w].length, lb = rays_[(v + best) % n].length;
                // The rays between w and the far side are capped by a straight line of lengths
                // from w's to the far side's: with lw 20, lb 26 and best 3 the caps are 21.5, 23
                // and 24.5. min only ever shortens a ray.
                for (int j = v; j < v + best; ++j) {
                    const float line = lw + (lb - lw) * static_cast<float>(j - (v - 1)) / static_cast<float>(best + 1);
                    Ray& ray = rays_[j % n];
                    ray.length = std::min(ray.length, line);
                }
                // Resumes at the far side, so the rays just capped are not examined again; the n
                // iterations bound the walk.
                v = (v + best) % n;
                continue;
            }
        }
        v = (v + 1) % n;
    }
}

}  // namespace

bool RayFill(FloodFill& sink, const FloodFillArgs& args, Progress* progress, bool twoPass, int gap) {
    FillContext context(sink);
    if (!PrepareFill(context, args)) return false;
    const TmpRect<int>& b = context.bounds;
    // Counted in 64 bits so that large bounds cannot overflow before the check below.
    const std::int64_t rays = 2 * (std::int64_t{b.x2} - b.x1 + 1) + 2 * (std::int64_t{b.y2} - b.y1 + 1);
    const int passes = twoPass ? 2 : 1;
    // The progress range counts its steps in int, so the total of rays over all passes must fit.
    if (rays * passes > INT32_MAX) VQGlobal::Throw(ErrNoMemory);
    try {
        RayFiller filler(context, args.point, rays);
        // One step per ray per pass, matching the calls Pass makes.
        if (progress) progress->ProgressBegin(static_cast<int>(rays * passes), nullptr);
        filler.Pass(true, twoPass, progress);
        if (twoPass) {
            // CloseGaps needs the first pass's lengths, and the second pass fills by the capped
            // ones.
            filler.CloseGaps(gap);
            context.DropTiles();
            context.readSource = false;
            // The second pass decides inside by the capped lengths alone, without matching.
            filler.Pass(false, false, progress);
        }
        if (progress) progress->ProgressEnd();
    } catch (Err e) {
        // Only the cancel becomes false; FlushTiles below is skipped, so nothing reaches the sink.
        if (e != ErrCancelled) throw;
        return false;
    }
    // Result tiles reach the sink only here, after every pass.
    context.FlushTiles();
    return true;
}

void FloodFillFBitmapToPix16::PutResultTile(const PixBlk16& result, TmpPoint<int> p) {
    // Layer coordinates become plane coordinates by subtracting origin: with origin (10, 10) the
    // layer pixel (10, 10) lands on plane sample (0, 0).
    plane_.PutBlock({p.x - origin_.x, p.y - origin_.y}, result);
}

bool FillPlaneByRaysFrom(CoveragePlane16& plane, FBitmap* source, TmpPoint<int> point, int tolerance, int softness,
                         const TmpRect<int>* bounds, Progress* progress, const ChannelValues* colour,
                         const std::uint16_t* alpha, const TmpRect<int>* sampleArea, int seedMode,
                         int alphaThreshold) {
    if (!source) return false;
    std::int64_t w = source->width, h = source->height;
    TmpPoint<int> origin{0, 0};
    if (bounds) {
        // Normalized puts the corners in order, so bounds given either way round size the plane
        // the same.
        const TmpRect<int> r = bounds->Normalized();
        w = std::int64_t{r.x2} - r.x1 + 1;
        h = std::int64_t{r.y2} - r.y1 + 1;
        origin = {r.x1, r.y1};
    }
    // The plane holds its samples in one block counted in int.
    if (w <= 0 || h <= 0 || w * h > INT32_MAX) return false;
    // The plane is reset with 0 before filling, so samples no ray reaches stay uncovered.
    plane.Reset(static_cast<int>(w), static_cast<int>(h), 0);
    FloodFillFBitmapToPix16 sink(source, plane, origin);
    const FloodFillArgs args{point, tolerance, softness, bounds, colour, alpha, sampleArea, seedMode, alphaThreshold};
    return RayFill(sink, args, progress, true, kRayGap);
}

bool FBitmap::FillByRaysFrom(FBitmap* source, TmpPoint<int> point, int tolerance, int softness,
                             const TmpRect<int>* bounds, Progress* progress, const ChannelValues* colour,
                             const std::uint16_t* alpha, const TmpRect<int>* sampleArea, int seedMode,
                             int alphaThreshold, bool /*floodFlag*/, int /*floodCount*/) {
    if (!source) return false;
    FloodFillFBitmap sink(source, this);
    const FloodFillArgs args{point, tolerance, softness, bounds, colour, alpha, sampleArea, seedMode, alphaThreshold};
    // The last two parameters are ignored; like the plane entry point, this always runs two passes
    // with kRayGap.
    return RayFill(sink, args, progress, true, kRayGap);
}

}  // namespace VQ

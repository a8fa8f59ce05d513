// The queue fill: a 4-connected fill driven by a ring queue of pixel
// records, with whole-tile shortcuts and a soft edge that fades outward.

#include <cstdint>

#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/progress.h"
#include "engine/tools/fill_context.h"
#include "engine/tools/flood_fill.h"
#include "engine/tools/ring_queue.h"

namespace VQ {

namespace {

enum Direction : int { kLeft = 1, kRight = 2, kUp = 4, kDown = 8, kAll = 15 };

// Directions a record keeps after a step: every one but the way back.
constexpr int kAfterLeft = 13;
constexpr int kAfterRight = 14;
constexpr int kAfterUp = 7;
constexpr int kAfterDown = 11;

struct FillRecord {
    std::int32_t x;
    std::int32_t y;
    std::int32_t directions;
    std::int32_t steps;  // soft steps left; 0 for a filled pixel
    std::int32_t value;  // coverage a soft record carries
};

// Records processed between two looks at the busy clock.
constexpr int kCancelInterval = 1002;

// old united with a coverage c of the 0..0xFFFF scale.
std::uint16_t AddCoverage(std::uint16_t old, std::uint32_t c) {
    return static_cast<std::uint16_t>(old + (((c + (c >> 15)) * (0xFFFFu - old)) >> 16));
}

class QueueFiller {
public:
    explicit QueueFiller(FillContext& c) : c_(c), queue_(1000, 1000) {}

    void Run(TmpPoint<int> seed, Clock* clock) {
        FillTile* t = c_.TileAt(seed.x, seed.y);
        const int lx = seed.x - t->position.x, ly = seed.y - t->position.y;
        t->queued.Set(lx, ly);
        t->done.Set(lx, ly);
        t->result.SetPixel(lx, ly, 0xFFFF);
        queue_.Push({seed.x, seed.y, kAll, 0, 0});
        int processed = 0;
        FillRecord r;
        while (queue_.Pop(r)) {
            if (!c_.IsInside(r.x, r.y)) continue;
            if (clock && ++processed % kCancelInterval == 0) clock->CheckCancel();
            if ((r.directions & kLeft) && r.x > c_.bounds.x1) Visit(r, r.x - 1, r.y, kAfterLeft);
            if ((r.directions & kRight) && r.x < c_.bounds.x2) Visit(r, r.x + 1, r.y, kAfterRight);
            if ((r.directions & kUp) && r.y > c_.bounds.y1) Visit(r, r.x, r.y - 1, kAfterUp);
            if ((r.directions & kDown) && r.y < c_.bounds.y2) Visit(r, r.x, r.y + 1, kAfterDown);
        }
    }

private:
    void Visit(const FillRecord& r, int x, int y, int directions) {
        FillTile* t = c_.TileAt(x, y);
        if (!t) return;
        const int lx = x - t->position.x, ly = y - t->position.y;
        if (t->done.Get(lx, ly)) return;
        const std::uint16_t old = t->result.GetPixel(lx, ly);
        if (r.steps == 0) {
            if (t->match.Get(lx, ly)) {
                if (t->match.IsUniform() && TileWithinBounds(*t))
                    FillWholeTile(*t);
                else
                    FillAndQueue(*t, x, y, directions);
                return;
            }
            if (c_.softness < 1) return;
            const std::uint16_t e = c_.EdgeCoverage(x, y);
            const std::uint16_t now = AddCoverage(old, e);
            t->result.SetPixel(lx, ly, now);
            if (old < e && c_.softness >= 2) queue_.Push({x, y, directions, c_.softness - 1, now});
            return;
        }
        const std::uint32_t w = static_cast<std::uint32_t>(std::int64_t{r.value} * r.steps / c_.softness);
        const std::uint16_t now = AddCoverage(old, w);
        t->result.SetPixel(lx, ly, now);
        if (old < w && r.steps >= 2) queue_.Push({x, y, directions, r.steps - 1, now});
    }

    // A tile that reaches past the bounds is filled pixel by pixel, so the
    // fill never spills over its bounds.
    bool TileWithinBounds(const FillTile& t) const {
        return c_.IsInside(t.position.x, t.position.y) && c_.IsInside(t.position.x + 63, t.position.y + 63);
    }

    void FillAndQueue(FillTile& t, int x, int y, int directions) {
        const int lx = x - t.position.x, ly = y - t.position.y;
        t.result.SetPixel(lx, ly, 0xFFFF);
        t.done.Set(lx, ly);
        t.queued.Set(lx, ly);
        queue_.Push({x, y, directions, 0, 0});
    }

    void FillWholeTile(FillTile& t) {
        t.result.SetUniform(0xFFFF);
        t.done.SetUniform(true);
        const int x0 = t.position.x, y0 = t.position.y;
        if (y0 - 1 >= c_.bounds.y1) QueueSide(x0, y0 - 1, 1, 0, kAfterUp);
        if (y0 + 64 <= c_.bounds.y2) QueueSide(x0, y0 + 64, 1, 0, kAfterDown);
        if (x0 - 1 >= c_.bounds.x1) QueueSide(x0 - 1, y0, 0, 1, kAfterLeft);
        if (x0 + 64 <= c_.bounds.x2) QueueSide(x0 + 64, y0, 0, 1, kAfterRight);
    }

    // The 64 pixels beside a filled tile, from (x, y) along (dx, dy). A side
    // pixel is filled as it is queued: its record only looks onward, so no
    // later visit would fill it.
    void QueueSide(int x, int y, int dx, int dy, int directions) {
        FillTile* side = c_.TileAt(x, y);
        if (!side) return;
        if (side->match.IsUniform() && side->match.UniformBit()) {
            QueueSidePixel(*side, x, y, directions);
            return;
        }
        for (int i = 0; i < 64; ++i) {
            const int px = x + i * dx, py = y + i * dy;
            if (!c_.IsInside(px, py)) continue;
            if (side->match.Get(px - side->position.x, py - side->position.y)) QueueSidePixel(*side, px, py, directions);
        }
    }

    void QueueSidePixel(FillTile& t, int x, int y, int directions) {
        const int lx = x - t.position.x, ly = y - t.position.y;
        if (t.queued.Get(lx, ly) || t.done.Get(lx, ly)) return;
        FillAndQueue(t, x, y, directions);
    }

    FillContext& c_;
    RingQueue<FillRecord> queue_;
};

// Keeps the clock's busy state balanced however the fill ends.
class BusyScope {
public:
    explicit BusyScope(Clock* clock) : clock_(clock) {
        if (clock_) clock_->BusyBegin();
    }
    ~BusyScope() {
        if (clock_) clock_->BusyEnd();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    Clock* clock_;
};

}  // namespace

bool QueueFill(FloodFill& sink, const FloodFillArgs& args, Clock* clock) {
    FillContext context(sink);
    if (!PrepareFill(context, args)) return false;
    try {
        BusyScope busy(clock);
        QueueFiller(context).Run(args.point, clock);
    } catch (Err e) {
        if (e != ErrCancelled) throw;
        return false;
    }
    context.FlushTiles();
    return true;
}

bool FBitmap::FillFrom(FBitmap* source, TmpPoint<int> point, int tolerance, int softness, const TmpRect<int>* bounds,
                       Clock* clock, const ChannelValues* colour, const std::uint16_t* alpha,
                       const TmpRect<int>* sampleArea, int seedMode, int alphaThreshold) {
    if (!source) return false;
    FloodFillFBitmap sink(source, this);
    FloodFillArgs args{point, tolerance, softness, bounds, colour, alpha, sampleArea, seedMode, alphaThreshold};
    return QueueFill(sink, args, clock);
}

}  // namespace VQ

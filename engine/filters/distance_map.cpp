// The shape-following gradation's distance map: every inside pixel of the
// painted shape gets its distance to the shape's edge, spread outward from
// the edge pixels by a queue.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/filters/fbitmap_grad.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/progress.h"
#include "engine/tools/ring_queue.h"

namespace VQ {

namespace {

struct Spread {
    std::int32_t x, y, index, seedX, seedY;
};

// Seeds in bisection order, so that the first arrivals are spread over the
// outline rather than crowded at its start.
void QueueInBisectionOrder(const std::vector<TmpPoint<int>>& seeds, int width, RingQueue<Spread>& queue) {
    struct Range {
        int lo, hi;
    };
    // The recursion order(lo, hi) as a loop with an explicit stack.
    std::vector<Range> stack{{-1, static_cast<int>(seeds.size())}};
    while (!stack.empty()) {
        Range r = stack.back();
        stack.pop_back();
        int m = (r.lo + r.hi) / 2;
        if (m == r.lo || m == r.hi) continue;
        const TmpPoint<int> s = seeds[static_cast<std::size_t>(m)];
        queue.Push(Spread{s.x, s.y, s.x + s.y * width, s.x, s.y});
        // order(lo, m) runs before the loop continues with lo = m.
        stack.push_back(Range{m, r.hi});
        stack.push_back(Range{r.lo, m});
    }
}

}  // namespace

void FBitmapGrad::PropagateDistances(const std::vector<TmpPoint<int>>& seeds, int width, int height,
                                     const std::uint16_t* coverage, std::vector<std::uint32_t>& map,
                                     Progress* progress) {
    RingQueue<Spread> queue(10000, 10000);
    QueueInBisectionOrder(seeds, width, queue);
    Spread r{};
    while (queue.Pop(r)) {
        if (r.x < 0 || r.y < 0 || r.x >= width || r.y >= height || coverage[r.index] == 0) continue;
        const auto dx = static_cast<std::uint32_t>(r.seedX - r.x), dy = static_cast<std::uint32_t>(r.seedY - r.y);
        const std::uint32_t d2 = dx * dx + dy * dy;
        std::uint32_t& entry = map[static_cast<std::size_t>(r.index)];
        if (d2 >= entry) continue;
        if (entry == kOutsideShape && progress) progress->ProgressStep(1);
        entry = d2;
        queue.Push(Spread{r.x - 1, r.y, r.index - 1, r.seedX, r.seedY});
        queue.Push(Spread{r.x + 1, r.y, r.index + 1, r.seedX, r.seedY});
        queue.Push(Spread{r.x, r.y - 1, r.index - width, r.seedX, r.seedY});
        queue.Push(Spread{r.x, r.y + 1, r.index + width, r.seedX, r.seedY});
    }
}

void FBitmapGrad::BuildDistanceMap(FBitmap* painted, Progress* progress) {
    distanceMap.clear();
    distanceMap.shrink_to_fit();
    mapWidth = mapHeight = mapLeft = mapTop = 0;
    maxDistance = 0.0f;
    dirty = true;
    if (kind != ShapeFollowing || !painted) return;
    TmpRect<int> bounds;
    painted->FindContentBounds(bounds, 0);
    if (!bounds.IsValid()) return;
    const int left = std::min(bounds.x1, bounds.x2), top = std::min(bounds.y1, bounds.y2);
    const int w = std::abs(bounds.x2 - bounds.x1) + 1, h = std::abs(bounds.y2 - bounds.y1) + 1;
    CoveragePlane16 plane(w, h, 0);
    plane.Allocate(true);
    painted->ReadRectRaw(TmpPoint<int>(left, top), TmpPoint<int>(0, 0), w, h, plane);
    plane.Allocate(true);  // a uniform answer still gets samples to index
    const std::uint16_t* coverage = plane.data;
    auto inside = [&](int x, int y) { return coverage[y * w + x] != 0; };

    std::vector<TmpPoint<int>> seeds;
    seeds.reserve(20000);
    std::int32_t insideCount = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!inside(x, y)) continue;
            ++insideCount;
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 || !inside(x - 1, y) ||
                              !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge) seeds.emplace_back(x, y);
        }
    }
    std::vector<std::uint32_t> map(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kOutsideShape);
    if (progress) progress->ProgressBegin(insideCount, nullptr);
    try {
        PropagateDistances(seeds, w, h, coverage, map, progress);
    } catch (...) {
        // A cancelled map is dropped; the layer renders without one.
        if (progress) progress->ProgressEnd();
        throw;
    }
    if (progress) progress->ProgressEnd();
    float largest = 0.0f;
    for (std::uint32_t& entry : map) {
        if (entry == kOutsideShape) continue;
        const double d = std::sqrt(static_cast<double>(entry));
        largest = std::max(largest, static_cast<float>(d));
        entry = static_cast<std::uint32_t>(d * 16384.0);
    }
    SetDistanceMap(std::move(map), w, h, left, top, largest);
}

}  // namespace VQ

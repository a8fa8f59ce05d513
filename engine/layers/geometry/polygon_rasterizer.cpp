#include "engine/layers/geometry/polygon_rasterizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/layers/geometry/work_vector.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VQ {

namespace {

// Positions beyond this would overflow the int conversions.
constexpr double kRasterCoordinateLimit = 1073741824.0;  // 2^30
// Above this size a float no longer steps by one pixel, and the row walk
// would not advance.
constexpr double kExtentLimit = 16777216.0;  // 2^24

struct ScanEdge {
    float x0, y0, x1, y1;
    float dx, dy;  // dy > 0
    signed char direction;
};

struct ScanEvent {
    float y;
    int start;  // edge starting at y, or -1
    int end;    // edge ending at y, or -1
};

// Events are sorted by y, so the edges that start or end on one band are a
// range of the event table; a band added at a crossing has an empty range.
struct ScanBand {
    float y;
    int first;
    int last;
};

struct ActiveEdge {
    float x;
    int edge;
};

struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool valid = false;
    void Add(RasterPoint p) {
        if (!valid) {
            left = right = p.x;
            top = bottom = p.y;
            valid = true;
            return;
        }
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    bool Workable() const {
        return valid && static_cast<double>(right) - left < kExtentLimit &&
               static_cast<double>(bottom) - top < kExtentLimit;
    }
};

bool SaneCoordinates(const RasterContour* contours, int n) {
    for (int c = 0; c < n; ++c) {
        for (int i = 0; i < contours[c].count; ++i) {
            const RasterPoint p = contours[c].points[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
            if (std::fabs(p.x) > kRasterCoordinateLimit || std::fabs(p.y) > kRasterCoordinateLimit) return false;
        }
    }
    return true;
}

// Builds the edges of one closed contour, moved by minus the origin.
// Horizontal edges add nothing and are dropped; the closing edge is left out
// when the last point repeats the first. emit(edge) stores one edge.
template <class Emit>
void BuildEdges(const RasterContour& contour, float ox, float oy, Emit emit) {
    const int n = contour.count;
    if (n < 1) return;
    const RasterPoint* p = contour.points;
    const bool closed = p[n - 1].x == p[0].x && p[n - 1].y == p[0].y;
    const int edgeCount = closed ? n - 1 : n;
    for (int i = 0; i < edgeCount; ++i) {
        const RasterPoint a = p[i];
        const RasterPoint b = p[(i + 1) % n];
        if (a.y == b.y) continue;
        const float ax = static_cast<float>(static_cast<double>(a.x) - ox);
        const float ay = static_cast<float>(static_cast<double>(a.y) - oy);
        const float bx = static_cast<float>(static_cast<double>(b.x) - ox);
        const float by = static_cast<float>(static_cast<double>(b.y) - oy);
        if (ay == by) continue;
        ScanEdge e;
        if (ay < by) {
            e = {ax, ay, bx, by, 0, 0, +1};
        } else {
            e = {bx, by, ax, ay, 0, 0, -1};
        }
        e.dx = static_cast<float>(static_cast<double>(e.x1) - e.x0);
        e.dy = static_cast<float>(static_cast<double>(e.y1) - e.y0);
        emit(e);
    }
}

inline float XAt(const ScanEdge& e, double y) {
    return static_cast<float>(e.x0 + (y - e.y0) * static_cast<double>(e.dx) / e.dy);
}

// The accumulator: one float per column c0..c1 plus a spare on each side,
// and the range of columns touched since the last delivery.
struct RowAccumulator {
    float* cells = nullptr;  // cells[0] is column c0 - 1
    int c0 = 0;
    int c1 = 0;
    int touchedLo = 0;
    int touchedHi = -1;

    int Size() const { return c1 - c0 + 3; }
    // Index of a column, kept inside the spares so no value is written
    // outside the row whatever rounding did to a position.
    int Index(int column) const { return std::clamp(column, c0 - 1, c1 + 1) - c0 + 1; }
    void Add(int column, double area) {
        const int k = Index(column);
        cells[k] = static_cast<float>(cells[k] + area);
        touchedLo = std::min(touchedLo, k);
        touchedHi = std::max(touchedHi, k);
    }
    void AddRange(int from, int to, double area) {  // columns from..to inclusive
        if (from > to) return;
        const int a = Index(from);
        const int b = Index(to);
        for (int k = a; k <= b; ++k) cells[k] = static_cast<float>(cells[k] + area);
        touchedLo = std::min(touchedLo, a);
        touchedHi = std::max(touchedHi, b);
    }
    void ResetTouched() {
        touchedLo = Size();
        touchedHi = -1;
    }
};

struct EdgeInStrip {
    float xt, xb;
    int ct, cb;
    float s;
    float dx;
};

EdgeInStrip Measure(const ScanEdge& e, float ya, float yb) {
    EdgeInStrip m;
    m.xt = XAt(e, ya);
    m.xb = XAt(e, yb);
    m.ct = static_cast<int>(m.xt + 0.000001);
    m.cb = static_cast<int>(m.xb + 0.000001);
    m.dx = e.dx;
    m.s = e.dx != 0 ? static_cast<float>(static_cast<double>(e.dy) / e.dx) : 0.0f;
    return m;
}

// Adds sign times the part of the strip that lies right of the edge, in
// each column the edge touches.
void AddRightArea(RowAccumulator& acc, const EdgeInStrip& m, double ya, double yb, double sign) {
    const double h = yb - ya;
    const double xt = m.xt, xb = m.xb, s = m.s;
    const int ct = m.ct, cb = m.cb;
    if (ct == cb || m.dx == 0) {
        acc.Add(ct, sign * h * (ct + 1 - (xt + xb) / 2));
    } else if (ct < cb) {
        acc.Add(ct, sign * s * (ct + 1 - xt) * (ct + 1 - xt) / 2);
        // Columns beyond the row only reach its spare cells, never delivered:
        // a long shallow edge costs the row's width, not its own.
        const int from = std::max(ct + 1, acc.c0 - 1), to = std::min(cb, acc.c1 + 2);
        for (int c = from; c < to; ++c) acc.Add(c, sign * s * (c + 0.5 - xt));
        acc.Add(cb, sign * (h - (yb - (ya + s * (cb - xt))) * (xb - cb) / 2));
    } else {
        acc.Add(cb, sign * ((yb - (ya + s * (cb + 1 - xt))) * (cb + 1 - xb) / 2));
        const int from = std::max(cb + 1, acc.c0 - 1), to = std::min(ct, acc.c1 + 2);
        for (int c = from; c < to; ++c) acc.Add(c, sign * (h - s * (c + 0.5 - xt)));
        acc.Add(ct, sign * (h - s * (ct - xt) * (xt - ct) / 2));
    }
}

// Adds the exact area between a left and a right edge within one strip.
void AddPair(RowAccumulator& acc, const ScanEdge& left, const ScanEdge& right, float ya, float yb) {
    if (left.dy < 0.001f || right.dy < 0.001f) return;
    EdgeInStrip a = Measure(left, ya, yb);
    EdgeInStrip b = Measure(right, ya, yb);
    // Edges that meet at the strip's bottom have equal xb but for rounding,
    // so the order is judged at the strip's middle, where they are apart.
    if (static_cast<double>(b.xt) + b.xb < static_cast<double>(a.xt) + a.xb) std::swap(a, b);
    const double h = static_cast<double>(yb) - ya;
    AddRightArea(acc, a, ya, yb, +1.0);
    acc.AddRange(std::max(a.ct, a.cb) + 1, std::max(b.ct, b.cb), h);
    AddRightArea(acc, b, ya, yb, -1.0);
}

// Fills the spans of the sorted active list for one strip.
void AddStrip(RowAccumulator& acc, const ScanEdge* edges, const ActiveEdge* active, int count,
              bool nonZero, float ya, float yb) {
    if (!nonZero) {
        for (int i = 0; i + 1 < count; i += 2) {
            AddPair(acc, edges[active[i].edge], edges[active[i + 1].edge], ya, yb);
        }
        return;
    }
    int winding = 0;
    int left = -1;
    for (int i = 0; i < count; ++i) {
        const ScanEdge& e = edges[active[i].edge];
        if (winding == 0) {
            left = active[i].edge;
            winding = e.direction;
        } else {
            winding += e.direction;
            if (winding == 0) AddPair(acc, edges[left], e, ya, yb);
        }
    }
}

struct Output {
    void* context;
    std::intptr_t intContext;
    RasterPixelFn pixel;
    RasterSpanFn span;
    RasterPixelIntFn pixelInt;
    RasterSpanIntFn spanInt;
    int full;
    int xBase;  // absolute column of accumulator column 0
    // Rows rowLo <= y < rowEnd are reported; the others are only cleared.
    int rowLo = std::numeric_limits<int>::min();
    int rowEnd = std::numeric_limits<int>::max();

    void Report(int x0, int len, int y, float area) const {
        if (!(area > 0)) return;
        const int value = area >= 1.0f ? full : static_cast<int>(static_cast<double>(area) * full);
        if (len == 1) {
            if (pixel) pixel(context, x0, y, value);
            if (pixelInt) pixelInt(intContext, x0, y, value);
        } else {
            if (span) span(context, x0, x0 + len, y, value);
            if (spanInt) spanInt(intContext, x0, x0 + len, y, value);
        }
    }
};

// The end of the run of cells equal to cells[k] (exclusive, at most hi + 1).
// Cells are compared by their bits: they differ from float equality only for
// +0 and -0, and runs of no area are never reported, so the output is the same.
int RunEnd(const float* cells, int k, int hi) {
    std::uint32_t bits;
    std::memcpy(&bits, cells + k, sizeof bits);
    int end = k + 1;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi32(static_cast<int>(bits));
    while (end + 3 <= hi) {
        const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + end));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(got, want)) != 0xFFFF) break;
        end += 4;
    }
#endif
    for (; end <= hi; ++end) {
        std::uint32_t other;
        std::memcpy(&other, cells + end, sizeof other);
        if (other != bits) break;
    }
    return end;
}

// Delivers columns c0..c1 as maximal runs of equal values and zeroes the row.
void Deliver(RowAccumulator& acc, const Output& out, int y) {
    if (acc.touchedHi < acc.touchedLo) return;
    const int lo = std::max(acc.touchedLo, 1);
    const int hi = std::min(acc.touchedHi, acc.Size() - 2);
    int k = y >= out.rowLo && y < out.rowEnd ? lo : hi + 1;
    while (k <= hi) {
        const float v = acc.cells[k];
        const int end = RunEnd(acc.cells, k, hi);
        out.Report(out.xBase + acc.c0 + (k - 1), end - k, y, v);
        k = end;
    }
    std::memset(acc.cells + acc.touchedLo, 0,
                sizeof(float) * static_cast<std::size_t>(acc.touchedHi - acc.touchedLo + 1));
    acc.ResetTouched();
}

struct Frame {
    float originX, originY;
    double offsetX, offsetY;
    float boxBottom;  // in work coordinates
    int c0, c1;
};

Frame MakeFrame(const Box& box, const RasterPoint* offset) {
    Frame f;
    f.originX = std::floor(box.left);
    f.originY = std::floor(box.top);
    f.offsetX = offset ? offset->x : 0.0;
    f.offsetY = offset ? offset->y : 0.0;
    const float xmin = static_cast<float>(static_cast<double>(box.left) - f.originX);
    const float xmax = static_cast<float>(static_cast<double>(box.right) - f.originX);
    f.boxBottom = static_cast<float>(static_cast<double>(box.bottom) - f.originY);
    f.c0 = static_cast<int>(xmin + 0.000001);
    f.c1 = static_cast<int>(xmax + 0.000001);
    return f;
}

// The crossing of two edges as a y on Q, when Q's parameter lies in the
// given open or closed range; only Q is tested, a y outside P merely splits
// a band.
bool CrossingY(const ScanEdge& p, const ScanEdge& q, bool closed, float* y) {
    const double d = static_cast<double>(q.dx) * p.dy - static_cast<double>(q.dy) * p.dx;
    if (d == 0) return false;
    const double t = (static_cast<double>(p.dx) * (static_cast<double>(q.y0) - p.y0) -
                      static_cast<double>(p.dy) * (static_cast<double>(q.x0) - p.x0)) /
                     d;
    if (closed ? (t < 0 || t > 1) : (t <= 0 || t >= 1)) return false;
    *y = static_cast<float>(q.y0 + q.dy * t);
    return true;
}

bool BoxesTouch(const ScanEdge& p, const ScanEdge& q) {
    const float pl = std::min(p.x0, p.x1), pr = std::max(p.x0, p.x1);
    const float ql = std::min(q.x0, q.x1), qr = std::max(q.x0, q.x1);
    return pl <= qr && ql <= pr && p.y0 <= q.y1 && q.y0 <= p.y1;
}

bool ShareEndPoint(const ScanEdge& p, const ScanEdge& q) {
    auto same = [](float ax, float ay, float bx, float by) { return ax == bx && ay == by; };
    return same(q.x0, q.y0, p.x0, p.y0) || same(q.x0, q.y0, p.x1, p.y1) ||
           same(q.x1, q.y1, p.x0, p.y0) || same(q.x1, q.y1, p.x1, p.y1);
}

void SortActive(ActiveEdge* active, int count, const ScanEdge* edges, double ym) {
    for (int i = 0; i < count; ++i) active[i].x = XAt(edges[active[i].edge], ym);
    std::sort(active, active + count, [](const ActiveEdge& a, const ActiveEdge& b) { return a.x < b.x; });
}

// ---- general form ---------------------------------------------------------

thread_local std::uint64_t gStripsWorked = 0;

class GeneralRasterizer {
public:
    GeneralRasterizer(const Output& out, bool nonZero) : out_(out), nonZero_(nonZero) {}

    void Run(const RasterContour* contours, int n, const Box& box, const RasterPoint* offset,
             const RasterWindow* window = nullptr) {
        frame_ = MakeFrame(box, offset);
        if (window && !FitWindow(*window)) return;
        std::size_t points = 0;
        for (int c = 0; c < n; ++c) points += static_cast<std::size_t>(std::max(contours[c].count, 0));
        edges_.reserve(points);
        events_.reserve(1000);
        for (int c = 0; c < n; ++c) {
            BuildEdges(contours[c], frame_.originX, frame_.originY, [this](const ScanEdge& e) {
                const int index = static_cast<int>(edges_.size());
                edges_.push_back(e);
                events_.push_back({e.y0, index, -1});
                events_.push_back({e.y1, -1, index});
            });
        }
        if (edges_.empty()) return;
        BuildBands();
        Sweep();
    }

private:
    // Only the window's columns are accumulated, and only the strips whose
    // rows can reach the window's rows are worked; their areas are the same
    // as in the whole shape. False when the shape misses the window.
    bool FitWindow(const RasterWindow& window) {
        const std::int64_t base = static_cast<std::int64_t>(std::floor(frame_.originX + frame_.offsetX));
        const std::int64_t lo = std::max<std::int64_t>(frame_.c0, std::int64_t{window.x0} - base);
        const std::int64_t hi = std::min<std::int64_t>(frame_.c1, std::int64_t{window.x1} - 1 - base);
        if (lo > hi) return false;
        frame_.c0 = static_cast<int>(lo);
        frame_.c1 = static_cast<int>(hi);
        // A strip of work row k reports a row of k + rowBase, give or take
        // the offset's fraction: a row more each way.
        const double rowBase = static_cast<double>(frame_.originY) + frame_.offsetY;
        firstWorkRow_ = std::floor(window.y0 - rowBase) - 1;
        lastWorkRow_ = std::floor(static_cast<double>(window.y1) - rowBase) + 1;
        if (lastWorkRow_ < 0 || firstWorkRow_ > static_cast<double>(frame_.boxBottom) + 1) return false;
        out_.rowLo = window.y0;
        out_.rowEnd = window.y1;
        return true;
    }

    void BuildBands() {
        std::sort(events_.begin(), events_.end(),
                  [](const ScanEvent& a, const ScanEvent& b) { return a.y < b.y; });
        bands_.reserve(1000);
        for (int i = 0; i < static_cast<int>(events_.size()); ++i) {
            if (!bands_.empty() && bands_.back().y == events_[i].y) {
                bands_.back().last = i + 1;
            } else {
                bands_.push_back({events_[i].y, i, i + 1});
            }
        }
    }

    // Returns the index of the first edge appended.
    int UpdateActive(const ScanBand& band) {
        for (int i = band.first; i < band.last; ++i) {
            const int e = events_[i].end;
            if (e < 0) continue;
            for (std::size_t k = 0; k < active_.size(); ++k) {
                if (active_[k].edge == e) {
                    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(k));
                    break;
                }
            }
        }
        const int firstNew = static_cast<int>(active_.size());
        for (int i = band.first; i < band.last; ++i) {
            if (events_[i].start >= 0) active_.push_back({0.0f, events_[i].start});
        }
        return firstNew;
    }

    // Splits the bands below `top` at every crossing of two active edges.
    // A pair's crossing is the same value in every band where both edges are
    // active, and a band once split stays split, so only pairs with an edge
    // that became active at this band need testing.
    void SplitAtCrossings(std::size_t top, int firstNew) {
        crossings_.clear();
        const int count = static_cast<int>(active_.size());
        for (int i = 0; i < count; ++i) {
            const ScanEdge& p = edges_[active_[i].edge];
            for (int j = std::max(i + 1, firstNew); j < count; ++j) {
                const ScanEdge& q = edges_[active_[j].edge];
                if (!BoxesTouch(p, q) || ShareEndPoint(p, q)) continue;
                float y;
                if (CrossingY(p, q, false, &y)) crossings_.push_back(y);
            }
        }
        const float yT = bands_[top].y;
        for (float y : crossings_) {
            if (!(y > yT)) continue;
            auto it = std::lower_bound(bands_.begin() + static_cast<std::ptrdiff_t>(top) + 1, bands_.end(), y,
                                       [](const ScanBand& b, float v) { return b.y < v; });
            if (it == bands_.end() || it->y == y) continue;
            bands_.insert(it, ScanBand{y, 0, 0});
        }
    }

    void Sweep() {
        RowAccumulator acc;
        acc.c0 = frame_.c0;
        acc.c1 = frame_.c1;
        cells_.assign(static_cast<std::size_t>(acc.Size()), 0.0f);
        acc.cells = cells_.data();
        acc.ResetTouched();
        out_.xBase = static_cast<int>(std::floor(frame_.originX + frame_.offsetX));
        active_.reserve(64);

        for (std::size_t b = 0; b + 1 < bands_.size(); ++b) {
            const int firstNew = UpdateActive(bands_[b]);
            SplitAtCrossings(b, firstNew);
            const float yT = bands_[b].y;
            const float yB = bands_[b + 1].y;
            if (std::floor(yT) > lastWorkRow_) break;
            if (yB <= firstWorkRow_) continue;
            const int count = static_cast<int>(active_.size());
            SortActive(active_.data(), count, edges_.data(), (static_cast<double>(yT) + yB) / 2);
            // Strips start on whole rows after a band's first, so the walk
            // may start at the first row that counts.
            float ya = std::floor(yT) < firstWorkRow_ ? static_cast<float>(firstWorkRow_) : yT;
            while (ya < yB && std::floor(ya) <= lastWorkRow_) {
                const float yb = std::floor(yB) > std::floor(ya) ? std::floor(ya) + 1.0f : yB;
                AddStrip(acc, edges_.data(), active_.data(), count, nonZero_, ya, yb);
                ++gStripsWorked;
                if (std::fabs(std::floor(yb + 0.001) - yb) < 0.001) Deliver(acc, out_, RowOf(ya));
                ya = yb;
            }
        }
        Deliver(acc, out_, RowOf(frame_.boxBottom));
    }

    int RowOf(float stripTop) const {
        return static_cast<int>(std::floor(static_cast<double>(stripTop) + frame_.originY + frame_.offsetY));
    }

    Output out_;
    bool nonZero_;
    Frame frame_{};
    // The work rows (floor of a strip's top) that are worked.
    double firstWorkRow_ = -std::numeric_limits<double>::infinity();
    double lastWorkRow_ = std::numeric_limits<double>::infinity();
    WorkVector<ScanEdge> edges_;
    WorkVector<ScanEvent> events_;
    WorkVector<ScanBand> bands_;
    WorkVector<ActiveEdge> active_;
    WorkVector<float> crossings_;
    WorkVector<float> cells_;
};

// ---- small fixed-size form ------------------------------------------------

constexpr int kIntCapacity = 12;
// Two ends per edge and one crossing per pair of edges: every event the
// edges held can give, so none is ever dropped.
constexpr int kIntEventCapacity = 2 * kIntCapacity + kIntCapacity * (kIntCapacity - 1) / 2;
constexpr int kIntStackCells = 3000;

// Stable insertion sort by x: the few active edges of the small form, in the
// order std::sort gives so short a range.
void SortActiveFew(ActiveEdge* active, int count, const ScanEdge* edges, double ym) {
    for (int i = 0; i < count; ++i) active[i].x = XAt(edges[active[i].edge], ym);
    for (int i = 1; i < count; ++i) {
        const ActiveEdge moving = active[i];
        int k = i;
        for (; k > 0 && moving.x < active[k - 1].x; --k) active[k] = active[k - 1];
        active[k] = moving;
    }
}

inline int Trunc6(double v) { return static_cast<int>(v + 0.000001); }

void RasterizeIntImpl(const RasterContour& contour, const Output& outIn, bool nonZero, const Box& box,
                      const RasterPoint* offset) {
    Output out = outIn;
    const Frame frame = MakeFrame(box, offset);

    ScanEdge edges[kIntCapacity];
    int edgeCount = 0;
    ScanEvent events[kIntEventCapacity];
    int eventCount = 0;
    auto addEvent = [&](ScanEvent ev) {
        assert(eventCount < kIntEventCapacity);
        events[eventCount++] = ev;
    };
    BuildEdges(contour, frame.originX, frame.originY, [&](const ScanEdge& e) {
        if (edgeCount >= kIntCapacity) return;
        edges[edgeCount] = e;
        addEvent({e.y0, edgeCount, -1});
        addEvent({e.y1, -1, edgeCount});
        ++edgeCount;
    });
    if (edgeCount == 0) return;
    // Crossings of edges that are not neighbours in the table, ends included.
    for (int i = 0; i < edgeCount; ++i) {
        for (int j = i + 2; j < edgeCount; ++j) {
            if (i == 0 && j == edgeCount - 1) continue;
            float y;
            if (CrossingY(edges[i], edges[j], true, &y)) addEvent({y, -1, -1});
        }
    }
    std::sort(events, events + eventCount, [](const ScanEvent& a, const ScanEvent& b) { return a.y < b.y; });
    ScanBand bands[kIntEventCapacity];
    int bandCount = 0;
    for (int i = 0; i < eventCount; ++i) {
        if (bandCount > 0 && bands[bandCount - 1].y == events[i].y) {
            bands[bandCount - 1].last = i + 1;
        } else {
            bands[bandCount++] = {events[i].y, i, i + 1};
        }
    }

    RowAccumulator acc;
    acc.c0 = frame.c0;
    acc.c1 = frame.c1;
    alignas(32) float stackCells[kIntStackCells];
    WorkVector<float> heapCells;
    if (acc.Size() <= kIntStackCells) {
        std::memset(stackCells, 0, sizeof(float) * static_cast<std::size_t>(acc.Size()));
        acc.cells = stackCells;
    } else {
        heapCells.assign(static_cast<std::size_t>(acc.Size()), 0.0f);
        acc.cells = heapCells.data();
    }
    acc.ResetTouched();
    out.xBase = static_cast<int>(std::floor(frame.originX + frame.offsetX));
    auto rowOf = [&](float stripTop) {
        return static_cast<int>(std::floor(stripTop) + frame.originY + frame.offsetY);
    };

    ActiveEdge active[kIntCapacity];
    int activeCount = 0;
    for (int b = 0; b + 1 < bandCount; ++b) {
        for (int i = bands[b].first; i < bands[b].last; ++i) {
            const int e = events[i].end;
            if (e < 0) continue;
            for (int k = 0; k < activeCount; ++k) {
                if (active[k].edge == e) {
                    std::copy(active + k + 1, active + activeCount, active + k);
                    --activeCount;
                    break;
                }
            }
        }
        for (int i = bands[b].first; i < bands[b].last; ++i) {
            if (events[i].start >= 0 && activeCount < kIntCapacity) active[activeCount++] = {0.0f, events[i].start};
        }
        const float yT = bands[b].y;
        const float yB = bands[b + 1].y;
        SortActiveFew(active, activeCount, edges, (static_cast<double>(yT) + yB) / 2);
        float ya = yT;
        while (ya < yB) {
            const float yb = Trunc6(yB) > Trunc6(ya) ? static_cast<float>(Trunc6(ya) + 1) : yB;
            AddStrip(acc, edges, active, activeCount, nonZero, ya, yb);
            if (std::fabs(Trunc6(yb + 0.001) - static_cast<double>(yb)) < 0.001) Deliver(acc, out, rowOf(ya));
            ya = yb;
        }
    }
    Deliver(acc, out, rowOf(frame.boxBottom));
}

}  // namespace

std::uint64_t RasterStripsWorked() { return gStripsWorked; }

void RasterizeContours(const RasterContour* contours, int contourCount, RasterPixelFn pixel,
                       RasterSpanFn span, void* context, int full, std::uint8_t nonZero,
                       const RasterPoint* offset, const RasterWindow* window) {
    if (contourCount < 1 || !contours) return;
    if (contourCount == 1 && contours[0].count < 3) return;
    if (!SaneCoordinates(contours, contourCount)) return;
    Box box;
    for (int c = 0; c < contourCount; ++c) {
        for (int i = 0; i < contours[c].count; ++i) box.Add(contours[c].points[i]);
    }
    if (!box.Workable()) return;
    const Output out{context, 0, pixel, span, nullptr, nullptr, full, 0};
    GeneralRasterizer(out, nonZero != 0).Run(contours, contourCount, box, offset, window);
}

void RasterizeContourInt(const RasterContour& contour, RasterPixelIntFn pixel, RasterSpanIntFn span,
                         std::intptr_t context, int /*full: always 65535*/, std::uint8_t nonZero,
                         const RasterPoint* offset) {
    if (contour.count < 3 || !SaneCoordinates(&contour, 1)) return;
    Box box;
    for (int i = 0; i < contour.count; ++i) box.Add(contour.points[i]);
    if (!box.Workable()) return;
    const Output out{nullptr, context, nullptr, nullptr, pixel, span, 65535, 0};
    // More edges than the fixed tables hold take the general form.
    int edgeCount = 0;
    BuildEdges(contour, 0.0f, 0.0f, [&](const ScanEdge&) { ++edgeCount; });
    if (edgeCount > kIntCapacity) {
        GeneralRasterizer(out, nonZero != 0).Run(&contour, 1, box, offset);
        return;
    }
    RasterizeIntImpl(contour, out, nonZero != 0, box, offset);
}

void RasterizePolygon(const TmpPolygon<float>& polygon, RasterPixelFn pixel, RasterSpanFn span, void* context,
                      int full, std::uint8_t nonZero, const TmpPoint<float>* offset, const RasterWindow* window) {
    const RasterContour contour{polygon.Data(), polygon.Count()};
    RasterizeContours(&contour, 1, pixel, span, context, full, nonZero, offset, window);
}

void RasterizePolyPolygon(const TmpPolyPolygon<float>& polygons, RasterPixelFn pixel, RasterSpanFn span,
                          void* context, int full, std::uint8_t nonZero, const TmpPoint<float>* offset,
                          const RasterWindow* window) {
    if (polygons.Count() == 1) {
        RasterizePolygon(polygons[0], pixel, span, context, full, nonZero, offset, window);
        return;
    }
    WorkVector<RasterContour> contours;
    contours.reserve(static_cast<std::size_t>(std::max(polygons.Count(), 0)));
    for (const TmpPolygon<float>& p : polygons) contours.push_back({p.Data(), p.Count()});
    RasterizeContours(contours.data(), static_cast<int>(contours.size()), pixel, span, context, full, nonZero,
                      offset, window);
}

void RasterizePolygonInt(const TmpPolygon<float>& polygon, RasterPixelIntFn pixel, RasterSpanIntFn span,
                         std::intptr_t context, int full, std::uint8_t nonZero, const TmpPoint<float>* offset) {
    RasterizeContourInt({polygon.Data(), polygon.Count()}, pixel, span, context, full, nonZero, offset);
}

}  // namespace VQ

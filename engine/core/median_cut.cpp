/*
 * Builds a palette of up to 256 colours from the covered pixels of one or more layers. One walk
 * over the pixels lists distinct colours in first-seen order, fixed entries first, and fills two
 * 32x32x32 histograms of 5-bit cells. If the listed colours fit, they become the palette
 * unchanged; otherwise MedianCut splits the colour cube into boxes over the full histogram and
 * takes one cell per box, widened back to 8 bits. The cells of all entries seed an optional
 * inverse map, which an optional luma sort renumbers along with the entries.
 */
#include "engine/core/median_cut.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace VQ {

namespace {

// Five bits per channel: 32 cells per side.
constexpr int kCells = 32 * 32 * 32;
// Upper bound on boxes, and so on colours from one cut.
constexpr int kMaxBoxes = 256;

// Takes 8-bit channels and keeps their top 5 bits, blue most significant: red 255, green 0, blue 8
// is 1 * 1024 + 0 + 31 = 1055.
int CellOf(int r, int g, int b) { return (b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3); }

int CellIndex(int r, int g, int b) { return b * 1024 + g * 32 + r; }

// Inclusive 5-bit ranges with the pixel count inside; active drops to 0 once the box cannot split,
// and score ranks boxes for the next split.
struct Box {
    std::int32_t lo[3];  // red, green, blue
    std::int32_t hi[3];
    std::int32_t count = 0;
    std::int32_t active = 1;
    float score = 0.0f;

    bool SingleCell() const { return lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]; }
};

// Sum over the box's cells of count x distance to the point, in 5-bit units.
float Error(const std::int32_t* hist, const Box& box, const CellPoint& p) {
    long double sum = 0.0L;
    for (int b = box.lo[2]; b <= box.hi[2]; ++b)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
                std::int32_t n = hist[CellIndex(r, g, b)];
                if (n == 0) continue;
                long double dr = r - p.red, dg = g - p.green, db = b - p.blue;
                sum += n * std::sqrt(dr * dr + dg * dg + db * db);
            }
    return static_cast<float>(sum);
}

void Score(const std::int32_t* hist, Box& box) {
    CellPoint centre{(box.lo[0] + box.hi[0]) / 2, (box.lo[1] + box.hi[1]) / 2, (box.lo[2] + box.hi[2]) / 2};
    box.score = Error(hist, box, centre);
}

// Most populated cell; ties go to the last one with blue outermost.
CellPoint Representative(const std::int32_t* hist, const Box& box) {
    CellPoint best{box.lo[0], box.lo[1], box.lo[2]};
    std::int32_t most = -1;
    for (int b = box.lo[2]; b <= box.hi[2]; ++b)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
                std::int32_t n = hist[CellIndex(r, g, b)];
                // most starts at -1 and the test is >=, so even a box with no pixels gets a cell,
                // the last one visited.
                if (n >= most) {
                    most = n;
                    best = CellPoint{r, g, b};
                }
            }
    return best;
}

// Axes (0 red, 1 green, 2 blue) in the order a split tries them.
void AxisOrder(const Box& box, int order[3]) {
    // Extents count both ends; the longest axis goes first and ties take fixed orders, for example
    // a cube tries red, blue, green.
    const int er = box.hi[0] - box.lo[0] + 1, eg = box.hi[1] - box.lo[1] + 1, eb = box.hi[2] - box.lo[2] + 1;
    auto set = [&](int a, int b, int c) { order[0] = a, order[1] = b, order[2] = c; };
    if (er == eg && eg == eb) set(0, 2, 1);
    else if (er > eg && er > eb) eg > eb ? set(0, 1, 2) : set(0, 2, 1);
    else if (eg > er && eg > eb) er >= eb ? set(1, 0, 2) : set(1, 2, 0);
    else if (eb > er && eb > eg) er >= eg ? set(2, 0, 1) : set(2, 1, 0);
    else if (er == eg) set(0, 1, 2);
    else if (er == eb) set(0, 2, 1);
    else set(1, 2, 0);
}

// Sum of the box's counts in each slice across `axis`.
std::vector<std::int64_t> SliceSums(const std::int32_t* hist, const Box& box, int axis) {
    std::vector<std::int64_t> sums(static_cast<std::size_t>(box.hi[axis] - box.lo[axis] + 1), 0);
    for (int b = box.lo[2]; b <= box.hi[2]; ++b)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
                const int at[3] = {r, g, b};
                sums[static_cast<std::size_t>(at[axis] - box.lo[axis])] += hist[CellIndex(r, g, b)];
            }
    return sums;
}

// Cuts along the first axis in AxisOrder that leaves pixels on both sides, after the slice whose
// running sum is nearest half the count, the earliest on ties: slice sums 4, 1, 5 give gaps 2 then
// 0, so each half holds 5.
bool Split(const std::int32_t* hist, Box& box, Box& upper) {
    if (box.SingleCell()) {
        box.active = 0;
        return false;
    }
    int order[3];
    AxisOrder(box, order);
    const std::int64_t total = box.count;
    for (int axis : order) {
        std::vector<std::int64_t> sums = SliceSums(hist, box, axis);
        std::int64_t running = 0, bestGap = -1, bestSum = 0;
        int cut = -1;
        for (std::size_t i = 0; i + 1 < sums.size(); ++i) {
            running += sums[i];
            if (running <= 0 || running >= total) continue;
            std::int64_t gap = std::llabs(2 * running - total);
            if (cut < 0 || gap < bestGap) {
                cut = static_cast<int>(i);
                bestGap = gap;
                bestSum = running;
            }
        }
        if (cut < 0) continue;
        upper = box;
        box.hi[axis] = box.lo[axis] + cut;
        box.count = static_cast<std::int32_t>(bestSum);
        upper.lo[axis] = box.hi[axis] + 1;
        upper.count = static_cast<std::int32_t>(total - bestSum);
        return true;
    }
    // No axis splits, so the box is retired and PickBox skips it from now on.
    box.active = 0;
    return false;
}

// Highest positive score among active multi-cell boxes, the first on ties; -1 ends the splitting,
// and the negated test skips a NaN score too.
int PickBox(const std::vector<Box>& boxes) {
    int pick = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        if (!b.active || b.SingleCell() || !(b.score > 0.0f)) continue;
        if (pick < 0 || b.score > boxes[static_cast<std::size_t>(pick)].score) pick = static_cast<int>(i);
    }
    return pick;
}

int Distance2(const CellPoint& a, const CellPoint& b) {
    int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

void Step(const PaletteProgress& progress) {
    if (progress) progress(1, 0);
}

}  // namespace

// Splits until boxes outnumber fixed entries by maxColors, 256 boxes exist or nothing splits;
// fixed holds fixedCount cells in 5-bit units.
int MedianCut(const std::int32_t* hist, CellPoint* out, int maxColors, const CellPoint* fixed, int fixedCount,
              const PaletteProgress& progress) {
    std::vector<Box> boxes;
    boxes.reserve(kMaxBoxes);
    Box whole{{0, 0, 0}, {31, 31, 31}};
    std::int64_t total = 0;
    for (int i = 0; i < kCells; ++i) total += hist[i];
    whole.count = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
    Score(hist, whole);
    boxes.push_back(whole);

    while (static_cast<int>(boxes.size()) - fixedCount < maxColors) {
        int pick = PickBox(boxes);
        if (pick < 0) break;
        Box upper;
        // A failed split has retired the box, so the loop still advances; the step is reported
        // either way.
        if (Split(hist, boxes[static_cast<std::size_t>(pick)], upper)) {
            Score(hist, boxes[static_cast<std::size_t>(pick)]);
            Score(hist, upper);
            boxes.push_back(upper);
        }
        Step(progress);
        if (boxes.size() > 255) break;
    }

    int written = 0;
    // Without fixed entries each non-empty box gives its most populated cell, in box order.
    if (fixedCount <= 0) {
        for (const Box& b : boxes)
            if (b.count > 0) out[written++] = Representative(hist, b);
        return written;
    }

    // gain is the box's error with its own cell minus its error with the nearest fixed colour;
    // negative means the new colour serves the box better.
    struct Gain {
        float gain;
        CellPoint rep;
    };
    std::vector<Gain> gains;
    for (const Box& b : boxes) {
        if (b.count <= 0) {
            gains.push_back({0.0f, CellPoint{}});
            continue;
        }
        CellPoint rep = Representative(hist, b);
        int nearest = 0;
        for (int i = 1; i < fixedCount; ++i)
            if (Distance2(rep, fixed[i]) < Distance2(rep, fixed[nearest])) nearest = i;
        gains.push_back({Error(hist, b, rep) - Error(hist, b, fixed[nearest]), rep});
    }
    // Stable ascending order puts the biggest improvements first and keeps box order on ties.
    std::stable_sort(gains.begin(), gains.end(), [](const Gain& a, const Gain& b) { return a.gain < b.gain; });
    // Splitting made up to maxColors + fixedCount boxes, but only free slots are filled: 16
    // colours with 4 fixed split up to 20 boxes and keep at most 12.
    const int limit = std::min(maxColors - fixedCount, static_cast<int>(boxes.size()));
    for (const Gain& g : gains) {
        // Stops at the first gain that is not negative, so a colour no better than a fixed one is
        // never added.
        if (written >= limit || !(g.gain < 0.0f)) break;
        out[written++] = g.rep;
    }
    return written;
}

// Entries before first stay put; the rest are stably ordered by luma, whose weights sum to 256, so
// white gives 255 and pure red 75. map, when given, is renumbered from old to new positions,
// leaving out-of-range indices alone.
void SortPaletteByLuma(std::uint8_t* entries, int count, int first, std::int16_t* map) {
    if (count <= 0) return;
    first = std::clamp(first, 0, count);
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    auto luma = [&](int i) {
        const std::uint8_t* e = entries + 3 * i;
        return (76 * e[0] + 151 * e[1] + 29 * e[2]) >> 8;
    };
    std::stable_sort(order.begin() + first, order.end(), [&](int a, int b) { return luma(a) < luma(b); });

    // A scratch copy, since writing in place would overwrite entries not yet read.
    std::vector<std::uint8_t> sorted(static_cast<std::size_t>(count) * 3);
    std::vector<std::int16_t> newPos(static_cast<std::size_t>(count));
    for (int pos = 0; pos < count; ++pos) {
        std::copy_n(entries + 3 * order[static_cast<std::size_t>(pos)], 3, sorted.begin() + 3 * pos);
        newPos[static_cast<std::size_t>(order[static_cast<std::size_t>(pos)])] = static_cast<std::int16_t>(pos);
    }
    std::copy(sorted.begin(), sorted.end(), entries);
    if (map)
        for (int j = 0; j < kCells; ++j)
            if (map[j] >= 0 && map[j] < count) map[j] = newPos[static_cast<std::size_t>(map[j])];
}

// ---- building a palette from layers ----------------------------------------

namespace {

// One bit per 24-bit colour (blue << 16 | green << 8 | red).
class ColorBits {
public:
    ColorBits() : bits_(std::size_t{1} << 18) {}
    bool Test(std::uint32_t c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
    void Set(std::uint32_t c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }

private:
    std::vector<std::uint64_t> bits_;
};

std::uint32_t Rgb24(int r, int g, int b) { return std::uint32_t(b) << 16 | std::uint32_t(g) << 8 | std::uint32_t(r); }

class PixelWalk {
public:
    explicit PixelWalk(const PaletteRequest& rq) : rq_(rq) {
        int widest = 0;
        for (int l = 0; l < rq.layerCount; ++l) widest = std::max(widest, rq.widths[l]);
        row_.resize(static_cast<std::size_t>(widest) * 4);
    }

    // Calls f(r, g, b) for every covered pixel, layer by layer, row by row.
    template <class F>
    void Each(bool steps, F&& f) {
        for (int l = 0; l < rq_.layerCount; ++l) {
            const int w = std::max(rq_.widths[l], 0);
            for (int y = 0; y < rq_.heights[l]; ++y) {
                // The rows callback fills w red bytes, then w green, w blue and w coverage bytes
                // for row y of layer l; a non-zero coverage byte marks a pixel to count.
                rq_.rows(0, y, w, row_.data(), l);
                // Progress only when asked, so the second walk in DropRarest reports nothing.
                if (steps) Step(rq_.progress);
                const std::uint8_t *red = row_.data(), *green = red + w, *blue = green + w, *cover = blue + w;
                for (int x = 0; x < w; ++x)
                    if (cover[x]) f(red[x], green[x], blue[x]);
            }
        }
    }

private:
    const PaletteRequest& rq_;
    std::vector<std::uint8_t> row_;
};

// Removes the rarest non-fixed colour: the least filled cell of the free
// histogram, then the least frequent exact colour inside it.
void DropRarest(const PaletteRequest& rq, const std::vector<std::int32_t>& freeHist, const ColorBits& fixedBits,
                std::vector<std::uint32_t>& list) {
    // Least filled non-empty cell of the free histogram, the first on ties; fixed colours do not
    // count there.
    int cell = -1;
    for (int i = 0; i < kCells; ++i)
        if (freeHist[i] > 0 && (cell < 0 || freeHist[i] < freeHist[cell])) cell = i;
    if (cell < 0) return;

    // The cell's 512 exact colours, indexed by the low 3 bits of each channel.
    std::int32_t low[512] = {};
    PixelWalk(rq).Each(false, [&](int r, int g, int b) {
        if (CellOf(r, g, b) != cell || fixedBits.Test(Rgb24(r, g, b))) return;
        ++low[(b & 7) * 64 + (g & 7) * 8 + (r & 7)];
    });
    int pick = -1;
    for (int i = 0; i < 512; ++i)
        if (low[i] > 0 && (pick < 0 || low[i] < low[pick])) pick = i;
    if (pick < 0) return;

    // Rebuilds the 8-bit colour from cell and low bits: cell 1055 with pick 5 is red 253, green 0,
    // blue 8.
    const int r = (cell & 31) << 3 | (pick & 7);
    const int g = (cell >> 5 & 31) << 3 | (pick >> 3 & 7);
    const int b = (cell >> 10 & 31) << 3 | (pick >> 6 & 7);
    auto it = std::find(list.begin(), list.end(), Rgb24(r, g, b));
    if (it != list.end()) list.erase(it);
}

// Widens 5 bits to 8 by repeating the top bits: 31 gives 255, 16 gives 132.
int Widen5(int x) { return x << 3 | x >> 2; }

}  // namespace

namespace {

// What one pass over the pixels finds: the colours in order of first
// appearance (fixed ones first) and the two histograms.
struct Collected {
    // Pixels matching no fixed entry; only DropRarest reads it.
    std::vector<std::int32_t> freeHist = std::vector<std::int32_t>(kCells, 0);
    std::vector<std::int32_t> fullHist = std::vector<std::int32_t>(kCells, 0);
    ColorBits fixedBits;
    std::vector<std::uint32_t> list;
};

void Collect(const PaletteRequest& rq, int maxColors, int fixedCount, Collected& c) {
    ColorBits seen;
    c.list.reserve(258);
    for (int i = 0; i < fixedCount; ++i) {
        const std::uint8_t* e = rq.fixedEntries + 3 * i;
        const std::uint32_t rgb = Rgb24(e[0], e[1], e[2]);
        c.fixedBits.Set(rgb);
        seen.Set(rgb);
        c.list.push_back(rgb);
    }
    if (fixedCount >= maxColors) return;
    // The list stops growing once it overflows; the histograms take every pixel.
    bool collecting = true;
    PixelWalk(rq).Each(true, [&](int r, int g, int b) {
        const std::uint32_t rgb = Rgb24(r, g, b);
        if (collecting && !seen.Test(rgb)) {
            seen.Set(rgb);
            c.list.push_back(rgb);
            // Stopping at maxColors + 2 is enough to tell exactly one colour too many from more.
            if (static_cast<int>(c.list.size()) > maxColors + 1) collecting = false;
        }
        const int cell = CellOf(r, g, b);
        ++c.fullHist[cell];
        if (!c.fixedBits.Test(rgb)) ++c.freeHist[cell];
    });
}

void PutEntry(PaletteResult& res, int r, int g, int b) {
    std::uint8_t* e = res.entries + 3 * res.count++;
    e[0] = static_cast<std::uint8_t>(r);
    e[1] = static_cast<std::uint8_t>(g);
    e[2] = static_cast<std::uint8_t>(b);
}

// Every listed colour goes in verbatim in list order, fixed ones first, each seeding its 5-bit
// cell.
void ExactEntries(const std::vector<std::uint32_t>& list, PaletteResult& res, std::vector<CellPoint>& seeds,
                  const PaletteProgress& progress) {
    for (std::uint32_t c : list) {
        const int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
        PutEntry(res, r, g, b);
        seeds.push_back(CellPoint{r >> 3, g >> 3, b >> 3});
        Step(progress);
    }
}

// Fixed entries unchanged, then the median-cut colours widened from 5 bits.
void QuantizedEntries(const PaletteRequest& rq, int maxColors, int fixedCount, const Collected& c,
                      PaletteResult& res, std::vector<CellPoint>& seeds) {
    for (int i = 0; i < fixedCount; ++i) {
        const std::uint8_t* e = rq.fixedEntries + 3 * i;
        PutEntry(res, e[0], e[1], e[2]);
        seeds.push_back(CellPoint{e[0] >> 3, e[1] >> 3, e[2] >> 3});
        Step(rq.progress);
    }
    CellPoint fresh[kMaxBoxes];
    const int added = MedianCut(c.fullHist.data(), fresh, maxColors, seeds.data(), fixedCount, rq.progress);
    for (int i = 0; i < added && res.count < 256; ++i) {
        PutEntry(res, Widen5(fresh[i].red), Widen5(fresh[i].green), Widen5(fresh[i].blue));
        seeds.push_back(fresh[i]);
    }
}

}  // namespace

// Returns 1 for an exact palette, 0 for a quantised one. Counts are clamped to 0..256, and fixed
// entries and layers count only when their pointers are given; the layer count is adjusted in a
// copy.
int BuildPalette(const PaletteRequest& rq, PaletteResult& res, bool wantMap) {
    const int maxColors = std::clamp(rq.maxColors, 0, 256);
    const int fixedCount = rq.fixedEntries ? std::clamp(rq.fixedCount, 0, 256) : 0;
    PaletteRequest req = rq;
    req.layerCount = (rq.widths && rq.heights && rq.rows) ? std::max(rq.layerCount, 0) : 0;

    std::int64_t rowsTotal = 0;
    for (int l = 0; l < req.layerCount; ++l) rowsTotal += std::max(rq.heights[l], 0);
    if (rq.progress) rq.progress(0, static_cast<int>(maxColors + rowsTotal));
    res.mapSide = 32;
    res.count = 0;

    Collected found;
    Collect(req, maxColors, fixedCount, found);
    // Exactly one colour too many: dropping the rarest free colour can keep the palette exact, as
    // with 17 distinct colours, a limit of 16 and no fixed entries.
    if (static_cast<int>(found.list.size()) == maxColors + 1) DropRarest(req, found.freeHist, found.fixedBits, found.list);

    std::vector<CellPoint> seeds;
    const bool exact = static_cast<int>(found.list.size()) <= maxColors - fixedCount;
    if (exact) ExactEntries(found.list, res, seeds, rq.progress);
    else QuantizedEntries(req, maxColors, fixedCount, found, res, seeds);

    if (wantMap) {
        res.inverseMap.assign(kCells, 0);
        // Seed i is the cell of entry i in both branches, which is what the map is filled from.
        FillInverseMap(res.inverseMap.data(), seeds.data(), static_cast<int>(seeds.size()));
    }
    // Mode 1 sorts every entry, mode 2 keeps fixed entries in front; the map is renumbered along
    // with them.
    if (rq.sortMode == 1 || rq.sortMode == 2)
        SortPaletteByLuma(res.entries, res.count, rq.sortMode == 1 ? 0 : fixedCount,
                          wantMap ? res.inverseMap.data() : nullptr);
    if (rq.progress) rq.progress(2, 0);
    return exact ? 1 : 0;
}

}  // namespace VQ

/*
 * Turns a layer into mosaic cells (squares, triangles, hexagons or tiles of a loaded pattern),
 * each painted from the mean colour of its pixels with nonzero alpha and the mean alpha of all its
 * covered pixels. Configure turns the stored record into shape, sizes, variant and orientation.
 * GetMargins has to come before a run's bands: it zeroes the band counter, reports margins and row
 * step and, for patterns, loads the pattern and its tile walks. ProcessBand wraps each band's
 * buffers in a Band, dispatches on shape and counts bands, which the hexagon and pattern code read
 * to treat the first or last band apart.
 */
#include "artfilters/filters/filter_mozaic.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/filter_params.h"
#include "engine/core/parallel_pieces.h"

// The band handed to one ProcessBand call, rows relative to its first row.
struct FilterMozaics::Band {
    // Elements between one row and the next in every plane, the mask and the alpha buffers alike.
    int stride = 0, width = 0;
    int rows = 0;  // area rows from the band's first row on
    int top = 0;   // the band's first row in the area
    // Null counts every pixel as covered; otherwise zero entries are left out of the means.
    std::uint16_t* mask = nullptr;
    int channels = 0;
    // Inside admits rows back to -top, so At can give negative offsets into these planes, reaching
    // rows above the band.
    std::uint16_t** in = nullptr;
    std::uint16_t* inAlpha = nullptr;
    std::uint16_t** out = nullptr;
    std::uint16_t* outAlpha = nullptr;
    // One byte per column; null takes every column, and a zero flag lets a cell be skipped.
    std::uint8_t* flags = nullptr;

    bool Inside(int r, int x) const { return x >= 0 && x < width && r >= -top && r < rows; }
    std::ptrdiff_t At(int r, int x) const { return static_cast<std::ptrdiff_t>(r) * stride + x; }
    bool Covered(int r, int x) const { return !mask || mask[At(r, x)] != 0; }
    // x is clamped to the band, so a cell starting left of column 0 or ending past the last column
    // reads the edge column's flag.
    bool Flag(int x) const { return !flags || flags[std::clamp(x, 0, width - 1)] != 0; }
    // Outside the band this reads 0, which callers take as no alpha there, so the colour is
    // written without averaging.
    std::uint16_t AlphaSample(int r, int x) const { return Inside(r, x) ? outAlpha[At(r, x)] : 0; }
};

namespace {

// One row of a cell: pixels first..last are averaged, writeFirst..last
// written.
struct MozSpan {
    int row, first, last, writeFirst;
};

// When colour or alpha is false, MozWrite leaves that plane untouched, so a cell with no counted
// pixels keeps what the output already held.
struct MozMeans {
    bool colour = false, alpha = false;
    std::uint16_t c = 0, a = 0;
};

// Colour is averaged only over pixels whose input alpha is nonzero, alpha over every covered
// pixel; pixels clipped off the band or masked out count in neither. With one covered pixel of
// colour 100 and alpha 0 beside one of colour 200 and alpha 65535, the colour mean is 200 and the
// alpha mean 32767.
template <class BandT>
MozMeans MozAverage(const BandT& b, int channel, const std::vector<MozSpan>& spans) {
    std::uint64_t colourSum = 0, alphaSum = 0;
    std::uint32_t colourCount = 0, alphaCount = 0;
    for (const MozSpan& s : spans)
        for (int x = std::max(s.first, 0); x <= std::min(s.last, b.width - 1); ++x) {
            if (!b.Inside(s.row, x) || !b.Covered(s.row, x)) continue;
            const std::ptrdiff_t i = b.At(s.row, x);
            if (b.inAlpha[i]) {
                colourSum += b.in[channel][i];
                ++colourCount;
            }
            alphaSum += b.inAlpha[i];
            ++alphaCount;
        }
    MozMeans m;
    if (colourCount) m.colour = true, m.c = static_cast<std::uint16_t>(colourSum / colourCount);
    // Alpha is reported only for channel 0, so a multi-channel run writes each cell's alpha once.
    if (alphaCount && channel == 0) m.alpha = true, m.a = static_cast<std::uint16_t>(alphaSum / alphaCount);
    return m;
}

// sharedFirst / sharedLast: whether a row's first or last written pixel
// takes the mean with what is there (the colour only when colourShared).
template <class BandT, class FirstFn, class LastFn>
void MozWrite(BandT& b, int channel, const std::vector<MozSpan>& spans, const MozMeans& m, bool colourShared,
              FirstFn sharedFirst, LastFn sharedLast) {
    // The mask is not consulted here: every span pixel inside the band from writeFirst to last is
    // written.
    for (const MozSpan& s : spans)
        for (int x = std::max(s.writeFirst, 0); x <= std::min(s.last, b.width - 1); ++x) {
            if (!b.Inside(s.row, x)) continue;
            const std::ptrdiff_t i = b.At(s.row, x);
            // A shared pixel is averaged with the value already in the output: 1000 there and a
            // mean of 3000 give 2000. The colour is blended only when colourShared, the alpha
            // whenever the pixel is shared.
            const bool shared = (x == s.writeFirst && sharedFirst(s.row)) || (x == s.last && sharedLast(s.row));
            if (m.colour) {
                std::uint16_t& v = b.out[channel][i];
                v = shared && colourShared ? static_cast<std::uint16_t>((v + m.c) / 2) : m.c;
            }
            if (m.alpha) {
                std::uint16_t& a = b.outAlpha[i];
                a = shared ? static_cast<std::uint16_t>((a + m.a) / 2) : m.a;
            }
        }
}

// Passed as sharedFirst or sharedLast where cells never overlap a neighbour, so every pixel takes
// the plain mean.
const auto kMozNever = [](int) { return false; };

}  // namespace

FilterMozaics::FilterMozaics() : FilterCommonBuff(VQ::Texts::MozaicNameTriangles) {}

// Both sizes are held to 1..250, so zero or negative record values still give one-pixel cells.
void FilterMozaics::SetSizes(int a, int b) {
    sizeA = std::clamp(a, 1, 250);
    sizeB = std::clamp(b, 1, 250);
}

// Every field that depends on the kind is set anew here, so a filter can be reconfigured from
// another record.
void FilterMozaics::Configure(const std::int32_t* record) {
    const auto params = ParamsOfRecord<FilterMozaicParams>(record);
    const int kind = params.kind, w = params.size1, h = params.size2;
    orientation = 0;
    variant = 0;
    switch (kind) {
    case 0:
        shape = kSquares;
        // Squares keep sizeA as the larger side: a taller cell is stored swapped with orientation
        // 3, so 10 by 20 becomes sizes 20 and 10.
        if (w < h) {
            SetSizes(h, w);
            orientation = 3;
        } else {
            SetSizes(w, h);
        }
        break;
    case 1:
    case 2:
    case 3:
        shape = kTriangles;
        variant = kind - 1;
        SetSizes(w, w);
        break;
    case 4:
        shape = kHexagons;
        SetSizes(w, w);
        break;
    case 5:
    case 6:
        shape = kind == 5 ? kPolygons : kGradations;
        // Pattern kinds keep sizeB, the tile size SetPatternTiles scales to, at least 16 before
        // the 250 cap.
        SetSizes(std::max(w, 1), std::max(h, 16));
        break;
    default:
        shape = kTriangles;
        SetSizes(w, h);
        break;
    }
    // patternNumber is sizeA, so 1..250; GetMargins loads pattern index patternNumber - 1.
    patternNumber = sizeA;
    if (params.shift != 0) variant |= kPhaseFlag;
    // Rotation applies to every kind except squares, whose orientation comes from their
    // proportions alone.
    if (kind != 0 && params.rotate != 0) orientation = 3;
    namespace T = VQ::Texts;
    // The array is read at index shape, so its order has to match the values of the shape
    // constants.
    const char* names[] = {T::MozaicNameTriangles, T::MozaicNameSquares, T::MozaicNameHexagons,
                           T::MozaicNamePolygons, T::MozaicNameGradations};
    name = names[shape];
}

// The horizontal distance between neighbouring triangles; for h 5 it is 5 for variant 0, 3 for
// variant 1 and 9 for variant 2.
int FilterMozaics::TriangleStep() const {
    const int h = sizeB;
    switch (variant & 3) {
    case 1: return (h + 1) / 2;
    case 2: return 2 * h - 1;
    default: return h;
    }
}

void FilterMozaics::TriangleSpan(bool up, int x0, int r, int* first, int* last, int* writeFirst) const {
    const int h = sizeB, p = TriangleStep();
    switch (variant & 3) {
    case 1:
        if (up) {
            *first = x0 + p - 1 - r / 2;
            *last = x0 + p + r / 2;
            *writeFirst = *first;
        } else {
            *first = x0 + r / 2;
            *last = x0 + r / 2 + 2 * ((h + 1 - r) / 2) - 1;
            *writeFirst = (h % 2 == 1) ? x0 + (r + 1) / 2 : *first;
        }
        return;
    case 2:
        *first = up ? x0 + p - 1 - 2 * r : x0 + 2 * r;
        *last = up ? x0 + p + 2 * r : x0 + 4 * h - 3 - 2 * r;
        *writeFirst = *first;
        return;
    default:
        *first = up ? x0 + p - 1 - r : x0 + r;
        *last = up ? x0 + p - 1 + r : x0 + 2 * h - 2 - r;
        *writeFirst = *first;
        return;
    }
}

// Rows within v of the top or bottom are tips that widen by four pixels a row, centred on g / 2;
// the rest are full width. With g 10 and v 2, rows 0 and 9 span 4..5, rows 1 and 8 span 2..7 and
// rows 2 to 7 span 0..9.
void FilterMozaics::HexRow(int j, int* first, int* last) const {
    const int g = HexWidth(), v = HexTip();
    const int k = j < v ? j : (j >= g - v ? g - 1 - j : -1);
    if (k < 0) {
        *first = 0;
        *last = g - 1;
        return;
    }
    *first = g / 2 - 2 * k - 1;
    *last = *first + 4 * k + 1;
}

// Loads into a temporary and moves it in only on success, so a failed load leaves pattern as it
// was.
bool FilterMozaics::LoadPattern(int index) {
    MozPattern loaded;
    if (!LoadMozPattern(programFolder, shape == kGradations, index, loaded)) return false;
    pattern = std::move(loaded);
    return true;
}

// Sizes the tile from sizeB and the pattern's proportions and derives the placement steps. It then
// precomputes, for each tile column and row, the pattern unit that pixel sums into and paints
// from.
void FilterMozaics::SetPatternTiles() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int W = pattern.width, H = pattern.height, size = sizeB;
        // The shorter pattern side maps to sizeB and the other keeps the proportion: a 40 by 20
        // pattern at size 30 gives o 30 and m 60.
        if (H < W) {
            o = size;
            m = std::max(1, W * size / H);
        } else {
            m = size;
            o = std::max(1, H * size / W);
        }
        // fixedMode holds when the tile is at least as large as the pattern on its longer side, as
        // for 40 by 20 scaled to 60 by 30.
        fixedMode = !(std::max(W, H) > std::max(m, o));
        if (!fixedMode) {
            dx = static_cast<int>(pattern.stepX * static_cast<double>(static_cast<float>(double(m) / W)));
            dy = static_cast<int>(pattern.stepY * static_cast<double>(static_cast<float>(double(o) / H)));
        } else {
            dx = static_cast<int>(pattern.stepX / (double(W) / m));
            dy = static_cast<int>(pattern.stepY / static_cast<double>(static_cast<float>(double(H) / o)));
        }
        // A step of 0 would place tiles for ever.
        dx = std::max(dx, 1);
        dy = std::max(dy, 1);
        // The reader refuses deeper overlaps; a pattern set by hand that
        // rounds to one paints the plain squares instead.
        const bool bounded = m <= 2 * kMozMaxOverlap * dx && o <= 2 * kMozMaxOverlap * dy &&
                             std::max(m, o) <= 2 * kMozMaxAspect * std::max(1, std::min(m, o));
        // The second attempt runs with the reset pattern and ends the loop whatever its bounds.
        if (bounded || attempt == 1) break;
        pattern = MozPattern();
    }
    const int W = pattern.width, H = pattern.height;
    scaleX = static_cast<float>(W) / static_cast<float>(m);
    scaleY = static_cast<float>(H) / static_cast<float>(o);
    // Pattern units per tile pixel in 16.16 fixed point: 40 units over 60 pixels give 43690.
    stepX16 = static_cast<std::uint32_t>(std::int64_t{W} * 65536 / m);
    stepY16 = static_cast<std::uint32_t>(std::int64_t{H} * 65536 / o);
    // The walks of the tile's loops, once per run: each tile then visits
    // only its columns and rows inside the band.
    const auto walk = [](int count, float scale, std::uint32_t step16, bool fixed, int limit, std::vector<int>& sums,
                         std::vector<int>& paints) {
        sums.resize(static_cast<std::size_t>(count));
        paints.resize(static_cast<std::size_t>(count));
        float f = 0;
        std::uint32_t u = 0;
        for (int k = 0; k < count; ++k, f += scale, u += step16) {
            sums[static_cast<std::size_t>(k)] = std::min(static_cast<int>(f), limit - 1);
            // In fixed mode, paint units come from the truncated fixed-point sum, so pixel 3 of
            // the 40-over-60 walk takes unit 131070 >> 16 = 1. Both walks are capped at the last
            // unit.
            paints[static_cast<std::size_t>(k)] = std::min(fixed ? static_cast<int>(u >> 16) : static_cast<int>(f), limit - 1);
        }
    };
    walk(m, scaleX, stepX16, fixedMode, W, sumUnitX, paintUnitX);
    walk(o, scaleY, stepY16, fixedMode, H, sumUnitY, paintUnitY);
}

// Zeroes bandCounter and, for patterns, reloads the pattern and its walks, so it has to run before
// the first ProcessBand of a run. For hexagons the row step is the same 2g - g/2 - 1 that Hexagons
// takes as rows per band.
void FilterMozaics::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                               std::int32_t* rowStep, std::int32_t* kind) {
    bandCounter = 0;
    *kind = 1;
    const int w = sizeA, h = sizeB;
    switch (shape) {
    case kSquares:
        *top = 0, *bottom = h, *left = *right = w, *rowStep = h;
        return;
    case kHexagons: {
        const int g = HexWidth();
        *top = g, *bottom = 2 * g, *left = *right = g, *rowStep = 2 * g - g / 2 - 1;
        return;
    }
    case kPolygons:
    case kGradations:
        // The pattern is reset first, so a failed load leaves the default pattern rather than the
        // previous run's.
        pattern = MozPattern();
        LoadPattern(patternNumber - 1);
        SetPatternTiles();
        *top = *bottom = o, *left = *right = m + 2, *rowStep = dy;
        return;
    default:
        *top = 0, *bottom = h, *left = *right = 2 * h, *rowStep = h;
        return;
    }
}

// Builds a Band over the buffers and hands it to the shape's painter. Missing buffers, an empty
// width or no channels skip the band without counting it and still report success.
bool FilterMozaics::ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>* area, int stride, int width,
                                const VQ::TmpPoint<int>* position, std::uint16_t* mask, int channelCount,
                                std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                                std::uint16_t* outputAlpha, std::uint8_t* columnFlags) {
    if (!area || !position || !input || !output || !inputAlpha || !outputAlpha || width < 1 || channelCount < 1)
        return true;
    const VQ::TmpRect<int> a = area->Normalized();
    Band b;
    b.stride = stride;
    b.width = width;
    // Band rows are counted from the band's own first row: for an area spanning rows 0..99 and a
    // band at row 40, top is 40 and rows 60.
    b.top = position->y - a.y1;
    b.rows = a.y2 - a.y1 + 1 - b.top;
    b.mask = mask;
    b.channels = channelCount;
    b.in = input;
    b.inAlpha = inputAlpha;
    b.out = output;
    b.outAlpha = outputAlpha;
    b.flags = columnFlags;
    switch (shape) {
    case kSquares: Squares(b); break;
    case kHexagons: Hexagons(b); break;
    case kPolygons:
    case kGradations: DrawPatterns(b); break;
    default: Triangles(b); break;
    }
    // Counted after painting, so the painters see 0 on the first band of a run.
    ++bandCounter;
    return true;
}

// A band's cells on other threads pay only where their share of it outweighs
// waking them and waiting for the slowest piece, a fixed cost per band: at
// 857 px the split took 1.5x the one-thread time on two threads, at 1417 px
// it was level, at 2000 px it saved a fifth. More threads take a larger
// share, so narrower bands pay for them.
bool FilterMozaics::CellsWorthSplitting(std::int64_t width, int rows, int threads) const {
    constexpr std::int64_t kPixelsPerBand = 13000;
    // On 2 threads the band needs width times rows of at least 26000, on 8 threads at least 14858,
    // so a 10-row band pays from 2600 or 1486 columns; one thread never splits.
    return threads > 1 && width * rows * (threads - 1) >= kPixelsPerBand * threads;
}

bool FilterMozaics::BandWorthSplitting() {
    // Only squares and variant 0 triangles split their cells; these are the shapes whose cells
    // share no pixel.
    const bool cellsSplit = shape == kSquares || (shape == kTriangles && (variant & 3) == 0);
    if (!cellsSplit || !layer) return false;
    // With an odd orientation the layer's height is taken as the band width.
    const int width = (orientation & 1) ? layer->height : layer->width;
    return CellsWorthSplitting(width, sizeB, VQ::ParallelThreads());
}

// Paints one row of square cells over the band, doing all channels for each run of cells before
// moving to the next run.
void FilterMozaics::Squares(Band& b) {
    const int w = sizeA, h = sizeB;
    const int cellRow = b.top / h;
    // cellRow is the band's index among cell rows of height h; with the phase flag, odd rows start
    // half a cell to the left.
    const int start = (variant & kPhaseFlag) && cellRow % 2 == 1 ? -(w / 2) : 0;
    // The cells of a row share no pixel, and only the first channel writes
    // the alpha: runs of cells are made apart, on the machine's threads when
    // the band is large enough to pay for them.
    const int cells = (b.width - start + w - 1) / w;
    const auto run = [&](int first, int last) {
        std::vector<MozSpan> spans;
        for (int c = 0; c < b.channels; ++c)
            for (int i = first; i < last; ++i) {
                const int x0 = start + i * w;
                // A cell hanging left of the band is judged by column 0's flag.
                if (!b.Flag(std::max(x0, 0))) continue;
                spans.clear();
                for (int r = 0; r < h; ++r) spans.push_back({r, x0, x0 + w - 1, x0});
                MozWrite(b, c, spans, MozAverage(b, c, spans), false, kMozNever, kMozNever);
            }
    };
    const int threads = VQ::ParallelThreads();
    // At most two pieces per thread, and never more pieces than cells.
    const int pieces = CellsWorthSplitting(b.width, h, threads) ? std::min(cells, 2 * threads) : 1;
    if (pieces <= 1) {
        run(0, cells);
        return;
    }
    VQ::ParallelPieces(pieces, [&](int p) {
        // Cells are dealt in proportion: 10 cells over 4 pieces give 0..1, 2..4, 5..6 and 7..9.
        // The 64-bit product keeps cells times p from overflowing.
        run(static_cast<int>(std::int64_t{cells} * p / pieces), static_cast<int>(std::int64_t{cells} * (p + 1) / pieces));
    });
}

// Paints one row of alternating up and down triangles. Variant 0 may run on threads; the
// overlapping variants run left to right, so a shared first pixel is averaged with the left
// neighbour already written.
void FilterMozaics::Triangles(Band& b) {
    const int h = sizeB, p = TriangleStep(), v = variant & 3;
    const int cellRow = b.top / h;
    // Without the phase flag, odd cell rows start a step further left, which swaps up and down
    // triangles between rows; with it, every row starts at -p.
    const int first = cellRow % 2 == 1 && !(variant & kPhaseFlag) ? -2 * p : -p;
    const int count = (b.width - first + p - 1) / p;
    // Triangles of the first kind share no pixel and only the first channel
    // writes the alpha: runs of them are made apart, on the machine's
    // threads when the band is large enough to pay for them.
    const int threads = VQ::ParallelThreads();
    if (v == 0 && CellsWorthSplitting(b.width, h, threads) && count > 1) {
        const int pieces = std::min(count, 2 * threads);
        VQ::ParallelPieces(pieces, [&](int piece) {
            const int t0 = static_cast<int>(std::int64_t{count} * piece / pieces);
            const int t1 = static_cast<int>(std::int64_t{count} * (piece + 1) / pieces);
            std::vector<MozSpan> spans;
            for (int c = 0; c < b.channels; ++c)
                for (int t = t0; t < t1; ++t) {
                    const int x0 = first + t * p;
                    // A triangle is skipped only when the flags at both its own start and the next
                    // triangle's start are off.
                    if (!b.Flag(x0) && !b.Flag(x0 + p)) continue;
                    spans.clear();
                    for (int r = 0; r < h; ++r) {
                        MozSpan sp{r, 0, 0, 0};
                        TriangleSpan(t % 2 == 0, x0, r, &sp.first, &sp.last, &sp.writeFirst);
                        spans.push_back(sp);
                    }
                    MozWrite(b, c, spans, MozAverage(b, c, spans), false, kMozNever, kMozNever);
                }
        });
        return;
    }
    std::vector<MozSpan> spans;
    for (int c = 0; c < b.channels; ++c)
        for (int t = 0, x0 = first; x0 < b.width; ++t, x0 += p) {
            if (!b.Flag(x0) && !b.Flag(x0 + p)) continue;
            const bool up = t % 2 == 0;
            spans.clear();
            for (int r = 0; r < h; ++r) {
                MozSpan s{r, 0, 0, 0};
                TriangleSpan(up, x0, r, &s.first, &s.last, &s.writeFirst);
                spans.push_back(s);
            }
            const MozMeans means = MozAverage(b, c, spans);
            if (v == 0) {
                MozWrite(b, c, spans, means, false, kMozNever, kMozNever);
                continue;
            }
            // The first pixel of a row overlaps the left neighbour.
            const int sampleColumn = v == 1 ? (up ? x0 + p - 2 : x0) : (up ? x0 + p - 1 : x0);
            // Colour is averaged into the overlapped pixel only when the output at that column on
            // the band's first row already has alpha.
            const bool colourShared = b.AlphaSample(0, sampleColumn) != 0;
            // Variant 2 shares the first pixel on every row; variant 1 on alternate rows, counted
            // from the top for up triangles and from the bottom for down ones.
            const auto sharedRow = [&](int r) {
                if (v == 2) return true;
                return up ? r % 2 == 0 : (h - 1 - r) % 2 == 0;
            };
            MozWrite(b, c, spans, means, colourShared, sharedRow, kMozNever);
        }
}

// Paints one hexagon whose top row is hy and left column hx. Unshifted hexagons blend the first
// pixel of their upper tip rows; shifted ones also blend the first pixel of their lower tip rows
// and the last pixel of their upper tip rows.
void FilterMozaics::Hexagon(Band& b, int hx, int hy, int channel, bool shifted, int sampleRow) {
    const int g = HexWidth(), v = HexTip();
    std::vector<MozSpan> spans;
    for (int j = 0; j < g; ++j) {
        int f, l;
        HexRow(j, &f, &l);
        spans.push_back({hy + j, hx + f, hx + l, hx + f});
    }
    // Whether colour blends at all is decided once per hexagon from the output alpha at sampleRow
    // and column hx.
    const bool colourShared = b.AlphaSample(sampleRow, hx) != 0;
    const auto upperTip = [&](int row) { return row - hy < v; };
    const auto lowerTip = [&](int row) { return row - hy >= g - v; };
    const auto first = [&](int row) { return upperTip(row) || (shifted && lowerTip(row)); };
    const auto last = [&](int row) { return shifted && upperTip(row); };
    MozWrite(b, channel, spans, MozAverage(b, channel, spans), colourShared, first, last);
}

// Each column of hexagons has an unshifted one at the band's top and a shifted one half a width
// right, starting g - v rows above so that its lower part lands in this band.
void FilterMozaics::Hexagons(Band& b) {
    const int g = HexWidth(), v = HexTip(), rowsPerBand = 2 * g - g / 2 - 1;
    // The first band samples row g; later bands sample their own row 0.
    const int sampleRow = bandCounter == 0 ? g : 0;
    // The lower shifted row belongs to the next band, unless this is the last.
    const bool last = (bandCounter + 1) * rowsPerBand > b.top + b.rows - 1;
    for (int c = 0; c < b.channels; ++c)
        for (int hx = -g / 2; hx < b.width; hx += g) {
            if (!b.Flag(hx) && !b.Flag(hx + g)) continue;
            Hexagon(b, hx, 0, c, false, sampleRow);
            Hexagon(b, hx + g / 2, -(g - v), c, true, sampleRow);
            // Only the last band paints the shifted row that reaches below it.
            if (last) Hexagon(b, hx + g / 2, g - v, c, true, sampleRow);
        }
}

// Sums one tile's input into per-region sums through the sum walks, then paints each region's mean
// plus the pattern's offset through the paint walks; region 0 is left unpainted.
void FilterMozaics::DrawPatternTile(Band& b, int top, int left, int channel) {
    double colourSum[kMozRegions] = {}, alphaSum[kMozRegions] = {};
    int colourCount[kMozRegions] = {}, alphaCount[kMozRegions] = {};
    // Only the tile's part inside the band is read or written.
    const int i0 = std::max(0, -b.top - top), i1 = std::min(o, b.rows - top);
    const int j0 = std::max(0, -left), j1 = std::min(m, b.width - left);
    if (i0 >= i1 || j0 >= j1) return;
    for (int i = i0; i < i1; ++i) {
        const int py = sumUnitY[static_cast<std::size_t>(i)];
        const std::uint8_t* units = pattern.regions.data() + static_cast<std::size_t>(py) * pattern.width;
        const std::ptrdiff_t row = b.At(top + i, left);
        for (int j = j0; j < j1; ++j) {
            const std::ptrdiff_t at = row + j;
            if (b.mask && b.mask[at] == 0) continue;
            const int region = units[sumUnitX[static_cast<std::size_t>(j)]];
            if (b.inAlpha[at]) {
                colourSum[region] += b.in[channel][at];
                ++colourCount[region];
            }
            alphaSum[region] += b.inAlpha[at];
            ++alphaCount[region];
        }
    }
    std::uint16_t colourMean[kMozRegions] = {}, alphaMean[kMozRegions] = {};
    for (int k = 1; k < kMozRegions; ++k) {
        if (colourCount[k]) colourMean[k] = static_cast<std::uint16_t>(colourSum[k] / colourCount[k]);
        if (alphaCount[k]) alphaMean[k] = static_cast<std::uint16_t>(alphaSum[k] / alphaCount[k]);
    }
    const bool lastChannel = channel == b.channels - 1;
    std::uint16_t* out = b.out[channel];
    for (int i = i0; i < i1; ++i) {
        const int py = paintUnitY[static_cast<std::size_t>(i)];
        const std::size_t unitRow = static_cast<std::size_t>(py) * pattern.width;
        const std::ptrdiff_t row = b.At(top + i, left);
        for (int j = j0; j < j1; ++j) {
            const int px = paintUnitX[static_cast<std::size_t>(j)];
            const int region = pattern.regions[unitRow + px];
            if (region == 0) continue;
            // The pattern offset is applied in steps of 256 and clamped: offset -3 on a mean of
            // 1000 gives 232, and offset -5 on the same mean gives 0.
            const auto value = static_cast<std::uint16_t>(
                std::clamp(pattern.offsets[unitRow + px] * 256 + static_cast<int>(colourMean[region]), 0, 65535));
            const std::ptrdiff_t at = row + j;
            const int x = left + j;
            out[at] = value;
            // An output alpha of exactly 1, the mark DrawPatterns lays on rows about to be tiled,
            // picks out neighbours no tile has painted yet; they take this pixel's value instead
            // of staying unpainted.
            if (x + 1 < b.width && b.outAlpha[at + 1] == 1) out[at + 1] = value;
            // The mark on the left neighbour is replaced only on the last channel, so every
            // earlier channel still sees it and fills that pixel.
            if (x >= 1 && b.outAlpha[at - 1] == 1) {
                out[at - 1] = value;
                // On the layer's last channel, so one channel behaves as three.
                if (lastChannel) b.outAlpha[at - 1] = alphaMean[region];
            } else if (channel == 0) {
                b.outAlpha[at] = alphaMean[region];
            }
        }
    }
}

// Marks the rows the band's tiles will paint with alpha 1, then paints a row of tiles every dx
// columns for each channel. Polygon pattern 7 skips the marking and, on the first band, paints a
// second row of tiles above.
void FilterMozaics::DrawPatterns(Band& b) {
    const bool seven = shape == kPolygons && patternNumber == 7;
    if (!seven) {
        const int from = bandCounter == 0 ? 0 : dy;
        for (int r = from; r < o; ++r)
            for (int x = 0; x < b.width; ++x)
                if (b.Inside(r, x)) b.outAlpha[b.At(r, x)] = 1;
    }
    for (int c = 0; c < b.channels; ++c) {
        // On the first band, tiles placed dy rows above reach down into its first rows; when dy
        // equals o they would be clipped away entirely.
        if (bandCounter == 0 && dy != o) {
            for (int x = -dx; x < b.width; x += dx) DrawPatternTile(b, -dy, x, c);
            if (seven)
                for (int x = -dx; x < b.width; x += dx) DrawPatternTile(b, -2 * dy, x, c);
        }
        for (int x = -dx; x < b.width; x += dx)
            if (b.Flag(x)) DrawPatternTile(b, 0, x, c);
    }
}

// Returns null for a missing record or another filter's id. The folder is stored for GetMargins to
// load patterns from.
FilterMozaicWithData* MakeMozaicFilter(const std::int32_t* record, const std::string& programFolder) {
    if (!record || record[0] != kMozaicRecordId) return nullptr;
    // The nothrow allocation turns an allocation failure into a null result.
    auto* filter = new (std::nothrow) FilterMozaicWithData;
    if (!filter) return nullptr;
    filter->programFolder = programFolder;
    filter->Configure(record);
    return filter;
}

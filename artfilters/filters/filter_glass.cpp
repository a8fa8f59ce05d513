#include "artfilters/filters/filter_glass.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/chip_rows.h"
#include "artfilters/filters/glass_sampler.h"
#include "engine/core/color_values.h"
#include "engine/core/parallel_pieces.h"
#include "engine/pixels/pix_blk.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

bool GlassValueRange(int kind, int row, int* minimum, int* maximum) {
    int lo = 0, hi = 0;
    switch (row) {
    case 1:
        if (kind >= 5 && kind <= 7) lo = 1, hi = 100;
        else if (kind == 8) lo = 2, hi = 50;
        else lo = 10, hi = 400;
        break;
    case 2:
        if (kind == 2 || (kind >= 5 && kind <= 8)) lo = 1, hi = 100;
        else if (kind == 3) lo = -360, hi = 360;
        else if (kind == 4) lo = -180, hi = 180;
        else return false;
        break;
    case 3:
        if (kind != 3 && kind != 4) return false;
        lo = 1, hi = 10;
        break;
    case 4:
        if (kind != 4) return false;
        lo = 1, hi = 10;
        break;
    default:
        return false;
    }
    *minimum = lo;
    *maximum = hi;
    return true;
}

void ClampGlassRecord(std::int32_t* record) {
    if (record[1] < 0 || record[1] >= kGlassKinds) record[1] = 0;
    for (int row = 1; row <= 4; ++row) {
        int lo, hi;
        if (GlassValueRange(record[1], row, &lo, &hi)) record[1 + row] = std::clamp(record[1 + row], lo, hi);
    }
}

void SetGlassKindDefaults(std::int32_t* record, int kind) {
    // value1..value4 per kind; -1 leaves the value as it is.
    static constexpr std::int32_t kDefaults[kGlassKinds][4] = {
        {50, -1, -1, -1}, {50, -1, -1, -1}, {50, 30, -1, -1}, {50, 180, 3, -1}, {50, 90, 3, 4},
        {15, 15, -1, -1}, {30, 20, -1, -1}, {25, 25, -1, -1}, {20, 15, -1, -1},
    };
    if (kind < 0 || kind >= kGlassKinds) kind = 0;
    record[1] = kind;
    for (int i = 0; i < 4; ++i)
        if (kDefaults[kind][i] != -1) record[2 + i] = kDefaults[kind][i];
}

// ---- the filter -----------------------------------------------------------------

namespace {

constexpr double kGlassRadians = 0.01745329277777778;

double GlassSin(double degrees) { return std::sin(degrees * kGlassRadians); }
double GlassCos(double degrees) { return std::cos(degrees * kGlassRadians); }

// The triangle wave of the second wave glass; a is never negative.
double GlassTriangle(double a) {
    const double r = a - 360.0 * std::trunc(a * 0.0027777778);
    const int q = static_cast<int>(std::trunc(r * 0.011111111)) % 4;
    switch (q) {
    case 0: return r * 0.011111111;
    case 1: return (180.0 - r) * 0.011111111;
    case 2: return -(r - 180.0) * 0.011111111;
    default: return -(360.0 - r) * 0.011111111;
    }
}

}  // namespace

FilterGlass::FilterGlass() { name = VQ::Texts::FilterNameGlass; }

VQ::TmpPoint<float> FilterGlass::Displace(int xi, int yi, int w, int h) const {
    return kind <= 4 ? DisplaceInCell(xi, yi) : DisplaceOverArea(xi, yi, w, h);
}

VQ::TmpPoint<float> FilterGlass::DisplaceInCell(int xi, int yi) const {
    const float x = static_cast<float>(xi), y = static_cast<float>(yi);
    const int s = std::max(1, static_cast<int>(S));
    const float cx = static_cast<float>(s * (xi / s)) + static_cast<float>(s) / 2.0f;
    const float cy = static_cast<float>(s * (yi / s)) + static_cast<float>(s) / 2.0f;
    const float u = x - cx, v = y - cy;
    const float d = std::sqrt(u * u + v * v);
    const float half = static_cast<float>(s) / 2.0f;
    switch (kind) {
    case 0: {
        const int e = std::max(1, s / 10);
        const int a = xi % s, b = yi % s;
        if (a > e && b > e && s - a > e && s - b > e) return {x + u / 2, y + v / 2};
        const double E = e;
        double ey = 0, ex = 0;
        if (s - a <= e) ey = E * GlassSin(360.0 * (e + a - s) / E) * (e + b - s) / E;
        else if (a <= e) ey = E * GlassSin(360.0 * (e - a) / E) * (e - b) / E;
        if (s - b <= e) ex = E * GlassSin(360.0 * (e + b - s) / E) * (e + a - s) / E;
        else if (b <= e) ex = E * GlassSin(360.0 * (e - b) / E) * (e - a) / E;
        return {static_cast<float>(x + ex), static_cast<float>(y + ey)};
    }
    case 1:
        return {x + u, y + v};
    case 2: {
        if (d > half) return {x + u / 4, y + v / 4};
        const float k =
            d == 0 ? 0.0f : static_cast<float>(std::asin(std::min(1.0, double(d) / half)) / kGlassRadians / P);
        return {cx + k * u, cy + k * v};
    }
    case 3: {
        if (d > half) return {x + u / 4, y + v / 4};
        float theta = 0;
        if (u != 0 || cy - y != 0) {
            theta = static_cast<float>(std::atan2(double(u), double(cy - y)) / kGlassRadians);
            if (theta < 0) theta += 360;
        }
        const float phi = static_cast<float>(theta + P * (1.0 - double(d) / half));
        const float r = M * d;
        return {static_cast<float>(cx + r * GlassSin(phi)), static_cast<float>(cy - r * GlassCos(phi))};
    }
    default: {
        if (d > half) return {x + u / 4, y + v / 4};
        const double t = P * GlassSin(N * 180.0 * d / half) * GlassCos(90.0 * d / half) * 0.01745292611111111;
        const double c = std::cos(t), sn = std::sin(t);
        return {static_cast<float>(cx + M * u * c - M * v * sn), static_cast<float>(cy + M * v * c + M * u * sn)};
    }
    }
}

VQ::TmpPoint<float> FilterGlass::DisplaceOverArea(int xi, int yi, int w, int h) const {
    const float x = static_cast<float>(xi), y = static_cast<float>(yi);
    switch (kind) {
    case 5: {
        const double A = P, g = h / 2, half = w / 2;
        const double X = x, Y = y;
        const double t1 = A * GlassSin(F * std::sqrt((X - 1e6) * (X - 1e6) + (Y - 1e6) * (Y - 1e6)));
        const double yy = Y + t1 + A * GlassSin(F * std::sqrt((Y - 1e6) * (Y - 1e6) + half * half)) -
                          A * GlassSin(F * std::sqrt((Y + 1e6) * (Y + 1e6) + half * half));
        const double xx = X + t1 + A * GlassSin(F * std::sqrt((X - 1e6) * (X - 1e6) + g * g)) -
                          A * GlassSin(F * std::sqrt((X + 1e6) * (X + 1e6) + g * g));
        return {static_cast<float>(xx), static_cast<float>(yy)};
    }
    case 6: {
        const double f = F / 2.0;
        const double D = (P / 2.0) * (GlassTriangle(f * (x + y)) + GlassTriangle(f * (w - x + y)) +
                                      GlassTriangle(f * (h - y + x)) + GlassTriangle(f * (w + h - x - y)));
        return {static_cast<float>(x + D), static_cast<float>(y + D)};
    }
    case 7: {
        const float k = F / 15.0f;
        const float p = (x - static_cast<float>(w / 2)) / k, q = (y - static_cast<float>(h / 2)) / k;
        const double phi = double(p) * p + double(q) * q;
        return {static_cast<float>(x + (P / 2.0) * GlassCos(phi)), static_cast<float>(y + (P / 2.0) * GlassSin(phi))};
    }
    default: {
        const float p = x - static_cast<float>(w / 2), q = y - static_cast<float>(h / 2);
        double theta = 0;
        if (p != 0 || q != 0) {
            theta = std::atan2(double(p), double(q)) / kGlassRadians;
            if (theta < 0) theta += 360;
        }
        const double phi = F * theta;
        return {static_cast<float>(x + P * GlassCos(phi)), static_cast<float>(y + P * GlassSin(phi))};
    }
    }
}

namespace {

// Rows of the area per band of a split run.
constexpr int kGlassBandRows = 8;

}  // namespace

void FilterGlass::PrepareRun() {
    tableSide_ = 0;
    edge_.clear();
    edgeX_.clear();
    edgeY_.clear();
    if (kind != 0) return;
    const int s = std::max(1, static_cast<int>(S));
    const int e = std::max(1, s / 10);
    const double E = e;
    tableSide_ = s;
    const std::size_t n = static_cast<std::size_t>(s) * s;
    edge_.assign(n, 0);
    edgeX_.assign(n, 0);
    edgeY_.assign(n, 0);
    for (int b = 0; b < s; ++b)
        for (int a = 0; a < s; ++a) {
            if (a > e && b > e && s - a > e && s - b > e) continue;
            double ey = 0, ex = 0;
            if (s - a <= e) ey = E * GlassSin(360.0 * (e + a - s) / E) * (e + b - s) / E;
            else if (a <= e) ey = E * GlassSin(360.0 * (e - a) / E) * (e - b) / E;
            if (s - b <= e) ex = E * GlassSin(360.0 * (e + b - s) / E) * (e + a - s) / E;
            else if (b <= e) ex = E * GlassSin(360.0 * (e - b) / E) * (e - a) / E;
            const std::size_t i = static_cast<std::size_t>(b) * s + a;
            edge_[i] = 1;
            edgeX_[i] = ex;
            edgeY_[i] = ey;
        }
}

VQ::TmpPoint<float> FilterGlass::DisplaceTabled(int xi, int yi, int w, int h) const {
    if (tableSide_ == 0 || xi < 0 || yi < 0) return Displace(xi, yi, w, h);
    const int s = tableSide_;
    return DisplaceBlock(xi, yi, xi % s, yi % s);
}

VQ::TmpPoint<float> FilterGlass::DisplaceBlock(int xi, int yi, int a, int b) const {
    const int s = tableSide_;
    const float x = static_cast<float>(xi), y = static_cast<float>(yi);
    const std::size_t i = static_cast<std::size_t>(b) * s + a;
    if (edge_[i]) return {static_cast<float>(x + edgeX_[i]), static_cast<float>(y + edgeY_[i])};
    // The cell's centre: its corner (xi - a) and half a cell.
    const float cx = static_cast<float>(xi - a) + static_cast<float>(s) / 2.0f;
    const float cy = static_cast<float>(yi - b) + static_cast<float>(s) / 2.0f;
    return {x + (x - cx) / 2, y + (y - cy) / 2};
}

void FilterGlass::DisplaceRow(int y, int w, int h, float* dx, float* dy) const {
    if (tableSide_ == 0 || y < 0) {
        for (int x = 0; x < w; ++x) {
            const VQ::TmpPoint<float> d = Displace(x, y, w, h);
            dx[x] = d.x;
            dy[x] = d.y;
        }
        return;
    }
    // The block kind walks the cells of the row instead of dividing for
    // every pixel: the border places of a cell from the table, its inside
    // half the way from the centre; the same sums as DisplaceBlock, four
    // inside places (or two border places) at a time where SSE2 is there.
    const int s = tableSide_, b = y % s;
    const int e = std::max(1, s / 10);
    const float fy = static_cast<float>(y), half = static_cast<float>(s) / 2.0f;
    const float cy = static_cast<float>(y - b) + half;
    const float insideY = fy + (fy - cy) / 2;
    const std::size_t row = static_cast<std::size_t>(b) * s;
    const bool borderRow = !(b > e && s - b > e);
    // Places a0 .. a0 + n - 1 of the cell whose corner is x0, from the table.
    const auto border = [&](int x0, int a0, int n) {
        const double* ex = edgeX_.data() + row + a0;
        const double* ey = edgeY_.data() + row + a0;
        int i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128d fyy = _mm_set1_pd(static_cast<double>(fy));
        for (; i + 2 <= n; i += 2) {
            const int x = x0 + a0 + i;
            const __m128d fx = _mm_cvtps_pd(_mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, 0, 0)));
            const __m128 px = _mm_cvtpd_ps(_mm_add_pd(fx, _mm_loadu_pd(ex + i)));
            const __m128 py = _mm_cvtpd_ps(_mm_add_pd(fyy, _mm_loadu_pd(ey + i)));
            _mm_storel_pi(reinterpret_cast<__m64*>(dx + x), px);
            _mm_storel_pi(reinterpret_cast<__m64*>(dy + x), py);
        }
#endif
        for (; i < n; ++i) {
            const int x = x0 + a0 + i;
            const float fx = static_cast<float>(x);
            dx[x] = static_cast<float>(fx + ex[i]);
            dy[x] = static_cast<float>(fy + ey[i]);
        }
    };
    // The inside places a0 .. a0 + n - 1 of the cell whose corner is x0.
    const auto inside = [&](int x0, int a0, int n) {
        const float cx = static_cast<float>(x0) + half;
        int i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128 centre = _mm_set1_ps(cx), halfWay = _mm_set1_ps(0.5f), iy = _mm_set1_ps(insideY);
        for (; i + 4 <= n; i += 4) {
            const int x = x0 + a0 + i;
            const __m128 fx = _mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3));
            // Halving is exact: the same as the division.
            _mm_storeu_ps(dx + x, _mm_add_ps(fx, _mm_mul_ps(_mm_sub_ps(fx, centre), halfWay)));
            _mm_storeu_ps(dy + x, iy);
        }
#endif
        for (; i < n; ++i) {
            const int x = x0 + a0 + i;
            const float fx = static_cast<float>(x);
            dx[x] = fx + (fx - cx) / 2;
            dy[x] = insideY;
        }
    };
    for (int x0 = 0; x0 < w; x0 += s) {
        const int n = std::min(s, w - x0);
        if (borderRow) {
            border(x0, 0, n);
            continue;
        }
        // Places 0 .. e and s - e .. s - 1 are the border, those between inside.
        const int left = std::min(n, e + 1), right = std::min(n, s - e);
        border(x0, 0, left);
        if (right > left) inside(x0, left, right - left);
        if (n > right) border(x0, right, n - right);
    }
}

namespace {

// A band's pixels, plane after plane (alpha, then the channels), and the
// channels it carries on to the pixels after it.
struct GlassBand {
    // Every sample is written by the sampler: none is set first.
    std::vector<std::uint16_t, glass_sampler::UnsetAllocator<std::uint16_t>> planes;
    glass_sampler::Carry carry;
};

// The source of the area s once, row after row, each pixel's samples side
// by side (the sampler reads the base's area, the one every write is held to).
// At 16 bits the tiles are read as blocks straight from the layer, as the
// pool's chips would hold them; other depths go through the chips.
void ReadGlassSource(const FilterGlass& glass, const VQ::TmpRect<int>& s, int planes,
                     glass_sampler::Source& source) {
    glass_sampler::ShapeSource(source, planes, s.x1, s.y1, s.x2, s.y2, false);
    const int sw = s.x2 - s.x1 + 1, sh = s.y2 - s.y1 + 1;
    VQ::ChipMotherSrc* pool = glass.sourcePool;
    if (pool && pool->depth == 16 && planes == pool->channels + 1 && !glass.throughChips) {
        // The tiles' blocks are taken on this thread (the pool is not
        // shared); the copy of each row of tiles is made on any thread.
        constexpr int kSide = VQ::PixBlk16::kSide;
        struct Tile {
            VQ::PixBlk16Planes channels;
            VQ::PixBlk16 mask;
            bool inside = false;
        };
        const int tx0 = VQ::FloorDiv(s.x1, kSide), tx1 = VQ::FloorDiv(s.x2, kSide);
        const int ty0 = VQ::FloorDiv(s.y1, kSide), ty1 = VQ::FloorDiv(s.y2, kSide);
        const int across = tx1 - tx0 + 1;
        std::vector<Tile> tiles(static_cast<std::size_t>(across) * (ty1 - ty0 + 1));
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx) {
                Tile& t = tiles[static_cast<std::size_t>(ty - ty0) * across + (tx - tx0)];
                t.inside = pool->Contains(tx, ty);
                if (t.inside) pool->ReadBlocks(tx, ty, t.channels, t.mask);
            }
        // Each huge page of the copy is touched first by one thread alone:
        // two threads faulting on one page would both clear it.
        const std::size_t bytes = source.samples.size() * sizeof(std::uint16_t);
        if (bytes >= glass_sampler::kHugeFrom) {
            auto* base = reinterpret_cast<unsigned char*>(source.samples.data());
            VQ::ParallelPieces(static_cast<int>((bytes + glass_sampler::kHugePage - 1) / glass_sampler::kHugePage),
                               [&](int page) { base[static_cast<std::size_t>(page) * glass_sampler::kHugePage] = 0; });
        }
        VQ::ParallelPieces(ty1 - ty0 + 1, [&](int piece) {
            const int ty = ty0 + piece;
            std::vector<std::uint16_t> held(static_cast<std::size_t>(planes) * VQ::PixBlk16::kSamples);
            const int r0 = std::max(s.y1, ty * kSide), r1 = std::min(s.y2 + 1, (ty + 1) * kSide);
            for (int tx = tx0; tx <= tx1; ++tx) {
                const Tile& t = tiles[static_cast<std::size_t>(piece) * across + (tx - tx0)];
                const int c0 = std::max(s.x1, tx * kSide), c1 = std::min(s.x2 + 1, (tx + 1) * kSide);
                const std::uint16_t* tile[glass_sampler::kMaxPlanes];
                for (int p = 0; p < planes; ++p) {
                    std::uint16_t* own = held.data() + static_cast<std::size_t>(p) * VQ::PixBlk16::kSamples;
                    // Outside the layer the pool reads zeros. A uniform
                    // block is spread here (the shared uniform pixels are
                    // made on first use, by one thread only).
                    const VQ::PixBlk16* b = !t.inside ? nullptr : p == 0 ? &t.mask : &t.channels.plane[p - 1];
                    if (b && b->HasStorage()) {
                        tile[p] = b->Data();
                    } else {
                        std::fill_n(own, VQ::PixBlk16::kSamples, b ? b->Uniform() : std::uint16_t{0});
                        tile[p] = own;
                    }
                }
                for (int y = r0; y < r1; ++y) {
                    const std::uint16_t* from[glass_sampler::kMaxPlanes];
                    const std::size_t at = static_cast<std::size_t>(y - ty * kSide) * kSide + (c0 - tx * kSide);
                    for (int p = 0; p < planes; ++p) from[p] = tile[p] + at;
                    glass_sampler::InterleaveRow(source, planes, from, c0, c1 - c0, y);
                }
            }
        });
        return;
    }
    constexpr int kRowsRead = 64;
    const std::size_t chunk = static_cast<std::size_t>(sw) * kRowsRead;
    std::vector<std::uint16_t> rows(chunk * static_cast<std::size_t>(planes));
    for (int y0 = 0; y0 < sh; y0 += kRowsRead) {
        const int y1 = std::min(sh, y0 + kRowsRead);
        for (int p = 0; p < planes; ++p)
            chip_rows::ReadRows(glass.sourceCursor, p - 1, {s.x1, s.y1}, sw, y0, y1, rows.data() + chunk * p, sw);
        for (int y = y0; y < y1; ++y) {
            const std::uint16_t* from[glass_sampler::kMaxPlanes];
            for (int p = 0; p < planes; ++p) from[p] = rows.data() + chunk * p + static_cast<std::size_t>(y - y0) * sw;
            glass_sampler::InterleaveRow(source, planes, from, s.x1, sw, s.y1 + y);
        }
    }
}

// Rows [y0, y1) of the work area r: every pixel takes the sample at its
// displaced point, held to the area.
void MakeGlassBand(const FilterGlass& glass, const glass_sampler::Source& source, int planes,
                   const VQ::TmpRect<int>& r, int y0, int y1, GlassBand& band) {
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    const std::size_t pixels = static_cast<std::size_t>(y1 - y0) * w;
    band.planes.resize(pixels * static_cast<std::size_t>(planes));
    std::vector<float> px(static_cast<std::size_t>(w)), py(static_cast<std::size_t>(w));
    const float left = static_cast<float>(r.x1), right = static_cast<float>(r.x2);
    const float top = static_cast<float>(r.y1), bottom = static_cast<float>(r.y2);
    std::uint16_t* out[glass_sampler::kMaxPlanes];
    for (int y = y0; y < y1; ++y) {
        glass.DisplaceRow(y, w, h, px.data(), py.data());
        for (int x = 0; x < w; ++x) {
            px[x] = std::clamp(left + px[x], left, right);
            py[x] = std::clamp(top + py[x], top, bottom);
        }
        const std::size_t at = static_cast<std::size_t>(y - y0) * w;
        for (int p = 0; p < planes; ++p) out[p] = band.planes.data() + pixels * p + at;
        glass_sampler::SampleRow(source, planes, px.data(), py.data(), w, out, at, band.carry);
    }
    if (!band.carry.sampled) band.carry.leading = pixels;
}

// The rows handed over of one row of tiles, in 16-bit blocks per tile
// column. Once the row of tiles is complete, a tile the area covers whole
// goes into the work layer as it is (no chip loaded first, none copied);
// the others, and the rows held when a run ends early, go through the
// destination's chips as every band once did.
class GlassTiles {
public:
    GlassTiles(FilterGlass& glass, const VQ::TmpRect<int>& r, int planes)
        : glass_(glass), r_(r), planes_(planes), w_(r.x2 - r.x1 + 1) {
        const VQ::ChipMotherDst* pool = glass.destinationPool;
        direct_ = pool && pool->depth == 16 && planes == pool->channels + 1 && !glass.throughChips;
        firstColumn_ = VQ::FloorDiv(r.x1, kSide);
        columns_ = VQ::FloorDiv(r.x2, kSide) - firstColumn_ + 1;
        blocks_.resize(static_cast<std::size_t>(columns_) * planes);
        rows_.resize(blocks_.size());
    }

    // Rows [y0, y1) of the area, plane after plane (planeSize apart), w
    // pixels a row.
    void Put(const std::uint16_t* pixels, std::size_t planeSize, int y0, int y1) {
        for (int y = r_.y1 + y0; y < r_.y1 + y1; ++y) {
            const int ty = VQ::FloorDiv(y, kSide);
            if (ty != tileRow_ || top_ == bottom_) {
                WriteOut();
                Begin(ty, y);
            }
            const std::uint16_t* row = pixels + static_cast<std::size_t>(y - r_.y1 - y0) * w_;
            const int in = y - ty * kSide;
            for (int i = 0; i < columns_; ++i) {
                const int tx = firstColumn_ + i;
                const int c0 = std::max(r_.x1, tx * kSide), c1 = std::min(r_.x2 + 1, (tx + 1) * kSide);
                for (int p = 0; p < planes_; ++p)
                    std::copy(row + planeSize * p + (c0 - r_.x1), row + planeSize * p + (c1 - r_.x1),
                              rows_[Index(i, p)] + in * kSide + (c0 - tx * kSide));
            }
            bottom_ = y + 1;
        }
    }

    // Writes out the rows held.
    void WriteOut() {
        const int top = top_, bottom = bottom_;
        top_ = bottom_ = 0;
        if (top == bottom) return;
        const bool complete = direct_ && top == tileRow_ * kSide && bottom == (tileRow_ + 1) * kSide;
        for (int i = 0; i < columns_; ++i) {
            const int tx = firstColumn_ + i;
            const int c0 = std::max(r_.x1, tx * kSide), c1 = std::min(r_.x2 + 1, (tx + 1) * kSide);
            if (complete && c0 == tx * kSide && c1 == (tx + 1) * kSide) {
                VQ::PixBlk16Planes channels;
                for (int p = 1; p < planes_; ++p) channels.Add(blocks_[Index(i, p)]);
                VQ::PixBlk16 mask = blocks_[Index(i, 0)];
                if (glass_.destinationPool->PutWhole(tx, tileRow_, channels, mask)) continue;
            }
            for (int p = 0; p < planes_; ++p)
                chip_rows::WriteRows(glass_.destinationCursor, p - 1, {c0, top}, c1 - c0, 0, bottom - top,
                                     rows_[Index(i, p)] + (top - tileRow_ * kSide) * kSide + (c0 - tx * kSide),
                                     kSide);
        }
        glass_.MarkTilesIn(VQ::TmpRect<int>(r_.x1, top, r_.x2, bottom - 1), true);
    }

private:
    static constexpr int kSide = VQ::PixBlk16::kSide;

    std::size_t Index(int column, int plane) const { return static_cast<std::size_t>(column) * planes_ + plane; }

    // Fresh blocks for the row of tiles ty, from row y on.
    void Begin(int ty, int y) {
        tileRow_ = ty;
        top_ = bottom_ = y;
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            blocks_[i] = VQ::PixBlk16();
            rows_[i] = blocks_[i].WritableData(false);
        }
    }

    FilterGlass& glass_;
    VQ::TmpRect<int> r_;
    int planes_, w_;
    bool direct_ = false;
    int firstColumn_ = 0, columns_ = 0;
    int tileRow_ = 0, top_ = 0, bottom_ = 0;  // rows [top_, bottom_) of tile row tileRow_ held
    std::vector<VQ::PixBlk16> blocks_;         // column after column, plane after plane
    std::vector<std::uint16_t*> rows_;         // the blocks' samples
};

// A made band handed over, in band order: its first unsampled pixels take
// the channels carried from the bands before it.
void HandOverGlassBand(GlassTiles& tiles, GlassBand& band, int planes, const VQ::TmpRect<int>& r, int y0, int y1,
                       std::uint16_t* carried) {
    const int w = r.x2 - r.x1 + 1;
    const std::size_t pixels = static_cast<std::size_t>(y1 - y0) * w;
    for (int c = 1; c < planes; ++c)
        std::fill_n(band.planes.data() + pixels * c, band.carry.leading, carried[c - 1]);
    if (band.carry.sampled) std::copy(band.carry.values, band.carry.values + planes - 1, carried);
    tiles.Put(band.planes.data(), pixels, y0, y1);
    band = GlassBand();
}

}  // namespace

bool FilterGlass::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    const VQ::TmpRect<int> r = a.Normalized();
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    ProgressBegin(engine, h);
    if (w < 1 || h < 1 || !area.IsValid()) {
        ProgressEnd(engine);
        return true;
    }
    PrepareRun();
    const int planes = 1 + std::clamp<int>(std::min<int>(channelCountValue, VQ::ChannelValues::kMax), 0,
                                           VQ::ChannelValues::kMax);
    glass_sampler::Source source;
    ReadGlassSource(*this, area.Normalized(), planes, source);
    // A pixel whose four source alphas are all 0 keeps the channels of the
    // pixel sampled before it (in row order, across bands): the band's first
    // such pixels take them when the bands are put together in order.
    const int bands = (h + kGlassBandRows - 1) / kGlassBandRows;
    std::vector<GlassBand> made(static_cast<std::size_t>(bands));
    const auto rowsOf = [&](int b) { return std::pair(b * kGlassBandRows, std::min(h, (b + 1) * kGlassBandRows)); };
    const auto work = [&](int b) {
        const auto [y0, y1] = rowsOf(b);
        MakeGlassBand(*this, source, planes, r, y0, y1, made[static_cast<std::size_t>(b)]);
    };
    std::uint16_t carried[VQ::ChannelValues::kMax] = {};
    GlassTiles tiles(*this, r, planes);
    const auto done = [&](int b) {
        const auto [y0, y1] = rowsOf(b);
        HandOverGlassBand(tiles, made[static_cast<std::size_t>(b)], planes, r, y0, y1, carried);
    };
    int told = 0;
    const auto tell = [&](int handedOver) {
        const int due = std::min(h, handedOver * kGlassBandRows);
        for (; told < due; ++told) ProgressStep(engine, 1);
    };
    // A stop throws out of a step, as it did out of the row-by-row loop;
    // the rows handed over before it are written all the same.
    try {
        chip_rows::RunBands(bands, work, done, tell);
    } catch (...) {
        tiles.WriteOut();
        throw;
    }
    tiles.WriteOut();
    ProgressEnd(engine);
    return true;
}

FilterGlassWithData* MakeGlassFilter(const std::int32_t* record) {
    if (!record || record[0] != kGlassRecordId) return nullptr;
    std::int32_t r[kGlassRecordFields];
    std::copy(record, record + kGlassRecordFields, r);
    ClampGlassRecord(r);
    auto* filter = new (std::nothrow) FilterGlassWithData;
    if (!filter) return nullptr;
    filter->kind = r[1];
    filter->S = static_cast<float>(r[2]);
    filter->F = static_cast<float>(r[1] == 7 ? 101 - r[2] : r[2]);
    filter->P = r[1] == 2 ? static_cast<float>(5 + static_cast<int>(std::trunc(0.85f * static_cast<float>(r[3]))))
                          : static_cast<float>(r[3]);
    filter->M = static_cast<float>(r[4]);
    filter->N = static_cast<float>(r[5]);
    return filter;
}

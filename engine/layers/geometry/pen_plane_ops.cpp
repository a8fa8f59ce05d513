// Operations the freehand pen uses to turn a brush tip into dabs: pattern
// tiling, rotation, reduction, thresholds and 8/16-bit range changes.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/geometry/work_vector.h"

namespace VQ {

namespace {

// Floor division and a modulo that is never negative, for negative origins.
int FloorDivAny(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// A remainder in [0, b) for positive b: Modulo(-3, 5) is -3 - 5 * (-1) = 2.
int Modulo(int a, int b) { return a - b * FloorDivAny(a, b); }

// Adds a signed spread weight to a sample, keeping it within 0..65535.
void AddClamped(std::uint16_t& sample, long weight) {
    // The sum is taken in long, so a negative weight or one past 65535 is clamped before the
    // narrowing cast.
    sample = static_cast<std::uint16_t>(std::clamp<long>(sample + weight, 0, 65535));
}

// One axis of the area reduction, in 14-bit fixed point (16384 = one
// destination pixel): how much of a source sample goes to its destination
// sample and how much to the next.
struct ScaleEntry {
    // Share of the sample that goes to its own destination sample, in 1/16384ths of a destination
    // pixel.
    int first;
    // Share that goes to the next destination sample.
    int second;
    // True when the sample crosses into a next destination sample that exists; ScaleInto then
    // moves on to that sample.
    bool split;
};

// Walks the running position e from the offset in steps of factor * 16384. When a step crosses a
// whole pixel, the part past the boundary goes to the next sample. For factor 0.75 and offset 0
// (step 12288), the entries are {12288, 0, no}, {4096, 8192, yes}, {8192, 4096, yes}, {12288, 0,
// yes}. A crossing past destinationSize leaves split false, so its second share is never used.
WorkVector<ScaleEntry> ScaleTable(int n, float factor, float offset, int destinationSize) {
    WorkVector<ScaleEntry> table(static_cast<std::size_t>(n));
    const int d = static_cast<int>(factor * 16384.0f);
    int e = static_cast<int>(offset * 16384.0f);
    for (ScaleEntry& entry : table) {
        const int p = e;
        e = p + d;
        if (p / 16384 < e / 16384) {
            entry.second = e % 16384;
            entry.first = d - entry.second;
            entry.split = e / 16384 < destinationSize;
        } else {
            entry = {d, 0, false};
        }
    }
    return table;
}

}  // namespace

// The uniform value is mapped too, so a plane without sample data keeps a consistent value; with
// data, every width * height sample is rewritten through WritableData.
template <class F>
void CoveragePlane16::MapValues(F f) {
    uniform = f(uniform);
    if (!data) return;
    std::uint16_t* d = WritableData();
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < n; ++i) d[i] = f(d[i]);
}

// Samples at or above t become 65535 and the rest 0; t = 0 makes every sample 65535.
void CoveragePlane16::Threshold(std::uint16_t t) {
    MapValues([t](std::uint16_t v) { return static_cast<std::uint16_t>(v >= t ? 65535 : 0); });
}

// Values above 255 are taken as 255, and * 257 maps 0..255 onto 0..65535: 255 gives 65535 and 128
// gives 32896.
void CoveragePlane16::Widen8() {
    MapValues([](std::uint16_t v) { return static_cast<std::uint16_t>(std::min<std::uint16_t>(v, 255) * 257); });
}

// Keeps the high byte: 65535 gives 255 and 257 gives 1, so Widen8 then Narrow8 gives back every
// 0..255 value.
void CoveragePlane16::Narrow8() {
    MapValues([](std::uint16_t v) { return static_cast<std::uint16_t>(v >> 8); });
}

// Subtraction stops at 0; a zero amount returns early.
void CoveragePlane16::SubtractValue(std::uint16_t a) {
    if (a == 0) return;
    MapValues([a](std::uint16_t v) { return static_cast<std::uint16_t>(v > a ? v - a : 0); });
}

// A pattern without data makes this plane uniform with the pattern's value. Otherwise the pattern
// repeats so that its sample (0, 0) falls on origin. With origin.x = 3 and pw = 5 the first column
// is 2, so x = 3 reads pattern column 0.
void CoveragePlane16::TilePattern(PlanePoint origin, const CoveragePlane16& pattern) {
    if (!pattern.data) {
        Release();
        uniform = pattern.uniform;
        return;
    }
    const int pw = pattern.width, ph = pattern.height;
    if (pw < 1 || ph < 1 || width < 1 || height < 1) return;
    std::uint16_t* d = WritableData();
    const std::uint16_t* p = pattern.data;  // read after WritableData: pattern may share this block
    const int firstColumn = Modulo(-origin.x, pw);
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* patternRow = p + Modulo(y - origin.y, ph) * pw;
        std::uint16_t* row = d + y * width;
        int x = 0;
        int column = firstColumn;
        while (x < width) {
            // Each run copies up to the end of the pattern row or of this row, whichever comes
            // first; later runs start at pattern column 0.
            const int run = std::min(pw - column, width - x);
            std::memmove(row + x, patternRow + column, static_cast<std::size_t>(run) * sizeof(std::uint16_t));
            x += run;
            column = 0;
        }
    }
}

// Forward maps each source sample to (c x + s y, c y - s x), shifted so the turned picture fits.
// dst is sized from the turned corners' bounding box plus 3 and zeroed, and the returned point is
// half of the box plus one. At angle 0 with a 4 x 4 source, dst is 6 x 6, the centre is (2, 2),
// and sample (i, j) lands on (i, j) with zero fractions.
TmpPoint<float> CoveragePlane16::RotateInto(CoveragePlane16& dst, double angle) const {
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    const int w = width, h = height;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    const float cornersX[] = {0, static_cast<float>(w - 1), static_cast<float>(w - 1), 0};
    const float cornersY[] = {0, 0, static_cast<float>(h - 1), static_cast<float>(h - 1)};
    for (int k = 0; k < 4; ++k) {
        const float x = static_cast<float>(static_cast<double>(c) * cornersX[k] + static_cast<double>(s) * cornersY[k]);
        const float y = static_cast<float>(static_cast<double>(c) * cornersY[k] - static_cast<double>(s) * cornersX[k]);
        if (k == 0 || x < minX) minX = x;
        if (k == 0 || x > maxX) maxX = x;
        if (k == 0 || y < minY) minY = y;
        if (k == 0 || y > maxY) maxY = y;
    }
    const float bw = std::fabs(maxX - minX), bh = std::fabs(maxY - minY);
    // The bounding box spans corner to corner, so the extra 3 leaves room for the truncation and
    // the spread onto the next sample.
    const int dw = static_cast<int>(bw + 3), dh = static_cast<int>(bh + 3);
    dst.Reset(dw, dh, 0);
    dst.Allocate(true);
    const TmpPoint<float> centre{(bw + 1) / 2, (bh + 1) / 2};
    // Without sample data after Allocate, nothing is spread and only the centre is returned.
    if (!dst.data) return centre;
    std::uint16_t* out = dst.data;

    // Bilinear spreading of each source sample onto four destination samples.
    // Near the left and top edges a point can land just left of or above
    // sample 0, where the truncated position gives negative fractions and so
    // negative weights; the sums are kept within 0..65535.
    float rowX = static_cast<float>(centre.x + static_cast<double>(c) * (0 - w / 2.0) + static_cast<double>(s) * (0 - h / 2.0));
    float rowY = static_cast<float>(centre.y - static_cast<double>(s) * (0 - w / 2.0) + static_cast<double>(c) * (0 - h / 2.0));
    for (int j = 0; j < h; ++j) {
        float X = rowX, Y = rowY;
        for (int i = 0; i < w; ++i, X += c, Y -= s) {
            const long v = At(i, j);
            // Zero samples add nothing to any of the four shares.
            if (v == 0) continue;
            const int k = static_cast<int>(X), r = static_cast<int>(Y);
            if (k < 0 || r < 0 || k >= dw || r >= dh) continue;
            // The four shares are (1-fx)(1-fy), fx(1-fy), (1-fx)fy and fx fy of v, in 14-bit fixed
            // point. For v = 1000 and both fractions 8192, wx = wy = 500 and wxy = 250, so each of
            // the four gets 250.
            const long fx = static_cast<long>((X - k) * 16384.0f);
            const long fy = static_cast<long>((Y - r) * 16384.0f);
            const long wx = v * fx / 16384;
            const long wy = v * fy / 16384;
            const long wxy = v * (fx * fy / 16384) / 16384;
            AddClamped(out[r * dw + k], v - wx - wy + wxy);
            // Shares that would land past the right or bottom edge are dropped.
            if (k + 1 < dw) AddClamped(out[r * dw + k + 1], wx - wxy);
            if (r + 1 < dh) {
                AddClamped(out[(r + 1) * dw + k], wy - wxy);
                if (k + 1 < dw) AddClamped(out[(r + 1) * dw + k + 1], wxy);
            }
        }
        // Along a row the position steps by (c, -s); the next source row starts one step of (s, c)
        // further on.
        rowX += s;
        rowY += c;
    }
    return centre;
}

// Shrinks by per-axis factors and a sub-pixel offset, with dst ceil(width * sx + ox) wide: 4
// samples at 0.75 give 3. Each source sample is shared between at most two destination samples per
// axis using the ScaleTable entries. Because the shares are fractions of one destination pixel, a
// flat plane keeps its value: at 0.5, each destination sums four sources at 8192 * 8192 / 16384^2
// = 1/4 each.
void CoveragePlane16::ScaleInto(CoveragePlane16& dst, float sx, float sy, float ox, float oy) const {
    // Factors above 1 would spread a source sample over more than two
    // destination samples; out-of-range arguments are brought into range.
    auto factor = [](float f) { return std::isfinite(f) ? std::clamp(f, 1.0f / 16384, 1.0f) : 1.0f; };
    // The top offset is 16383/16384, so offset * 16384 stays below one whole pixel.
    auto offset = [](float o) { return std::isfinite(o) ? std::clamp(o, 0.0f, 0.99993896f) : 0.0f; };
    sx = factor(sx), sy = factor(sy), ox = offset(ox), oy = offset(oy);
    const int dw = static_cast<int>(std::ceil(width * sx + ox));
    const int dh = static_cast<int>(std::ceil(height * sy + oy));
    dst.Reset(dw, dh, 0);
    // A plane without sample data gives a uniform result of the same value.
    if (!data) {
        dst.uniform = uniform;
        return;
    }
    if (dw < 1 || dh < 1) return;
    const WorkVector<ScaleEntry> columns = ScaleTable(width, sx, ox, dw);
    const WorkVector<ScaleEntry> rows = ScaleTable(height, sy, oy, dh);
    WorkVector<std::uint32_t> acc(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh), 0);
    // Shares that would land past dst's right or bottom edge are dropped.
    auto add = [&](int x, int y, std::uint32_t v) {
        if (x < dw && y < dh) acc[static_cast<std::size_t>(y) * dw + x] += v;
    };
    int dy = 0;
    for (int j = 0; j < height; ++j) {
        const ScaleEntry& re = rows[j];
        int dx = 0;
        for (int i = 0; i < width; ++i) {
            const ScaleEntry& ce = columns[i];
            const std::uint32_t m = data[j * width + i];
            if (re.split) {
                // re.first * (ce.first * m / 16384) is at most 16384 * 65535, and a destination's
                // weights add up to at most one pixel, so each sum fits 32 bits.
                add(dx, dy, re.first * (ce.first * m / 16384));
                if (ce.split) add(dx + 1, dy, re.first * (m * ce.second / 16384));
                add(dx, dy + 1, re.second * (ce.first * m / 16384));
                if (ce.split) add(dx + 1, dy + 1, re.second * (m * ce.second / 16384));
            } else {
                // When the row does not split, its share is worked out once and reused for both
                // columns.
                const std::uint32_t q = re.first * m / 16384;
                add(dx, dy, q * ce.first);
                if (ce.split) add(dx + 1, dy, q * ce.second);
            }
            // A sample that split has reached the next destination column, so the following source
            // sample starts there.
            if (ce.split) ++dx;
        }
        if (re.split) ++dy;
    }
    std::uint16_t* out = dst.WritableData();
    // Removes the remaining 14 bits of fixed point and caps the result at 65535.
    for (std::size_t k = 0; k < acc.size(); ++k) out[k] = static_cast<std::uint16_t>(std::min<std::uint32_t>(acc[k] / 16384, 65535));
}

}  // namespace VQ

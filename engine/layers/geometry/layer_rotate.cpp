// Turning a tiled layer by any angle. Each destination tile maps its pixels
// back into a window of 3 x 3 source tiles and resamples there; with the
// mask taking part, colour is weighted by alpha so that transparent pixels
// bleed no dark fringe into the turned edges.
#include "engine/layers/geometry/layer_rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/aligned_buffer.h"
#include "engine/core/color_values.h"
#include "engine/core/fcolor.h"
#include "engine/core/msvc_runtime.h"
#include "engine/core/owned_ptr.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/layers/geometry/monotone_cubic.h"
#include "engine/layers/tree/progress_range.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// Number of destination rows that Rotate hands to each RotateRows call, and so the size of each
// progress step. Rotate treats any value below 1 as 1.
int FBitmap::rotateBandRows = 64;

// ---- mapping ----------------------------------------------------------------------

RotateMapping::RotateMapping(float s, float c, int sourceWidth, int sourceHeight, int destWidth, int destHeight)
    : sine(s),
      cosine(c),
      sourceCentreX(static_cast<float>(sourceWidth / 2)),
      sourceCentreY(static_cast<float>(sourceHeight / 2)),
      destCentreX(static_cast<float>(destWidth / 2)),
      destCentreY(static_cast<float>(destHeight / 2)) {}

// Takes the pixel's offset from the destination centre, turns it by the (cosine, sine) matrix and
// adds the source centre. With sine 0 and cosine 1, a 9 x 9 source (centre 4) and a 10 x 10
// destination (centre 5), destination (5, 5) maps to source (4, 4).
TmpPoint<float> RotateMapToSource(const RotateMapping& m, int x, int y) {
    const float dx = static_cast<float>(x) - m.destCentreX;
    const float dy = static_cast<float>(y) - m.destCentreY;
    return {m.cosine * dx - m.sine * dy + m.sourceCentreX, m.sine * dx + m.cosine * dy + m.sourceCentreY};
}

bool RotateDirection(float& sine, float& cosine) {
    if (!std::isfinite(sine) || !std::isfinite(cosine)) return false;
    // The squared length is taken in double so that large finite inputs do not overflow float.
    const double length2 = double{sine} * sine + double{cosine} * cosine;
    // An all-zero pair names no angle, so it is refused rather than divided by zero.
    if (length2 == 0.0) return false;
    // Sines and cosines of a real angle are well inside this tolerance and
    // pass unchanged, so their results stay bit for bit the same.
    if (std::fabs(length2 - 1.0) > 1e-4) {
        // For example, (3, 4) has squared length 25 and length 5, and becomes (0.6, 0.8).
        const double length = std::sqrt(length2);
        sine = static_cast<float>(sine / length);
        cosine = static_cast<float>(cosine / length);
    }
    return true;
}

// ---- kernels ------------------------------------------------------------------------

void RotateWeights4096(float fx, float fy, std::uint32_t w[4]) {
    // The fractions become fixed point with 4096 as one. The three other weights are derived from
    // the top-left one, so the four always sum to exactly 4096 and the truncation of w00 lands in
    // them. For fx 0.25 and fy 0.5: w00 = 2048 * 3072 / 4096 = 1536, giving {1536, 512, 1536,
    // 512}.
    const std::int32_t fxi = TruncToInt(fx * 4096.0f);
    const std::int32_t fyi = TruncToInt(fy * 4096.0f);
    const std::int32_t w00 = ((4096 - fyi) * (4096 - fxi)) / 4096;
    w[0] = static_cast<std::uint32_t>(w00);
    w[1] = static_cast<std::uint32_t>((4096 - fyi) - w00);
    w[2] = static_cast<std::uint32_t>((4096 - fxi) - w00);
    w[3] = static_cast<std::uint32_t>(fxi + fyi + w00 - 4096);
}

std::uint16_t WeightedSum4(const std::uint32_t w[4], const std::uint16_t s[4]) {
    // With weights summing to 4096 and samples at most 65535, the sum fits in 32 bits. The shift
    // by 12 divides it by 4096.
    const std::uint32_t sum = w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3];
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(sum >> 12, 0xFFFF));
}

std::uint16_t WeightedAverage4(const std::uint32_t w[4], const std::uint16_t s[4]) {
    // The weights here may have been scaled by alpha and need not sum to 4096. Dividing by their
    // actual total normalises them, so 64-bit arithmetic is used throughout.
    const std::uint64_t total = std::uint64_t{w[0]} + w[1] + w[2] + w[3];
    if (total == 0) return 0;
    const std::uint64_t sum = std::uint64_t{w[0]} * s[0] + std::uint64_t{w[1]} * s[1] + std::uint64_t{w[2]} * s[2] +
                              std::uint64_t{w[3]} * s[3];
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(sum / total, 0xFFFF));
}

namespace {

// The sample order matches the weight order of RotateWeights4096: top-left, top-right,
// bottom-left, bottom-right.
void Samples2x2(const RotateWindow& window, int plane, int x, int y, std::uint16_t s[4]) {
    s[0] = window.At(plane, x, y);
    s[1] = window.At(plane, x + 1, y);
    s[2] = window.At(plane, x, y + 1);
    s[3] = window.At(plane, x + 1, y + 1);
}

}  // namespace

void RotateSampleBilinear(const RotateWindow& window, int x, int y, float fx, float fy, bool withAlpha,
                          std::uint16_t* out) {
    std::uint32_t w[4];
    RotateWeights4096(fx, fy, w);
    std::uint16_t s[4];
    // Without alpha, plane 0 is never read and the result is reported fully opaque.
    if (!withAlpha) {
        for (int c = 0; c < window.channels; ++c) {
            Samples2x2(window, 1 + c, x, y, s);
            out[1 + c] = WeightedSum4(w, s);
        }
        out[0] = 0xFFFF;
        return;
    }
    std::uint16_t a[4];
    Samples2x2(window, 0, x, y, a);
    // A neighbourhood that is fully transparent, or whose weighted alpha truncates to 0, leaves
    // out zeroed.
    if ((a[0] | a[1] | a[2] | a[3]) == 0) return;
    const std::uint16_t alpha = WeightedSum4(w, a);
    if (alpha == 0) return;
    out[0] = alpha;
    // Each weight is scaled by its pixel's alpha over 65536, so transparent pixels lend no colour.
    // For weights {1536, 512, 1536, 512} and alphas {65535, 0, 65535, 0}, the weights become
    // {1535, 0, 1535, 0}, and only the left pair is averaged. Equal alphas would scale all four
    // weights alike and leave the average unchanged, so that case is skipped.
    if (!(a[0] == a[1] && a[0] == a[2] && a[0] == a[3])) {
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t t = (w[k] * a[k]) >> 16;
            w[k] = t + (t >> 15);
        }
    }
    for (int c = 0; c < window.channels; ++c) {
        Samples2x2(window, 1 + c, x, y, s);
        out[1 + c] = WeightedAverage4(w, s);
    }
}

namespace {

// One row of the cubic fit: the curve's value on the channel sum and the
// linear fraction that reaches it between the two middle samples.
struct CubicRow {
    // The fitted curve's value, measured on the sum of all colour channels.
    double value = 0.0;
    // The blend fraction in [0, 1] between the two middle samples that reproduces that value.
    // Every channel uses the same fraction.
    double fraction = 0.0;
};

// All channels are summed into one guide, so that a single curve steers each of them by the same
// fraction.
double ChannelSum(const RotateWindow& window, int x, int y) {
    double sum = 0.0;
    for (int c = 0; c < window.channels; ++c) sum += window.At(1 + c, x, y);
    return sum;
}

// alpha: the row's alpha at x - 1 .. x + 2, or null without alpha.
CubicRow FitRow(const RotateWindow& window, int x, int y, double fx, const std::uint16_t* alpha) {
    // The four sums cover columns x - 1 to x + 2 of row y.
    double s[4];
    for (int k = 0; k < 4; ++k) s[k] = ChannelSum(window, x - 1 + k, y);
    if (alpha) {
        // Transparent neighbours carry no colour, so the curve does not bend
        // toward them; a transparent end leaves all weight on the other one.
        if (alpha[0] == 0) s[0] = s[1];
        if (alpha[3] == 0) s[3] = s[2];
        // A transparent left middle sample gives all weight to the right one (fraction 1). A
        // transparent right middle sample gives all weight to the left one (fraction 0).
        if (alpha[1] == 0) return {0.0, 1.0};
        if (alpha[2] == 0) return {0.0, 0.0};
    }
    // Equal middle sums would divide by zero, so the fraction stays 0.
    if (s[1] == s[2]) return {s[1], 0.0};
    const double m = MonotoneCubic(s[0], s[1], s[2], s[3], fx);
    // For s[1] = 100, s[2] = 200 and a curve value of 130, the fraction is 0.3.
    return {m, std::clamp((m - s[1]) / (s[2] - s[1]), 0.0, 1.0)};
}

// Does the same as FitRow, but down a column of row values. Equal middle values give 0.
double VerticalFraction(double rm1, double r0, double r1, double r2, double fy) {
    if (r0 == r1) return 0.0;
    return std::clamp((MonotoneCubic(rm1, r0, r1, r2, fy) - r0) / (r1 - r0), 0.0, 1.0);
}

}  // namespace

// The cubic curve only picks the blend fractions. Each channel is then blended linearly between
// its four middle samples, and those fractions are clamped to [0, 1], so no output leaves the
// range of its 2 x 2 neighbours. The 4 x 4 read needs x - 1 to x + 2 and y - 1 to y + 2 inside the
// window.
void RotateSampleCubic(const RotateWindow& window, int x, int y, float fx, float fy, bool withAlpha,
                       std::uint16_t* out) {
    CubicRow rows[4];
    double g = 0.0;
    if (withAlpha) {
        std::uint16_t a[4][4];
        double rowAlpha[4];
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) a[r][k] = window.At(0, x - 1 + k, y - 1 + r);
            // Alpha is first fitted along each of the four rows at fx, and then down those four
            // row values at fy.
            rowAlpha[r] = a[r][1] == a[r][2] ? a[r][1] : MonotoneCubic(a[r][0], a[r][1], a[r][2], a[r][3], fx);
        }
        double alpha = rowAlpha[1];
        if (rowAlpha[1] != rowAlpha[2])
            alpha = std::clamp(MonotoneCubic(rowAlpha[0], rowAlpha[1], rowAlpha[2], rowAlpha[3], fy), 0.0, 65535.0);
        // Truncation to 16 bits means that a fitted alpha below 1 counts as transparent.
        const auto outAlpha = static_cast<std::uint16_t>(alpha);
        if (outAlpha == 0) return;
        out[0] = outAlpha;
        for (int r = 0; r < 4; ++r) rows[r] = FitRow(window, x, y - 1 + r, fx, a[r]);
        // A transparent outer row is replaced by its neighbouring middle row, as FitRow does with
        // columns, so it does not bend the vertical curve.
        const double above = rowAlpha[0] == 0 ? rows[1].value : rows[0].value;
        const double below = rowAlpha[3] == 0 ? rows[2].value : rows[3].value;
        // A transparent top middle row sends all weight to the bottom row (g = 1). A transparent
        // bottom middle row keeps all weight on the top row (g = 0).
        if (rowAlpha[1] == 0)
            g = 1.0;
        else if (rowAlpha[2] == 0)
            g = 0.0;
        else
            g = VerticalFraction(above, rows[1].value, rows[2].value, below, fy);
    } else {
        for (int r = 0; r < 4; ++r) rows[r] = FitRow(window, x, y - 1 + r, fx, nullptr);
        g = VerticalFraction(rows[0].value, rows[1].value, rows[2].value, rows[3].value, fy);
    }
    for (int c = 0; c < window.channels; ++c) {
        const double s00 = window.At(1 + c, x, y), s10 = window.At(1 + c, x + 1, y);
        const double s01 = window.At(1 + c, x, y + 1), s11 = window.At(1 + c, x + 1, y + 1);
        // rows[1] and rows[2] are rows y and y + 1, the two rows actually being blended.
        const double top = s00 + (s10 - s00) * rows[1].fraction;
        const double bottom = s01 + (s11 - s01) * rows[2].fraction;
        out[1 + c] = static_cast<std::uint16_t>(std::clamp(top + (bottom - top) * g, 0.0, 65535.0));
    }
}

// ---- the layer operations -------------------------------------------------------------

namespace {

constexpr int kRotateTile = FBitmap::kTileSize;
// Tile caps the source span at this many tiles per axis.
constexpr int kWindowTiles = 3;
constexpr int kModeBilinear = 0;
// Any mode other than these two is resampled by RotateSampleCubic.
constexpr int kRotateNearest = 1;

// Ceiling division by the tile size. A tile count of 0 is returned for an empty or negative size.
int RotateTilesAlong(int n) { return n > 0 ? (n - 1) / kRotateTile + 1 : 0; }

// The working state of one RotateRows call.
class TileRotator {
public:
    // Indexed layers are forced to nearest sampling, since blending palette indices would mix
    // unrelated colours. The mask takes part only when the caller asks for it and the source has
    // one.
    TileRotator(FBitmap& source, FBitmap& dest, float s, float c, bool withMask, int mode)
        : source_(source),
          dest_(dest),
          map_(s, c, source.width, source.height, dest.width, dest.height),
          channels_(std::clamp(source.GetChannelCount(), 1, static_cast<int>(PixBlk16Planes::kMaxPlanes))),
          withMask_(withMask && source.mask != nullptr),
          mode_(source.GetColorSpace().Mode() == ColorModeIndexed ? kRotateNearest : mode) {
        // Plane 0 holds alpha and planes 1 to channels_ hold colour, matching RotateWindow::At.
        window_.Allocate((channels_ + 1) * RotateWindow::kPlane);
        // Uses the same plane layout as the window, one tile in size. Both buffers are reused for
        // every tile of this rotator.
        output_.Allocate((channels_ + 1) * kRotateTile * kRotateTile);
    }

    void Tile(int originX, int originY);

private:
    bool FillWindow(int i0, int j0, int i1, int j1, bool& uniformAlpha, std::uint16_t& alphaValue);
    void CopyBlock(const PixBlk16& block, int plane, int offsetX, int offsetY);
    void Resample(int originX, int originY, int i0, int j0, bool perPixelAlpha);
    void WriteResult(int originX, int originY, bool uniformAlpha, std::uint16_t alphaValue);

    FBitmap& source_;
    FBitmap& dest_;
    RotateMapping map_;
    int channels_;
    bool withMask_;
    int mode_;
    AlignedBuffer<std::uint16_t> window_;
    AlignedBuffer<std::uint16_t> output_;
};

void TileRotator::CopyBlock(const PixBlk16& block, int plane, int offsetX, int offsetY) {
    // FillWindow zero-fills the window first, so a block with no storage and a uniform value of 0
    // adds nothing.
    if (!block.HasStorage() && block.Uniform() == 0) return;  // the window is already 0
    std::uint16_t uniform[kRotateTile * kRotateTile];
    const std::uint16_t* rows = block.Pixels(uniform);
    // Rows are written with the window's stride of kSide, at the tile's offset inside the 3 x 3
    // layout.
    std::uint16_t* to = window_.Data() + plane * RotateWindow::kPlane + offsetY * RotateWindow::kSide + offsetX;
    for (int y = 0; y < kRotateTile; ++y)
        std::memcpy(to + y * RotateWindow::kSide, rows + y * kRotateTile, kRotateTile * sizeof(std::uint16_t));
}

// Copies the source tiles i0..i1, j0..j1 into the window. Reports whether
// every alpha tile met was uniform with one common value.
bool TileRotator::FillWindow(int i0, int j0, int i1, int j1, bool& uniformAlpha, std::uint16_t& alphaValue) {
    // Tiles that are skipped or lie off the source keep reading as 0.
    std::fill(window_.begin(), window_.end(), std::uint16_t{0});
    uniformAlpha = true;
    alphaValue = 0;
    bool first = true;
    const TmpRect<int> bounds(0, 0, source_.width - 1, source_.height - 1);
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const int ox = (i - i0) * kRotateTile, oy = (j - j0) * kRotateTile;
            // Negative tile indices lie above or left of the source. Tiles past the right or
            // bottom edge are trimmed by multiplying in inside, which is built from the source
            // bounds.
            const bool outside = i < 0 || j < 0;
            const TmpPoint<int> at(i * kRotateTile, j * kRotateTile);
            PixBlk16 inside;
            if (!outside) inside.FromRect(at, bounds);
            if (withMask_) {
                // Starts at 0, so a tile outside the source counts as uniformly transparent.
                PixBlk16 alpha(0);
                if (!outside) {
                    source_.GetAlphaTile(alpha, at, FBitmap::kAlphaOwn | FBitmap::kAlphaBounds);
                    alpha.MultiplyMask(inside);
                    alpha.CollapseIfUniform();
                    CopyBlock(alpha, 0, ox, oy);
                }
                if (uniformAlpha) {
                    // The first tile sets the common value. Any stored alpha, or any later value
                    // that differs, ends uniformity for good. Alphas 65535, 65535 and 0, for
                    // example, are not uniform.
                    if (alpha.HasStorage() || (!first && alpha.Uniform() != alphaValue)) uniformAlpha = false;
                    else alphaValue = alpha.Uniform();
                    first = false;
                }
                // While everything so far is transparent, loading colour is pointless. Zero-alpha
                // pixels get zero weight or are replaced in the kernels.
                if (uniformAlpha && alphaValue == 0) continue;  // no colour shows through
            }
            if (outside) continue;
            PixBlk16Planes planes;
            source_.GetTileChannels(planes, at);
            // Channels beyond channels_ are ignored. If the tile has fewer planes, the missing
            // ones stay 0.
            const int n = std::min(planes.count, channels_);
            for (int c = 0; c < n; ++c) {
                PixBlk16 block = planes.plane[c];
                block.MultiplyMask(inside);
                CopyBlock(block, 1 + c, ox, oy);
            }
        }
    }
    // False means the mask is in use and every alpha tile was uniformly 0, so nothing can show.
    return !(withMask_ && uniformAlpha && alphaValue == 0);
}

void TileRotator::Resample(int originX, int originY, int i0, int j0, bool perPixelAlpha) {
    // Pixels whose source neighbourhood leaves the window are skipped and stay 0. Plane 0 of the
    // output is only read back when alpha is per pixel.
    std::fill(output_.begin(), output_.end(), std::uint16_t{0});
    const RotateWindow window{window_.Data(), channels_};
    const int planes = channels_ + 1;
    // This is the window's top-left corner in source pixels.
    const int left = i0 * kRotateTile, top = j0 * kRotateTile;
    std::uint16_t values[PixBlk16Planes::kMaxPlanes + 1];
    for (int y = 0; y < kRotateTile; ++y) {
        for (int x = 0; x < kRotateTile; ++x) {
            const TmpPoint<float> s = RotateMapToSource(map_, originX + x, originY + y);
            std::fill(values, values + planes, std::uint16_t{0});
            if (mode_ == kRotateNearest) {
                // Rounded down, not toward zero: a pixel a whole pixel left of
                // or above the source must not repeat its first column or row.
                const int wx = FloorToInt(s.x + 0.5f) - left, wy = FloorToInt(s.y + 0.5f) - top;
                if (wx < 0 || wy < 0 || wx >= RotateWindow::kSide || wy >= RotateWindow::kSide) continue;
                // Alpha is copied only when it varies. Otherwise WriteResult writes the uniform
                // value.
                for (int p = perPixelAlpha ? 0 : 1; p < planes; ++p) values[p] = window.At(p, wx, wy);
            } else {
                // Integer position rounded toward minus infinity; the window
                // position follows it, so an exact negative coordinate keeps
                // its own column.
                int ix = TruncToInt(s.x), iy = TruncToInt(s.y);
                if (s.x < 0.0f) --ix;
                if (s.y < 0.0f) --iy;
                // fx and fy lie in [0, 1]. For example, s.x = -0.25 gives ix = -1 and fx = 0.75.
                const float fx = s.x - static_cast<float>(ix), fy = s.y - static_cast<float>(iy);
                const int wx = ix - left, wy = iy - top;
                // One column and row before the sample, and two after it, must lie in the window
                // for the cubic kernel. The same test is used for bilinear.
                if (wx < 1 || wy < 1 || wx + 2 >= RotateWindow::kSide || wy + 2 >= RotateWindow::kSide) continue;
                if (mode_ == kModeBilinear)
                    RotateSampleBilinear(window, wx, wy, fx, fy, perPixelAlpha, values);
                else
                    RotateSampleCubic(window, wx, wy, fx, fy, perPixelAlpha, values);
            }
            // Output is plane-major, each plane one tile of rows.
            for (int p = 0; p < planes; ++p) output_[p * kRotateTile * kRotateTile + y * kRotateTile + x] = values[p];
        }
    }
}

// Reads exactly one tile's worth of samples. A block whose samples are all equal is collapsed.
PixBlk16 BlockFrom(const std::uint16_t* samples) {
    PixBlk16 block;
    std::memcpy(block.WritableData(false), samples, PixBlk16::kBytes);
    block.CollapseIfUniform();
    return block;
}

void TileRotator::WriteResult(int originX, int originY, bool uniformAlpha, std::uint16_t alphaValue) {
    const TmpPoint<int> at(originX, originY);
    // With uniform alpha, the mask tile is the common value rather than the resampled plane 0.
    if (withMask_ && dest_.mask)
        dest_.mask->PutTile(uniformAlpha ? PixBlk16(alphaValue) : BlockFrom(output_.Data()), MaskPoint(*dest_.mask, at),
                            true);
    PixBlk16Planes planes;
    // Colour planes follow the alpha plane in output_.
    for (int c = 0; c < channels_; ++c) planes.Add(BlockFrom(output_.Data() + (1 + c) * kRotateTile * kRotateTile));
    dest_.PutTileChannels(planes, at, true);
}

void TileRotator::Tile(int originX, int originY) {
    // The source box of the tile's corners, widened for the 4 x 4 cubic
    // neighbourhood.
    float left = 0, top = 0, right = 0, bottom = 0;
    // The mapping is affine, so the tile's source footprint is bounded by its four mapped corners.
    const TmpPoint<int> corners[4] = {{originX, originY},
                                      {originX + kRotateTile - 1, originY},
                                      {originX, originY + kRotateTile - 1},
                                      {originX + kRotateTile - 1, originY + kRotateTile - 1}};
    for (int k = 0; k < 4; ++k) {
        const TmpPoint<float> s = RotateMapToSource(map_, corners[k].x, corners[k].y);
        left = k ? std::min(left, s.x) : s.x;
        right = k ? std::max(right, s.x) : s.x;
        top = k ? std::min(top, s.y) : s.y;
        bottom = k ? std::max(bottom, s.y) : s.y;
    }
    // FloorDiv rounds negative positions down, so a footprint starting left of or above the source
    // gets a negative tile index.
    const int i0 = FloorDiv(TruncToInt(left - 3.0f), kRotateTile), j0 = FloorDiv(TruncToInt(top - 3.0f), kRotateTile);
    int i1 = FloorDiv(TruncToInt(right + 4.0f), kRotateTile), j1 = FloorDiv(TruncToInt(bottom + 4.0f), kRotateTile);
    // A footprint wholly left of or above the source leaves the tile empty.
    if (i1 < 0 || j1 < 0) return;
    // Beyond the right or bottom edge everything reads 0: the tile stays empty.
    if (i0 >= RotateTilesAlong(source_.width) || j0 >= RotateTilesAlong(source_.height)) return;
    // Pixels whose neighbourhood falls past the capped window are skipped in Resample.
    i1 = std::min(i1, i0 + kWindowTiles - 1);
    j1 = std::min(j1, j0 + kWindowTiles - 1);
    bool uniformAlpha = true;
    std::uint16_t alphaValue = 0;
    // A fully transparent window leaves the destination tile unwritten.
    if (!FillWindow(i0, j0, i1, j1, uniformAlpha, alphaValue)) return;
    const bool perPixelAlpha = withMask_ && !uniformAlpha;
    Resample(originX, originY, i0, j0, perPixelAlpha);
    WriteResult(originX, originY, uniformAlpha, alphaValue);
}

}  // namespace

// Corners are turned forward, by the inverse of RotateMapToSource's matrix, to find the extent of
// the result. For a 100 x 50 layer with sine 1 and cosine 0, x spans 0..49 and y spans -99..0,
// which gives a 51 x 101 canvas.
FBitmap* FBitmap::CreateRotatedCanvas(float sine, float cosine, bool withMask) {
    if (!HasPixelStore() || !RotateDirection(sine, cosine)) return nullptr;
    const int xs[4] = {0, width - 1, width - 1, 0};
    const int ys[4] = {0, 0, height - 1, height - 1};
    // Extents are kept in 64 bits so that an oversized result is refused instead of wrapping.
    std::int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int k = 0; k < 4; ++k) {
        const float fx = static_cast<float>(xs[k]), fy = static_cast<float>(ys[k]);
        const std::int64_t x = FloorToInt(cosine * fx + sine * fy);
        const std::int64_t y = FloorToInt(cosine * fy - sine * fx);
        minX = k ? std::min(minX, x) : x;
        maxX = k ? std::max(maxX, x) : x;
        minY = k ? std::min(minY, y) : y;
        maxY = k ? std::max(maxY, y) : y;
    }
    // One spare column and row: an unturned layer keeps its pixels in place.
    const std::int64_t w = maxX - minX + 2, h = maxY - minY + 2;
    if (w > INT32_MAX || h > INT32_MAX) return nullptr;
    return CreateEmptyLike(static_cast<int>(w), static_cast<int>(h), 0, withMask);
}

void FBitmap::RotateRows(FBitmap* destination, float sine, float cosine, int firstRow, int lastRow, bool withMask,
                         int mode) {
    if (!destination || !HasPixelStore() || !RotateDirection(sine, cosine)) return;
    // Clamps the rows to the destination. Whole tile rows are rendered, so rows of those tiles
    // outside the requested range are written as well.
    if (lastRow < 0 || firstRow >= destination->height) return;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, destination->height - 1);
    // A fresh rotator, with its buffers, is built for each call.
    TileRotator rotator(*this, *destination, sine, cosine, withMask, mode);
    const int columns = RotateTilesAlong(destination->width);
    for (int ty = firstRow / kRotateTile; ty <= lastRow / kRotateTile; ++ty)
        for (int tx = 0; tx < columns; ++tx) rotator.Tile(tx * kRotateTile, ty * kRotateTile);
    destination->InvalidateRect(TmpRect<int>(0, firstRow, destination->width - 1, lastRow), true);
}

FBitmap* FBitmap::Rotate(float sine, float cosine, bool withMask, int mode, Progress* progress) {
    OwnPtr<FBitmap> result(CreateRotatedCanvas(sine, cosine, withMask));
    if (!result) return nullptr;
    const int rows = result->height;
    // Guards against a zero or negative band setting.
    const int band = std::max(rotateBandRows, 1);
    ProgressRange range(progress, rows);
    for (int first = 0; first < rows; first += band) {
        RotateRows(result.Get(), sine, cosine, first, first + band - 1, withMask, mode);
        range.Step(band);
    }
    // The tree is optimised once, after every band has been written.
    result->OptimizeTree();
    range.End();
    // Ownership passes to the caller.
    return result.Release();
}

}  // namespace VQ

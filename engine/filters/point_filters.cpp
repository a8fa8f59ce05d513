// Kernels of the built-in per-pixel filters. Stored amounts may be any
// int32, so products run in 64 bits before they are clamped.

#include "engine/filters/point_filters.h"

#include <algorithm>
#include <typeinfo>

#include "engine/filters/filter_texts.h"
#include "engine/filters/point_kernels.h"

namespace VQ {

namespace {


// Applies f to every sample of every plane.
template <class F>
void EachSample(int n, int planeCount, std::uint16_t** planes, F f) {
    for (int c = 0; c < planeCount; ++c)
        for (int i = 0; i < n; ++i) planes[c][i] = f(planes[c][i]);
}

// Applies f where both the selection and the alpha sample are not 0.
template <class F>
void EachCoveredSample(int n, int planeCount, std::uint16_t** planes, const std::uint16_t* alpha,
                       const std::uint16_t* coverage, F f) {
    for (int i = 0; i < n; ++i) {
        if (coverage[i] == 0 || alpha[i] == 0) continue;
        for (int c = 0; c < planeCount; ++c) planes[c][i] = f(planes[c][i]);
    }
}

std::int64_t BrightOffset(std::int32_t amount, int planeCount) {
    // The amount is read as a step of 1/256 of full scale, computed in 64 bits. For example, an
    // amount of 64 gives 64*65535/256 = 16383 (truncated from 16383.75), and an amount of -256
    // gives -65535.
    const std::int64_t d = std::int64_t{amount} * 0xFFFF / 256;
    // With exactly four planes the offset is negated, so the same positive amount lowers the
    // samples instead of raising them.
    return planeCount == 4 ? -d : d;
}

void ReadInt32(ARCBase& archive, std::int32_t& value) { archive.ReadInt(value); }

}  // namespace

void WriteFilterRecordEnd(ARCBase& archive) {
    // Version 1 archives end a record with the extended marker followed by a 0 int. Every other
    // version writes the plain marker alone. All WriteParameters methods here finish through this
    // function.
    if (archive.Version() == 1) {
        archive.WriteInt(kFilterRecordEndExtended);
        archive.WriteInt(0);
    } else {
        archive.WriteInt(kFilterRecordEnd);
    }
}

const char* FilterNega::DisplayName() { return Texts::FilterNameNega; }

int FilterNega::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                              std::uint16_t** planes, std::uint16_t*, std::uint16_t*) {
    // Every sample of every plane is inverted, whatever its selection or alpha. For example,
    // 0x1234 becomes 0xEDCB.
    EachSample(width * height, planeCount, planes, [](std::uint16_t v) { return std::uint16_t(0xFFFF - v); });
    return kMergeColour;
}

// A subclass with a kernel of its own is called through ProcessPixels.
bool FilterNega::ReadsPlanesApart() { return typeid(*this) == typeid(FilterNega); }

int FilterNega::ProcessPixelsFrom(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                  const std::uint16_t* const* sources, std::uint16_t** planes, std::uint16_t*,
                                  std::uint16_t*) {
    const int n = width * height;
    for (int c = 0; c < planeCount; ++c) {
        const std::uint16_t* from = sources[c];
        std::uint16_t* to = planes[c];
        // The result is written into planes while sources stays unread-only. The unnamed alpha and
        // coverage arguments are ignored, just as in ProcessPixels.
        for (int i = 0; i < n; ++i) to[i] = static_cast<std::uint16_t>(0xFFFF - from[i]);
    }
    return kMergeColour;
}

const char* FilterMono::DisplayName() { return Texts::FilterNameMono; }

void FilterMono::WriteParameters(ARCBase& archive) {
    // Each weight is narrowed to int16 for storage. ReadParameters casts the read value back to
    // uint16, so the low 16 bits round-trip; for example, 0xC000 is stored as -16384 and read back
    // as 0xC000.
    archive.WriteShort(static_cast<std::int16_t>(red));
    archive.WriteShort(static_cast<std::int16_t>(green));
    archive.WriteShort(static_cast<std::int16_t>(blue));
    archive.WriteShort(static_cast<std::int16_t>(alpha));
    WriteFilterRecordEnd(archive);
}

void FilterMono::ReadParameters(ARCBase& archive) {
    std::int16_t v[4];
    for (auto& x : v) archive.ReadShort(x);
    red = static_cast<std::uint16_t>(v[0]);
    green = static_cast<std::uint16_t>(v[1]);
    blue = static_cast<std::uint16_t>(v[2]);
    alpha = static_cast<std::uint16_t>(v[3]);
    archive.ReadRecordEnd();
}

int FilterMono::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                              std::uint16_t** planes, std::uint16_t*, std::uint16_t*) {
    // Only three-plane images are converted. Any other plane count leaves the samples as they are
    // and reports kMergeNone.
    if (planeCount != 3) return kMergeNone;
    // The final flag is true only when all three weights are equal.
    MonoRow(width * height, planes[0], planes[1], planes[2], red, green, blue, red == green && green == blue);
    return kMergeColour;
}

bool FilterMono::ReadsPlanesApart() { return typeid(*this) == typeid(FilterMono); }

int FilterMono::ProcessPixelsFrom(Pinsel* engine, int width, int height, int bytesPerPlane, TmpPoint<int> position,
                                  int planeCount, const std::uint16_t* const* sources, std::uint16_t** planes,
                                  std::uint16_t* alpha, std::uint16_t* coverage) {
    // Unlike ProcessPixels, a plane count other than 3 is not rejected here. It is handed to the
    // FilterDot base version, with the same arguments.
    if (planeCount != 3)
        return FilterDot::ProcessPixelsFrom(engine, width, height, bytesPerPlane, position, planeCount, sources, planes,
                                            alpha, coverage);
    MonoRowFrom(width * height, sources[0], sources[1], sources[2], planes[0], planes[1], planes[2], red, green, blue,
                red == green && green == blue);
    return kMergeColour;
}

const char* FilterDigit::DisplayName() {
    if (levels == 2) return Texts::FilterNameDigit2;
    if (levels == 4) return Texts::FilterNameDigit4;
    // Only 2 and 4 levels have a name; any other value gives nullptr.
    return nullptr;
}

void FilterDigit::WriteParameters(ARCBase& archive) {
    archive.WriteInt(levels);
    WriteFilterRecordEnd(archive);
}

void FilterDigit::ReadParameters(ARCBase& archive) {
    ReadInt32(archive, levels);
    archive.ReadRecordEnd();
}

int FilterDigit::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                               std::uint16_t** planes, std::uint16_t*, std::uint16_t*) {
    if (levels == 2) {
        // Two levels threshold at the midpoint: 0x7FFF becomes 0 and 0x8000 becomes 0xFFFF.
        // Selection and alpha are not consulted.
        EachSample(width * height, planeCount, planes,
                   [](std::uint16_t v) { return std::uint16_t(v < 0x8000 ? 0 : 0xFFFF); });
    } else if (levels == 4) {
        EachSample(width * height, planeCount, planes, [](std::uint16_t v) {
            static constexpr std::uint16_t kSteps[4] = {0, 0x5555, 0xAAAA, 0xFFFF};
            // The top two bits of the sample pick one of four evenly spaced steps. For example,
            // 0x9000 >> 14 = 2 selects 0xAAAA. Any levels value other than 2 or 4 changes nothing,
            // yet kMergeColour is still returned.
            return kSteps[v >> 14];
        });
    }
    return kMergeColour;
}

void FilterDotAmount::WriteParameters(ARCBase& archive) {
    archive.WriteInt(amount);
    WriteFilterRecordEnd(archive);
}

void FilterDotAmount::ReadParameters(ARCBase& archive) {
    ReadInt32(archive, amount);
    archive.ReadRecordEnd();
}

const char* FilterBright::DisplayName() { return Texts::FilterNameBright; }

int FilterBright::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    // The offset is computed once per call and then added only to pixels with non-zero selection
    // and alpha. The 64-bit sum goes to ClampSample.
    const std::int64_t d = BrightOffset(amount, planeCount);
    EachCoveredSample(width * height, planeCount, planes, alpha, coverage,
                      [d](std::uint16_t v) { return ClampSample(std::int64_t{v} + d); });
    return kMergeColour;
}

const char* FilterContrast::DisplayName() { return Texts::FilterNameContrast; }

int FilterContrast::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                  std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    // k is the gain in 1/256 steps around the midpoint 0x8000. An amount of 0 gives k = 256, so b
    // = v - 0x8000 and the sample is unchanged. An amount of -256 gives k = 0 and turns every
    // covered sample into 0x8000. Amounts below -256 make k negative, which mirrors samples around
    // the midpoint.
    const std::int64_t k = std::int64_t{amount} + 256;
    EachCoveredSample(width * height, planeCount, planes, alpha, coverage, [k](std::uint16_t v) {
        const std::int64_t b = k * (std::int64_t{v} - 0x8000) / 256;
        // The result is clamped here instead of through ClampSample. With an amount of 256 and v =
        // 0xC000, b = 512*0x4000/256 = 0x8000, which reaches the top and yields 0xFFFF.
        if (b >= 0x7FFF) return std::uint16_t{0xFFFF};
        if (b <= -0x8000) return std::uint16_t{0};
        return static_cast<std::uint16_t>(b + 0x8000);
    });
    return kMergeColour;
}

const char* FilterBrightContrast::DisplayName() { return Texts::FilterNameBrightContrast; }

void FilterBrightContrast::WriteParameters(ARCBase& archive) {
    archive.WriteInt(brightness);
    archive.WriteInt(contrast);
    WriteFilterRecordEnd(archive);
}

void FilterBrightContrast::ReadParameters(ARCBase& archive) {
    ReadInt32(archive, brightness);
    ReadInt32(archive, contrast);
    archive.ReadRecordEnd();
}

int FilterBrightContrast::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                        std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    const std::int64_t d = BrightOffset(brightness, planeCount);
    const std::int64_t k = std::int64_t{contrast} + 256;
    EachCoveredSample(width * height, planeCount, planes, alpha, coverage, [d, k](std::uint16_t v) {
        // Contrast is applied around 0x8000 first, then the brightness offset is added, and a
        // single ClampSample runs at the end. Intermediate values are therefore not clipped
        // between the two steps.
        return ClampSample(k * (std::int64_t{v} - 0x8000) / 256 + d + 0x8000);
    });
    return kMergeColour;
}

const char* FilterWhiteToTrns::DisplayName() { return Texts::FilterNameWhiteToTrns; }

void FilterWhiteToTrns::WriteParameters(ARCBase& archive) { WriteFilterRecordEnd(archive); }

void FilterWhiteToTrns::ReadParameters(ARCBase& archive) { archive.ReadRecordEnd(); }

int FilterWhiteToTrns::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                     std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t*) {
    const int n = width * height;
    for (int i = 0; i < n; ++i) {
        if (planeCount == 3) {
            // For three planes, w is the smallest channel, and e is how far that channel falls
            // below white.
            const std::uint16_t w = std::min({planes[0][i], planes[1][i], planes[2][i]});
            const std::uint32_t e = 0xFFFFu - w;
            alpha[i] = ScaleSample(alpha[i], e);
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t x = planes[c][i];
                // A channel equal to the minimum becomes 0. e is 0 only when w is 0xFFFF, which
                // forces all three channels to be 0xFFFF and so equal to w. This means
                // DivideSample16 is never reached with a zero divisor.
                planes[c][i] = x == w ? 0 : static_cast<std::uint16_t>(0xFFFF - DivideSample16(0xFFFFu - x, e));
            }
        } else if (planeCount == 1) {
            // A single plane only scales alpha, by the distance of its sample from white; the
            // sample itself is kept.
            alpha[i] = ScaleSample(alpha[i], 0xFFFFu - planes[0][i]);
        } else {
            std::uint16_t m = 0;
            // For any other plane count, m is the largest channel and alpha is scaled by it.
            for (int c = 0; c < planeCount; ++c) m = std::max(m, planes[c][i]);
            alpha[i] = ScaleSample(alpha[i], m);
            // Each channel is raised by 0xFFFF - m, so the largest channel becomes 0xFFFF. No sum
            // can exceed 0xFFFF, since every channel is at most m. For example, m = 0x4000 turns
            // 0x1000 into 0xCFFF.
            for (int c = 0; c < planeCount; ++c)
                planes[c][i] = static_cast<std::uint16_t>(planes[c][i] + 0xFFFFu - m);
        }
    }
    // Alpha was rewritten as well as the colour, hence the combined merge result. Selection is not
    // consulted by this filter.
    return kMergeAlphaAndColour;
}

}  // namespace VQ

namespace VQ {

namespace {

// Runs f on each pair of pixels whose selection and alpha are not both 0.
template <class F>
void EachPair(int n, const std::uint16_t* alpha, const std::uint16_t* coverage, F f) {
    for (int i = 0; i + 1 < n; i += 2) {
        // A pair is skipped only when both pixels have zero selection or both have zero alpha.
        // Otherwise both pixels go through f, even if one of them is uncovered or transparent.
        if ((coverage[i] | coverage[i + 1]) == 0 || (alpha[i] | alpha[i + 1]) == 0) continue;
        f(i);
        f(i + 1);
    }
    // With an odd count, the last pixel is handled alone and needs its own selection and alpha to
    // be non-zero. For n = 5, the pairs are (0,1) and (2,3), then pixel 4.
    if (n % 2 == 1 && coverage[n - 1] != 0 && alpha[n - 1] != 0) f(n - 1);
}

// Stored amounts may be any int32: the steps of the colour balance keep
// their values within +-2^30 so that the next step's products fit in 64
// bits. Amounts that get near it clamp to 0 or 0xFFFF in the end anyway.
std::int64_t Bounded(std::int64_t v) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 30;
    return std::clamp(v, -kLimit, kLimit);
}

// The weights sum to 256, so the shift gives a weighted average. A grey with r = g = b returns
// that same value.
std::int64_t Luma(std::int64_t r, std::int64_t g, std::int64_t b) { return (76 * r + 151 * g + 29 * b) >> 8; }

// Any hue, including negative and large values, is folded into 0..35999. For example, -100 becomes
// 35900 and 36000 becomes 0.
std::int64_t WrapHue(std::int64_t h) { return ((h % 36000) + 36000) % 36000; }

// One sector of 6000 hue units is spread linearly over 0..65535. For example, 3000 gives 32767.
std::int64_t Sector(std::int64_t x) { return x * 65535 / 6000; }

// The range table's target for sample f.
std::int64_t RangeTarget(std::int32_t range, bool lighter, std::int64_t f) {
    switch (range) {
    case 0:
        // All curves here are continuous at their breakpoints. For example, the darker branch
        // below gives 0x4000 from both sides at f = 0x8000. Targets may fall outside 0..0xFFFF and
        // are clamped only by the caller.
        if (lighter) return 2 * f;
        return f < 0x8000 ? f / 2 : (4 * f - 0x20000) / 3 + 0x4000;
    case 1:
        // At f = 0x4000, both lighter pieces give 0xA000. At f = 0xC000, both darker pieces give
        // 0x6000.
        if (lighter) return f < 0x4000 ? 5 * f / 2 : (f - 0x4000) / 2 + 0xA000;
        return f < 0xC000 ? f / 2 : (5 * f - 0x3C000) / 2 + 0x6000;
    case 2:
        if (lighter) return f < 0x8000 ? 3 * f / 2 : (f - 0x8000) / 2 + 0xC000;
        // The darker curve for range 2 goes negative below f = 0x8000. Any other range returns f,
        // so the caller's blend changes nothing.
        return 2 * f - 0x10000;
    default:
        return f;
    }
}

}  // namespace

std::int32_t RgbToHue(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    const std::uint16_t lo = std::min({r, g, b}), hi = std::max({r, g, b});
    // Greys have no hue and return 0.
    if (lo == hi) return 0;
    const std::uint32_t chroma = hi - lo;
    const auto s = [&](std::uint16_t x) {
        // s scales DivideSample16's result for x - lo against the chroma by 6000/65536, placing x
        // within a 6000-wide sector.
        return static_cast<std::int32_t>((std::uint32_t{DivideSample16(x - lo, chroma)} * 6000) >> 16);
    };
    // The lowest channel, and the order of the other two, select the sector. Pure green (r = b =
    // 0) gives 12000 + s(0) = 12000, and pure blue gives 24000. Pure red gives 36000, which
    // WrapHue folds to 0.
    if (r == lo) return g < b ? 24000 - s(g) : 12000 + s(b);
    if (g == lo) return r < b ? 24000 + s(r) : 36000 - s(b);
    return r < g ? 12000 - s(r) : s(g);
}

const char* FilterColorBrance::DisplayName() { return Texts::FilterNameColorBrance; }

void FilterColorBrance::WriteParameters(ARCBase& archive) {
    archive.WriteInt(tone);
    archive.WriteInt(vividness);
    archive.WriteInt(lightness);
    WriteFilterRecordEnd(archive);
}

void FilterColorBrance::ReadParameters(ARCBase& archive) {
    archive.ReadInt(tone);
    archive.ReadInt(vividness);
    archive.ReadInt(lightness);
    archive.ReadRecordEnd();
}

int FilterColorBrance::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                     std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    // This filter works only on three planes; any other count returns kMergeNone with the samples
    // untouched.
    if (planeCount != 3) return kMergeNone;
    const std::int64_t viv = vividness, k = lightness, t = tone;
    EachPair(width * height, alpha, coverage, [&](int i) {
        std::int64_t x[3] = {planes[0][i], planes[1][i], planes[2][i]};
        if (viv != 0) {
            const std::int64_t h = Luma(x[0], x[1], x[2]);
            // Each channel is pushed away from the pixel's luma by viv/256 of its distance. With
            // viv = 256 a channel becomes 2v - h, and a negative viv pulls channels toward the
            // luma.
            for (auto& v : x) v = Bounded(v - (h - v) * viv / 256);
        }
        if (k != 0) {
            for (auto& v : x) {
                // Lightness is applied twice: first as a blend toward 0xFFFF (k > 0) or a scale by
                // (k+256)/256 (k < 0), then as a further v*k/256 added. Bounded caps each step so
                // the next product stays within 64 bits.
                v = Bounded(k > 0 ? v + (0xFFFF - v) * k / 256 : v * (k + 256) / 256);
                v = Bounded(v + k * v / 256);
            }
        }
        if (t != 0) {
            const std::int64_t r = x[0];
            // Only red is toned. Red may have left 0..0xFFFF by this point, so it is wrapped into
            // 0..65535 before being given to ScaleSample as an unsigned value. For example, -1
            // becomes 65535.
            const std::uint32_t rm = static_cast<std::uint32_t>(((r % 65536) + 65536) % 65536);
            const std::int64_t m = ScaleSample(rm, rm);
            // Negative tone scales red by (t+256)/256 and adds t*m/256. Positive tone mixes 2r - m
            // with r in the ratio t : 256 - t.
            x[0] = t < 0 ? r * (t + 256) / 256 + t * m / 256 : t * (2 * r - m) / 256 + (256 - t) * r / 256;
        }
        // Every channel is clamped back to a sample only here, after all three steps.
        for (int c = 0; c < 3; ++c) planes[c][i] = ClampSample(x[c]);
    });
    return kMergeColour;
}

const char* FilterColorBrance3::DisplayName() { return Texts::FilterNameColorBrance3; }

void FilterColorBrance3::WriteParameters(ARCBase& archive) {
    archive.WriteInt(range);
    // The field order is range, count, growStep, then the amounts; ReadParameters reads in that
    // same order.
    archive.WriteInt(static_cast<std::int32_t>(amounts.size()));
    archive.WriteInt(growStep);
    for (std::int32_t e : amounts) archive.WriteInt(e);
    WriteFilterRecordEnd(archive);
}

void FilterColorBrance3::ReadParameters(ARCBase& archive) {
    std::int32_t count = 0;
    archive.ReadInt(range);
    archive.ReadInt(count);
    archive.ReadInt(growStep);
    // The count comes from the record: bounded before anything is sized by it.
    const std::int64_t left = archive.Remaining();
    // Each amount takes 4 bytes, so a count larger than a quarter of the bytes left is refused. A
    // negative Remaining skips only this byte check, not the range check against kMaxAmounts.
    if (count < 0 || count > kMaxAmounts || (left >= 0 && std::int64_t{count} * 4 > left))
        VQGlobal::Throw(ErrBadData);
    // The vector is sized and zeroed before any value is read into it.
    amounts.assign(static_cast<std::size_t>(count), 0);
    for (auto& e : amounts) archive.ReadInt(e);
    archive.ReadRecordEnd();
}

int FilterColorBrance3::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                      std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    // Planes beyond the stored amounts are left unchanged, and amounts beyond the plane count are
    // ignored.
    const int n = std::min(planeCount, static_cast<int>(amounts.size()));
    EachPair(width * height, alpha, coverage, [&](int i) {
        for (int c = 0; c < n; ++c) {
            const std::int64_t e = amounts[static_cast<std::size_t>(c)];
            const std::int64_t f = planes[c][i];
            // The sign of the amount picks the lighter or darker curve, and its magnitude over 256
            // is the blend fraction. For example, with range 0, e = 128 and f = 0x4000: the target
            // is 0x8000, and the result is 0x4000 + 0x4000*128/256 = 0x6000. Magnitudes above 256
            // overshoot the target before clamping.
            const std::int64_t target = RangeTarget(range, e >= 0, f);
            planes[c][i] = ClampSample(f + (target - f) * (e < 0 ? -e : e) / 256);
        }
    });
    return kMergeColour;
}

const char* FilterHLS::DisplayName() { return Texts::FilterNameHLS; }

void FilterHLS::WriteParameters(ARCBase& archive) {
    archive.WriteInt(hue);
    archive.WriteInt(lightness);
    archive.WriteInt(saturation);
    archive.WriteInt(method);
    WriteFilterRecordEnd(archive);
}

void FilterHLS::ReadParameters(ARCBase& archive) {
    archive.ReadInt(hue);
    archive.ReadInt(lightness);
    archive.ReadInt(saturation);
    archive.ReadInt(method);
    archive.ReadRecordEnd();
}

int FilterHLS::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                             std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    // Unlike ColorBrance, unsupported plane counts or methods other than 0 and 1 return
    // kMergeColour without changing any sample.
    if (planeCount != 3 || (method != 0 && method != 1)) return kMergeColour;
    EachPair(width * height, alpha, coverage, [&](int i) {
        const std::uint16_t r = planes[0][i], g = planes[1][i], b = planes[2][i];
        const std::int64_t lo = std::min({r, g, b}), hi = std::max({r, g, b});
        const std::int64_t L = (lo + hi) >> 1;
        // Method 0 rotates each pixel's own hue by the hue amount. Method 1 gives every covered
        // pixel the hue amount itself.
        const std::int64_t h = method == 0 ? WrapHue(std::int64_t{RgbToHue(r, g, b)} + hue) : WrapHue(hue);
        std::int64_t pr, pg, pb;
        // The pure colour for hue h has one channel at 0xFFFF and one at 0, while the third ramps
        // through Sector within its 6000-wide sector.
        if (h < 6000) pr = 0xFFFF, pg = Sector(h), pb = 0;
        else if (h < 12000) pr = Sector(12000 - h), pg = 0xFFFF, pb = 0;
        else if (h < 18000) pr = 0, pg = 0xFFFF, pb = Sector(h - 12000);
        else if (h < 24000) pr = 0, pg = Sector(24000 - h), pb = 0xFFFF;
        else if (h < 30000) pr = Sector(h - 24000), pg = 0, pb = 0xFFFF;
        else pr = 0xFFFF, pg = 0, pb = Sector(36000 - h);
        std::int64_t k = hi - lo;
        const std::int64_t s = saturation;
        // Only the low 16 bits of the saturation's magnitude are used, so 65536 acts like 0. The
        // sign decides whether chroma is reduced or increased by that scaled share of itself.
        const std::uint32_t magnitude = static_cast<std::uint32_t>((s < 0 ? -s : s) & 0xFFFF);
        k = s < 0 ? k - ScaleSample(static_cast<std::uint32_t>(k), magnitude)
                  : k + ScaleSample(static_cast<std::uint32_t>(k), magnitude);
        k = ClampSample(k);
        // base is added to every channel, so the scaled pure colour sits around the pixel's
        // lightness moved by the lightness amount. For example, lo = 0x2000, hi = 0x6000,
        // lightness 0 and saturation 0 give L = 0x4000, k = 0x4000 and base = 0x2000.
        const std::int64_t base = L + lightness - k / 2;
        const auto u = static_cast<std::uint32_t>(k);
        planes[0][i] = ClampSample(ScaleSample(u, static_cast<std::uint32_t>(pr)) + base);
        planes[1][i] = ClampSample(ScaleSample(u, static_cast<std::uint32_t>(pg)) + base);
        planes[2][i] = ClampSample(ScaleSample(u, static_cast<std::uint32_t>(pb)) + base);
    });
    return kMergeColour;
}

}  // namespace VQ

// Tone curves: the resampled table, the kernel, both archive forms; and the
// neighbourhood edge tests.

#include "engine/filters/tone_curve.h"

#include <algorithm>
#include <cmath>

#include "engine/filters/filter_texts.h"
#include "engine/filters/point_filters.h"

namespace VQ {

namespace {

// Bytes of one curve record without its extension.
constexpr std::int64_t kCurveRecordBytes = 4 + 4 + 257 * 4 + 257 * 4 + 1 + 4;

// Returns n only if it is between 0 and cap and, when the archive knows its remaining size, n
// units fit in what is left. A negative Remaining means unknown size, and then only the cap
// applies. For example, 10 curves need 10 * 2069 bytes. Otherwise it throws ErrBadData, so a
// damaged count fails before anything is allocated.
std::int32_t CheckedCount(ARCBase& archive, std::int32_t n, std::int64_t unitBytes, std::int64_t cap) {
    const std::int64_t left = archive.Remaining();
    if (n < 0 || n > cap || (left >= 0 && std::int64_t{n} * unitBytes > left)) VQGlobal::Throw(ErrBadData);
    return n;
}

// Skips a block stored as an int32 length followed by that many bytes. The length is checked
// first.
void SkipCounted(ARCBase& archive) {
    std::int32_t n = 0;
    archive.ReadInt(n);
    archive.Skip(CheckedCount(archive, n, 1, kMaxUnsizedStringBytes));
}

}  // namespace

// Fills the 256 points with the given values, or with the identity i * 257 when none are given. It
// then resamples them into 257 table entries at x = i * 255 / 256 by linear interpolation,
// truncated and clamped to 16 bits. With identity, i = 128 gives x = 127.5 and the midpoint of
// 32639 and 32896, truncated to 32767. The 257th entry lets ProcessPixels read table[k + 1] for k
// = 255.
void ToneCurveRecord::BuildTable(const std::int32_t* newPoints) {
    for (int i = 0; i < 256; ++i) points[static_cast<std::size_t>(i)] = newPoints ? newPoints[i] : i * 257;
    // pointsEnd stands in as the right neighbour when k is 255.
    pointsEnd = points[255];
    for (int i = 0; i <= 256; ++i) {
        const double x = i * 255.0 / 256.0;
        const int k = static_cast<int>(std::floor(x));
        const double w = x - k;
        const double a = points[static_cast<std::size_t>(k)];
        const double b = k + 1 < 256 ? points[static_cast<std::size_t>(k + 1)] : pointsEnd;
        const double v = std::trunc(a * (1.0 - w) + b * w);
        table[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::clamp(v, 0.0, 65535.0));
    }
}

const char* FilterToneCurve::DisplayName() { return Texts::FilterNameToneCurve; }

// Unless there is exactly one curve, replaces all curves with one default record. Setting a single
// channel or curve therefore drops any others.
ToneCurveRecord& FilterToneCurve::Single() {
    if (curves.size() != 1) {
        curves.clear();
        curves.emplace_back();
    }
    return curves.front();
}

void FilterToneCurve::SetSingleChannel(std::int32_t channel) { Single().channel = channel; }

void FilterToneCurve::SetSingleCurve(const std::int32_t* points) { Single().BuildTable(points); }

// Archives older than version 2 get the old form: the channel, the 256 points of the first curve,
// and the record end. An empty curve list writes a default record.
void FilterToneCurve::WriteParameters(ARCBase& archive) {
    if (archive.Version() < 2) {
        const ToneCurveRecord fallback;
        const ToneCurveRecord& first = curves.empty() ? fallback : curves.front();
        // The older form keeps the channel in its first byte and reads the
        // second as the form's mark: a wider value would read back as the
        // newer form.
        archive.WriteInt(static_cast<std::int8_t>(first.channel));
        for (std::int32_t p : first.points) archive.WriteInt(p);
        WriteFilterRecordEnd(archive);
        return;
    }
    // The new form's head has 1 in its second byte, which ReadParameters takes as the new form's
    // mark. An empty counted block, the count, growStep and the records follow.
    for (std::uint8_t b : {0, 1, 0, 0}) archive.WriteByte(b);
    archive.WriteInt(0);
    archive.WriteInt(static_cast<std::int32_t>(curves.size()));
    archive.WriteInt(growStep);
    for (const ToneCurveRecord& r : curves) {
        archive.WriteInt(r.mode);
        archive.WriteInt(r.channel);
        for (std::int32_t p : r.points) archive.WriteInt(p);
        archive.WriteInt(r.pointsEnd);
        for (std::int32_t t : r.table) archive.WriteInt(t);
        archive.WriteByte(r.enabled);
        archive.WriteInt(static_cast<std::int32_t>(r.extension.size()));
        if (!r.extension.empty()) archive.Write(r.extension.data(), static_cast<std::int32_t>(r.extension.size()));
    }
    // An empty counted block, consumed by the reader's second SkipCounted.
    archive.WriteInt(0);
    archive.WriteInt(kFilterRecordEnd);
}

// Reads four head bytes. The first holds the channel in the old form, and the second is the form's
// mark.
void FilterToneCurve::ReadParameters(ARCBase& archive) {
    std::uint8_t head[4] = {};
    for (auto& b : head) archive.ReadByte(b);
    const auto c = static_cast<std::int8_t>(head[0]);
    const auto f = static_cast<std::int8_t>(head[1]);
    // A mark of zero or less means the old form. It gives one RGB curve whose table is rebuilt
    // from the points, and the working mode is set to RGB.
    if (f <= 0) {
        std::int32_t points[256];
        for (auto& p : points) archive.ReadInt(p);
        archive.ReadRecordEnd();
        ToneCurveRecord& r = Single();
        r.mode = ColorModeRGB;
        r.channel = c;
        r.BuildTable(points);
        workingMode = ColorModeRGB;
        return;
    }
    // The new form's leading counted block is skipped unread.
    SkipCounted(archive);
    std::int32_t count = 0;
    archive.ReadInt(count);
    // The count is checked against kMaxCurves and the bytes left before the vector is sized.
    CheckedCount(archive, count, kCurveRecordBytes, kMaxCurves);
    archive.ReadInt(growStep);
    // Records are read into a new vector, and curves is replaced only at the end. A throw part way
    // leaves the old curves in place.
    std::vector<ToneCurveRecord> read(static_cast<std::size_t>(count));
    for (ToneCurveRecord& r : read) {
        archive.ReadInt(r.mode);
        archive.ReadInt(r.channel);
        for (auto& p : r.points) archive.ReadInt(p);
        archive.ReadInt(r.pointsEnd);
        for (auto& t : r.table) archive.ReadInt(t);
        archive.ReadByte(r.enabled);
        std::int32_t e = 0;
        archive.ReadInt(e);
        // The extension length is checked like the other counts before resize. A negative length
        // throws there, before the read.
        r.extension.resize(static_cast<std::size_t>(CheckedCount(archive, e, 1, kMaxUnsizedStringBytes)));
        if (e > 0) archive.Read(r.extension.data(), e);
    }
    SkipCounted(archive);
    archive.ReadRecordEnd();
    curves = std::move(read);
}

// Applies each enabled curve whose mode matches workingMode to every plane when its channel is -1,
// or only to its own plane otherwise. Each sample's high byte k picks a table entry, and its low
// byte w weights between table[k] and table[k + 1]. For 0x8040, k = 128 and w = 64, so the result
// is table[128] * 191 / 255 + 64 * table[129] / 255. The function returns kMergeColour.
int FilterToneCurve::ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount,
                                   std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) {
    const int n = width * height;
    for (const ToneCurveRecord& r : curves) {
        if (!r.enabled || r.mode != workingMode) continue;
        for (int p = 0; p < planeCount; ++p) {
            if (r.channel != -1 && r.channel != p) continue;
            std::uint16_t* s = planes[p];
            const auto map = [&](int i) {
                const int k = s[i] >> 8, w = s[i] & 0xFF;
                // Stored tables may hold any int32: 64-bit products.
                const std::int64_t v = std::int64_t{r.table[static_cast<std::size_t>(k)]} * (255 - w) / 255 +
                                       std::int64_t{w} * r.table[static_cast<std::size_t>(k + 1)] / 255;
                s[i] = ClampSample(v);
            };
            // Pixels go in pairs. A pair is skipped when both pixels have zero coverage or both
            // have zero alpha.
            for (int i = 0; i + 1 < n; i += 2) {
                if ((coverage[i] | coverage[i + 1]) == 0 || (alpha[i] | alpha[i + 1]) == 0) continue;
                map(i);
                map(i + 1);
            }
            // An odd row count leaves one last pixel. It is mapped only if its own coverage and
            // alpha are both non-zero.
            if (n % 2 == 1 && coverage[n - 1] != 0 && alpha[n - 1] != 0) map(n - 1);
        }
    }
    return kMergeColour;
}

namespace {

// Measures the edge at plane[0] from its eight neighbours, stride s apart. A neighbour with zero
// alpha or mask takes the centre's value, so it adds no edge. The caller must have all eight
// neighbours readable.
std::int64_t EdgeStrength(const std::uint16_t* plane, const std::uint16_t* alpha, const std::uint16_t* mask,
                          int s, int kind) {
    const std::int64_t a = plane[0];
    const auto at = [&](int k) -> std::int64_t { return alpha[k] != 0 && mask[k] != 0 ? plane[k] : a; };
    const std::int64_t TL = at(-s - 1), T = at(-s), TR = at(-s + 1), L = at(-1), R = at(1), BL = at(s - 1),
                       B = at(s), BR = at(s + 1);
    const auto root = [](std::int64_t x, std::int64_t y) {
        return static_cast<std::int64_t>(std::sqrt(static_cast<double>(x * x + y * y)));
    };
    switch (kind) {
    // Each of the eight sums adds five neighbours and subtracts the other three. Subtracting 2a
    // makes a flat area give 5a - 3a - 2a = 0. The best sum is returned, never below 0.
    case 1: {
        const std::int64_t sums[8] = {
            TL + T + TR + L + R - BL - B - BR, TL + T + TR + L + BL - R - B - BR, TL + T + L + BL + B - TR - R - BR,
            TL + L + BL + B + BR - T - TR - R, L + R + BL + B + BR - TL - T - TR, TR + R + BL + B + BR - TL - T - L,
            T + TR + R + B + BR - TL - L - BL, TL + T + TR + R + BR - L - BL - B};
        std::int64_t best = 0;
        for (std::int64_t v : sums) best = std::max(best, v - 2 * a);
        return best;
    }
    // The two diagonal differences of the 2 x 2 block below and to the right, combined as the
    // length of a vector.
    case 2: return root(R - B, a - BR);
    // The Sobel horizontal and vertical gradients, combined as the length of a vector.
    case 3: return root(2 * (R - L) + TR + BR - TL - BL, 2 * (B - T) + BL + BR - TL - TR);
    // Differences to the pixels below and to the right.
    case 4: return root(a - B, a - R);
    default: return 0xFFFF;
    }
}

}  // namespace

// Kind 0 passes everything as 0xFFFF, and a transparent centre gives 0. Otherwise it takes the
// largest clamped edge over the planes and optionally inverts it. Tolerance 0xFFFF returns that
// value unchanged.
std::uint16_t NeighbourhoodTest(const std::uint16_t* const* planes, const std::uint16_t* alpha,
                                const std::uint16_t* mask, int stride, int planeCount, int kind, bool invert,
                                std::uint16_t tolerance) {
    if (kind == 0) return 0xFFFF;
    if (*alpha == 0) return 0;
    std::int64_t r = 0;
    for (int i = 0; i < planeCount; ++i)
        r = std::max(r, std::int64_t{ClampSample(EdgeStrength(planes[i], alpha, mask, stride, kind))});
    if (invert) r = 0xFFFF - r;
    if (tolerance == 0xFFFF) return static_cast<std::uint16_t>(r);
    // The value then ramps over the top part of the range. With tolerance 0x1000, c is 0xEFFF and
    // r = 0xF7FF leaves rest 0x800, which DivideSample16 scales against 0x1000. Because rest >=
    // tolerance only when r is 0xFFFF, only the strongest edge gives full. Tolerance 0 makes c
    // 0xFFFF, so every pixel gives 0.
    const std::int64_t c = 0xFFFF - tolerance;
    if (r <= c) return 0;
    const std::int64_t rest = r - c;
    if (rest >= tolerance) return 0xFFFF;
    return DivideSample16(static_cast<std::uint32_t>(rest), tolerance);
}

}  // namespace VQ

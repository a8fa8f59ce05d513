// Tone curves and the neighbourhood edge tests.

#include "engine/filters/tone_curve.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "engine/core/archive.h"

namespace VQ {
namespace tone_curve_test {

// Runs one value through the filter as a 2 x 1 row of a single plane, both samples v with full
// alpha and coverage, and returns the first sample once ProcessPixels has rewritten it in place.
std::uint16_t Map(FilterToneCurve& f, std::uint16_t v) {
    std::uint16_t s[2] = {v, v};
    std::uint16_t* planes[1] = {s};
    std::uint16_t a[2] = {0xFFFF, 0xFFFF}, c[2] = {0xFFFF, 0xFFFF};
    f.ProcessPixels(nullptr, 2, 1, 4, {0, 0}, 1, planes, a, c);
    return s[0];
}

// The default record's table runs from 0 to 0xFFFF over its 257 entries, about 255 per step, so
// 0x8000 comes back one lower, as 0x7FFF.
TEST(ToneCurve, DefaultTableAndInterpolation) {
    ToneCurveRecord r;
    EXPECT_EQ(r.table[1], 255);
    EXPECT_EQ(r.table[128], 32767);
    EXPECT_EQ(r.table[256], 0xFFFF);
    FilterToneCurve f;
    f.curves.emplace_back();
    f.workingMode = ColorModeRGB;
    EXPECT_EQ(Map(f, 0), 0);
    EXPECT_EQ(Map(f, 0x8000), 0x7FFF);
    EXPECT_EQ(Map(f, 0xFFFF), 0xFFFF);
    // Steps of 97 sample 676 values across the whole range, and each may differ from the identity
    // by at most 2.
    for (int v = 0; v <= 0xFFFF; v += 97) EXPECT_LE(std::abs(Map(f, static_cast<std::uint16_t>(v)) - v), 2) << v;
    // The curve's mode must match the working mode.
    f.workingMode = 0;
    // With working mode 0 the curve's RGB mode does not match, and the value passes through
    // unchanged.
    EXPECT_EQ(Map(f, 0x1234), 0x1234);
    // Stored tables may hold any int32.
    f.workingMode = ColorModeRGB;
    // Entries are limited to the 16-bit range before use: a table of INT_MAX maps to 0xFFFF and
    // one of INT_MIN maps to 0.
    f.curves[0].table.fill(INT_MAX);
    EXPECT_EQ(Map(f, 0x1234), 0xFFFF);
    f.curves[0].table.fill(INT_MIN);
    EXPECT_EQ(Map(f, 0x1234), 0);
}

// Writes at the given version, appends a marker and reads into a fresh filter; the marker must
// come next, so the reader takes exactly the bytes the writer produced.
std::unique_ptr<FilterToneCurve> RoundTrip(FilterToneCurve& f, int version) {
    BuffArc a(4096, 4096);
    a.SetVersion(version);
    f.WriteParameters(a);
    a.WriteInt(0x5A5A5A5A);
    a.SetPos(0);
    auto back = std::make_unique<FilterToneCurve>();
    back->ReadParameters(a);
    std::int32_t tail = 0;
    a.ReadInt(tail);
    EXPECT_EQ(tail, 0x5A5A5A5A);
    return back;
}

TEST(ToneCurve, BothArchiveForms) {
    std::int32_t points[256];
    // A descending, inverting curve: points[3] is 0xFFFF - 3 * 257 = 64764.
    for (int i = 0; i < 256; ++i) points[i] = 0xFFFF - i * 257;
    FilterToneCurve f;
    f.SetSingleCurve(points);
    // Versions 0 and 1 both bring back the one curve with channel -1 and working mode RGB.
    for (int version : {0, 1}) {
        auto back = RoundTrip(f, version);
        ASSERT_EQ(back->curves.size(), 1u);
        EXPECT_EQ(back->curves[0].channel, -1);  // not taken for the list form
        EXPECT_EQ(back->curves[0].points[3], 0xFFFF - 3 * 257);
        EXPECT_EQ(back->workingMode, ColorModeRGB);
    }
    // A second curve with CMYK mode, channel 2, an edited table entry and two extension bytes;
    // version 2 must keep all of them per curve.
    f.curves.emplace_back();
    f.curves[1].mode = ColorModeCMYK;
    f.curves[1].channel = 2;
    f.curves[1].extension = {'x', 'y'};
    f.curves[1].table[7] = 12345;  // kept as stored, not rebuilt
    auto back = RoundTrip(f, 2);
    ASSERT_EQ(back->curves.size(), 2u);
    EXPECT_EQ(back->curves[1].mode, ColorModeCMYK);
    EXPECT_EQ(back->curves[1].channel, 2);
    EXPECT_EQ(back->curves[1].table[7], 12345);
    EXPECT_EQ(back->curves[1].extension, (std::vector<char>{'x', 'y'}));
}

TEST(ToneCurve, BadCountsAreBadData) {
    // A negative count, one far above kMaxCurves, and 5 with only one more int in the stream must
    // each throw ErrBadData.
    for (std::int32_t count : {-1, 0x7FFFFFFF, 5}) {
        BuffArc a(64, 64);
        for (std::uint8_t b : {0, 1, 0, 0}) a.WriteByte(b);
        a.WriteInt(0);
        a.WriteInt(count);
        a.WriteInt(16);
        a.SetPos(0);
        FilterToneCurve f;
        try {
            f.ReadParameters(a);
            // Reached only when ReadParameters returned without throwing.
            ADD_FAILURE() << count;
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData);
        }
    }
}

// A 3 x 3 neighbourhood in one plane; the centre is at index 4.
std::uint16_t Test3x3(std::vector<std::uint16_t> samples, int kind, std::vector<std::uint16_t> mask = {},
                      bool invert = false, std::uint16_t tolerance = 0xFFFF) {
    // Pointing at index 4 with stride 3 lets the kernel reach all eight neighbours at offsets -4
    // to +4.
    std::vector<std::uint16_t> alpha(9, 0xFFFF);
    if (mask.empty()) mask.assign(9, 0xFFFF);
    const std::uint16_t* planes[1] = {&samples[4]};
    return NeighbourhoodTest(planes, &alpha[4], &mask[4], 3, 1, kind, invert, tolerance);
}

TEST(Neighbourhood, EachKindAcrossAnEdge) {
    // Centre 0 with a right column of 0xFFFF is a full-strength edge for kinds 1-4, while a flat
    // 0x4000 patch gives 0.
    const std::vector<std::uint16_t> edge = {0, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF};
    for (int kind : {1, 2, 3, 4}) {
        EXPECT_EQ(Test3x3(edge, kind), 0xFFFF) << kind;
        EXPECT_EQ(Test3x3(std::vector<std::uint16_t>(9, 0x4000), kind), 0) << kind;
        // Neighbours outside the mask count as the centre.
        std::vector<std::uint16_t> onlyCentre(9, 0);
        onlyCentre[4] = 0xFFFF;
        // With only the centre inside the mask, each neighbour counts as the centre's value, so no
        // edge is seen.
        EXPECT_EQ(Test3x3(edge, kind, onlyCentre), 0) << kind;
    }
    // Kind 0 also sees the full edge, and invert turns kind 3's full strength into 0.
    EXPECT_EQ(Test3x3(edge, 0), 0xFFFF);
    EXPECT_EQ(Test3x3(edge, 3, {}, true), 0);
    const std::vector<std::uint16_t> weak = {0, 0, 0x4000, 0, 0, 0x4000, 0, 0, 0x4000};
    // With tolerance 0x4000, a step of 0x4000 gives 0 for kind 4, while the full step still gives
    // 0xFFFF.
    EXPECT_EQ(Test3x3(weak, 4, {}, false, 0x4000), 0);
    EXPECT_EQ(Test3x3(edge, 4, {}, false, 0x4000), 0xFFFF);
}

}  // namespace tone_curve_test
}  // namespace VQ

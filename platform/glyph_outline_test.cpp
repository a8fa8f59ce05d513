/*
 * Builds outlines with NativeOutlineWriter in 16.16 values and checks the converted points. It
 * covers the Bezier expansion of quadratic splines and lines, flattened point counts, and failure
 * on each kind of broken header or record.
 */
#include "platform/glyph_outline.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// F(1.5f) is 98304, the 16.16 form of 1.5.
constexpr std::int32_t F(float v) { return static_cast<std::int32_t>(v * 65536); }

VQ::TmpPolyPolygon<float> Convert(const NativeOutlineWriter& w, bool bezier, float step = 3) {
    VQ::TmpPolyPolygon<float> out;
    EXPECT_TRUE(ConvertNativeOutline(w.Bytes(), step, bezier, out));
    return out;
}

TEST(GlyphOutline, QuadraticRecordOfThreePointsMakesTwoPieces) {
    // Start (0,0); q0 (6,0), q1 (6,6), q2 (0,6): pieces K=q0 to mid(q0,q1)=(6,3), then K=q1 to q2.
    NativeOutlineWriter w;
    w.BeginContour(0, 0);
    const std::int32_t q[] = {F(6), 0, F(6), F(6), 0, F(6)};
    w.AddCurve(kOutlineQSpline, q);
    w.EndContour();
    const auto bez = Convert(w, true);
    ASSERT_EQ(bez.Count(), 1);
    const auto& p = bez[0];
    // The start point plus two pieces of three points each.
    ASSERT_EQ(p.Count(), 7);
    // y is flipped to point down.
    EXPECT_FLOAT_EQ(p[1].x, 4.0f);  // (S + 2K) / 3
    EXPECT_FLOAT_EQ(p[3].x, 6.0f);
    EXPECT_FLOAT_EQ(p[3].y, -3.0f);  // E of the first piece
    EXPECT_FLOAT_EQ(p[6].x, 0.0f);
    EXPECT_FLOAT_EQ(p[6].y, -6.0f);
}

TEST(GlyphOutline, FlattenedPiecesGetLengthOverStepPoints) {
    EXPECT_EQ(FlattenSegments(4, 3), 2);
    EXPECT_EQ(FlattenSegments(30, 3), 10);
    EXPECT_EQ(FlattenSegments(1e30f, 3), 4096);
    NativeOutlineWriter w;
    w.BeginContour(0, 0);
    const std::int32_t q[] = {F(15), 0, F(15), F(15)};  // control polygon 30 long
    w.AddCurve(kOutlineQSpline, q);
    w.EndContour();
    const auto flat = Convert(w, false);
    // The start point plus FlattenSegments(15 + 15, 3) = 10 samples.
    ASSERT_EQ(flat[0].Count(), 11);
    // Compared within a tolerance, since the samples are computed in float.
    EXPECT_NEAR(flat[0][10].x, 15.0f, 1e-4);
    EXPECT_NEAR(flat[0][10].y, -15.0f, 1e-4);
}

TEST(GlyphOutline, LinesBecomeDegenerateCubicsInTheBezierForm) {
    NativeOutlineWriter w;
    w.BeginContour(0, 0);
    const std::int32_t l[] = {F(2), 0, F(2), F(2)};
    w.AddCurve(kOutlineLine, l);
    w.EndContour();
    // Flattened, a line adds only its end points: the start plus two.
    EXPECT_EQ(Convert(w, false)[0].Count(), 3);
    const auto bez = Convert(w, true);
    // The start plus two lines of three points each.
    ASSERT_EQ(bez[0].Count(), 7);
    EXPECT_FLOAT_EQ(bez[0][1].x, 0.0f);  // current point, P, P
    EXPECT_FLOAT_EQ(bez[0][2].x, 2.0f);
    EXPECT_FLOAT_EQ(bez[0][3].x, 2.0f);
}

TEST(GlyphOutline, MalformedRecordsStopTheConversion) {
    NativeOutlineWriter good;
    good.BeginContour(0, 0);
    const std::int32_t l[] = {F(1), 0};
    good.AddCurve(kOutlineLine, l);
    good.EndContour();
    const std::vector<std::uint8_t> base = good.Bytes();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto with = [&](std::size_t at, std::uint8_t v) {
        auto b = base;
        b[at] = v;
        return b;
    };
    // Three bytes short of the 28 bytes that its byte count claims.
    std::vector<std::uint8_t> truncated(base.begin(), base.end() - 3);
    // The base contour is 28 bytes: header at 0-15, curve type at 16, point count at 18, then one
    // point. A count of 200 passes the buffer's end, and 8 is below a header. Type 7 is not 24.
    // Nine points need 72 bytes where 8 remain, and curve type 9 is past kOutlineCSpline.
    const Case cases[] = {{"byte count past the end", with(0, 200)},
                          {"byte count below a header", with(0, 8)},
                          {"wrong polygon type", with(4, 7)},
                          {"point count past the contour", with(18, 9)},
                          {"unknown curve type", with(16, 9)},
                          {"truncated", truncated}};
    for (const Case& c : cases) {
        VQ::TmpPolyPolygon<float> out;
        EXPECT_FALSE(ConvertNativeOutline(c.bytes, 3, false, out)) << c.name;
    }
}

}  // namespace
}  // namespace platform

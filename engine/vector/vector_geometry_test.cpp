/*
 * Checks the float geometry helpers against hand-worked values: cubic halves, line meetings,
 * distances, row-vector matrices and rectangle growth.
 */
#include "engine/vector/vector_geometry.h"

#include <gtest/gtest.h>

namespace VQ::FStroke {
namespace {

TEST(VectorGeometry, SplitBezierAtTheEndsAndTheMiddle) {
    float q[4];
    float r[4];
    // At t = 0 the first part collapses to p0 and the second is the whole curve.
    SplitBezierAt(0.0f, 0, 0, 3, 3, q[0], q[1], q[2], q[3], r[0], r[1], r[2], r[3]);
    for (float v : q) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(r[1], 0.0f);
    EXPECT_EQ(r[2], 3.0f);
    EXPECT_EQ(r[3], 3.0f);

    // At 0.5: q2 = 0.25*3 = 0.75, q3 = 1.125 + 0.375 = 1.5, r1 = 0.5*3 + 0.25*3 = 2.25.
    SplitBezierAt(0.5f, 0, 0, 3, 3, q[0], q[1], q[2], q[3], r[0], r[1], r[2], r[3]);
    const float expectedQ[4] = {0, 0, 0.75f, 1.5f};
    const float expectedR[4] = {1.5f, 2.25f, 3, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q[i], expectedQ[i]) << i;
        EXPECT_EQ(r[i], expectedR[i]) << i;
    }
}

TEST(VectorGeometry, IntersectLinesWritesOnlyWhatIsAsked) {
    float x = 0, y = 0, t = 0, u = 0;
    // The x axis meets the vertical line through (2, 5) at (2, 0): t = 2 along the first line, u =
    // -5 along the second.
    ASSERT_TRUE(IntersectLines(1, 0, 0, 0, 0, 1, 2, 5, &x, &y, &t, &u));
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(t, 2.0f);
    EXPECT_EQ(u, -5.0f);
    // y = x meets the line through (0, 2) with direction (1, -1) at (1, 1), so t = 1.
    EXPECT_TRUE(IntersectLines(1, 1, 0, 0, 1, -1, 0, 2, nullptr, nullptr, &t, nullptr));
    EXPECT_EQ(t, 1.0f);

    x = 99;
    // Directions (1, 2) and (2, 4) are parallel, so nothing is written and x keeps 99.
    EXPECT_FALSE(IntersectLines(1, 2, 0, 0, 2, 4, 5, 5, &x, &y, &t, &u));
    EXPECT_EQ(x, 99.0f);
}

TEST(VectorGeometry, DistanceToLine) {
    float d = -1, t = -1;
    ASSERT_TRUE(DistanceToLine(0, 5, 1, 0, 0, 0, d, t));
    EXPECT_EQ(d, 5.0f);
    EXPECT_EQ(t, 0.0f);
    // The line through (1, 0) with direction (2, 0) has its foot at (3, 0): t = (3 - 1) / 2 = 1,
    // distance 4.
    ASSERT_TRUE(DistanceToLine(3, -4, 2, 0, 1, 0, d, t));
    EXPECT_EQ(d, 4.0f);
    EXPECT_EQ(t, 1.0f);
    d = -1;
    // A null direction returns false and leaves d untouched.
    EXPECT_FALSE(DistanceToLine(0, 5, 0, 0, 0, 0, d, t));
    EXPECT_EQ(d, -1.0f);
}

TEST(VectorGeometry, MatricesActOnRowVectors) {
    const Matrix3 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Matrix3 turnAndMove = {0, 1, 0, -1, 0, 0, 10, 20, 1};  // (x, y) -> (-y + 10, x + 20)
    float x = 0, y = 0;
    TransformPoint(x, y, 3, 4, identity);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    // (3, 4) becomes (-4 + 10, 3 + 20) = (6, 23).
    EXPECT_EQ(TransformPoint(TmpPoint<float>{3, 4}, turnAndMove), (TmpPoint<float>{6, 23}));

    Matrix3 m = {0, 1, 0, -1, 0, 0, 10, 20, 1};
    MultiplyMatrixInPlace(m, identity);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], turnAndMove[i]);
    // Applying A then B equals applying A x B.
    const Matrix3 scale = {2, 0, 0, 0, 3, 0, 1, 1, 1};
    Matrix3 both;
    MultiplyMatrix(both, turnAndMove, scale);
    const TmpPoint<float> once = TransformPoint(TransformPoint(TmpPoint<float>{3, 4}, turnAndMove), scale);
    EXPECT_EQ(TransformPoint(TmpPoint<float>{3, 4}, both), once);
}

TEST(VectorGeometry, InflateRect) {
    TmpRect<float> invalid;
    InflateRect(invalid, 5, 5, true);
    EXPECT_EQ(invalid, TmpRect<float>());
    TmpRect<float> r(10, 10, 0, 0);
    InflateRect(r, 1, 2, true);
    // Normalized to (0, 0, 10, 10) first, then grown by 1 across and 2 down.
    EXPECT_EQ(r, TmpRect<float>(-1, -2, 11, 12));
    TmpRect<float> raw(10, 10, 0, 0);
    InflateRect(raw, 1, 2, false);
    EXPECT_EQ(raw, TmpRect<float>(9, 8, 1, 2));
    // (1, -2) scaled by 3 is (3, -6); plus (1, 1) gives (4, -5).
    EXPECT_EQ(Scaled(TmpPoint<float>(1, -2), 3) + TmpPoint<float>(1, 1), TmpPoint<float>(4, -5));
}

}  // namespace
}  // namespace VQ::FStroke

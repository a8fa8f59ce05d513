#pragma once
// Small float routines shared by the units, transforms, text layout and
// commands: cubic splitting, line intersection, perpendicular feet, 3 x 3
// matrices on row vectors (x, y, 1) and rectangle growth.

#include "engine/core/geometry.h"

namespace VQ::FStroke {

// Row-order 3 x 3 matrix; the third row holds the translation.
using Matrix3 = float[9];

// De Casteljau split of one coordinate of a cubic at t: q is the part from 0
// to t, r the part from t to 1.
void SplitBezierAt(float t, float p0, float p1, float p2, float p3, float& q0, float& q1, float& q2, float& q3,
                   float& r0, float& r1, float& r2, float& r3);

// Where P(t) = (c, d) + t (a, b) meets Q(u) = (g, h) + u (e, f); false for
// parallel lines. Each output is written only when given.
bool IntersectLines(float a, float b, float c, float d, float e, float f, float g, float h, float* x, float* y,
                    float* t, float* u);

// The foot of the perpendicular from (px, py) onto the line through (ox, oy)
// with direction (dx, dy), and its parameter on that line.
bool FootOnLine(float px, float py, float dx, float dy, float ox, float oy, float& x, float& y, float& t);

// The distance from (px, py) to that line; false, and nothing written, when
// the direction is null.
bool DistanceToLine(float px, float py, float dx, float dy, float ox, float oy, float& distance, float& t);

void TransformPoint(float& outX, float& outY, float x, float y, const Matrix3& m);
TmpPoint<float> TransformPoint(TmpPoint<float> p, const Matrix3& m);

// r = a x b; r must not overlap an operand.
void MultiplyMatrix(Matrix3& r, const Matrix3& a, const Matrix3& b);
// m = m x n.
void MultiplyMatrixInPlace(Matrix3& m, const Matrix3& n);

// Grows a valid rectangle by dx on the left and right and dy on the top and
// bottom, ordering its corners first when asked; an invalid one stays as it is.
void InflateRect(TmpRect<float>& rect, float dx, float dy, bool normalizeFirst);

inline TmpPoint<float> Scaled(TmpPoint<float> p, float k) { return {p.x * k, p.y * k}; }

}  // namespace VQ::FStroke

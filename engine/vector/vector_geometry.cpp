/*
 * Cubic splitting, line intersection, perpendicular feet and distances, row-vector matrix products
 * and rectangle growth, each computed in double and stored as float. FootOnLine and DistanceToLine
 * build on IntersectLines, and the point overload of TransformPoint and the in-place product reuse
 * the plain forms.
 */
#include "engine/vector/vector_geometry.h"

#include <cmath>

namespace VQ::FStroke {

void SplitBezierAt(float t, float p0, float p1, float p2, float p3, float& q0, float& q1, float& q2, float& q3,
                   float& r0, float& r1, float& r2, float& r3) {
    // De Casteljau in closed form: q gets the control values of the part from 0 to t, r those of
    // the part from t to 1, and q3 = r0 is the curve value at t; for 0, 0, 3, 3 at 0.5, q3 =
    // 3*0.25*0.5*3 + 0.125*3 = 1.5.
    const double s = 1.0 - t;
    const double u = t;
    q0 = p0;
    q1 = static_cast<float>(s * p0 + u * p1);
    q2 = static_cast<float>(s * s * p0 + 2 * u * s * p1 + u * u * p2);
    q3 = static_cast<float>(s * s * s * p0 + 3 * u * s * s * p1 + 3 * u * u * s * p2 + u * u * u * p3);
    r0 = q3;
    r1 = static_cast<float>(s * s * p1 + 2 * u * s * p2 + u * u * p3);
    r2 = static_cast<float>(s * p2 + u * p3);
    r3 = p3;
}

bool IntersectLines(float a, float b, float c, float d, float e, float f, float g, float h, float* x, float* y,
                    float* t, float* u) {
    // Cross product of the two directions; only an exact zero counts as parallel, with no
    // tolerance.
    const double det = double{a} * f - double{b} * e;
    if (std::fabs(det) == 0.0) return false;
    // Cramer's rule gives t, and the meeting point then comes from the first line.
    const double tt = ((double{d} - h) * e - (double{c} - g) * f) / det;
    const double px = c + tt * a;
    const double py = d + tt * b;
    double uu = 0.0;
    // u is solved from the x equation, or from the y equation when e is zero.
    if (e != 0.0f)
        uu = (px - g) / e;
    else if (f != 0.0f)
        uu = (py - h) / f;
    if (x) *x = static_cast<float>(px);
    if (y) *y = static_cast<float>(py);
    if (t) *t = static_cast<float>(tt);
    if (u) *u = static_cast<float>(uu);
    return true;
}

bool FootOnLine(float px, float py, float dx, float dy, float ox, float oy, float& x, float& y, float& t) {
    if (dx == 0.0f && dy == 0.0f) return false;
    // The line is met by its perpendicular through the point, direction (dy, -dx); t is the foot's
    // parameter on the given line.
    return IntersectLines(dx, dy, ox, oy, dy, -dx, px, py, &x, &y, &t, nullptr);
}

bool DistanceToLine(float px, float py, float dx, float dy, float ox, float oy, float& distance, float& t) {
    float x = 0.0f;
    float y = 0.0f;
    float along = 0.0f;
    if (!FootOnLine(px, py, dx, dy, ox, oy, x, y, along)) return false;
    distance = static_cast<float>(std::hypot(double{px} - x, double{py} - y));
    t = along;
    return true;
}

void TransformPoint(float& outX, float& outY, float x, float y, const Matrix3& m) {
    // Row vector (x, y, 1) times m, so m[6] and m[7] carry the translation.
    const float nx = static_cast<float>(double{x} * m[0] + double{y} * m[3] + m[6]);
    const float ny = static_cast<float>(double{x} * m[1] + double{y} * m[4] + m[7]);
    outX = nx;
    outY = ny;
}

TmpPoint<float> TransformPoint(TmpPoint<float> p, const Matrix3& m) {
    TmpPoint<float> out;
    TransformPoint(out.x, out.y, p.x, p.y, m);
    return out;
}

void MultiplyMatrix(Matrix3& r, const Matrix3& a, const Matrix3& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            // r[i][j] is row i of a times column j of b; r is written while a and b are still
            // read, which is why it must not overlap them.
            for (int k = 0; k < 3; ++k) sum += double{a[i * 3 + k]} * b[k * 3 + j];
            r[i * 3 + j] = static_cast<float>(sum);
        }
}

void MultiplyMatrixInPlace(Matrix3& m, const Matrix3& n) {
    // The product goes to a temporary because MultiplyMatrix needs r apart from its operands.
    Matrix3 product;
    MultiplyMatrix(product, m, n);
    for (int i = 0; i < 9; ++i) m[i] = product[i];
}

void InflateRect(TmpRect<float>& rect, float dx, float dy, bool normalizeFirst) {
    if (!rect.IsValid()) return;
    // Without normalizing, a flipped rectangle shrinks: (10, 10, 0, 0) grown by 1, 2 becomes (9,
    // 8, 1, 2).
    if (normalizeFirst) rect.Normalize();
    rect.x1 -= dx;
    rect.x2 += dx;
    rect.y1 -= dy;
    rect.y2 += dy;
}

}  // namespace VQ::FStroke

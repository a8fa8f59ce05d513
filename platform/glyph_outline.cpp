/*
 * Turns native outline records into polygons. ConvertNativeOutline checks each contour header and
 * curve record against the byte counts and reads the 16.16 start point. It then hands each record
 * to ConvertCurve, which walks the points and carries the current point from record to record.
 * Curves become either sample points, about step apart along the control polygon, or cubic Bezier
 * triples of two controls and an end. A Bezier-form polygon is therefore its start point followed
 * by groups of three. NativeOutlineWriter produces the same little-endian layout.
 */
#include "platform/glyph_outline.h"

#include <cmath>

namespace platform {

namespace {

using Point = VQ::TmpPoint<float>;

// Low byte first, matching U16At and U32At.
void PutU16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint16_t U16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32At(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
// Signed 16.16 fixed point: 0x00018000 reads as 1.5, and y is negated.
Point PointAt(const std::uint8_t* p) {
    const auto x = static_cast<std::int32_t>(U32At(p));
    const auto y = static_cast<std::int32_t>(U32At(p + 4));
    return Point(static_cast<float>(x) / 65536.0f, static_cast<float>(-y) / 65536.0f);
}
float Distance(Point a, Point b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The Bezier form raises the quadratic to a cubic with controls (S+2K)/3 and (E+2K)/3. The
// flattened form samples the expanded (1-t)^2 S + 2t(1-t) K + t^2 E at n values of t after 0.
// Neither form adds S, which the polygon already ends with.
void AddQuadratic(VQ::TmpPolygon<float>& poly, Point s, Point k, Point e, float step, bool bezier) {
    if (bezier) {
        const float third = 0.33333334f;
        poly.Add(Point((s.x + 2 * k.x) * third, (s.y + 2 * k.y) * third));
        poly.Add(Point((e.x + 2 * k.x) * third, (e.y + 2 * k.y) * third));
        poly.Add(e);
        return;
    }
    const int n = FlattenSegments(Distance(e, k) + Distance(k, s), step);
    const float dt = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    for (int i = 0; i < n; ++i) {
        t += dt;
        poly.Add(Point(s.x + 2 * t * (k.x - s.x) + t * t * (s.x - 2 * k.x + e.x),
                       s.y + 2 * t * (k.y - s.y) + t * t * (s.y - 2 * k.y + e.y)));
    }
}

// The start point is not added. Flattened points are taken at t = 1/n through n/n.
void AddCubic(VQ::TmpPolygon<float>& poly, Point s, Point c1, Point c2, Point e, float step, bool bezier) {
    if (bezier) {
        poly.Add(c1);
        poly.Add(c2);
        poly.Add(e);
        return;
    }
    const int n = FlattenSegments(Distance(c1, s) + Distance(c2, c1) + Distance(e, c2), step);
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float u = 1.0f - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        poly.Add(Point(a * s.x + b * c1.x + c * c2.x + d * e.x, a * s.y + b * c1.y + c * c2.y + d * e.y));
    }
}

// One curve record at p with count points; the current point moves on.
void ConvertCurve(std::uint16_t type, const std::uint8_t* p, int count, VQ::TmpPolygon<float>& poly,
                  Point& current, float step, bool bezier) {
    if (type == kOutlineLine) {
        for (int i = 0; i < count; ++i) {
            const Point q = PointAt(p + 8 * i);
            if (bezier) {
                // In Bezier form a line becomes a cubic whose controls sit at its ends: current,
                // q, q.
                poly.Add(current);
                poly.Add(q);
            }
            poly.Add(q);
            current = q;
        }
    } else if (type == kOutlineQSpline) {
        // TrueType quadratics: count points give count - 1 pieces. Each piece has point i as
        // control and the midpoint to point i + 1 as end, except the last, which ends on the final
        // point. For example, q0, q1, q2 give pieces ending at mid(q0,q1) and at q2; a single
        // point adds nothing.
        for (int i = 0; i + 1 < count; ++i) {
            const Point k = PointAt(p + 8 * i);
            const Point next = PointAt(p + 8 * (i + 1));
            const Point e = i < count - 2 ? Point((k.x + next.x) / 2, (k.y + next.y) / 2) : next;
            AddQuadratic(poly, current, k, e, step, bezier);
            current = e;
        }
    } else {
        // Cubic records are taken in triples of control, control, end; a trailing one or two
        // points are ignored.
        for (int i = 0; i + 2 < count; i += 3) {
            const Point e = PointAt(p + 8 * (i + 2));
            AddCubic(poly, current, PointAt(p + 8 * i), PointAt(p + 8 * (i + 1)), e, step, bezier);
            current = e;
        }
    }
}

}  // namespace

// The header is 16 bytes: byte count, type, x, y. Each BeginContour needs its EndContour before
// the next one, since contourStart_ marks where the count is patched.
void NativeOutlineWriter::BeginContour(std::int32_t x, std::int32_t y) {
    contourStart_ = bytes_.size();
    PutU32(bytes_, 0);  // byte count, completed by EndContour
    PutU32(bytes_, kOutlinePolygon);
    PutU32(bytes_, static_cast<std::uint32_t>(x));
    PutU32(bytes_, static_cast<std::uint32_t>(y));
}

void NativeOutlineWriter::AddCurve(std::uint16_t type, std::span<const std::int32_t> xy) {
    PutU16(bytes_, type);
    // The count is the number of x, y pairs.
    PutU16(bytes_, static_cast<std::uint16_t>(xy.size() / 2));
    for (std::int32_t v : xy) PutU32(bytes_, static_cast<std::uint32_t>(v));
}

void NativeOutlineWriter::EndContour() {
    // The count covers the header too, so a contour with one line point is 16 + 4 + 8 = 28 bytes.
    const auto count = static_cast<std::uint32_t>(bytes_.size() - contourStart_);
    for (int i = 0; i < 4; ++i) bytes_[contourStart_ + i] = static_cast<std::uint8_t>(count >> (8 * i));
}

int FlattenSegments(float controlPolygonLength, float step) {
    // A zero, negative or NaN step falls back to 3.
    if (!(step > 0.0f)) step = 3.0f;
    // The cap below is tested as !(n < 4096), so an infinite or NaN quotient also takes it.
    const float n = controlPolygonLength / step;
    // A glyph's pieces are a few hundred pixels at most; the cap keeps a
    // nonsense outline from asking for millions of points.
    if (!(n < 4096.0f)) return 4096;
    // Truncates: 30 / 3 gives 10, and 4 / 3 gives 1.33, which is raised to 2.
    return n < 2.0f ? 2 : static_cast<int>(n);
}

bool ConvertNativeOutline(std::span<const std::uint8_t> bytes, float step, bool bezier,
                          VQ::TmpPolyPolygon<float>& out) {
    // An empty buffer succeeds and adds nothing.
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 16) return false;
        const std::uint32_t cb = U32At(bytes.data() + at);
        // The byte count must cover its own header and stay inside the buffer, so the record loop
        // never reads past the contour.
        if (cb < 16 || cb > bytes.size() - at || U32At(bytes.data() + at + 4) != kOutlinePolygon) return false;
        const std::uint8_t* contour = bytes.data() + at;
        VQ::TmpPolygon<float> poly(0, 100);
        Point current = PointAt(contour + 8);
        poly.Add(current);
        std::size_t c = 16;
        while (c < cb) {
            // c never passes cb, because each record's size was checked against what remains of
            // the contour.
            if (cb - c < 4) return false;
            const std::uint16_t type = U16At(contour + c);
            const std::size_t count = U16At(contour + c + 2);
            // count is at most 65535, so count * 8 cannot overflow.
            if (type < kOutlineLine || type > kOutlineCSpline || count * 8 > cb - c - 4) return false;
            ConvertCurve(type, contour + c + 4, static_cast<int>(count), poly, current, step, bezier);
            c += 4 + count * 8;
        }
        // A contour is added only once it has been read whole. A failure inside a contour drops
        // its partial polygon.
        out.Add(poly);
        at += cb;
    }
    return true;
}

}  // namespace platform

/*
 * Builds the label outline shapes by index and hands them out as closed vector paths or as saved
 * layer trees. Most outlines start as polylines: sampled polar radius functions, parametric
 * curves, stars, or corner lists placed by hand. Sampled ones pass through FillBox so their
 * extremes touch every side of the kBox square. StraightPath then turns the polyline into straight
 * cubic segments, except index 2, which PathOf builds from four true Bézier arcs. MakeOutlineShape
 * wraps a path in a new stroke basis, MakeOutlineShapeTree puts that into a root layer, and
 * WriteOutlineShapeFiles saves one tree per index.
 */
#include "document/label_outline_shapes.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/win_path.h"

namespace {

using Point = VQ::TmpPoint<float>;
using Outline = std::vector<Point>;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBox = static_cast<float>(kOutlineBox);
// Sampled outlines get 120 points, one every 3 degrees of angle or 1/120 of the curve parameter.
constexpr int kSamples = 120;

// A closed polyline as straight cubic segments (controls on the ends).
VQ::TmpPolygon<float> StraightPath(const Outline& points) {
    // Each vertex adds an anchor plus two controls, and a final anchor closes the path, so n
    // points give 3n + 1 entries (a triangle gives 10).
    VQ::TmpPolygon<float> bezier(static_cast<int>(points.size()) * 3 + 1, 16);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The modulo joins the last vertex back to the first, so the closing edge is emitted like
        // any other.
        const Point a = points[i], b = points[(i + 1) % points.size()];
        bezier.Add(a);
        bezier.Add(a);
        bezier.Add(b);
    }
    bezier.Add(points[0]);
    return bezier;
}

// The polyline stretched to fill the box exactly.
Outline FillBox(Outline points) {
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Each axis is scaled on its own, so aspect is not kept; for example x spanning -1..1 maps 0
    // to 500 when kBox is 1000.
    for (Point& p : points) p = {(p.x - x0) / (x1 - x0) * kBox, (p.y - y0) / (y1 - y0) * kBox};
    return points;
}

// Radius as a function of the angle (0 at the top, clockwise), around the centre.
Outline Polar(const std::function<float(float)>& radius) {
    Outline points;
    for (int i = 0; i < kSamples; ++i) {
        const float a = 2 * kPi * i / kSamples;
        const float r = radius(a);
        // y grows downward, so -cos puts angle 0 at the top and a = pi/2 at the right, which runs
        // clockwise on screen.
        points.push_back({r * std::sin(a), -r * std::cos(a)});
    }
    return FillBox(points);
}

// A parametric curve t in [0, 1).
Outline Curve(const std::function<Point(float)>& at) {
    Outline points;
    for (int i = 0; i < kSamples; ++i) points.push_back(at(static_cast<float>(i) / kSamples));
    return FillBox(points);
}

// Angular distance in (-pi, pi].
float AngleOff(float a, float centre) {
    // Adding 3*pi before fmod keeps the argument positive for the centres used here; a = 6.2,
    // centre = 0.1 gives about -0.19, the short way round.
    float d = std::fmod(a - centre + 3 * kPi, 2 * kPi) - kPi;
    return d;
}

// A bump of the given height over half-width w around the centre angle:
// pointed (ears of a cat) or round (ears of a bear).
float Bump(float a, float centre, float w, float height, bool pointed) {
    // d is the offset as a fraction of the half-width; at offset 0.15 with w = 0.3, d = 0.5, so
    // height 0.35 gives 0.175 pointed or about 0.30 round.
    const float d = std::fabs(AngleOff(a, centre)) / w;
    if (d >= 1) return 0;
    return pointed ? height * (1 - d) : height * std::sqrt(1 - d * d);
}

// Built directly in box coordinates, like the other unscaled outlines, so FillBox is not needed.
Outline Rectangle() { return {{0, 0}, {kBox, 0}, {kBox, kBox}, {0, kBox}}; }

Outline RoundedRectangle(float radius) {
    Outline points;
    const Point centres[4] = {{kBox - radius, radius}, {kBox - radius, kBox - radius}, {radius, kBox - radius},
                              {radius, radius}};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= 12; ++i) {
            // Corner 0 (top right) sweeps -pi/2..0, and each later corner starts a quarter turn
            // on, giving 13 points per corner and 52 in all. The gaps between corners become the
            // straight sides.
            const float a = (corner - 1) * kPi / 2 + kPi / 2 * i / 12;
            points.push_back({centres[corner].x + radius * std::cos(a), centres[corner].y + radius * std::sin(a)});
        }
    return points;
}

Outline Star(int tips, float inner) {
    Outline points;
    for (int i = 0; i < tips * 2; ++i) {
        // Tips and valleys alternate every pi/tips; the outer radius 1 lands on even indices,
        // starting at the top.
        const float a = kPi * i / tips;
        const float r = i % 2 == 0 ? 1.0f : inner;
        points.push_back({r * std::sin(a), -r * std::cos(a)});
    }
    return FillBox(points);
}

Outline Heart(float sharpness) {
    return Curve([=](float t) {
        const float a = 2 * kPi * t;
        const float s = std::sin(a);
        // Follows the well-known 16 sin^3 heart curve; sharpness scales the cos(2a) term, and 1.0
        // gives the usual form.
        return Point{16 * s * s * s, -(13 * std::cos(a) - 5 * sharpness * std::cos(2 * a) - 2 * std::cos(3 * a) -
                                       std::cos(4 * a))};
    });
}

Outline Balloon() {
    // An ellipse whose rim runs out into a tail at the lower left.
    Outline points;
    for (int i = 0; i < kSamples; ++i) {
        const float a = 2 * kPi * i / kSamples;
        Point p{0.5f * std::cos(a), 0.36f * std::sin(a)};
        // The tail is centred at 2.1 rad, which with y downward lies at the lower left, and fades
        // out 0.18 rad to either side.
        const float tail = Bump(a, 2.1f, 0.18f, 1.0f, true);
        p.x -= 0.25f * tail;
        p.y += 0.45f * tail;
        points.push_back(p);
    }
    return FillBox(points);
}

Outline ZigzagRectangle(int teeth) {
    Outline points;
    const float step = kBox / teeth, depth = kBox * 0.04f;
    // Each side has `teeth` points, and odd ones are pushed inward by 4% of the box; with 24 teeth
    // the step is about 41.7.
    for (int i = 0; i < teeth; ++i) points.push_back({i * step, i % 2 ? depth : 0});
    for (int i = 0; i < teeth; ++i) points.push_back({kBox - (i % 2 ? depth : 0), i * step});
    for (int i = 0; i < teeth; ++i) points.push_back({kBox - i * step, kBox - (i % 2 ? depth : 0)});
    for (int i = 0; i < teeth; ++i) points.push_back({i % 2 ? depth : 0, kBox - i * step});
    return FillBox(points);
}

Outline Barrel() {
    Outline points;
    const int n = 40;
    for (int i = 0; i <= n; ++i) {  // right side bulges out
        const float t = static_cast<float>(i) / n;
        // At t = 0 or 1, x is 900 of a 1000 box; at t = 0.5 it reaches 1000, so only the middle
        // touches the sides.
        points.push_back({kBox - 0.1f * kBox * (1 - std::sin(kPi * t)), t * kBox});
    }
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / n;
        points.push_back({0.1f * kBox * (1 - std::sin(kPi * t)), kBox - t * kBox});
    }
    return FillBox(points);
}

Outline Ticket() {
    // A rectangle with half-round notches in the middle of both short sides.
    Outline points{{0, 0}, {kBox, 0}};
    const float r = kBox * 0.08f;
    for (int i = 0; i <= 16; ++i) {
        // The angle runs from -pi/2 to -3pi/2, so cos is never positive and the notch of radius 80
        // cuts inward from the right edge.
        const float a = -kPi / 2 - kPi * i / 16;
        points.push_back({kBox + r * std::cos(a), kBox / 2 + r * std::sin(a)});
    }
    points.push_back({kBox, kBox});
    points.push_back({0, kBox});
    for (int i = 0; i <= 16; ++i) {
        // The angle runs from pi/2 down to -pi/2, so the left notch also bites inward.
        const float a = kPi / 2 - kPi * i / 16;
        points.push_back({r * std::cos(a), kBox / 2 + r * std::sin(a)});
    }
    return points;
}

Outline FoldedCard(bool across) {
    // Two panels with small notches marking the fold.
    const float n = kBox * 0.03f, h = kBox / 2;
    // across puts V notches, 30 deep, at mid-width on the top and bottom edges; otherwise they sit
    // at mid-height on the right and left edges.
    if (across)
        return {{0, 0}, {h - n, 0}, {h, n}, {h + n, 0}, {kBox, 0}, {kBox, kBox}, {h + n, kBox}, {h, kBox - n},
                {h - n, kBox}, {0, kBox}};
    return {{0, 0}, {kBox, 0}, {kBox, h - n}, {kBox - n, h}, {kBox, h + n}, {kBox, kBox}, {0, kBox}, {0, h + n},
            {n, h}, {0, h - n}};
}

Outline IndexTab(bool vertical) {
    const float t = kBox * 0.15f;
    // The tab rises above the body (which starts at 15% height) between 20% and 60% of the width,
    // with slanted shoulders.
    Outline horizontal{{0, t}, {kBox * 0.2f, t}, {kBox * 0.25f, 0}, {kBox * 0.55f, 0}, {kBox * 0.6f, t},
                       {kBox, t},  {kBox, kBox},      {0, kBox}};
    if (!vertical) return horizontal;
    Outline turned;
    // (x, y) -> (kBox - y, x) is a quarter turn that moves the tab to the right side.
    for (const Point& p : horizontal) turned.push_back({kBox - p.y, p.x});
    return FillBox(turned);
}

Outline HalfMoon() {
    Outline points;
    for (int i = 0; i <= 60; ++i) {
        // Angles pi..2pi with y downward trace the upper half of a circle; the flat edge at the
        // bottom closes it, and FillBox stretches the 2:1 half to the full square.
        const float a = kPi + kPi * i / 60;
        points.push_back({std::cos(a), std::sin(a)});
    }
    return FillBox(points);
}

// Each silhouette is a base radius plus Bump ears or features, using angles measured from the top
// and running clockwise.
Outline Animal(int kind) {
    switch (kind) {
        case 0:  // duck: body with a head to the upper left and a tail
            return Polar([](float a) {
                return 0.6f + Bump(a, -0.9f, 0.55f, 0.35f, false) + Bump(a, -1.7f, 0.12f, 0.3f, true) +
                       Bump(a, 1.6f, 0.25f, 0.2f, true);
            });
        case 1:  // cat: round head, pointed ears
            return Polar([](float a) {
                return 0.7f + Bump(a, -0.6f, 0.3f, 0.35f, true) + Bump(a, 0.6f, 0.3f, 0.35f, true);
            });
        case 2:  // rabbit: long ears
            return Polar([](float a) {
                return 0.55f + Bump(a, -0.3f, 0.16f, 0.8f, false) + Bump(a, 0.3f, 0.16f, 0.8f, false);
            });
        default:  // bear: round ears
            return Polar([](float a) {
                return 0.7f + Bump(a, -0.75f, 0.32f, 0.22f, false) + Bump(a, 0.75f, 0.32f, 0.22f, false);
            });
    }
}

Outline OutlineOf(int index) {
    switch (index) {
        case 0: return Rectangle();
        case 1: return RoundedRectangle(kBox * 0.08f);
        // The polyline for the ellipse index; PathOf does not use it.
        case 2: return Polar([](float) { return 1.0f; });
        case 3: return Star(4, 0.92f);  // an octagon, offered by no list entry
        case 4: return Star(5, 0.42f);
        // |cos 4a| has period pi/4, so the rim has 8 scallops between radii 0.75 and 1.
        case 5: return Polar([](float a) { return 0.75f + 0.25f * std::fabs(std::cos(4 * a)); });
        case 6: return Balloon();
        case 7: return Curve([](float t) {  // diamond with inward curved sides
            const float a = 2 * kPi * t;
            const float c = std::cos(a), s = std::sin(a);
            // The exponent 1.6 on the signed cosine and sine pulls the sides in between the four
            // axis points.
            return Point{std::copysign(std::pow(std::fabs(c), 1.6f), c), std::copysign(std::pow(std::fabs(s), 1.6f), s)};
        });
        case 8: return Heart(1.4f);
        case 9: return ZigzagRectangle(24);
        case 10: return Star(24, 0.88f);
        case 11: return Polar([](float a) { return 1 + 0.05f * std::sin(3 * a) + 0.04f * std::cos(5 * a); });
        case 12: return {{kBox / 2, 0}, {kBox, kBox / 2}, {kBox / 2, kBox}, {0, kBox / 2}};
        case 13: return Polar([](float a) { return 1 + 0.07f * std::sin(2 * a + 0.5f) + 0.03f * std::cos(7 * a); });
        case 14: return Heart(1.0f);
        case 15: return Animal(0);
        case 16: return Animal(1);
        case 17: return Animal(2);
        case 18: return Animal(3);
        // |sin(3.5a + 0.2)| has period pi/3.5, giving 7 lobes around the rim.
        case 19: return Polar([](float a) { return 0.82f + 0.18f * std::fabs(std::sin(3.5f * a + 0.2f)); });
        case 20: return Star(6, 0.55f);
        case 21: return Heart(0.6f);
        case 22: return Barrel();
        case 23: return {{0, 0}, {kBox * 0.85f, 0}, {kBox, kBox * 0.15f}, {kBox, kBox}, {0, kBox}};
        case 24: return IndexTab(false);
        case 25: return FoldedCard(true);
        case 26: return FoldedCard(false);
        case 27: return Ticket();
        case 28: return IndexTab(true);
        case 29: return HalfMoon();
        case 30: return {{kBox * 0.15f, 0}, {kBox * 0.85f, 0}, {kBox, kBox}, {0, kBox}};
        // Indices outside 0..30 give an empty outline.
        default: return {};
    }
}

// Ellipse and rectangles keep exact curves; the others are fine polylines.
VQ::TmpPolygon<float> PathOf(int index) {
    if (index == 2) {
        // 0.5522848 is the standard cubic-Bezier circle constant, scaled here by the radius
        // kBox/2.
        constexpr float k = 0.5522848f * kBox / 2;
        const float c = kBox / 2;
        VQ::TmpPolygon<float> b(13, 4);
        // Four arcs of three entries each, plus the repeated start, make 13 entries in the
        // StraightPath layout; the path starts at the top centre and runs clockwise.
        const Point pts[13] = {{c, 0},        {c + k, 0},        {kBox, c - k}, {kBox, c},     {kBox, c + k},
                               {c + k, kBox}, {c, kBox},         {c - k, kBox}, {0, c + k},    {0, c},
                               {0, c - k},    {c - k, 0},        {c, 0}};
        for (const Point& p : pts) b.Add(p);
        return b;
    }
    return StraightPath(OutlineOf(index));
}

}  // namespace

VQ::FStroke::Basis* MakeOutlineShape(int index) {
    // The range check keeps PathOf and OutlineOf from being reached with an index that has no
    // outline. The caller owns the returned basis.
    if (index < 0 || index >= kOutlineShapeCount) return nullptr;
    auto* shape = new VQ::FStroke::Basis(nullptr, 0);
    AddClosedBezierPath(*shape, PathOf(index));
    return shape;
}

VQ::FBitmapRoot* MakeOutlineShapeTree(int index) {
    // The unique_ptr frees the shape if the root cannot be made; it is released only when it is
    // passed to AddVectorLayer.
    std::unique_ptr<VQ::FStroke::Basis> shape(MakeOutlineShape(index));
    if (!shape) return nullptr;
    VQ::FBitmapRoot* root = VQ::NewRootLayer(kOutlineBox, kOutlineBox);
    if (!root) return nullptr;
    root->AddVectorLayer(shape.release());
    return root;
}

bool WriteOutlineShapeFiles(const std::string& systemFolder) {
    for (int n = 0; n < kOutlineShapeCount; ++n) {
        std::unique_ptr<VQ::FBitmapRoot> tree(MakeOutlineShapeTree(n));
        char name[32];
        // Names run from LabelFormat0.INI to LabelFormat30.INI, which the 32-byte buffer holds
        // easily.
        std::snprintf(name, sizeof name, "LabelFormat%d.INI", n);
        const bool ok = tree && WriteFileSafely(platform::JoinPath(systemFolder, name), [&](VQ::ARCBase& archive) {
                                    tree->SaveVqf(archive, nullptr, nullptr, 0, 0, 2, -1, nullptr, false);
                                }) == SaveResult::Ok;
        // Stops at the first tree or file that fails; files already written for lower indices stay
        // in place.
        if (!ok) return false;
    }
    return true;
}

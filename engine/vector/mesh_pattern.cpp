/*
 * Builds the preset mesh grids in the unit square and the outlines drawn from them. Build looks up
 * an entry. Entries -1 to 27 place the four anchors of one cell from kCornerSets and straighten
 * its handles. Entries 28 to 79 run a generator that writes rows of nodes, and either kind then
 * applies its mirror, turn and straighten operations in table order. The finished grid is blended
 * point by point with a flat grid of the same size by strength, so every step must keep the Grid
 * layout of (cols + 1) x (rows + 1) nodes with five points each. Fill walks the outer ring of a
 * built grid into one closed path.
 */
#include "engine/vector/mesh_pattern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace VQ::MeshPattern {
namespace {

using P = TmpPoint<float>;

// Handle length, relative to the radius, of a cubic quarter circle; Arch uses it as its
// quarter-circle control points and generators 19 to 21 place arc handles with it.
constexpr float kCircle = 0.5522847f;
constexpr float kA = (1.0f - kCircle) / 2.0f;
// Marker far outside the unit square; SetRow and Mapped test only the x of a point against it, so
// a point meant as unset needs kUnset as its x.
constexpr float kUnset = -99.0f;

// One preset: a corner set (0 to 6) or a generator (1 to 25), and up to four
// operations ending at 0.
struct Preset {
    // An index into kCornerSets for corner entries or into kGenerators for generated entries;
    // which one depends only on the entry's range in Build.
    int source;
    // Trailing slots of a shorter brace list are zero, which is what stops ApplyAll.
    std::array<int, 4> ops;
};

// The four anchors of a set go to top-left, top-right, bottom-left and bottom-right in that order;
// set 0 is the flat square.
constexpr std::array<std::array<P, 4>, 7> kCornerSets = {{
    {P{0, 0}, P{1, 0}, P{0, 1}, P{1, 1}},
    {P{0, 0.53f}, P{1, 0}, P{0, 1}, P{1, 1}},
    {P{0, 0.28f}, P{0.82f, 0}, P{0.24f, 0.78f}, P{1, 1}},
    {P{0, 0}, P{1, 0}, P{0.37f, 1}, P{0.63f, 1}},
    {P{0, 0}, P{1, 0}, P{0.24f, 1}, P{0.76f, 1}},
    {P{0.46f, 0}, P{1, 0}, P{0, 1}, P{0.54f, 1}},
    {P{0, 0.72f}, P{1, 0}, P{0, 1}, P{1, 0.78f}},
}};

// Entries -1 to 27.
constexpr std::array<Preset, 29> kCornerPresets = {{
    {0, {}},        {1, {}},        {1, {1}},       {1, {2}},       {1, {1, 2}},    {2, {}},
    {2, {1}},       {2, {2}},       {2, {1, 2}},    {3, {}},        {3, {2}},       {3, {3}},
    {3, {4}},       {1, {4}},       {1, {4, 1}},    {1, {3, 1}},    {1, {3}},       {5, {}},
    {5, {1}},       {4, {}},        {4, {2}},       {5, {4, 2}},    {5, {3}},       {4, {3}},
    {4, {4}},       {6, {}},        {6, {1}},       {6, {1, 2}},    {6, {2}},
}};

// Entries 28 to 79.
constexpr std::array<Preset, 52> kGeneratedPresets = {{
    {1, {5, 6}},     {1, {5, 6, 2}},  {2, {5, 6}},     {3, {5, 6}},     {4, {6}},        {4, {6, 2}},
    {5, {6}},        {5, {6, 2}},     {6, {6}},        {6, {6, 1}},     {6, {6, 1, 2}},  {6, {6, 2}},
    {7, {6}},        {8, {6}},        {7, {6, 2}},     {8, {6, 2}},     {9, {6}},        {10, {6}},
    {11, {6}},       {11, {6, 1}},    {12, {6}},       {12, {6, 1}},    {12, {6, 2}},    {12, {6, 2, 1}},
    {13, {6}},       {13, {6, 2}},    {14, {6}},       {14, {6, 2}},    {15, {6}},       {15, {6, 1}},
    {16, {6}},       {16, {6, 2}},    {17, {6}},       {17, {6, 2}},    {18, {6, 1}},    {18, {6}},
    {19, {6}},       {19, {6, 2}},    {20, {6}},       {21, {6}},       {22, {6}},       {22, {6, 1}},
    {23, {6}},       {23, {6, 1}},    {13, {6, 3}},    {13, {6, 4}},    {24, {6}},       {24, {6, 2}},
    {24, {6, 3}},    {24, {6, 4}},    {25, {6, 3}},    {25, {6, 4}},
}};

// Seven y values per row at x = 0, 1/6, ... 1 (top row, bottom row).
struct CurveRows {
    std::array<float, 7> top;
    std::array<float, 7> bottom;
};
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr CurveRows kCurve4 = {{0.5f, 0.5f, 0, 0, 0, 0.5f, 0.5f}, {1, 1, 1, 1, 1, 1, 1}};
constexpr CurveRows kCurve5 = {{0, 0, 0, 0, 0, 0, 0}, {1, 1, 0.5f, 0.5f, 0.5f, 1, 1}};
constexpr CurveRows kCurve6 = {{0, 0, 0, 0, 0, 0, 0}, {1, 1, 0.88f, 0.5f, 0.1f, 0.1f, 0.1f}};
constexpr CurveRows kCurve7 = {{0, 0, 0, 0, 0, 0, 0}, {0.6f, 1, 1, 1, 1, 1, 0.6f}};
constexpr CurveRows kCurve8 = {{0, 0, 0, 0, 0, 0, 0}, {1, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 1}};
constexpr CurveRows kCurve9 = {{0, kThird, kThird, kThird, kThird, kThird, 0},
                               {1, kTwoThirds, kTwoThirds, kTwoThirds, kTwoThirds, kTwoThirds, 1}};
constexpr CurveRows kCurve11 = {{0.38f, 0.38f, 0.4f, 0.28f, 0.16f, 0, 0}, {0.62f, 0.62f, 0.6f, 0.72f, 0.84f, 1, 1}};
constexpr CurveRows kCurve12 = {{0.34f, 0.44f, 0.47f, 0.47f, 0.47f, 0.4f, 0}, {0.72f, 0.84f, 1, 1, 1, 1, 0.9f}};
constexpr CurveRows kCurve13 = {{0.4f, 0, 0, 0, 0, 0, 0.4f}, {1, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 1}};
constexpr CurveRows kCurve14 = {{0.06f, 0.25f, 0.32f, 0.16f, 0, 0, 0.1f}, {0.9f, 1, 1, 0.84f, 0.68f, 0.75f, 0.94f}};

// A node of a row as written in the tables: left handle, anchor, right
// handle; kUnset leaves a handle alone.
struct RowNode {
    P left{kUnset, kUnset};
    P anchor;
    P right{kUnset, kUnset};
};

// Sizes the point store for (cols + 1) x (rows + 1) nodes and zeroes every point, so a 2 x 1 grid
// holds 3 * 2 * 5 = 30 points. Any handle that is never written later stays at (0, 0).
void Reset(Grid& g, int cols, int rows) {
    g.cols = cols;
    g.rows = rows;
    g.points.assign(static_cast<std::size_t>((cols + 1) * (rows + 1) * kPointsPerNode), P{});
}

// Writes at most cols + 1 nodes: extra nodes are ignored and nodes beyond a short list keep their
// previous points. An unset handle keeps whatever Reset or an earlier write left there.
void SetRow(Grid& g, int row, const std::vector<RowNode>& nodes) {
    for (int c = 0; c <= g.cols && c < static_cast<int>(nodes.size()); ++c) {
        const RowNode& n = nodes[static_cast<std::size_t>(c)];
        g.At(row, c, kAnchor) = n.anchor;
        if (n.left.x != kUnset) g.At(row, c, kLeft) = n.left;
        if (n.right.x != kUnset) g.At(row, c, kRight) = n.right;
    }
}

// Turns seven values into three nodes spread over x0 to x0 + xs. y[0], y[3] and y[6] become the
// anchors, y[1] and y[4] right handles, and y[2] and y[5] left handles, each at a sixth of the
// span. The outer handles stay unset.
std::vector<RowNode> CurveRow(const std::array<float, 7>& y, float x0, float xs) {
    auto x = [&](float t) { return x0 + xs * t; };
    return {RowNode{{kUnset, kUnset}, {x(0), y[0]}, {x(1.0f / 6), y[1]}},
            RowNode{{x(kThird), y[2]}, {x(0.5f), y[3]}, {x(kTwoThirds), y[4]}},
            RowNode{{x(5.0f / 6), y[5]}, {x(1), y[6]}, {kUnset, kUnset}}};
}

// One row of two cells, from the top and bottom lists of a CurveRows table.
void Curve(Grid& g, const CurveRows& c) {
    Reset(g, 2, 1);
    SetRow(g, 0, CurveRow(c.top, 0, 1));
    SetRow(g, 1, CurveRow(c.bottom, 0, 1));
}

// Scales each set point by s and then moves it by (dx, dy); unset handles pass through unchanged.
// For example, with s = 0.8 and dx = dy = 0.1, the anchor (0.5, 0) becomes (0.5, 0.1).
std::vector<RowNode> Mapped(std::vector<RowNode> row, float s, float dx, float dy) {
    auto map = [&](P& p) {
        if (p.x != kUnset) p = P{s * p.x + dx, s * p.y + dy};
    };
    for (RowNode& n : row) {
        map(n.left);
        map(n.anchor);
        map(n.right);
    }
    return row;
}

// Lays out 2 * count + 1 evenly spaced nodes whose y alternates between base and base + 0.3, with
// flat handles a third of a step to each side. For count = 3 the step is h = 1/6, so the node at x
// = 1/6 sits at base + 0.3 with handles at x = 1/6 ± 1/18.
std::vector<RowNode> Wave(int count, float base) {
    const float h = 1.0f / static_cast<float>(2 * count);
    std::vector<RowNode> row;
    for (int i = 0; i <= 2 * count; ++i) {
        const float x = h * static_cast<float>(i);
        const float y = (i % 2 == 0) ? base : base + 0.3f;
        row.push_back(RowNode{{x - h / 3, y}, {x, y}, {x + h / 3, y}});
    }
    return row;
}

// Builds a one-cell band from an outer arc and an inner copy at 0.6 of its size. It turns both by
// -120 degrees and then stretches all eight points so they span the unit square.
void Arch(Grid& g, bool inverted) {
    // The first two thirds of a quarter circle, split by de Casteljau.
    const P q[4] = {{1, 0}, {1, kCircle}, {kCircle, 1}, {0, 1}};
    // Splitting at t = 2/3 gives q[0], a1, a2, a3 as the control points of the curve's first two
    // thirds.
    const float t = kTwoThirds;
    auto lerp = [t](P a, P b) { return P{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
    const P a1 = lerp(q[0], q[1]), b1 = lerp(q[1], q[2]), c1 = lerp(q[2], q[3]);
    const P a2 = lerp(a1, b1), b2 = lerp(b1, c1);
    const P a3 = lerp(a2, b2);
    std::array<P, 8> pts = {q[0], a1, a2, a3};
    // A turn of -120 degrees in radians. For example, q[0] = (1, 0) becomes (-0.5, -0.866), and
    // its inner copy becomes (-0.3, -0.52).
    const double turn = -(60.0 / 2 + 90.0) * 3.14159265358979323846 / 180.0;
    const float cs = static_cast<float>(std::cos(turn)), sn = static_cast<float>(std::sin(turn));
    for (int i = 0; i < 4; ++i) {
        const P p = pts[static_cast<std::size_t>(i)];
        pts[static_cast<std::size_t>(i)] = P{p.x * cs - p.y * sn, p.x * sn + p.y * cs};
        pts[static_cast<std::size_t>(i + 4)] =
            P{pts[static_cast<std::size_t>(i)].x * 0.6f, pts[static_cast<std::size_t>(i)].y * 0.6f};
    }
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const P& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Divides by the spans of the turned points; after this the eight points reach 0 and 1 on both
    // axes.
    for (P& p : pts) p = P{(p.x - minX) / (maxX - minX), (p.y - minY) / (maxY - minY)};
    std::size_t first = 0, second = 4;
    // Moves the outer arc down until its largest y is 1 and the inner arc up by its smallest y,
    // limited to 1. It then swaps which set feeds row 0.
    if (inverted) {
        float outerMax = pts[0].y, innerMin = pts[4].y;
        for (int i = 0; i < 4; ++i) {
            outerMax = std::max(outerMax, pts[static_cast<std::size_t>(i)].y);
            innerMin = std::min(innerMin, pts[static_cast<std::size_t>(i + 4)].y);
        }
        const float down = 1.0f - outerMax, up = std::min(1.0f, innerMin);
        for (int i = 0; i < 4; ++i) {
            pts[static_cast<std::size_t>(i)].y += down;
            pts[static_cast<std::size_t>(i + 4)].y -= up;
        }
        std::swap(first, second);
    }
    // Row 0 takes points first to first + 3 and row 1 takes second to second + 3; only the inner
    // handles between the two nodes are set.
    Reset(g, 1, 1);
    for (int r = 0; r < 2; ++r) {
        const std::size_t o = r == 0 ? first : second;
        g.At(r, 0, kAnchor) = pts[o];
        g.At(r, 0, kRight) = pts[o + 1];
        g.At(r, 1, kLeft) = pts[o + 2];
        g.At(r, 1, kAnchor) = pts[o + 3];
    }
}

// A grid of cols x 1 cells from its two rows.
void Rows(Grid& g, int cols, const std::vector<RowNode>& top, const std::vector<RowNode>& bottom) {
    Reset(g, cols, 1);
    SetRow(g, 0, top);
    SetRow(g, 1, bottom);
}

// Two rows of the same shape, the second the first mapped.
void Band(Grid& g, int cols, const std::vector<RowNode>& top, float s, float dx, float dy) {
    Rows(g, cols, top, Mapped(top, s, dx, dy));
}

using Generator = void (*)(Grid&);

// Generators 1 to 25 (none at 0).
const std::array<Generator, 26> kGenerators = {{
    nullptr,
    [](Grid& g) {  // 1
        // Generators 1 to 3 set anchors only, so their presets start with op 5 to give them
        // horizontal handles.
        Rows(g, 2, {{.anchor = {0, 0.3f}}, {.anchor = {0.5f, 0}}, {.anchor = {1, 0.3f}}},
             {{.anchor = {0, 1}}, {.anchor = {0.5f, 0.7f}}, {.anchor = {1, 1}}});
    },
    [](Grid& g) {  // 2
        Rows(g, 3, {{.anchor = {0, 0.35f}}, {.anchor = {0.35f, 0}}, {.anchor = {0.65f, 0}}, {.anchor = {1, 0.35f}}},
             {{.anchor = {0, 0.65f}}, {.anchor = {0.35f, 1}}, {.anchor = {0.65f, 1}}, {.anchor = {1, 0.65f}}});
    },
    [](Grid& g) {  // 3
        Rows(g, 2, {{.anchor = {0, 0.5f}}, {.anchor = {0.5f, 0}}, {.anchor = {1, 0.5f}}},
             {{.anchor = {0, 0.5f}}, {.anchor = {0.5f, 1}}, {.anchor = {1, 0.5f}}});
    },
    [](Grid& g) { Curve(g, kCurve4); },
    [](Grid& g) { Curve(g, kCurve5); },
    [](Grid& g) { Curve(g, kCurve6); },
    [](Grid& g) { Curve(g, kCurve7); },
    [](Grid& g) { Curve(g, kCurve8); },
    [](Grid& g) { Curve(g, kCurve9); },
    [](Grid& g) {  // 10
        Rows(g, 2,
             {{{kUnset, kUnset}, {0, 0.38f}, {0.1f, 0.19f}},
              {{0.27f, 0}, {0.5f, 0}, {0.77f, 0}},
              {{0.9f, 0.19f}, {1, 0.38f}, {kUnset, kUnset}}},
             {{{kUnset, kUnset}, {0, 0.62f}, {0.1f, 0.81f}},
              {{0.27f, 1}, {0.5f, 1}, {0.77f, 1}},
              {{0.9f, 0.81f}, {1, 0.62f}, {kUnset, kUnset}}});
    },
    [](Grid& g) { Curve(g, kCurve11); },
    [](Grid& g) { Curve(g, kCurve12); },
    [](Grid& g) { Curve(g, kCurve13); },
    [](Grid& g) { Curve(g, kCurve14); },
    [](Grid& g) {  // 15
        // Band with s = 1 and dy = 0.84 repeats the top row 0.84 lower.
        Band(g, 4,
             {{{kUnset, kUnset}, {0, 0.16f}, {0.03f, 0}},
              {{0.08f, 0}, {0.16f, 0}, {0.24f, 0}},
              {{0.38f, 0.16f}, {0.5f, 0.16f}, {0.53f, 0}},
              {{0.58f, 0}, {0.66f, 0}, {0.74f, 0}},
              {{0.88f, 0.16f}, {1, 0.16f}, {kUnset, kUnset}}},
             1, 0, 0.84f);
    },
    [](Grid& g) { Rows(g, 6, Wave(3, 0), Wave(3, 0.7f)); },
    [](Grid& g) {  // 17
        Rows(g, 4,
             {{{kUnset, kUnset}, {0.21f, 0}, {0.26f, 0.04f}},
              {{0.3f, 0.07f}, {0.35f, 0.07f}, {0.4f, 0.07f}},
              {{0.45f, 0}, {0.5f, 0}, {0.55f, 0}},
              {{0.6f, 0.07f}, {0.65f, 0.07f}, {0.7f, 0.07f}},
              {{0.74f, 0.04f}, {0.79f, 0}, {kUnset, kUnset}}},
             {{{kUnset, kUnset}, {0, 0.93f}, {0.08f, 1}},
              {{0.13f, 1}, {0.21f, 1}, {0.35f, 1}},
              {{0.39f, 0.9f}, {0.5f, 0.83f}, {0.61f, 0.9f}},
              {{0.65f, 1}, {0.79f, 1}, {0.87f, 1}},
              {{0.92f, 1}, {1, 0.93f}, {kUnset, kUnset}}});
    },
    [](Grid& g) { Rows(g, 2, CurveRow(kCurve14.top, 0.25f, 0.75f), CurveRow(kCurve14.bottom, 0, 0.75f)); },
    [](Grid& g) {  // 19
        // The bottom row is the top arc scaled by 0.8 and moved by (0.1, 0.2), so it runs inside
        // the top arc.
        Band(g, 2,
             {{{kUnset, kUnset}, {0, 1}, {0, 1 - kCircle}},
              {{kA, 0}, {0.5f, 0}, {1 - kA, 0}},
              {{1, 1 - kCircle}, {1, 1}, {kUnset, kUnset}}},
             0.8f, 0.1f, 0.2f);
    },
    [](Grid& g) {  // 20
        // Five nodes around a circle of radius 0.5 that start and end at (0, 0.5). The bottom row
        // is the same circle at 0.8 size, centred on the same point, which makes a ring.
        Band(g, 4,
             {{{kUnset, kUnset}, {0, 0.5f}, {0, kA}},
              {{kA, 0}, {0.5f, 0}, {1 - kA, 0}},
              {{1, kA}, {1, 0.5f}, {1, 1 - kA}},
              {{1 - kA, 1}, {0.5f, 1}, {kA, 1}},
              {{0, 1 - kA}, {0, 0.5f}, {kUnset, kUnset}}},
             0.8f, 0.1f, 0.1f);
    },
    [](Grid& g) {  // 21
        Rows(g, 2,
             {{{kUnset, kUnset}, {0, 0.5f}, {0, kA}},
              {{kA, 0}, {0.5f, 0}, {1 - kA, 0}},
              {{1, kA}, {1, 0.5f}, {kUnset, kUnset}}},
             {{{kUnset, kUnset}, {0, 0.5f}, {0, 1 - kA}},
              {{kA, 1}, {0.5f, 1}, {1 - kA, 1}},
              {{1, 1 - kA}, {1, 0.5f}, {kUnset, kUnset}}});
    },
    [](Grid& g) {  // 22
        Rows(g, 2,
             {{{kUnset, kUnset}, {0, 0.5f}, {0, 0.19f}},
              {{0.27f, 0}, {0.5f, 0}, {kTwoThirds, 0}},
              {{5.0f / 6, 0}, {1, 0}, {kUnset, kUnset}}},
             {{{kUnset, kUnset}, {0, 0.5f}, {0, 0.81f}},
              {{0.27f, 1}, {0.5f, 1}, {kTwoThirds, 1}},
              {{5.0f / 6, 1}, {1, 1}, {kUnset, kUnset}}});
    },
    [](Grid& g) {  // 23
        // A single cell whose rows hold two nodes each, with handles at thirds of the cell's
        // width.
        Rows(g, 1, {{{kUnset, kUnset}, {0, kThird}, {kThird, kThird}}, {{kTwoThirds, kThird}, {1, 0}, {kUnset, kUnset}}},
             {{{kUnset, kUnset}, {0, kTwoThirds}, {kThird, kTwoThirds}},
              {{kTwoThirds, kTwoThirds}, {1, 1}, {kUnset, kUnset}}});
    },
    [](Grid& g) { Arch(g, false); },
    [](Grid& g) { Arch(g, true); },
}};

// Gen values outside 1 to 25 leave the grid as it was.
void Generate(Grid& g, int gen) {
    if (gen < 1 || gen >= static_cast<int>(kGenerators.size())) return;
    kGenerators[static_cast<std::size_t>(gen)](g);
}

// Works on a copy so that reads from g never see nodes already moved. Column c moves to cols - c,
// and because the direction reverses, left and right handles trade places while up and down stay
// put.
void MirrorX(Grid& g) {
    Grid out = g;
    for (int r = 0; r <= g.rows; ++r) {
        for (int c = 0; c <= g.cols; ++c) {
            auto flip = [](P p) { return P{1 - p.x, p.y}; };
            const int nc = g.cols - c;
            out.At(r, nc, kAnchor) = flip(g.At(r, c, kAnchor));
            out.At(r, nc, kUp) = flip(g.At(r, c, kUp));
            out.At(r, nc, kDown) = flip(g.At(r, c, kDown));
            out.At(r, nc, kLeft) = flip(g.At(r, c, kRight));
            out.At(r, nc, kRight) = flip(g.At(r, c, kLeft));
        }
    }
    g = std::move(out);
}

// Row r moves to rows - r, and up and down handles trade places.
void MirrorY(Grid& g) {
    Grid out = g;
    for (int r = 0; r <= g.rows; ++r) {
        for (int c = 0; c <= g.cols; ++c) {
            auto flip = [](P p) { return P{p.x, 1 - p.y}; };
            const int nr = g.rows - r;
            out.At(nr, c, kAnchor) = flip(g.At(r, c, kAnchor));
            out.At(nr, c, kLeft) = flip(g.At(r, c, kLeft));
            out.At(nr, c, kRight) = flip(g.At(r, c, kRight));
            out.At(nr, c, kUp) = flip(g.At(r, c, kDown));
            out.At(nr, c, kDown) = flip(g.At(r, c, kUp));
        }
    }
    g = std::move(out);
}

// clockwise: (x, y) -> (1 - y, x); otherwise (x, y) -> (y, 1 - x).
void Turn(Grid& g, bool clockwise) {
    // The new grid has the old rows as its columns. The generated flag is copied because Reset
    // does not touch it.
    Grid out;
    Reset(out, g.rows, g.cols);
    out.generated = g.generated;
    for (int r = 0; r <= g.rows; ++r) {
        for (int c = 0; c <= g.cols; ++c) {
            auto turn = [clockwise](P p) { return clockwise ? P{1 - p.y, p.x} : P{p.y, 1 - p.x}; };
            if (clockwise) {
                // A node moves from (r, c) to (c, rows - r), so the top-left corner ends at the
                // top-right. An up handle, which pointed toward a smaller y, now points toward a
                // larger x and becomes the right handle.
                const int nr = c, nc = g.rows - r;
                out.At(nr, nc, kAnchor) = turn(g.At(r, c, kAnchor));
                out.At(nr, nc, kRight) = turn(g.At(r, c, kUp));
                out.At(nr, nc, kDown) = turn(g.At(r, c, kRight));
                out.At(nr, nc, kLeft) = turn(g.At(r, c, kDown));
                out.At(nr, nc, kUp) = turn(g.At(r, c, kLeft));
            } else {
                // A node moves from (r, c) to (cols - c, r); each handle turns one place the other
                // way.
                const int nr = g.cols - c, nc = r;
                out.At(nr, nc, kAnchor) = turn(g.At(r, c, kAnchor));
                out.At(nr, nc, kLeft) = turn(g.At(r, c, kUp));
                out.At(nr, nc, kUp) = turn(g.At(r, c, kRight));
                out.At(nr, nc, kRight) = turn(g.At(r, c, kDown));
                out.At(nr, nc, kDown) = turn(g.At(r, c, kLeft));
            }
        }
    }
    g = std::move(out);
}

// The point one third of the way from a to b; for a = (0, 0.53) and b = (1, 0) it is about (0.333,
// 0.353).
P Third(P a, P b) { return P{(2 * a.x + b.x) / 3, (2 * a.y + b.y) / 3}; }

// Makes each segment along a row a straight line with its handles at thirds. The left handle of
// column 0 and the right handle of the last column are not touched.
void StraightenHorizontal(Grid& g) {
    for (int r = 0; r <= g.rows; ++r) {
        for (int c = 0; c < g.cols; ++c) {
            const P p = g.At(r, c, kAnchor), q = g.At(r, c + 1, kAnchor);
            g.At(r, c, kRight) = Third(p, q);
            g.At(r, c + 1, kLeft) = Third(q, p);
        }
    }
}

// Does the same down each column, setting the down and up handles; the top and bottom outer
// handles are not touched.
void StraightenVertical(Grid& g) {
    for (int c = 0; c <= g.cols; ++c) {
        for (int r = 0; r < g.rows; ++r) {
            const P p = g.At(r, c, kAnchor), q = g.At(r + 1, c, kAnchor);
            g.At(r, c, kDown) = Third(p, q);
            g.At(r + 1, c, kUp) = Third(q, p);
        }
    }
}

// Ops 1 to 6 are mirror x, mirror y, turn clockwise, turn the other way, straighten rows and
// straighten columns; any other value does nothing.
void Apply(Grid& g, int op) {
    switch (op) {
    case 1: MirrorX(g); break;
    case 2: MirrorY(g); break;
    case 3: Turn(g, true); break;
    case 4: Turn(g, false); break;
    case 5: StraightenHorizontal(g); break;
    case 6: StraightenVertical(g); break;
    default: break;
    }
}

// Runs the ops in order and stops at the first 0, so a list such as {6, 2} straightens first and
// mirrors afterwards.
void ApplyAll(Grid& g, const std::array<int, 4>& ops) {
    for (int op : ops) {
        if (op == 0) break;
        Apply(g, op);
    }
}

}  // namespace

std::unique_ptr<Grid> Build(int entry, float strength) {
    if (entry < kFirstEntry || entry > kLastEntry) return nullptr;
    auto g = std::make_unique<Grid>();
    // Corner entries always start as one cell with straight handles, which the mirrors and turns
    // keep straight.
    const bool corner = entry <= 27;
    if (corner) {
        const Preset& preset = kCornerPresets[static_cast<std::size_t>(entry + 1)];
        const auto& k = kCornerSets[static_cast<std::size_t>(preset.source)];
        Reset(*g, 1, 1);
        g->At(0, 0, kAnchor) = k[0];
        g->At(0, 1, kAnchor) = k[1];
        g->At(1, 0, kAnchor) = k[2];
        g->At(1, 1, kAnchor) = k[3];
        StraightenHorizontal(*g);
        StraightenVertical(*g);
        ApplyAll(*g, preset.ops);
    } else {
        const Preset& preset = kGeneratedPresets[static_cast<std::size_t>(entry - 28)];
        Generate(*g, preset.source);
        ApplyAll(*g, preset.ops);
        g->generated = true;
    }
    // The flat grid shares g's cols and rows, so both point stores line up index for index. Its
    // anchors sit at c / cols and r / rows, with straight handles.
    Grid flat;
    Reset(flat, g->cols, g->rows);
    for (int r = 0; r <= flat.rows; ++r) {
        for (int c = 0; c <= flat.cols; ++c) {
            flat.At(r, c, kAnchor) = P{static_cast<float>(c) / static_cast<float>(flat.cols),
                                       static_cast<float>(r) / static_cast<float>(flat.rows)};
        }
    }
    StraightenHorizontal(flat);
    StraightenVertical(flat);
    for (std::size_t i = 0; i < g->points.size(); ++i) {
        P& p = g->points[i];
        const P& f = flat.points[i];
        // Each point is strength * preset + (1 - strength) * flat. For entry 0 at strength 0.5,
        // the top-left y is 0.5 * 0.53 + 0.5 * 0 = 0.265; strength 0 gives the flat grid.
        p = P{strength * p.x + (1 - strength) * f.x, strength * p.y + (1 - strength) * f.y};
    }
    // Sets the corner handles back to exact thirds of the blended anchors; generated grids keep
    // their blended curved handles.
    if (corner) {
        StraightenHorizontal(*g);
        StraightenVertical(*g);
    }
    return g;
}

// out is cleared first, so an unknown entry leaves it empty even if it held points before.
void Fill(std::vector<TmpPoint<float>>& out, int entry, float strength) {
    out.clear();
    const std::unique_ptr<Grid> g = Build(entry, strength);
    if (!g) return;
    const int cols = g->cols, rows = g->rows;
    // Each of the cols + rows + cols + rows edge segments adds two handles and one anchor. For
    // example, 4 x 1 cells give 1 + 3 * 10 = 31 points.
    out.reserve(static_cast<std::size_t>(1 + 6 * (cols + rows)));
    // Clockwise order: the top row left to right, the right column down, the bottom row right to
    // left, and the left column up. The last point added is anchor (0, 0) again, which closes the
    // path.
    out.push_back(g->At(0, 0, kAnchor));
    for (int c = 0; c < cols; ++c) {
        out.push_back(g->At(0, c, kRight));
        out.push_back(g->At(0, c + 1, kLeft));
        out.push_back(g->At(0, c + 1, kAnchor));
    }
    for (int r = 0; r < rows; ++r) {
        out.push_back(g->At(r, cols, kDown));
        out.push_back(g->At(r + 1, cols, kUp));
        out.push_back(g->At(r + 1, cols, kAnchor));
    }
    for (int c = cols; c > 0; --c) {
        out.push_back(g->At(rows, c, kLeft));
        out.push_back(g->At(rows, c - 1, kRight));
        out.push_back(g->At(rows, c - 1, kAnchor));
    }
    for (int r = rows; r > 0; --r) {
        out.push_back(g->At(r, 0, kUp));
        out.push_back(g->At(r - 1, 0, kDown));
        out.push_back(g->At(r - 1, 0, kAnchor));
    }
}

}  // namespace VQ::MeshPattern

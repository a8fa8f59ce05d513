/*
 * Paints shapes, pictures and text into four piece-sized planes (alpha, red, green and blue), then
 * writes them into a layer's tiles. Each drawing rasterizes its coverage into a work plane sized
 * to its clipped bounds. It fills the paint planes, aligned with that plane, with a plain colour,
 * a gradation or warped picture pixels, and Compose lays them over the result with the coverage as
 * weight. Glyphs are collected into a batch: any style change flushes the batch first, so one
 * batch has one style, and End flushes the last batch.
 */
#include "engine/vector/render_stroke_fbitmap.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/paint_value.h"
#include "engine/layers/geometry/image_warp.h"
#include "engine/layers/geometry/plane_polygon_fill.h"
#include "engine/layers/geometry/quad_mapping.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/mesh_patch.h"
#include "engine/vector/polyline_offset.h"

namespace VQ {

namespace {

using FPoint = TmpPoint<float>;

// Work planes never grow past this many pixels on a side: shapes, glyph
// batches and their margins are clipped to the piece around them.
constexpr float kPlaneMargin = 4.0f;
constexpr float kMaxTextMargin = 64.0f;
constexpr float kMaxShadowShift = 256.0f;

// The top byte of a 16-bit channel, so 0xFF80 gives 0xFF.
std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

// Rounds half away from zero, so that moving up and down by a weight match.
int Div255(int v) { return v >= 0 ? (v + 127) / 255 : -((-v + 127) / 255); }

// False as soon as any coordinate is NaN or infinite, which keeps such values away from the
// float-to-int casts that follow.
bool FiniteRect(const TmpRect<float>& r) {
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

// A gradation value the planes can be painted from.
bool UsableGradation(const PaintValue* p) {
    // A null value, an empty or sample-less table, a mode other than 2 or a non-zero flag each
    // rule the value out, and the planes then keep the slot's plain colour.
    return p && p->TableMode() == 2 && p->TableCount() > 0 && p->TableSamples() && p->TableFlag() == 0;
}

// The linear ramp drawn while no gradation renderer is installed.
bool LinearGradation(const PaintValue& paint, int width, int height, FPoint s, FPoint e, CoveragePlane8& red,
                     CoveragePlane8& green, CoveragePlane8& blue) {
    // With no table entry 0 the planes are left untouched and false is returned; otherwise every
    // pixel of the three planes is written.
    const int n = paint.TableCount();
    std::uint8_t rgb[3];
    if (n < 1 || !paint.TableRGB(0, rgb)) return false;
    red.Reset(width, height, 0);
    green.Reset(width, height, 0);
    blue.Reset(width, height, 0);
    std::uint8_t* r = red.WritableData();
    std::uint8_t* g = green.WritableData();
    std::uint8_t* b = blue.WritableData();
    const float dx = e.x - s.x;
    const float dy = e.y - s.y;
    const float len2 = dx * dx + dy * dy;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Projects the pixel onto s→e, so t is 0 at s and 1 at e and is clamped beyond them;
            // when s equals e, every pixel takes the first entry.
            float t = len2 > 0 ? ((x - s.x) * dx + (y - s.y) * dy) / len2 : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            // Straight mixing between the two table colours around t.
            const float at = t * static_cast<float>(n - 1);
            const int k = std::clamp(static_cast<int>(at), 0, n - 1);
            const float f = at - static_cast<float>(k);
            std::uint8_t next[3];
            paint.TableRGB(k, rgb);
            paint.TableRGB(k + 1 < n ? k + 1 : k, next);
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            std::uint8_t* out[3] = {r + i, g + i, b + i};
            // All values are non-negative here, so adding 0.5 before the cast rounds to nearest.
            for (int c = 0; c < 3; ++c)
                *out[c] = static_cast<std::uint8_t>(static_cast<float>(rgb[c]) + (next[c] - rgb[c]) * f + 0.5f);
        }
    return true;
}

// Floored bounds clipped to the piece with a margin; false when nothing of
// them lies in it.
bool ClipToPiece(const TmpRect<float>& bounds, int pieceW, int pieceH, float margin, int& x0, int& y0, int& x1,
                 int& y1) {
    // Invalid or non-finite bounds are refused before any cast to int.
    if (!bounds.IsValid() || !FiniteRect(bounds)) return false;
    const TmpRect<float> b = bounds.Normalized();
    const float lo = -margin;
    const float hiX = static_cast<float>(pieceW) + margin;
    const float hiY = static_cast<float>(pieceH) + margin;
    // Example: bounds x 10.5..20.2 in a 16-wide piece with margin 4 reach at most x 20, so x0 = 10
    // and x1 = 20; x0 can go as low as -margin.
    if (b.x2 < lo || b.y2 < lo || b.x1 > hiX || b.y1 > hiY) return false;
    x0 = static_cast<int>(std::floor(std::max(b.x1, lo)));
    y0 = static_cast<int>(std::floor(std::max(b.y1, lo)));
    x1 = static_cast<int>(std::floor(std::min(b.x2, hiX)));
    y1 = static_cast<int>(std::floor(std::min(b.y2, hiY)));
    return true;
}

// The floored corners of finite bounds, kept where their differences fit
// an int (a damaged record may place a shape anywhere).
TmpRect<int> Floored(const TmpRect<float>& bounds) {
    const TmpRect<float> b = bounds.Normalized();
    const auto corner = [](float v) {
        // Clamping to ±2^28 keeps the difference of any two corners within 2^29.
        constexpr float kFar = 1 << 28;
        return static_cast<int>(std::floor(std::clamp(v, -kFar, kFar)));
    };
    return TmpRect<int>(corner(b.x1), corner(b.y1), corner(b.x2), corner(b.y2));
}

// Adds all of src into dst with src's top-left at (dx, dy) of dst; the bold, edge and shadow
// planes are built from such shifted sums.
void ShiftAdd(CoveragePlane8& dst, const CoveragePlane8& src, int dx, int dy) {
    dst.AddRect({dx, dy}, {0, 0}, src.width, src.height, src);
}

}  // namespace

// The ends of a linear ramp at angle degrees across a width × height box, in box pixels: start is
// the corner the quadrant picks, and end is the opposite corner projected onto the ramp's
// direction.
void GradationEnds(float angle, int width, int height, FPoint& start, FPoint& end) {
    float a = angle;
    // A non-finite angle counts as 0. fmod and the two corrections bring any other angle into [0,
    // 360); the second correction is for a small negative angle whose sum rounds up to 360.
    if (!std::isfinite(a)) a = 0.0f;
    a = std::fmod(a, 360.0f);
    if (a < 0.0f) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    // The quadrant q (0 to 3) and the angle in radians come from float products held in volatile
    // floats, so each is stored as a float before it is truncated or passed on.
    volatile float scaled = a * 0.011111111f;
    const int q = static_cast<int>(scaled);
    volatile float radians = a * 0.017452778f;
    const float c = std::cos(static_cast<float>(radians));
    const float s = std::sin(static_cast<float>(radians));
    const float w = static_cast<float>(width - 1);
    const float h = static_cast<float>(height - 1);
    // Example at angle 0 with width 11 and height 5: S = (0, 0), K = (10, 4), c = 1 and s = 0, so
    // along = 10 and the ramp runs from (0, 0) to (10, 0).
    FPoint S{0, 0};
    FPoint K{w, h};
    switch (q) {
        case 1:
            S = {w, 0};
            K = {0, h};
            break;
        case 2:
            S = {w, h};
            K = {0, 0};
            break;
        case 3:
            S = {0, h};
            K = {w, 0};
            break;
        default:
            break;
    }
    // In each quadrant S has the least projection onto (c, s) and K the greatest, so every pixel
    // of the box falls between the ramp's ends.
    const float along = (K.x - S.x) * c + (K.y - S.y) * s;
    start = S;
    end = {S.x + along * c, S.y + along * s};
}

// Piece bounds are inclusive, so a piece from 0 to 99 gives 100-pixel planes; an inverted piece
// gives empty planes, which WriteToLayer skips.
RenderStrokeFBitmap::RenderStrokeFBitmap(FBitmap* layer, const TmpRect<int>& piece, bool hardEdged)
    : RenderStroke(hardEdged), target(layer) {
    pieceOrigin = {piece.x1, piece.y1};
    const int w = std::max(0, piece.x2 - piece.x1 + 1);
    const int h = std::max(0, piece.y2 - piece.y1 + 1);
    resultAlpha.Reset(w, h, 0);
    resultRed.Reset(w, h, 0);
    resultGreen.Reset(w, h, 0);
    resultBlue.Reset(w, h, 0);
}

RenderStrokeFBitmap::~RenderStrokeFBitmap() { ClearPaints(); }

// The four slots own their gradation copies; nulling each pointer after delete lets both Begin and
// the destructor call this.
void RenderStrokeFBitmap::ClearPaints() {
    for (TextPaint* p : {&textColor, &edgeColor, &shadowColor, &underlineColor}) {
        delete p->paint;
        p->paint = nullptr;
    }
}

// at is the source's top-left in piece pixels; xs..xe and ys..ye are the source columns and rows
// that land inside the result planes.
void RenderStrokeFBitmap::Compose(const CoveragePlane8& source, TmpPoint<int> at) {
    const int w = resultAlpha.width;
    const int h = resultAlpha.height;
    const int xs = std::max(0, -at.x);
    const int ys = std::max(0, -at.y);
    const int xe = std::min(source.width, w - at.x);
    const int ye = std::min(source.height, h - at.y);
    if (xs >= xe || ys >= ye) return;
    // A source with no pixel data and a uniform 0 covers nothing.
    if (!source.data && source.uniform == 0) return;
    std::uint8_t* a = resultAlpha.WritableData();
    std::uint8_t* planes[3] = {resultRed.WritableData(), resultGreen.WritableData(), resultBlue.WritableData()};
    const CoveragePlane8* paints[3] = {&paintRed, &paintGreen, &paintBlue};
    // The paint planes are read at the same (x, y) as the source, so a caller must build them
    // aligned with it. When none of them holds data, the paint is one colour and the per-row loop
    // serves.
    if (source.data && !paintRed.data && !paintGreen.data && !paintBlue.data) {
        ComposeFlatPaint(source, at, xs, ys, xe, ye, a, planes);
        return;
    }
    for (int y = ys; y < ye; ++y)
        for (int x = xs; x < xe; ++x) {
            const int s = source.At(x, y);
            if (s == 0) continue;
            const std::size_t i = static_cast<std::size_t>(y + at.y) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(x + at.x);
            const int d = a[i];
            int weightValue = 255;
            // Over empty alpha, or under full coverage, the paint replaces the colour outright
            // (weight 255).
            if (s == 255 || d == 0) {
                a[i] = static_cast<std::uint8_t>(s == 255 ? 255 : s);
            } else {
                // Alpha adds as 1 - (1 - d)(1 - s) in 0..255. Example d = 128, s = 128: 127 × 127
                // / 255 rounds to 63, so na = 192. The colour weight is then 128 × 255 / 192 =
                // 170, which moves each channel two thirds of the way to the paint.
                const int na = 255 - Div255((255 - d) * (255 - s));
                a[i] = static_cast<std::uint8_t>(na);
                weightValue = na > 0 ? std::min(255, s * 255 / na) : 0;
            }
            for (int k = 0; k < 3; ++k) {
                const CoveragePlane8& p = *paints[k];
                // Outside a paint plane's pixels, its uniform value is used.
                const int pv = (x < p.width && y < p.height) ? p.At(x, y) : p.uniform;
                const int c = planes[k][i];
                planes[k][i] = static_cast<std::uint8_t>(c + Div255((pv - c) * weightValue));
            }
        }
}

// Compose's loop for one colour of paint (a plain colour, the usual case):
// the same sums, with the paint's values and the rows' places taken once.
void RenderStrokeFBitmap::ComposeFlatPaint(const CoveragePlane8& source, TmpPoint<int> at, int xs, int ys, int xe,
                                           int ye, std::uint8_t* a, std::uint8_t* const* planes) {
    const std::size_t w = static_cast<std::size_t>(resultAlpha.width);
    const int paint[3] = {paintRed.uniform, paintGreen.uniform, paintBlue.uniform};
    for (int y = ys; y < ye; ++y) {
        const std::uint8_t* row =
            source.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(source.width) + xs;
        // From the first column drawn: a row's start left of the plane
        // (at.x < 0) would point before its first byte.
        const std::size_t base = static_cast<std::size_t>(y + at.y) * w + static_cast<std::size_t>(xs + at.x);
        std::uint8_t* alpha = a + base;
        std::uint8_t* red = planes[0] + base;
        std::uint8_t* green = planes[1] + base;
        std::uint8_t* blue = planes[2] + base;
        // x counts from xs, so row[x] and alpha[x] address the same pixel in the source and the
        // result.
        for (int x = 0; x < xe - xs; ++x) {
            const int s = row[x];
            if (s == 0) continue;
            const int d = alpha[x];
            int weightValue = 255;
            if (s == 255 || d == 0) {
                alpha[x] = static_cast<std::uint8_t>(s);
            } else {
                const int na = 255 - Div255((255 - d) * (255 - s));
                alpha[x] = static_cast<std::uint8_t>(na);
                weightValue = na > 0 ? std::min(255, s * 255 / na) : 0;
            }
            red[x] = static_cast<std::uint8_t>(red[x] + Div255((paint[0] - red[x]) * weightValue));
            green[x] = static_cast<std::uint8_t>(green[x] + Div255((paint[1] - green[x]) * weightValue));
            blue[x] = static_cast<std::uint8_t>(blue[x] + Div255((paint[2] - blue[x]) * weightValue));
        }
    }
}

// gradationBox is in coverage-plane pixels. When it is valid, the ramp spans the shape's whole
// box, including parts clipped away, so the ramp does not change with the clipping; otherwise it
// spans the coverage plane.
void RenderStrokeFBitmap::PaintGradation(const PaintValue& paint) {
    FPoint s;
    FPoint e;
    if (gradationBox.IsValid()) {
        const TmpRect<int>& box = gradationBox;
        GradationEnds(paint.param, box.x2 - box.x1 + 1, box.y2 - box.y1 + 1, s, e);
        const FPoint shift{static_cast<float>(box.x1), static_cast<float>(box.y1)};
        s = s + shift;
        e = e + shift;
    } else {
        GradationEnds(paint.param, coverage.width, coverage.height, s, e);
    }
    // An installed painter goes first. When it is absent or returns false, the linear ramp is
    // drawn; if that fails too, the paint planes keep what the caller put in them.
    GradationPainter painter = InstalledGradationPainter();
    if (painter && painter(paint, coverage.width, coverage.height, s, e, paintRed, paintGreen, paintBlue)) return;
    LinearGradation(paint, coverage.width, coverage.height, s, e, paintRed, paintGreen, paintBlue);
}

namespace {

// Whether a polygon's box reaches a plane placed at `at` (shape
// coordinates), and whether it takes in the whole plane. Points that are not
// numbers reach it: the rasterizer refuses them itself.
bool BoxReaches(const TmpRect<float>& box, TmpPoint<int> at, const CoveragePlane8& plane) {
    // The plane covers at..at + size - 1 in whole pixels, so a box starting exactly at right
    // misses it.
    const float right = static_cast<float>(at.x) + static_cast<float>(plane.width);
    const float bottom = static_cast<float>(at.y) + static_cast<float>(plane.height);
    return !(box.x2 < static_cast<float>(at.x) || box.y2 < static_cast<float>(at.y) || box.x1 >= right ||
             box.y1 >= bottom);
}

// Only a box covering the whole plane can have filled it, so AddEachPolygon runs the uniform check
// only then.
bool BoxTakesIn(const TmpRect<float>& box, TmpPoint<int> at, const CoveragePlane8& plane) {
    return box.x1 <= static_cast<float>(at.x) && box.y1 <= static_cast<float>(at.y) &&
           box.x2 >= static_cast<float>(at.x + plane.width) && box.y2 >= static_cast<float>(at.y + plane.height);
}

}  // namespace

// Each polygon's coverage added by itself. A polygon that misses the plane
// adds nothing, and once the plane is full no polygon adds anything: a line
// of many points costs the bands that reach the plane, until it is full.
void RenderStrokeFBitmap::AddEachPolygon(const TmpPolyPolygon<float>& polygons, TmpPoint<int> at) {
    // shift turns shape coordinates into plane pixels, as in FillPolygons.
    const FPoint shift{static_cast<float>(-at.x), static_cast<float>(-at.y)};
    for (const TmpPolygon<float>& p : polygons) {
        TmpRect<float> box;
        p.GetBounds(box);
        // A polygon without a valid box is still handed to the rasterizer.
        if (box.IsValid() && !BoxReaches(box, at, coverage)) continue;
        FillPolygonIntoPlane8(coverage, p, 255, 0, &shift, aliased);
        // CollapseIfUniform runs only after a polygon that takes in the plane, so the full-plane
        // scan is not repeated after every small band.
        if (box.IsValid() && BoxTakesIn(box, at, coverage) && coverage.CollapseIfUniform() && coverage.uniform == 255)
            return;
    }
}

void RenderStrokeFBitmap::FillPolygons(FStroke::RenderContext, const TmpPolyPolygon<float>& polygons,
                                       FStroke::Cat* paint, float opacity, std::int32_t mode) {
    // A null paint draws nothing.
    if (!paint) return;
    TmpRect<float> bounds;
    polygons.GetBounds(bounds);
    int x0, y0, x1, y1;
    if (!ClipToPiece(bounds, resultAlpha.width, resultAlpha.height, kPlaneMargin, x0, y0, x1, y1)) return;
    // The plane starts at (x0, y0) and is two wider and taller than x1 - x0 and y1 - y0: x0 = 10
    // and x1 = 20 make a 12-wide plane over piece columns 10..21.
    coverage.Reset(x1 - x0 + 2, y1 - y0 + 2, 0);
    // The shape's whole floored box, as if nothing were clipped.
    const TmpRect<int> whole = Floored(bounds);
    // In plane pixels, one past the floored far corner, so PaintGradation's ramp spans the
    // unclipped shape.
    gradationBox = TmpRect<int>(whole.x1 - x0, whole.y1 - y0, whole.x2 - x0 + 1, whole.y2 - y0 + 1);
    const FPoint shift{static_cast<float>(-x0), static_cast<float>(-y0)};
    // Mode 1 adds each polygon by itself; any other mode fills them as one shape.
    if (mode == 1) {
        AddEachPolygon(polygons, {x0, y0});
    } else {
        FillPolyPolygonIntoPlane8(coverage, polygons, 255, 0, &shift, aliased);
    }
    // The paint planes start at 0, so a gradation that paints nothing leaves black.
    paintRed.Reset(coverage.width, coverage.height, 0);
    paintGreen.Reset(coverage.width, coverage.height, 0);
    paintBlue.Reset(coverage.width, coverage.height, 0);
    // Any type other than colour or gradation, or a colour that fails the cast, returns before
    // composing and draws nothing.
    if (paint->GetType() == FStroke::CatTypeColor) {
        const auto* c = dynamic_cast<const FStroke::CatColor*>(paint);
        if (!c) return;
        paintRed.uniform = High(c->rgb.red);
        paintGreen.uniform = High(c->rgb.green);
        paintBlue.uniform = High(c->rgb.blue);
    } else if (paint->GetType() == FStroke::CatTypeGradation) {
        const auto* g = dynamic_cast<const FStroke::CatGradation*>(paint);
        // A gradation source without a value paints black.
        if (g && g->paint) PaintGradation(*g->paint);
    } else {
        return;
    }
    // Opacity is clamped to 0..1 and scales the coverage, so 0.5 gives 127.
    if (opacity < 1.0f) coverage.MultiplyOpacity(static_cast<std::uint8_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
    Compose(coverage, {x0, y0});
}

namespace {

float PictureEdgeLength(TmpPoint<float> a, TmpPoint<float> b) { return std::hypot(b.x - a.x, b.y - a.y); }

// How many pixels across and down a picture covers where it is drawn: the
// longer of its two edges each way (through the quadrilateral, or measured
// along the grid's top, middle and bottom rows and left, middle and right
// columns), rounded up and never more than given. Left alone when the shape
// gives no finite size.
void ShownPictureSize(const MeshPatch* grid, const TmpPolygon<float>* quad, int columns, int rows, int& width,
                      int& height) {
    // A shape with neither a quadrilateral nor a grid leaves the size as given.
    double across = 0.0, down = 0.0;
    if (quad && quad->Count() >= 4) {
        const TmpPolygon<float>& q = *quad;
        across = std::max(PictureEdgeLength(q[0], q[1]), PictureEdgeLength(q[3], q[2]));
        down = std::max(PictureEdgeLength(q[0], q[3]), PictureEdgeLength(q[1], q[2]));
    } else if (grid && columns > 0 && rows > 0) {
        // Each of the six grid lines is walked as 32 chords through the grid mapping, and their
        // lengths are summed.
        constexpr int kSteps = 32;
        const auto along = [&](bool horizontal, float at) {
            double length = 0.0;
            float px = 0.0f, py = 0.0f;
            for (int k = 0; k <= kSteps; ++k) {
                const float t = static_cast<float>(k) / kSteps;
                float x = horizontal ? t : at, y = horizontal ? at : t;
                MeshPatch::MapGridPoint(grid, columns, rows, x, y);
                if (k > 0) length += std::hypot(x - px, y - py);
                px = x;
                py = y;
            }
            return length;
        };
        for (float at : {0.0f, 0.5f, 1.0f}) {
            across = std::max(across, along(true, at));
            down = std::max(down, along(false, at));
        }
    } else {
        return;
    }
    if (!std::isfinite(across) || !std::isfinite(down)) return;
    // Example: across 37.2 with width 100 gives 38, and with width 20 gives 20; a length under 1
    // still gives 1.
    width = std::max(1, static_cast<int>(std::ceil(std::min(across, static_cast<double>(width)))));
    height = std::max(1, static_cast<int>(std::ceil(std::min(down, static_cast<double>(height)))));
}

}  // namespace

void RenderStrokeFBitmap::DrawBitmapMesh(FStroke::RenderContext, const MeshPatch* grid, const TmpPolygon<float>* quad,
                                         std::int32_t columns, std::int32_t rows, FStroke::Attr* picture) {
    // Needs a picture attribute whose picture is a bitmap object with a non-empty FBitmap;
    // otherwise nothing is drawn.
    if (!picture) return;
    auto* object = dynamic_cast<FStroke::Bitmap*>(picture->Picture());
    FBitmap* original = object ? object->Picture() : nullptr;
    if (!original || original->width < 1 || original->height < 1) return;
    // A picture shown smaller than its pixels is drawn from a copy of the
    // size it shows at, resized as the resampling setting says: the warp
    // samples at most four pixels per dot, and reads no more than it needs.
    const int resampling = PictureResampling().load() == 1 ? 1 : 0;
    int shownWidth = original->width, shownHeight = original->height;
    ShownPictureSize(grid, quad, columns, rows, shownWidth, shownHeight);
    // The copy is never larger than the original; when no copy is returned, the original is drawn.
    const std::shared_ptr<FBitmap> drawn = object->DrawingCopy(std::min(shownWidth, original->width),
                                                               std::min(shownHeight, original->height), resampling);
    FBitmap* image = drawn ? drawn.get() : original;
    CoveragePlane8Set source;
    source.width = image->width;
    source.height = image->height;
    // A layer with three or more planes gives three colour source planes; otherwise the image is
    // read as one grey plane.
    const int channels = image->GetPlaneCount() >= 3 ? 3 : 1;
    for (int k = 0; k < channels; ++k) {
        CoveragePlane8* plane = source.AddEmpty(0);
        plane->Reset(image->width, image->height, 0);
        FBitmap* from = channels == 3 ? image->GetPlane(k) : image;
        // A missing colour plane leaves its source plane at 0.
        if (from) from->ReadRect8({0, 0}, {0, 0}, image->width, image->height, *plane);
    }
    // Without a mask, every pixel is fully opaque.
    CoveragePlane8 alpha(image->width, image->height, 255);
    if (image->mask) {
        alpha.Reset(image->width, image->height, 0);
        image->mask->ReadRect8({0, 0}, {0, 0}, image->width, image->height, alpha);
    }
    CoveragePlane8Set dest;
    CoveragePlane8 destAlpha;
    FPoint origin;
    // The clip is in result-plane pixels, with inclusive bounds.
    const TmpRect<int> clip(0, 0, resultAlpha.width - 1, resultAlpha.height - 1);
    bool ok = false;
    // A quadrilateral takes precedence over a grid; with neither, or with a grid of no cells,
    // nothing is drawn.
    if (quad) {
        ok = DrawImageThroughQuad(*quad, source, &alpha, dest, &destAlpha, &origin, resampling == 1, &clip);
    } else if (grid && columns > 0 && rows > 0) {
        // Copies columns × rows patches, so grid must hold that many.
        std::vector<MeshPatch> patches(grid, grid + static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
        MeshPatchGrid patchGrid(std::move(patches), columns, rows);
        ok = DrawImageThroughPatchGrid(patchGrid, columns, rows, source, &alpha, dest, &destAlpha, &origin,
                                       resampling == 1, &clip);
    }
    if (!ok || dest.count < 1) return;
    const bool oneBit = original->GetKind() == LayerKind1Bit;
    // The warped planes become the paint planes, aligned with destAlpha, which is composed at its
    // origin floored to whole pixels.
    paintRed = *dest.At(0);
    if (dest.count >= 3) {
        paintGreen = *dest.At(1);
        paintBlue = *dest.At(2);
    } else {
        // A single plane is grey: from a 1-bit layer it is first thresholded at 128, then copied
        // to all three channels.
        if (oneBit) paintRed.Threshold(128);
        paintGreen = paintRed;
        paintBlue = paintRed;
    }
    Compose(destAlpha, {static_cast<int>(std::floor(origin.x)), static_cast<int>(std::floor(origin.y))});
}

// ---- text ----

void RenderStrokeFBitmap::Begin(FStroke::RenderContext) {
    // Starts a text run: no batch, every colour slot opaque black (alpha 0xFFFF) without
    // gradation, body drawn, every effect off and size 0.
    pending = 0;
    batchOpacity = 0xFFFF;
    ClearPaints();
    for (TextPaint* p : {&textColor, &edgeColor, &shadowColor, &underlineColor}) {
        p->rgba[0] = p->rgba[1] = p->rgba[2] = 0;
        p->rgba[3] = 0xFFFF;
    }
    fontBody = 1;
    fontSize = 0.0f;
    bold = underline = edge = shadow = 0;
    boldAmount = underlineWidth = edgeWidth = shadowX = shadowY = 0.0f;
    underlineValue2 = shadowValue3 = 0;
    pendingGlyphs.clear();
    pendingBounds = TmpRect<float>();
}

// FlushGlyphs(true) leaves pending set, so it is cleared here.
void RenderStrokeFBitmap::End(FStroke::RenderContext) {
    if (pending) FlushGlyphs(true);
    pending = 0;
}

void RenderStrokeFBitmap::AddGlyph(FStroke::RenderContext, const TmpPolyPolygon<float>& contours, std::uint16_t) {
    TmpRect<float> b;
    contours.GetBounds(b);
    // Glyphs with empty or non-finite bounds are dropped; the opacity argument is not used.
    if (!b.IsValid() || !FiniteRect(b)) return;
    pendingGlyphs.push_back(contours);
    // pendingBounds grows to the union of the batch's glyph boxes, which FlushGlyphs clips to the
    // piece.
    pendingBounds.Union(b);
    pending = 1;
}

bool RenderStrokeFBitmap::SetPaint(TextPaint& slot, const std::uint16_t (&rgba)[4], const PaintValue* paint) {
    // Two gradations compare by value; without gradations, the four channels are compared; a
    // gradation on one side only counts as a change.
    const bool same = (slot.paint && paint) ? *slot.paint == *paint
                                            : (!slot.paint && !paint && std::equal(rgba, rgba + 4, slot.rgba));
    if (same) return false;
    // Flushes before the change so the glyphs already collected keep the old paint; the slot then
    // owns a copy of the new gradation.
    FlushGlyphs(false);
    std::copy(rgba, rgba + 4, slot.rgba);
    delete slot.paint;
    slot.paint = paint ? new PaintValue(*paint) : nullptr;
    return true;
}

void RenderStrokeFBitmap::SetColor(FStroke::RenderContext, const std::uint16_t (&rgba)[4], const PaintValue* paint) {
    SetPaint(textColor, rgba, paint);
}
void RenderStrokeFBitmap::SetEdgeColor(FStroke::RenderContext, const std::uint16_t (&rgba)[4],
                                       const PaintValue* paint) {
    SetPaint(edgeColor, rgba, paint);
}
void RenderStrokeFBitmap::SetShadowColor(FStroke::RenderContext, const std::uint16_t (&rgba)[4],
                                         const PaintValue* paint) {
    SetPaint(shadowColor, rgba, paint);
}
void RenderStrokeFBitmap::SetUnderlineColor(FStroke::RenderContext, const std::uint16_t (&rgba)[4],
                                            const PaintValue* paint) {
    SetPaint(underlineColor, rgba, paint);
}

// As in every setter below: an unchanged value keeps the batch open, and a new one flushes it
// first, so each batch is drawn with one style.
void RenderStrokeFBitmap::SetFontSize(FStroke::RenderContext, float size) {
    if (size == fontSize) return;
    FlushGlyphs(false);
    fontSize = size;
}

void RenderStrokeFBitmap::SetFontBody(FStroke::RenderContext, bool on) {
    if (fontBody == (on ? 1 : 0)) return;
    FlushGlyphs(false);
    fontBody = on ? 1 : 0;
}

void RenderStrokeFBitmap::SetBold(FStroke::RenderContext, bool on, float amount) {
    if (bold == (on ? 1 : 0) && boldAmount == amount) return;
    FlushGlyphs(false);
    bold = on ? 1 : 0;
    boldAmount = amount;
}

void RenderStrokeFBitmap::SetUnderline(FStroke::RenderContext, bool on, float thickness, std::int32_t second) {
    if (underline == (on ? 1 : 0) && underlineWidth == thickness && underlineValue2 == second) return;
    FlushGlyphs(false);
    underline = on ? 1 : 0;
    underlineWidth = thickness;
    underlineValue2 = second;
}

void RenderStrokeFBitmap::SetEdge(FStroke::RenderContext, bool on, float width) {
    if (edge == (on ? 1 : 0) && edgeWidth == width) return;
    FlushGlyphs(false);
    edge = on ? 1 : 0;
    edgeWidth = width;
}

void RenderStrokeFBitmap::SetShadow(FStroke::RenderContext, bool on, float dx, float dy, std::int32_t third) {
    if (shadow == (on ? 1 : 0) && shadowX == dx && shadowY == dy && shadowValue3 == third) return;
    FlushGlyphs(false);
    shadow = on ? 1 : 0;
    shadowX = dx;
    shadowY = dy;
    shadowValue3 = third;
}

void RenderStrokeFBitmap::Paint(const TextPaint& slot) {
    // The paint planes take the size of coverage, which must already hold the plane about to be
    // composed, and the slot's colour from its top bytes; a usable gradation then overwrites them.
    paintRed.Reset(coverage.width, coverage.height, High(slot.rgba[0]));
    paintGreen.Reset(coverage.width, coverage.height, High(slot.rgba[1]));
    paintBlue.Reset(coverage.width, coverage.height, High(slot.rgba[2]));
    if (UsableGradation(slot.paint)) PaintGradation(*slot.paint);
}

// The underline of the batch, painted in its own colour (its gradation runs
// across the underline alone) before the glyphs.
void RenderStrokeFBitmap::ComposeUnderline(int pieceW, int pieceH) {
    // close = true turns underlineOn off, so a batch's underline is built once.
    TmpPolyPolygon<float> bands(4, 4);
    BuildUnderline(*this, bands, true);
    TmpRect<float> bb;
    bands.GetBounds(bb);
    int ux0, uy0, ux1, uy1;
    if (!ClipToPiece(bb, pieceW, pieceH, kPlaneMargin, ux0, uy0, ux1, uy1)) return;
    // The glyph coverage is set aside and restored afterwards, since the underline is rasterized
    // into a plane of its own.
    CoveragePlane8 saved(coverage);
    coverage.Reset(ux1 - ux0 + 2, uy1 - uy0 + 2, 0);
    const FPoint ushift{static_cast<float>(-ux0), static_cast<float>(-uy0)};
    // Bands are filled one by one with the aliased flag 0, whatever the renderer's own setting.
    for (const TmpPolygon<float>& p : bands) FillPolygonIntoPlane8(coverage, p, 255, 0, &ushift, 0);
    // An empty gradationBox makes the ramp span the underline plane alone; the batch's box comes
    // back for the glyphs.
    const TmpRect<int> batchBox = gradationBox;
    gradationBox = TmpRect<int>();
    Paint(underlineColor);
    gradationBox = batchBox;
    Compose(coverage, {ux0, uy0});
    coverage = saved;
}

// Bold widens the glyphs B - 1 pixels right, then down.
void RenderStrokeFBitmap::GrowBold(int B) {
    // Example B = 3: work is the glyphs plus copies 1 and 2 pixels right, and coverage is work
    // plus copies 1 and 2 pixels down, a 3 × 3 smear; FlushGlyphs sized the plane with B extra
    // pixels for it.
    work = coverage;
    for (int k = 1; k < B; ++k) ShiftAdd(work, coverage, k, 0);
    coverage = work;
    for (int k = 1; k < B; ++k) ShiftAdd(coverage, work, 0, k);
}

// The edge: the glyphs grown e pixels each way, less the glyphs themselves
// when their body is not drawn.
void RenderStrokeFBitmap::MakeEdgePlane(int e, int W, int H) {
    // 2e horizontal copies at -e..e-1, then 2e vertical copies of that sum: e = 2 uses shifts -2,
    // -1, 0 and 1, and e = 0 gives an empty edge. The plane's origin lies e + u pixels before the
    // glyphs, so the negative shifts stay inside it.
    work.Reset(W, H, 0);
    for (int k = -e; k <= e - 1; ++k) ShiftAdd(work, coverage, k, 0);
    edgePlane.Reset(W, H, 0);
    for (int k = -e; k <= e - 1; ++k) ShiftAdd(edgePlane, work, 0, k);
    if (!fontBody) edgePlane.SubtractRect({0, 0}, {0, 0}, W, H, coverage);
}

// Shadow (of the body and the edge) first, then the edge, then the body.
void RenderStrokeFBitmap::ComposeBatch(TmpPoint<int> o, int sx, int sy, int W, int H) {
    // coverage is swapped while the shadow is painted, because Paint sizes the paint planes from
    // it, and is restored for the edge and body.
    const CoveragePlane8 body(coverage);
    if (shadow) {
        // Without a body, the shadow is the edge alone, or nothing when there is no edge either.
        if (fontBody) work = body;
        else work.Reset(W, H, 0);
        if (edge) work.AddRect({0, 0}, {0, 0}, W, H, edgePlane);
        coverage = work;
        Paint(shadowColor);
        Compose(work, {o.x + sx, o.y + sy});
        coverage = body;
    }
    if (edge) {
        Paint(edgeColor);
        Compose(edgePlane, o);
    }
    if (fontBody) {
        Paint(textColor);
        Compose(body, o);
    }
}

void RenderStrokeFBitmap::FlushGlyphs(bool final) {
    if (!pending) return;
    ++flushCount;
    const int pieceW = resultAlpha.width;
    const int pieceH = resultAlpha.height;
    // Sizes from a damaged record must not blow the batch planes up or make
    // the shifted additions run for ever: bold, edge and underline stay
    // within kMaxTextMargin pixels, shadow offsets within kMaxShadowShift.
    auto bounded = [](float v, float limit) {
        if (!std::isfinite(v)) return 0;
        return static_cast<int>(std::clamp(v, -limit, limit));
    };
    const float size = std::isfinite(fontSize) ? fontSize : 0.0f;
    // Bold is at most half the font size and at least 2 pixels: size 20 with amount 0.1 gives 2,
    // with 0.3 gives 6 and with 0.8 gives 10.
    const int B = bold ? std::max(2, bounded(std::min(boldAmount, 0.5f) * size, kMaxTextMargin)) : 0;
    const int e = edge ? std::max(0, bounded(edgeWidth, kMaxTextMargin)) : 0;
    // d is the edge's full span 2e + 1; u is the underline width plus 1.
    const int d = edge ? 2 * e + 1 : 0;
    // Shadow offsets scale with the font size, so 0.1 at size 20 is 2 pixels.
    const int sx = shadow ? bounded(shadowX * size, kMaxShadowShift) : 0;
    const int sy = shadow ? bounded(shadowY * size, kMaxShadowShift) : 0;
    const int u = underline ? std::max(0, bounded(underlineWidth, kMaxTextMargin)) + 1 : 0;

    int x0, y0, x1, y1;
    // Glyphs whose shadow lands in the piece count too.
    const float margin = static_cast<float>(2 * u + d + B + 2 + std::max(std::abs(sx), std::abs(sy)));
    const bool visible = ClipToPiece(pendingBounds, pieceW, pieceH, margin, x0, y0, x1, y1);
    if (visible) {
        // Example without effects: glyphs over x 10..20 give W = 12 and o.x = 10; an edge of 2
        // adds d = 5 and moves o.x to 8.
        const int W = x1 - x0 + 2 * u + d + B + 2;
        const int H = y1 - y0 + 2 * u + d + B + 2;
        const TmpPoint<int> o{x0 - e - u, y0 - e - u};
        coverage.Reset(W, H, 0);
        // The whole batch's box, as if nothing were clipped.
        const TmpRect<int> whole = Floored(pendingBounds);
        // The whole batch's box in plane pixels, grown by the same margins as the plane, so a
        // gradation spans the unclipped batch and its effects.
        const int left = whole.x1 - e - u - o.x, top = whole.y1 - e - u - o.y;
        gradationBox = TmpRect<int>(left, top, left + whole.x2 - whole.x1 + 2 * u + d + B + 1,
                                    top + whole.y2 - whole.y1 + 2 * u + d + B + 1);
        work.Reset(W, H, 0);
        const FPoint shift{static_cast<float>(-o.x), static_cast<float>(-o.y)};
        // Glyph coordinates are piece pixels, and shift moves them into the batch plane; all
        // glyphs go in before any effect.
        for (const TmpPolyPolygon<float>& g : pendingGlyphs) FillPolyPolygonIntoPlane8(coverage, g, 255, 1, &shift, 0);

        // The underline is composed first, under the whole batch. Bold grows the glyphs before the
        // edge is made, so the edge surrounds the bolded shapes.
        if (underline) ComposeUnderline(pieceW, pieceH);
        if (bold) GrowBold(B);
        if (edge) MakeEdgePlane(e, W, H);
        ComposeBatch(o, sx, sy, W, H);
    } else if (underline) {
        TmpPolyPolygon<float> bands(4, 4);
        BuildUnderline(*this, bands, true);
    }
    pendingGlyphs.clear();
    pendingBounds = TmpRect<float>();
    // A final flush leaves pending set for End to clear.
    if (!final) pending = 0;
}

namespace {

// Whether a piece plane holds only 0 over columns x0..x1 of rows y0..y1.
bool PieceAreaClear(const CoveragePlane8& plane, int x0, int y0, int x1, int y1) {
    // A plane without pixel data is clear only when its uniform value is 0.
    if (!plane.data) return plane.uniform == 0;
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* row = plane.data + static_cast<std::size_t>(y) * plane.width;
        std::uint8_t any = 0;
        // OR-ing a whole row lets the scan stop at the first row with any value.
        for (int x = x0; x <= x1; ++x) any |= row[x];
        if (any) return false;
    }
    return true;
}

}  // namespace

// The piece goes into the layer a band of the layer's 64-pixel tiles at a
// time; a tile where the piece is clear in every plane and the layer's
// planes hold 0 is left as it is, so that the empty parts of a piece make
// no block writable.
void RenderStrokeFBitmap::WriteToLayer() {
    // No target, or an empty piece, writes nothing.
    if (!target) return;
    const int w = resultAlpha.width;
    const int h = resultAlpha.height;
    if (w < 1 || h < 1) return;
    FBitmap* layers[4] = {};
    const CoveragePlane8* sources[4] = {};
    int count = 0;
    // The mask takes the alpha plane and a three-plane layer takes the colour planes; a layer with
    // neither gets no write.
    if (target->mask) {
        layers[count] = target->mask;
        sources[count++] = &resultAlpha;
    }
    if (target->GetPlaneCount() == 3) {
        const CoveragePlane8* planes[3] = {&resultRed, &resultGreen, &resultBlue};
        for (int k = 0; k < 3; ++k)
            if (FBitmap* p = target->GetPlane(k)) {
                layers[count] = p;
                sources[count++] = planes[k];
            }
    }
    if (count == 0) return;
    // Tiles are only told apart on planes placed on the layer's grid.
    bool onGrid = true;
    // If any layer plane has an offset, tile skipping is turned off and the whole piece is written
    // in one go.
    for (int i = 0; i < count; ++i) onGrid = onGrid && layers[i]->offset == TmpPoint<int>();
    auto write = [&](int x0, int y0, int x1, int y1) {
        for (int i = 0; i < count; ++i)
            layers[i]->WriteRect8({x0, y0}, {pieceOrigin.x + x0, pieceOrigin.y + y0}, x1 - x0 + 1, y1 - y0 + 1,
                                  *sources[i], false);
    };
    if (!onGrid) {
        write(0, 0, w - 1, h - 1);
        return;
    }
    constexpr int kSide = FBitmap::kTileSize;
    // Rounds down to a tile's first pixel, negatives included: with 64, 70 gives 64, -1 gives -64,
    // and -64 stays -64.
    const auto tileStart = [](int v) { return v >= 0 ? v / kSide * kSide : -((-v + kSide - 1) / kSide) * kSide; };
    // A tile is left alone only when every source is clear over it and every layer plane reports
    // it empty.
    auto leftAsIs = [&](int tileX, int tileY, int x0, int y0, int x1, int y1) {
        for (int i = 0; i < count; ++i)
            if (!PieceAreaClear(*sources[i], x0, y0, x1, y1)) return false;
        for (int i = 0; i < count; ++i)
            if (layers[i]->GetTileFillStateRaw({tileX, tileY}) != kFillEmpty) return false;
        return true;
    };
    // Within each band of tiles, neighbouring tiles that need writing are merged into one write,
    // which ends at a skipped tile or at the band's end.
    for (int top = tileStart(pieceOrigin.y); top <= pieceOrigin.y + h - 1; top += kSide) {
        // y0..y1 and x0..x1 are the tile's part of the piece, in piece pixels.
        const int y0 = std::max(top - pieceOrigin.y, 0), y1 = std::min(top + kSide - 1 - pieceOrigin.y, h - 1);
        int runStart = -1;
        for (int left = tileStart(pieceOrigin.x); left <= pieceOrigin.x + w - 1; left += kSide) {
            const int x0 = std::max(left - pieceOrigin.x, 0), x1 = std::min(left + kSide - 1 - pieceOrigin.x, w - 1);
            if (leftAsIs(left, top, x0, y0, x1, y1)) {
                if (runStart >= 0) write(runStart, y0, x0 - 1, y1);
                runStart = -1;
            } else if (runStart < 0) {
                runStart = x0;
            }
        }
        if (runStart >= 0) write(runStart, y0, w - 1, y1);
    }
}

void BuildUnderline(FStroke::RenderStroke& r, TmpPolyPolygon<float>& out, bool close) {
    // out is emptied first, so with the underline off the result is empty.
    out.RemoveAll();
    if (!r.underlineOn) return;
    TmpPolygon<float> line(16, 16);
    const FPoint a = r.underlineStart;
    const FPoint b = r.underlineEnd;
    const float bw = std::fabs(r.layoutBox.x2 - r.layoutBox.x1);
    const float bh = std::fabs(r.layoutBox.y2 - r.layoutBox.y1);
    // Through a quadrilateral only the two ends are mapped, after dividing by the layout box's
    // size into the unit square; a zero-size side maps to 0.
    if (r.meshQuad) {
        for (FPoint p : {a, b}) {
            const FPoint f{bw > 0 ? p.x / bw : 0.0f, bh > 0 ? p.y / bh : 0.0f};
            line.Add(r.MapUnitPoint(f.x, f.y));
        }
    } else if (r.meshGrid) {
        const float len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        // A run longer than the piece gains nothing from more points.
        const int n = std::clamp(static_cast<int>(std::min(len, 100000.0f) * 0.125f), 1, 12500);
        for (int i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            const FPoint p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            line.Add(r.MapUnitPoint(p.x / (bw + 1.0f), p.y / (bh + 1.0f)));
        }
    } else {
        // Without a mesh, the ends are used as they are.
        line.Add(a);
        line.Add(b);
    }
    // offset applies to every point after mapping.
    for (FPoint& p : line) p += r.offset;
    // The thickness becomes whole pixels clamped to 0..100000 (0 when not finite) and is split t /
    // 2 on one side and the rest on the other, so 5 gives 2 and 3.
    const int t = std::isfinite(r.underlineThickness)
                      ? static_cast<int>(std::clamp(r.underlineThickness, 0.0f, 100000.0f))
                      : 0;
    FStroke::OffsetPolyline(out, line, static_cast<float>(t / 2), static_cast<float>(t - t / 2));
    // close ends the underline, so a later build gives nothing until the underline is set again.
    if (close) r.underlineOn = 0;
}

}  // namespace VQ

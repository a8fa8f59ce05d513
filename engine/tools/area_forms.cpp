/*
 * Builds the masks the area forms produce and the outlines drawn while they are dragged. Drag and
 * polygon forms turn their points into a polygon (a rectangle, a rounded rectangle, a sampled
 * ellipse or the vertex list) and fill it through FillPolygonsIntoMask; a sharp rectangle instead
 * becomes a full mask of its truncated size. The flood form fills from a seed on the sampled layer
 * into a mask the size and place of that layer. Its lasso variant seeds along every segment and
 * merges each new fill into one accumulated mask, or builds a colour-range mask over the layer; in
 * lasso mode it then multiplies the result by the filled lasso. Smoothing runs last on every flood
 * result.
 */
#include "engine/tools/area_forms.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "engine/layers/compose/mask_utilities.h"
#include "engine/pixels/pix_blk.h"
#include "engine/tools/flood_fill.h"
#include "engine/tools/ray_fill.h"
#include "engine/vector/gstroke.h"

namespace VQ {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Any two corners give a min/max rectangle, e.g. (10,5) and (2,8) give (2,5)-(10,8).
TmpRect<float> Ordered(const TmpPoint<float>& p0, const TmpPoint<float>& p1) {
    return TmpRect<float>(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y));
}

// Half the shorter side (plus one), limited by the wanted radius.
float CornerRadius(const TmpRect<float>& r, float wanted) {
    // Example: rect (0,0)-(9,19) with wanted 20 gives min(5, 10, 20) = 5; below 1 the callers
    // treat the corners as sharp.
    return std::min({(std::fabs(r.x2 - r.x1) + 1.0f) / 2.0f, (std::fabs(r.y2 - r.y1) + 1.0f) / 2.0f, wanted});
}

// Samples a quarter circle of radius e about (cx, cy), starting at angle start and moving by 2π/n
// with n = trunc(6.4e), for example e = 5 gives n = 32 and 8 points; start 0 begins at the top
// (cx, cy-e) and turns towards the left, and the quarter's end point is not emitted, so callers
// add it.
void QuarterArc(TmpPolygon<float>& out, float cx, float cy, float e, float start) {
    const int n = static_cast<int>(2.0f * e * 3.2f);
    for (int i = 0; i < n / 4; ++i) {
        const float theta = static_cast<float>(i) * 2.0f * kPi / static_cast<float>(n) + start;
        out.Add(TmpPoint<float>(cx - e * std::sin(theta), cy - e * std::cos(theta)));
    }
}

// The layer's offset as GetAbsoluteOffset reports it, stopping at stopAt, which converts tree
// positions into the layer's own pixels.
TmpPoint<int> AbsoluteOffset(FBitmap* layer, FBitmap* stopAt) {
    TmpPoint<int> at;
    layer->GetAbsoluteOffset(at, false, stopAt);
    return at;
}

// The sampled layer of a flood: the reference layer when it is attached to
// a tree, else the target.
FBitmap* FloodSource(Pinsel* engine, RefBitmap& reference) {
    // The form's own reference wins over the engine's second reference; an unattached candidate
    // falls back to the target.
    FBitmap* candidate = reference.Get() ? reference.Get() : engine->secondLayerReference.Get();
    if (candidate && candidate->GetParent()) return candidate;
    return engine->target;
}

// Accumulated mask under a new fill: a normal blend of the new coverage
// over what is there, weighted by the new coverage itself. Both masks have
// the same size and place.
void MergeCoverage(FBitmap& into, FBitmap& from) {
    // Walks both masks in 64-pixel tiles, reading and writing whole tiles, and writes back each
    // tile of into.
    for (int ty = 0; ty < into.height; ty += 64) {
        for (int tx = 0; tx < into.width; tx += 64) {
            PixBlk16 a, b;
            into.GetTileRaw(a, {tx, ty});
            from.GetTileRaw(b, {tx, ty});
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const int v = b.GetPixel(x, y);
                    // Pixels the new fill does not touch keep their accumulated value.
                    if (v == 0) continue;
                    const int old = a.GetPixel(x, y);
                    // Example: old 0 and new 0x8000 give 32768·32768/65535 = 16384; a partial new
                    // coverage can also lower a full one, old 0xFFFF and new 0x8000 give 49152.
                    a.SetPixel(x, y, static_cast<std::uint16_t>(old + (v - old) * v / 0xFFFF));
                }
            }
            into.PutTileRaw(a, {tx, ty}, false);
        }
    }
}

}  // namespace

FBitmap* CreateFormMask(Pinsel* engine, int width, int height) {
    if (engine && engine->composition) return engine->composition->CreateMask(engine, width, height);
    return FBitmap::CreateNBit(width, height, 0, 16, nullptr);
}

TmpRect<float> FillPolygonsIntoMask(Pinsel* engine, TmpPolyPolygon<float>& polygons, FBitmap*& mask) {
    mask = nullptr;
    TmpRect<float> bounds;
    polygons.GetBounds(bounds);
    if (!bounds.IsValid()) return bounds;
    // Moves the caller's polygons so their top-left sits at 0,0; the caller's polygons stay moved
    // after return.
    polygons.Offset(TmpPoint<float>(-bounds.x1, -bounds.y1));
    // Example: bounds (10.5, 3.2)-(20.9, 8.0) give a 11×5 mask, later placed at (10, 3).
    std::unique_ptr<FBitmap> layer(CreateFormMask(engine, static_cast<int>(bounds.x2 - bounds.x1) + 1,
                                                  static_cast<int>(bounds.y2 - bounds.y1) + 1));
    if (!layer) return TmpRect<float>();
    ChannelValues full;
    full.SetSingle(0xFFFF);
    layer->FillPath(polygons, full, 0xFFFF, false, 0);
    layer->Optimize();
    // The fill was drawn at the origin, so the mask is placed back at the truncated top-left of
    // the bounds.
    layer->SetOffset(TmpPoint<int>(static_cast<int>(bounds.x1), static_cast<int>(bounds.y1)), false);
    mask = layer.release();
    return bounds;
}

// ---- drag family ------------------------------------------------------------------

void Pinsel::FormBaseDrag::Outline(Pinsel* engine, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                                   TmpPolyPolygon<float>& polygons) {
    // The points are passed as they come; ApplyRect orders them first, while feedback may outline
    // an unordered rectangle.
    OutlineRect(engine, TmpRect<float>(p0.x, p0.y, p1.x, p1.y), polygons);
}

void Pinsel::FormBaseDrag::ApplyRect(TmpRect<float>& result, Pinsel* engine, const TmpPoint<float>& p0,
                                     const TmpPoint<float>& p1, FBitmap*& mask) {
    BuildMask(result, engine, Ordered(p0, p1), mask);
}

void Pinsel::FormBaseDrag::BuildMask(TmpRect<float>& result, Pinsel* engine, const TmpRect<float>& rect,
                                     FBitmap*& mask) {
    TmpPolyPolygon<float> polygons(64, 64);
    Outline(engine, TmpPoint<float>(rect.x1, rect.y1), TmpPoint<float>(rect.x2, rect.y2), polygons);
    result = FillPolygonsIntoMask(engine, polygons, mask);
}

void Pinsel::FormBaseDrag::AddFeedback(Pinsel* engine, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                                       FeedbackShapes& shapes) {
    TmpPolyPolygon<float> polygons(64, 64);
    Outline(engine, p0, p1, polygons);
    shapes.Reserve(1);
    shapes.Add(new GStrokePolyPolygon(polygons, 1));
}

// Closed outline; with rounded corners it runs top-left, bottom-left, bottom-right, top-right,
// each arc followed by its end point, and the straight sides form between an arc's end and the
// next arc's start.
void Pinsel::FormRect::OutlineRect(Pinsel*, const TmpRect<float>& r, TmpPolyPolygon<float>& polygons) {
    TmpPolygon<float> outline(0, 100);
    outline.flag = 1;
    const float e = CornerRadius(r, cornerRadius);
    // Under one pixel of radius the four corners are used as they are.
    if (e < 1.0f) {
        outline.Add({r.x1, r.y1});
        outline.Add({r.x2, r.y1});
        outline.Add({r.x2, r.y2});
        outline.Add({r.x1, r.y2});
    } else {
        // Example for the first arc: centre (x1+e, y1+e), start 0 begins at (x1+e, y1) and moves
        // towards (x1, y1+e), which the next line adds.
        QuarterArc(outline, r.x1 + e, r.y1 + e, e, 0.0f);
        outline.Add({r.x1, r.y1 + e});
        QuarterArc(outline, r.x1 + e, r.y2 - e, e, kPi / 2.0f);
        outline.Add({r.x1 + e, r.y2});
        QuarterArc(outline, r.x2 - e, r.y2 - e, e, kPi);
        outline.Add({r.x2, r.y2 - e});
        QuarterArc(outline, r.x2 - e, r.y1 + e, e, 3.0f * kPi / 2.0f);
        outline.Add({r.x2 - e, r.y1});
    }
    polygons.Add(outline);
}

void Pinsel::FormRect::BuildMask(TmpRect<float>& result, Pinsel* engine, const TmpRect<float>& r, FBitmap*& mask) {
    mask = nullptr;
    // Rounded corners need a sampled outline, so only sharp rectangles take the direct full-mask
    // path below.
    if (CornerRadius(r, cornerRadius) >= 1.0f) {
        FormBaseDrag::BuildMask(result, engine, r, mask);
        return;
    }
    // Corners are truncated, and right and bottom are exclusive: (10.7, 5.2)-(20.9, 15.0) gives a
    // 10×10 mask at (10, 5), one pixel smaller per side than the polygon path's trunc(size) + 1.
    const int left = static_cast<int>(r.x1), top = static_cast<int>(r.y1);
    const int right = static_cast<int>(r.x2), bottom = static_cast<int>(r.y2);
    result = TmpRect<float>(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                            static_cast<float>(bottom));
    result.SetValid(r.IsValid());
    // An invalid or zero-width or zero-height rectangle returns the truncated result without a
    // mask.
    if (!r.IsValid() || right - left <= 0 || bottom - top <= 0) return;
    std::unique_ptr<FBitmap> layer(CreateFormMask(engine, right - left, bottom - top));
    if (!layer) return;
    // Inverting the new empty mask makes every pixel fully covered.
    layer->Invert(false);
    layer->SetOffset(TmpPoint<int>(left, top), false);
    mask = layer.release();
}

void Pinsel::FormRect::AddFeedback(Pinsel* engine, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                                   FeedbackShapes& shapes) {
    TmpRect<float> r = Ordered(p0, p1);
    // Keeps the band inside the pixels the shape will cover.
    if (p0.x != p1.x || p0.y != p1.y) {
        r.x2 -= 0.0001f;
        r.y2 -= 0.0001f;
    }
    TmpPolyPolygon<float> polygons(64, 64);
    OutlineRect(engine, r, polygons);
    shapes.Reserve(1);
    shapes.Add(new GStrokePolyPolygon(polygons, 1));
}

// In double with the factor as a 32-bit float: 3000 px then divides by
// 10.0000002, not 10, and gives 959 points.
int Pinsel::FormOval::AutomaticPointCount(float d) {
    // Up to a diameter of about 1200 the divisor is 4: d = 100 gives trunc(320)/4 = 80 points, d =
    // 10 gives 8, raised to the floor of 16; beyond that the count levels off near 960.
    const double perimeter = static_cast<double>(static_cast<int>(3.2 * static_cast<double>(d)));
    const double divisor = std::max(static_cast<double>(d) * static_cast<double>(0.0033333334f), 4.0);
    return std::max(16, static_cast<int>(perimeter / divisor));
}

void Pinsel::FormOval::OutlineRect(Pinsel*, const TmpRect<float>& r, TmpPolyPolygon<float>& polygons) {
    // Points lie on a circle of the larger side, then the offset along the shorter side is scaled
    // by shorter/larger: a 40×20 box gives a vertical half-axis of 10 and, automatically, 128/4 =
    // 32 points.
    const float w = std::fabs(r.x2 - r.x1), h = std::fabs(r.y2 - r.y1);
    const float d = std::max(w, h);
    // A zero-sized box adds no polygon, so filling it yields invalid bounds and no mask.
    if (d == 0.0f) return;
    const float ratio = std::min(w, h) / d;
    const float cx = (r.x1 + r.x2) / 2.0f, cy = (r.y1 + r.y2) / 2.0f;
    const int count = pointCount > 0 ? pointCount : AutomaticPointCount(d);
    // The start angle applies only with a given count; the automatic outline always begins at
    // angle 0, the top point.
    const float start = pointCount > 0 ? startAngle : 0.0f;
    TmpPolygon<float> outline(0, 100);
    outline.flag = 1;
    outline.Reserve(count);
    for (int i = 0; i < count; ++i) {
        const float theta = static_cast<float>(i) * 2.0f * kPi / static_cast<float>(count) + start;
        // Angle 0 gives the point straight above the centre, as in QuarterArc.
        float dx = -(d / 2.0f) * std::sin(theta), dy = -(d / 2.0f) * std::cos(theta);
        if (w < h)
            dx *= ratio;
        else
            dy *= ratio;
        outline.Add({cx + dx, cy + dy});
    }
    polygons.Add(outline);
}

// ---- polygon family ---------------------------------------------------------------

void Pinsel::FormBasePolygon::BuildMask(Pinsel* engine, FBitmap*& mask) {
    // The bounds FillPolygonsIntoMask answers are dropped; only the mask, or null for an empty
    // outline, reaches the caller.
    TmpPolyPolygon<float> polygons(64, 64);
    GetPoints(polygons);
    FillPolygonsIntoMask(engine, polygons, mask);
}

void Pinsel::FormPolygon::PreviewPoint(const TmpPoint<float>& p, int index, FeedbackShapes& shapes, bool& clear) {
    // The rubber band runs from the last placed vertex to p; the first point (index 0) or an empty
    // list draws nothing.
    if (index > 0 && vertices.Count() > 0) {
        shapes.Reserve(1);
        shapes.Add(new GStrokeLine(vertices[vertices.Count() - 1], p));
    }
    // Existing feedback is never asked to be cleared.
    clear = false;
}

void Pinsel::FormPolygon::AddPoint(const TmpPoint<float>& p, int index, FeedbackShapes& shapes, bool& clear) {
    PreviewPoint(p, index, shapes, clear);
    // The preview is drawn before p joins the list, so the line starts at the previous vertex.
    vertices.Add(p);
}

bool Pinsel::FormPolygon::ClosePoints(FeedbackShapes& shapes, TmpPoint<float>& last) {
    // Deletes the caller's feedback shapes before drawing the closed state, so earlier pointers in
    // that list must not be used after this call.
    for (GStroke* shape : shapes) delete shape;
    shapes.RemoveAll();
    if (vertices.Count() == 0) return false;
    const TmpPoint<float> end = vertices[vertices.Count() - 1];
    vertices.RemoveAt(vertices.Count() - 1);
    // Example: vertices (0,0), (50,0), (60,5), (62,6): (62,6) is removed, (60,5) at 2.2 and (50,0)
    // at 13.4 pixels from it are dropped, (0,0) at 62.3 stops the walk; one vertex remains, no
    // lines, last (0,0), true.
    while (vertices.Count() > 0) {
        const TmpPoint<float> q = vertices[vertices.Count() - 1];
        if (std::hypot(q.x - end.x, q.y - end.y) > 16.0f) break;
        vertices.RemoveAt(vertices.Count() - 1);
    }
    if (vertices.Count() == 0) return false;
    // Only the open chain is drawn; no line joins the last vertex back to the first.
    for (int i = 0; i + 1 < vertices.Count(); ++i) {
        shapes.Reserve(1);
        shapes.Add(new GStrokeLine(vertices[i], vertices[i + 1]));
    }
    last = vertices[vertices.Count() - 1];
    return true;
}

void Pinsel::FormPolygon::GetPoints(TmpPolyPolygon<float>& polygons) {
    // Copied so that the mask filling, which moves its polygons, leaves the vertices untouched.
    TmpPolygon<float> copy(vertices);
    copy.flag = 1;
    polygons.Add(copy);
}

// ---- flood form -------------------------------------------------------------------

FBitmap* Pinsel::FormFlood::FloodAt(Owner, Pinsel* engine, const TmpPoint<float>& p, const TmpRect<int>* bounds,
                                    FBitmap* earlier, const ChannelValues* colour, const std::uint16_t* alpha) {
    // With no sampled layer there is nothing to flood, so the result is null.
    FBitmap* source = FloodSource(engine, referenceLayer);
    if (!source) return nullptr;
    const TmpPoint<int> origin = AbsoluteOffset(source, engine->guideLayer);
    // Floored, then made local to the source, so tree position (12.7, -0.2) over a layer at (10,
    // 0) gives pixel (2, -1).
    const TmpPoint<int> at(static_cast<int>(std::floor(p.x)) - origin.x, static_cast<int>(std::floor(p.y)) - origin.y);
    // In the lasso walk, earlier is the accumulated mask, which has this source's size and place,
    // so at indexes it directly; a seed already covered at least half (raw value with bit 0x8000)
    // adds no new fill.
    if (earlier && (earlier->GetValueRaw(at) & 0x8000)) return nullptr;
    // The mask always matches the source layer's size and place, whatever the fill covers.
    std::unique_ptr<FBitmap> mask(CreateFormMask(engine, source->width, source->height));
    if (!mask) return nullptr;
    mask->SetOffset(origin, false);
    // A seed outside the layer gives an empty mask rather than null, so callers see a fill that
    // covered nothing.
    if (at.x < 0 || at.y < 0 || at.x >= source->width || at.y >= source->height) return mask.release();
    TmpRect<int> area;
    // Without a limit the fill may spread over the source's own bounds.
    if (bounds)
        area = *bounds;
    else
        source->GetBounds(area);
    FloodFillArgs args;
    args.point = at;
    args.tolerance = tolerance;
    args.softness = edgeSoftness;
    args.bounds = &area;
    args.colour = colour;
    args.alpha = alpha;
    args.seedMode = seedMode;
    args.alphaThreshold = alphaThreshold;
    FloodFillFBitmap sink(source, mask.get());
    // The ray fill always runs two passes with its own gap.
    const bool filled = rayFill ? RayFill(sink, args, engine) : QueueFill(sink, args, engine);
    // A refused fill frees the mask and answers null.
    return filled ? mask.release() : nullptr;
}

void Pinsel::FormFlood::SmoothMask(FBitmap*& mask) {
    // Without passes or without a mask the mask is left as it is.
    if (smoothingPasses <= 0 || !mask) return;
    FBitmap* smoothed = MaskNeighbourPasses(*mask, smoothingPasses, false, nullptr);
    // A failed smoothing keeps the unsmoothed mask.
    if (!smoothed) return;
    delete mask;
    mask = smoothed;
}

void Pinsel::FormFlood::BuildMaskAt(Owner owner, Pinsel* engine, const TmpPoint<float>& p, FBitmap*& mask) {
    mask = FloodAt(owner, engine, p, nullptr, nullptr, nullptr, nullptr);
    SmoothMask(mask);
}

namespace {

// A lasso (its box in layer coordinates) limits the flood to where it meets
// the layer; no meeting, no limit.
void LimitToLasso(TmpRect<int>& bounds, const TmpRect<int>& local) {
    // Example: layer bounds (0,0)-(99,99) and lasso box (80,90)-(150,200) limit the flood to
    // (80,90)-(99,99).
    const bool meet = bounds.IsValid() && local.x1 <= bounds.x2 && local.x2 >= bounds.x1 && local.y1 <= bounds.y2 &&
                      local.y2 >= bounds.y1;
    if (meet)
        bounds = TmpRect<int>(std::max(bounds.x1, local.x1), std::max(bounds.y1, local.y1),
                              std::min(bounds.x2, local.x2), std::min(bounds.y2, local.y2));
    else
        bounds.SetValid(false);
}

// The lasso's mask times the flood's (0 outside the flood); false when
// nothing is left.
bool MultiplyByFlood(FBitmap& product, FBitmap& flood) {
    bool any = false;
    // Converts product pixels into flood pixels, since both masks are placed independently.
    const TmpPoint<int> shift(product.offset.x - flood.offset.x, product.offset.y - flood.offset.y);
    for (int y = 0; y < product.height; ++y) {
        for (int x = 0; x < product.width; ++x) {
            const std::uint32_t v = product.GetValueRaw({x, y});
            if (!v) continue;
            const TmpPoint<int> q(x + shift.x, y + shift.y);
            const bool inside = q.x >= 0 && q.y >= 0 && q.x < flood.width && q.y < flood.height;
            const std::uint32_t w = inside ? flood.GetValueRaw(q) : 0;
            // For 16-bit values the product fits in 32 bits; v = w = 0xFFFF gives t = 65534 and
            // the t >> 15 term lifts it back to 65535, while v = 0xFFFF, w = 0x8000 gives 32767.
            const std::uint32_t t = (v * w) >> 16;
            const auto out = static_cast<std::uint16_t>(t + (t >> 15));
            product.SetValueRaw({x, y}, out, false);
            any = any || out != 0;
        }
    }
    return any;
}

}  // namespace

// Needs at least one vertex and a target; the mask is null on every early return and on failure.
void Pinsel::FormFlood::BuildMask(Pinsel* engine, FBitmap*& mask) {
    mask = nullptr;
    FBitmap* layer = engine ? engine->target : nullptr;
    if (vertices.Count() == 0 || !layer) return;
    TmpRect<int> bounds;
    layer->GetBounds(bounds);
    TmpRect<float> vf;
    vertices.GetBounds(vf);
    const TmpRect<int> vb(static_cast<int>(std::floor(vf.x1)), static_cast<int>(std::floor(vf.y1)),
                          static_cast<int>(std::floor(vf.x2)), static_cast<int>(std::floor(vf.y2)));
    const TmpPoint<int> origin = AbsoluteOffset(layer, engine->guideLayer);
    // The lasso box is turned into layer pixels before it limits the flood bounds.
    if (lassoMode) LimitToLasso(bounds, {vb.x1 - origin.x, vb.y1 - origin.y, vb.x2 - origin.x, vb.y2 - origin.y});
    // The first vertex, truncated and made layer-local, gives the seed colour and alpha used by
    // the colour-range mask and, in lasso mode, by every later flood.
    const TmpPoint<int> first(static_cast<int>(vertices[0].x) - origin.x, static_cast<int>(vertices[0].y) - origin.y);
    const std::uint16_t seedAlpha = layer->GetMaskValue(first);
    ChannelValues seedColour;
    layer->GetPixel(first, seedColour);

    std::unique_ptr<FBitmap> accumulated;
    try {
        // Selects every pixel of the seed's colour over the (possibly lasso-limited) bounds
        // instead of growing a region from seeds.
        if (wholeLayerColour) {
            accumulated.reset(CreateFormMask(engine, layer->width, layer->height));
            if (!accumulated) return;
            // Placed like the flood masks, at the layer's own place.
            accumulated->SetOffset(origin, false);
            ColourRangeMask(*accumulated, *layer, seedColour, seedAlpha, tolerance, colourSoftness,
                            bounds.IsValid() ? &bounds : nullptr, engine);
        } else {
            // An invalid bounds rectangle, including one cleared by LimitToLasso, means no limit
            // at all.
            const TmpRect<int>* limit = bounds.IsValid() ? &bounds : nullptr;
            const ChannelValues* colourArg = lassoMode ? &seedColour : nullptr;
            const std::uint16_t* alphaArg = lassoMode ? &seedAlpha : nullptr;
            // The first vertex seeds the base fill; without it nothing is built.
            accumulated.reset(FloodAt(nullptr, engine, vertices[0], limit, nullptr, nullptr, nullptr));
            if (!accumulated) return;
            engine->ProgressBegin(vertices.Count(), nullptr);
            for (int i = 1; i < vertices.Count(); ++i) {
                const TmpPoint<float> a = vertices[i - 1], b = vertices[i];
                const float length = std::hypot(b.x - a.x, b.y - a.y);
                // Seeds at most one pixel apart, from a up to but not including b: a = (0,0), b =
                // (3,4) gives length 5, 6 steps, seeds every 5/6 pixel.
                const int steps = static_cast<int>(length) + 1;
                for (int j = 0; j < steps; ++j) {
                    const TmpPoint<float> seed(a.x + static_cast<float>(j) * (b.x - a.x) / static_cast<float>(steps),
                                               a.y + static_cast<float>(j) * (b.y - a.y) / static_cast<float>(steps));
                    // Passes the accumulated mask as earlier, so seeds already well covered start
                    // no fill.
                    std::unique_ptr<FBitmap> more(FloodAt(nullptr, engine, seed, limit, accumulated.get(), colourArg,
                                                          alphaArg));
                    if (more) MergeCoverage(*accumulated, *more);
                }
                // One progress step per segment, matching the count given to ProgressBegin minus
                // the first vertex.
                engine->ProgressStep(1);
            }
            engine->ProgressEnd();
        }
    } catch (Err) {
        // A cancelled or failed walk leaves nothing to apply.
        engine->EndBusyState();
        accumulated.reset();
    }
    // In lasso mode the result becomes the filled lasso, sized and placed at its own bounds, times
    // the flood; an empty product leaves no mask.
    if (accumulated && lassoMode) {
        TmpPolyPolygon<float> polygons(64, 64);
        GetPoints(polygons);
        FBitmap* clip = nullptr;
        FillPolygonsIntoMask(engine, polygons, clip);
        std::unique_ptr<FBitmap> product(clip);
        if (!product) {
            accumulated.reset();
        } else if (MultiplyByFlood(*product, *accumulated)) {
            accumulated.reset(product.release());
        } else {
            accumulated.reset();
        }
    }
    // Ownership passes to the caller through mask, then smoothing may replace it.
    mask = accumulated.release();
    SmoothMask(mask);
}

// ---- colour-range mask -------------------------------------------------------------

std::uint16_t ColourRangeValue(int e, int t, int s) {
    // Example: t = 8192, s = 2048, e = 9216 gives 65535 − 1024·65535/2048, truncated to 32767.
    if (e <= t) return 0xFFFF;
    // With s = 0 every e above t reaches this line, so the division below never sees zero.
    if (e >= t + s) return 0;
    return static_cast<std::uint16_t>(65535.0 - static_cast<double>(e - t) * 65535.0 / static_cast<double>(s));
}

void ColourRangeMask(FBitmap& mask, FBitmap& source, const ChannelValues& colour, std::uint16_t alpha, int t, int s,
                     const TmpRect<int>* bounds, Progress* progress) {
    // Without bounds the whole source, in its own pixels, is scanned.
    TmpRect<int> area(0, 0, source.width - 1, source.height - 1);
    if (bounds) area = *bounds;
    if (!area.IsValid()) return;
    // FloorDiv keeps negative coordinates in the right tile: x from -10 to 130 gives columns -1 to
    // 2.
    const int c0 = FloorDiv(area.x1, 64), c1 = FloorDiv(area.x2, 64);
    const int r0 = FloorDiv(area.y1, 64), r1 = FloorDiv(area.y2, 64);
    // A seed with alpha at most 2047 counts as transparent, so pixels are judged by their own
    // alpha instead of colour.
    const bool bySeed = alpha > 2047;
    FloodFillFBitmap reader(&source, nullptr);
    if (progress) progress->ProgressBegin((c1 - c0 + 1) * (r1 - r0 + 1), nullptr);
    for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col) {
            const TmpPoint<int> corner(col * 64, row * 64);
            PixBlk16Planes planes;
            PixBlk16 alphaBlock, out;
            // Colour planes are read only when the seed's colour is compared.
            reader.GetSourceTile(bySeed ? &planes : nullptr, &alphaBlock, corner);
            out.SetUniform(0);
            // Compares only the channels both the tile and the seed colour have.
            const int channels = std::min(planes.count, colour.count);
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const int a = alphaBlock.GetPixel(x, y);
                    std::uint16_t v;
                    if (!bySeed) {
                        // Here the pixel's alpha is the distance: with t = 8192, pixels up to
                        // alpha 8192 are fully selected, fading to 0 over s.
                        v = ColourRangeValue(a, t, s);
                    } else if (a == 0) {
                        v = 0;
                    } else {
                        v = 0xFFFF;
                        // The worst channel decides: the coverage is the minimum of the
                        // per-channel closeness values.
                        for (int k = 0; k < channels; ++k)
                            v = std::min(v, ColourRangeValue(std::abs(planes.plane[k].GetPixel(x, y) - colour.values[k]),
                                                             t, s));
                    }
                    out.SetPixel(x, y, v);
                }
            }
            // Whole tiles are written, so the mask's edges snap to 64-pixel tiles: area x 70 to
            // 130 writes pixels 64 to 191.
            mask.PutTileRaw(out, corner, false);
            if (progress) progress->ProgressStep(1);
        }
    }
    if (progress) progress->ProgressEnd();
}

}  // namespace VQ

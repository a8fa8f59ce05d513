// Stroking a vector outline with a pen form, and the stroker the vector
// library calls for strokes drawn with a pen.

#include <cmath>
#include <memory>

#include "engine/core/transfer_params.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/tools/compositions.h"
#include "engine/tools/pen_form.h"
#include "engine/tools/pen_stroker_install.h"
#include "engine/vector/pen_stroker.h"
#include "engine/vector/polyline_offset.h"

namespace VQ {

namespace {

float Distance(const TmpPoint<float>& a, const TmpPoint<float>& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Returns the mask's rectangle where it is placed, from its offset and its size.
TmpRect<float> MaskRect(FBitmap* mask) {
    const float x = static_cast<float>(mask->offset.x), y = static_cast<float>(mask->offset.y);
    return TmpRect<float>(x, y, x + mask->width, y + mask->height);
}

}  // namespace

// Builds the pen's dab for the point at the given pressure and unions its coverage into the mask.
// The dab's own placement is moved into mask coordinates by subtracting maskOrigin. Nothing is
// added when the form builds no dab.
void Pinsel::StampPathDab(Owner owner, Pinsel* engine, const TmpPoint<float>& point, FormBasePen* form, FBitmap* mask,
                          const TmpPoint<int>& maskOrigin, int pressure) {
    TmpRect<float> rect;
    FBitmap* dab = nullptr;
    std::uint16_t pressureOpacity = 0;
    form->BuildDabLayer(rect, owner, engine, point, dab, pressureOpacity, pressure, 0, 0.0f, 0);
    if (!dab) return;
    CoveragePlane16 plane(dab->width, dab->height, 0);
    dab->ReadRectRaw({0, 0}, {0, 0}, dab->width, dab->height, plane);
    UnionCoverageInto(mask, {dab->offset.x - maskOrigin.x, dab->offset.y - maskOrigin.y}, plane);
}

namespace {

// Stamps along the polygon from its first point: every step of about the
// spacing (the whole length shared evenly), or at every point 0.9 on from
// the last stamp when the spacing is a pixel or less. The last point is the
// caller's.
template <class Stamp>
void StampAlong(const TmpPolygon<float>& polygon, float L, Stamp&& stamp) {
    const int n = polygon.Count();
    if (L > 1) {
        float O = 0;
        for (int i = 1; i < n; ++i) O += Distance(polygon[i - 1], polygon[i]);
        // A closed polygon counts its closing edge in the length, though the walk below only
        // visits points up to the last one.
        if (polygon.flag && n > 1) O += Distance(polygon[n - 1], polygon[0]);
        // Q is the number of even steps, rounded to nearest: a spacing of 4 over a length of 10
        // gives Q = 3 and a step of 3.33. With a length under half a spacing, Q is 0 and nothing
        // is stamped here.
        const int Q = static_cast<int>((O + L * 0.5f) / L);
        if (Q <= 0) return;
        stamp(polygon[0]);
        const float step = O / Q;
        int i = 0;
        float sum = 0;
        // Stamps land on points, not between them: each goes on the first point whose running
        // length reaches k steps. For (0,0), (3,0), (6,0), (10,0) with a step of 3.33, this stamps
        // (6,0) and then (10,0).
        for (int k = 1; k < Q && i < n - 1; ++k) {
            while (i < n - 1) {
                sum += Distance(polygon[i], polygon[i + 1]);
                ++i;
                if (sum >= k * step) {
                    stamp(polygon[i]);
                    break;
                }
            }
        }
        return;
    }
    stamp(polygon[0]);
    float sum = 0;
    for (int i = 1; i < n; ++i) {
        sum += Distance(polygon[i - 1], polygon[i]);
        // For thin spacing, a point is stamped once the path length since the last stamp reaches
        // 0.9; the count then starts again.
        if (sum >= 0.9f) {
            stamp(polygon[i]);
            sum = 0;
        }
    }
}

// A pen of a pixel or less: the polyline's outline at the radius filled
// straight into a mask placed at its box; null when there is nothing.
FBitmap* ThinLineMask(Pinsel* engine, Pinsel::Compose* composition, const TmpPolygon<float>& polygon, float radius) {
    // The line is shifted by 0.501 in each axis before its outline is made, and the outline's
    // parts take the line's closed flag.
    TmpPolygon<float> line = polygon;
    line.Offset({0.501f, 0.501f});
    TmpPolyPolygon<float> outline(4, 16);
    FStroke::OffsetPolyline(outline, line, radius, radius);
    for (TmpPolygon<float>& p : outline) p.flag = line.flag;
    TmpRect<float> box;
    outline.GetBounds(box);
    if (!box.IsValid()) return nullptr;
    // The mask is five pixels wider and taller than the outline box. The unique_ptr frees it on
    // any return before release.
    std::unique_ptr<FBitmap> mask(composition->CreateMask(engine, static_cast<int>(box.x2 - box.x1 + 5),
                                                          static_cast<int>(box.y2 - box.y1 + 5)));
    if (!mask) return nullptr;
    // The outline is moved to the mask's origin and filled at full value. The mask is then placed
    // at the box's truncated top-left corner.
    outline.Offset({-box.x1, -box.y1});
    ChannelValues full;
    full.SetSingle(0xFFFF);
    for (const TmpPolygon<float>& p : outline) mask->FillPolygon(p, full, 0xFFFF, false, 0);
    mask->SetOffset({static_cast<int>(box.x1), static_cast<int>(box.y1)}, false);
    return mask.release();
}

}  // namespace

TmpRect<float> Pinsel::StrokePath(Owner owner, Pinsel* engine, const TmpPolygon<float>& polygon,
                                  Compose* composition, FormBase* form) {
    // Only pen forms are stroked. With no pen, no composition or an empty polygon, an empty
    // rectangle is returned.
    auto* pen = dynamic_cast<FormBasePen*>(form);
    if (!pen || !composition || polygon.Count() == 0) return TmpRect<float>();
    TmpRect<float> ignored;
    FBitmap* dab = nullptr;
    std::uint16_t pressureOpacity = 0;
    // A dab at full pressure at the origin gives the pen's size and offset, which are used to size
    // the mask.
    pen->BuildDabLayer(ignored, owner, engine, {0, 0}, dab, pressureOpacity, 0xFFFF, 0, 0.0f, 0);
    if (!dab) return TmpRect<float>();
    float radius = 0;
    const bool hasRadius = pen->GetRadius(radius, 0xFFFF);

    TmpRect<float> changed;
    std::unique_ptr<FBitmap> mask;
    // A pen with no radius, or a radius over one pixel, is stamped dab by dab. A radius of one
    // pixel or less fills the thin outline instead.
    if (!hasRadius || radius > 1.0f) {
        const TmpPoint<int> dabOrigin = dab->offset;
        TmpRect<float> box;
        polygon.GetBounds(box);
        // The mask covers the polygon's box plus one dab and a margin. For a box spanning 10..30
        // and a dab 8 wide at offset -4, w = 33 and origin.x = 10 - 4 - 2 = 4.
        const int w = static_cast<int>(std::fabs(box.x2 - box.x1) + dab->width + 5);
        const int h = static_cast<int>(std::fabs(box.y2 - box.y1) + dab->height + 5);
        const TmpPoint<int> origin{static_cast<int>(box.x1) + dabOrigin.x - 2,
                                   static_cast<int>(box.y1) + dabOrigin.y - 2};
        mask.reset(composition->CreateMask(engine, w, h));
        if (!mask) return TmpRect<float>();
        auto stamp = [&](const TmpPoint<float>& p) { StampPathDab(owner, engine, p, pen, mask.get(), origin, 0xFFFF); };
        StampAlong(polygon, pen->GetSpacing(0xFFFF), stamp);
        // StampAlong leaves the last point to the caller.
        stamp(polygon[polygon.Count() - 1]);
        // The stamps already subtracted origin, so the mask is only placed afterwards.
        mask->SetOffset(origin, false);
    } else {
        mask.reset(ThinLineMask(engine, composition, polygon, radius));
        if (!mask) return TmpRect<float>();
    }
    // The changed area is the mask's placed rectangle; the unique_ptr deletes the mask when the
    // function returns.
    composition->Apply(owner, engine, mask.get(), nullptr);
    changed = MaskRect(mask.get());
    return changed;
}

namespace {

// Pen forms of the vector library's strokes, through a scratch engine.
class ToolPenStroker final : public PenStroker {
public:
    Form* MakeForm(float width, std::int32_t value) override {
        // The vector library's opaque Form is a FormBase underneath; DeleteForm casts back the
        // same way.
        return reinterpret_cast<Form*>(static_cast<Pinsel::FormBase*>(new CWFormPen(width, value, true)));
    }
    void DeleteForm(Form* form) override { delete reinterpret_cast<Pinsel::FormBase*>(form); }
    void Stroke(FBitmap& target, FBitmap& colourSource, Form& form, const TmpPolyPolygon<float>& polygons) override {
        auto* pen = reinterpret_cast<Pinsel::FormBase*>(&form);
        // A scratch engine draws onto the target and takes its colour from colourSource, for this
        // call only.
        TmpPinsel engine;
        engine.target = &target;
        engine.guideLayer = &target;
        Pinsel::ComposeBitmap composition;
        composition.colourSource = &colourSource;
        engine.composition = &composition;
        engine.pendingForm = pen;
        // If the composition cannot begin, nothing is drawn; if the pen cannot begin, the
        // composition is ended here.
        if (!composition.Begin(nullptr, &engine)) return;
        struct Ender {
            Pinsel::ComposeBitmap& c;
            Pinsel::FormBase* f;
            TmpPinsel& e;
            // Ends the pen before the composition, on every exit once both have begun.
            ~Ender() {
                f->End(nullptr, &e);
                c.End(nullptr, &e);
            }
        };
        if (!pen->Begin(nullptr, &engine)) {
            composition.End(nullptr, &engine);
            return;
        }
        Ender ender{composition, pen, engine};
        // Each polygon of the set is stroked separately, with no owner.
        for (const TmpPolygon<float>& polygon : polygons) Pinsel::StrokePath(nullptr, &engine, polygon, &composition, pen);
    }
};

}  // namespace

void InstallToolPenStroker() {
    // A single static stroker serves every call, so installing again sets the same pointer.
    static ToolPenStroker stroker;
    InstalledPenStroker() = &stroker;
}

}  // namespace VQ

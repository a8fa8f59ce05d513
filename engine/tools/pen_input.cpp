/*
 * Turns pointer events into pen strokes: each dab is merged into a document-sized stroke buffer,
 * and the composition is then re-run from the pre-stroke pixels over the area the dabs touched.
 * OnButtonDown begins the composition and the pen form, creates the buffer and resets the
 * per-stroke state. OnMove goes through StrokeTo and InterpolateTo to place dabs, and
 * FinishSegment records where each segment ended. OnButtonUp ends everything and frees the buffer.
 * lastPoint, lastPressure, previousPoint, fadeCounter and busy carry the stroke from one event to
 * the next, and ApplyStroke swaps undo tiles in and out around each composition pass.
 */
#include "engine/tools/pen_input.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <memory>
#include <vector>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/compositions.h"
#include "engine/tools/pen_form.h"
#include "engine/tools/pen_stroke_detail.h"
#include "engine/vector/gstroke.h"

namespace VQ {

using namespace PenStrokeDetail;

namespace {

// Limits of the mended parameter block.
constexpr float kMaxLength = 10000.0f;

// A non-finite value (NaN or ±inf) takes the fallback; anything else is clamped, so Mended(NaN,
// 16, 0, 10000) is 16 and Mended(-3, 16, 0, 10000) is 0.
float Mended(float v, float fallback, float lo, float hi) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
}

}  // namespace

// The stroke buffer is owned here; it is also deleted and nulled at each press and each release.
Pinsel::UIPen::~UIPen() { delete strokeBuffer; }

void Pinsel::UIPen::OnParamsLoaded() {
    // The block comes from a file: every length and interval is mended.
    if (params.axisLock < 0 || params.axisLock > 2) params.axisLock = 0;
    params.curveSideOffset = Mended(params.curveSideOffset, 16.0f, 0.0f, kMaxLength);
    // !(v > 0) also catches NaN, zero and negatives; isfinite then catches +inf, so e.g. 0 becomes
    // 16.
    if (!(params.curveMinStep > 0) || !std::isfinite(params.curveMinStep)) params.curveMinStep = 16.0f;
    params.curveMinStep = std::min(params.curveMinStep, kMaxLength);
    params.spacing = Mended(params.spacing, 0.0f, 0.0f, kMaxLength);
    // Negative intervals or lengths are raised to 0.
    params.repeatInterval = std::max(params.repeatInterval, 0);
    params.fadeLength = std::max(params.fadeLength, 0);
}

bool Pinsel::UIPen::WantsPixelCentre(FormBase* form) {
    auto* pen = dynamic_cast<FormBasePen*>(form);
    float r = 0;
    return pen && pen->GetRadius(r, 65535) && r == std::trunc(r);
}

FBitmap* Pinsel::UIPen::CloneLayer() const { return cloneSource.Get(); }

// ---- fade -------------------------------------------------------------------------

int Pinsel::UIPen::FadeDabCount(FormBasePen* pen) {
    // Without a pen, the fade length is taken as a dab count directly.
    if (!pen) return params.fadeLength;
    const float s = pen->GetSpacing(65535);
    // Length over spacing, with the spacing floored at kMinSpacing so it is never divided by zero
    // and the count is at least 1; e.g. length 100 at spacing 5 gives 20 dabs.
    return std::max(1, static_cast<int>(params.fadeLength / std::max(s, kMinSpacing)));
}

// fadeCounter is set to 1 at the press and grows by one per call, so the factor falls linearly
// from (n-1)/n to 0 and stays 0 once the counter passes n.
int Pinsel::UIPen::Fade(FormBasePen* pen, int pressure) {
    if (!params.fadeOut) return pressure;
    const int n = FadeDabCount(pen);
    const int k = fadeCounter++;
    if (k > n) return 0;
    // The 64-bit product avoids overflow for large n; e.g. n=20, k=1 gives f = 19*65535/20 =
    // 62258.
    const std::uint32_t f = static_cast<std::uint32_t>(static_cast<std::int64_t>(n - k) * 65535 / n);
    std::uint32_t p = static_cast<std::uint32_t>(pressure) * f / 65536;
    // Dividing by 65536 rather than 65535 loses a little; adding p>>15 restores it:
    // 65535*62258/65536 = 62257, plus 1 gives 62258.
    p += p >> 15;
    return static_cast<int>(std::min<std::uint32_t>(p, 65535));
}

// ---- stroke buffer ----------------------------------------------------------------

void Pinsel::UIPen::StampDab(FBitmap* dab, std::uint16_t dabPressure, TmpRect<int>& dirty) {
    // Nothing happens without a buffer or a dab, or when the dab's pressure is zero.
    if (!strokeBuffer || !dab || dabPressure == 0) return;
    CoveragePlane16 plane(dab->width, dab->height, 0);
    dab->ReadRectRaw({0, 0}, {0, 0}, dab->width, dab->height, plane);
    // The dab is merged into the buffer at its own document offset, so the buffer holds the whole
    // stroke so far.
    UnionCoverageInto(strokeBuffer, dab->offset, plane);
    lastDabPlane = plane;
    lastDabOrigin = dab->offset;
    // The dirty rectangle grows to cover the dab, and ApplyStroke later re-composes over it.
    Grow(dirty, dab->offset, dab->width, dab->height);
}

void Pinsel::UIPen::ApplyStroke(Owner owner, Pinsel* engine, const TmpRect<int>& dirty, bool trackUndo) {
    Compose* composition = engine->composition;
    if (!strokeBuffer || !composition) return;
    FBitmap* target = composition->GetTargetLayer(engine);
    if (!target) return;
    // Dirty is in document coordinates; it is clipped to the buffer, then shifted by the target's
    // offset into target coordinates.
    const TmpRect<int> area = Clipped(dirty, strokeBuffer->width, strokeBuffer->height);
    if (!area.IsValid()) return;
    TmpPoint<int> at;
    target->GetAbsoluteOffset(at, false, engine->guideLayer);
    TmpRect<int> local = area;
    local -= at;

    // Start again from the pixels as they were before the stroke: the saved
    // tiles under the rectangle come back whole, so the whole of them is
    // composed again.
    TmpRect<int> apply = local;
    // Restoring works only when undo is tracked and the target records changes through UndoChg.
    auto* record = trackUndo ? dynamic_cast<FBitmap::UndoChg*>(target->undoRecorder) : nullptr;
    TmpRect<int> tiles;
    if (record) {
        tiles = Clipped(local, target->width, target->height);
        if (tiles.IsValid()) {
            // Converts pixels into 64-pixel tile indices; e.g. x 70..130 gives tiles 1..2.
            tiles.FloorDiv(64, 64);
            for (int ty = tiles.y1; ty <= tiles.y2; ++ty)
                for (int tx = tiles.x1; tx <= tiles.x2; ++tx) record->RestoreTile(tx, ty, true);
            // RestoreTile brings back whole tiles, so the whole of each one must be composed
            // again; otherwise earlier dabs outside dirty but inside those tiles would be lost.
            // Tiles 1..2 widen apply to 64..191, clipped to the layer.
            apply = Clipped(TmpRect<int>(tiles.x1 * 64, tiles.y1 * 64, tiles.x2 * 64 + 63, tiles.y2 * 64 + 63),
                            target->width, target->height);
        }
    }
    // A filter reads a margin around what it writes: there it must see the
    // pixels from before the stroke too, so the saved tiles are swapped in
    // for the call and back after it.
    std::vector<TmpPoint<int>> swapped;
    if (record && tiles.IsValid()) {
        TmpRect<int> widened = apply;
        composition->WidenRect(widened);
        TmpRect<int> margin = Clipped(widened, target->width, target->height);
        if (margin.IsValid()) {
            margin.FloorDiv(64, 64);
            for (int ty = margin.y1; ty <= margin.y2; ++ty)
                for (int tx = margin.x1; tx <= margin.x2; ++tx) {
                    // Tiles already restored are skipped.
                    if (tx >= tiles.x1 && tx <= tiles.x2 && ty >= tiles.y1 && ty <= tiles.y2) continue;
                    auto* saved = dynamic_cast<FBitmap::Undo*>(record);
                    // A tile that was never saved is still unchanged since the stroke began, so it
                    // needs no swap.
                    if (saved && !saved->IsSaved(tx, ty)) continue;
                    record->SwapTile(tx, ty, false);
                    swapped.push_back({tx, ty});
                }
        }
    }
    // Swapping the same tiles a second time puts the current pixels back; this must also run when
    // Apply throws, or the target would keep the old pixels.
    auto swapBack = [&] {
        for (const TmpPoint<int>& t : swapped) record->SwapTile(t.x, t.y, false);
        swapped.clear();
    };
    try {
        ApplyCoverage(owner, engine, composition, apply, at);
    } catch (...) {
        swapBack();
        throw;
    }
    swapBack();
}

void Pinsel::UIPen::ApplyCoverage(Owner owner, Pinsel* engine, Compose* composition, const TmpRect<int>& apply,
                                  const TmpPoint<int>& at) {
    // Without build-up, the whole buffer is applied once over apply.
    if (!params.buildUp && !params.buildUpBlend) {
        composition->Apply(owner, engine, strokeBuffer, &apply);
        return;
    }
    // Build-up: each 255 units of gathered coverage apply the composition once more.
    TmpRect<int> document = apply;
    // Back to document coordinates to read the stroke buffer.
    document.Offset(at);
    const TmpRect<int> area = Clipped(document, strokeBuffer->width, strokeBuffer->height);
    if (!area.IsValid()) return;
    const int w = area.Width(), h = area.Height();
    CoveragePlane16 accumulated(w, h, 0);
    strokeBuffer->ReadRectRaw({area.x1, area.y1}, {0, 0}, w, h, accumulated);
    std::unique_ptr<FBitmap> slice(FBitmap::CreateNBit(w, h, 0, 16, nullptr));
    if (!slice) return;
    slice->SetOffset({area.x1, area.y1}, false);
    auto* paint = dynamic_cast<ComposeBitmap*>(composition);
    TmpRect<int> live = apply;  // where coverage is left, target coordinates
    // Each pass uses up to 255 units and the coverage is 16-bit, so 65535/255 = 257 passes are
    // enough to empty it.
    for (int pass = 0; pass < 257; ++pass) {
        accumulated.modified = 1;
        accumulated.CollapseIfUniform();
        // The loop ends once the remaining coverage has collapsed to a uniform zero.
        if (!accumulated.data && accumulated.uniform == 0) break;
        // Each pass composes only where coverage is left.
        if (accumulated.data) {
            // The bounding box of the pixels still above zero limits the pass; if the plane is
            // uniform but nonzero, live keeps its last value.
            int x1 = w, y1 = h, x2 = -1, y2 = -1;
            for (int y = 0; y < h; ++y) {
                const std::uint16_t* row = accumulated.data + static_cast<std::size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    if (!row[x]) continue;
                    x1 = std::min(x1, x);
                    x2 = std::max(x2, x);
                    y1 = std::min(y1, y);
                    y2 = std::max(y2, y);
                }
            }
            if (x2 < 0) break;
            // Shifts by at back into target coordinates, which is what Apply takes here.
            live = TmpRect<int>(area.x1 + x1 - at.x, area.y1 + y1 - at.y, area.x1 + x2 - at.x, area.y1 + y2 - at.y);
        }
        CoveragePlane16 once = accumulated;
        std::uint16_t* d = once.WritableData();
        // Each pass applies min(v, 255) scaled to full 16-bit (255*257 = 65535); e.g. a value of
        // 600 gives passes at 65535, 65535 and then 90*257 = 23130.
        for (int k = 0; k < w * h; ++k) d[k] = static_cast<std::uint16_t>(std::min<int>(d[k], 255) * 257);
        once.modified = 1;
        slice->WriteRectRaw({0, 0}, {0, 0}, w, h, once, false);
        const bool blend = params.buildUpBlend && paint;
        const std::int32_t saved = paint ? paint->blendType : 0;
        // The blend type is swapped only for this pass and restored afterwards, also when Apply
        // throws.
        if (blend) paint->blendType = kBuildUpBlend;
        try {
            composition->Apply(owner, engine, slice.get(), &live);
        } catch (...) {
            if (blend) paint->blendType = saved;
            throw;
        }
        if (blend) paint->blendType = saved;
        accumulated.SubtractValue(255);
    }
}

// ---- events ---------------------------------------------------------------------------

bool Pinsel::UIPen::OnButtonDown(Owner owner, Pinsel* engine, const Point& point, int pressure, bool eraser, int) {
    Point p = point;
    engine->SnapToGrid(p.x, p.y);
    // A clone press with no source, or with Ctrl held, places nothing; the Ctrl release in
    // OnButtonUp picks the source.
    if (params.clone && (!CloneLayer() || (engine->keyState & kCtrlHeld))) return true;
    engine->ClearLayerGuides(0);
    previousValid = 0;
    directionValid = 0;
    Compose* composition = engine->composition;
    auto* pen = dynamic_cast<FormBasePen*>(engine->pendingForm);
    // The composition is begun before the form, and each failure ends whatever has already begun.
    if (!composition || !composition->Begin(owner, engine)) return false;
    if (!pen || !pen->Begin(owner, engine)) {
        composition->End(owner, engine);
        return false;
    }
    lastPoint = p;
    curveHandle = {0, 0};
    lastPressure = static_cast<std::uint16_t>(std::clamp(pressure, 0, 65535));
    lastTablet = eraser ? 1 : 0;
    // The previous buffer is freed, and a new document-sized mask is made by the composition.
    delete strokeBuffer;
    strokeBuffer = nullptr;
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (root) strokeBuffer = composition->CreateMask(engine, root->width, root->height);
    // Starting the fade at 1 makes the first dab's factor (n-1)/n.
    fadeCounter = 1;
    previousDab = currentDab = p;
    hasPreviousDab = 0;
    lastDabPlane.Reset(64, 64, 0);
    if (!strokeBuffer) {
        pen->End(owner, engine);
        composition->End(owner, engine);
        return false;
    }
    engine->CaptureMouse(0, 0);
    engine->BeginToolEdit(owner, engine, composition);
    busy = 1;
    dabCounter = 0;
    // The clone destination anchor is set only once per source; picking a new source clears it.
    if (params.clone && !anchorSet) {
        destinationAnchor = p;
        anchorSet = 1;
    }
    lastDabTime = engine->GetTick();
    if (params.smudge) return true;  // smudge places nothing at the press
    if (!params.clone && pen->rotated) return true;  // the first dab waits for the direction
    TmpRect<int> dirty;
    PlaceOneDab(owner, engine, pen, p, lastPressure, 0, 0, dirty);
    // Clone dabs are not composed through the stroke buffer.
    if (!params.clone) ApplyStroke(owner, engine, dirty, true);
    // Dirty is inclusive, so the redraw rectangle adds 1 to the far edges.
    if (dirty.IsValid())
        engine->RedrawRect(owner, engine, composition,
                           TmpRect<float>(dirty.x1, dirty.y1, dirty.x2 + 1.0f, dirty.y2 + 1.0f));
    return true;
}

// Ends a segment: the old lastPoint becomes previousPoint for smoothing the next segment, and
// direct pens skip ApplyStroke.
void Pinsel::UIPen::FinishSegment(Owner owner, Pinsel* engine, const TmpPoint<float>& last, int pressure,
                                  bool eraser, bool direct, const TmpRect<int>& dirty) {
    lastDabTime = engine->GetTick();
    previousPoint = lastPoint;
    previousValid = 1;
    lastPoint = last;
    lastPressure = static_cast<std::uint16_t>(ClampPressure(pressure));
    lastTablet = eraser ? 1 : 0;
    if (!direct) ApplyStroke(owner, engine, dirty, true);
    if (dirty.IsValid())
        engine->RedrawRect(owner, engine, engine->composition,
                           TmpRect<float>(dirty.x1, dirty.y1, dirty.x2 + 1.0f, dirty.y2 + 1.0f));
}

bool Pinsel::UIPen::OnMove(Owner owner, Pinsel* engine, const Point& point, int pressure, bool eraser, int) {
    auto* pen = dynamic_cast<FormBasePen*>(engine->pendingForm);
    if (!pen) return false;
    Point p = point;
    engine->SnapToGrid(p.x, p.y);
    // The cursor is shown even when no stroke is in progress, at the truncated position.
    pressure = std::clamp(pressure, 0, 65535);
    if (busy) StrokeTo(owner, engine, pen, p, pressure, eraser);
    ShowCursor(engine, {std::trunc(p.x), std::trunc(p.y)}, pressure);
    return true;
}

void Pinsel::UIPen::StrokeTo(Owner owner, Pinsel* engine, FormBasePen* pen, Point& p, int pressure, bool eraser) {
    // An axis lock copies one coordinate from the last point, giving a horizontal or vertical
    // stroke.
    if (params.axisLock == 1) p.y = lastPoint.y;
    if (params.axisLock == 2) p.x = lastPoint.x;
    engine->ResetInfo();
    engine->PostColorInfo(p);
    engine->PostPointInfo(p, 4);
    const float dist = Distance({p.x - lastPoint.x, p.y - lastPoint.y});
    // A positive spacing in the parameters overrides the pen's pressure-dependent spacing; either
    // is floored at kMinSpacing.
    const float s = std::max(kMinSpacing, params.spacing > 0 ? params.spacing : pen->GetSpacing(pressure));
    const std::uint32_t now = engine->GetTick();
    // Repeat stamps in place when the pointer moved less than one spacing and the interval has
    // passed; unsigned subtraction keeps this right across tick wraparound.
    const bool repeat = params.repeat && dist < s &&
                        now - lastDabTime > static_cast<std::uint32_t>(params.repeatInterval);
    if (params.interpolate && !repeat) {
        InterpolateTo(owner, engine, pen, p, pressure, eraser, dist, s);
    } else if (dist > 0 || repeat) {
        TmpRect<int> dirty;
        lastDabTime = now;
        PlaceOneDab(owner, engine, pen, p, pressure, 0, 0, dirty);
        if (!params.smudge && !params.clone) ApplyStroke(owner, engine, dirty, true);
        lastPoint = p;
        lastPressure = static_cast<std::uint16_t>(pressure);
        lastTablet = eraser ? 1 : 0;
        if (dirty.IsValid())
            engine->RedrawRect(owner, engine, engine->composition,
                               TmpRect<float>(dirty.x1, dirty.y1, dirty.x2 + 1.0f, dirty.y2 + 1.0f));
    }
}

void Pinsel::UIPen::InterpolateTo(Owner owner, Pinsel* engine, FormBasePen* pen, const Point& p, int pressure,
                                  bool eraser, float dist, float s) {
    // Direct pens paint as they go, so their segments skip ApplyStroke in FinishSegment.
    const bool direct = pen->FormQuery(engine) || params.smudge || params.clone;
    int segmentPressure = pressure;
    TmpRect<int> dirty;
    if (params.curveMode) {
        // Curve mode waits until the move exceeds curveMinStep; lastPoint is left alone, so short
        // moves add up.
        if (dist > params.curveMinStep) {
            const TmpPoint<float> last =
                PlaceCurveDabs(owner, engine, segmentPressure, lastPoint, p, params.spacing, direct, pen, dirty);
            FinishSegment(owner, engine, last, segmentPressure, eraser, direct, dirty);
        }
        return;
    }
    TmpPoint<float> c1, c2;
    const bool rotates = pen->rotated != 0;
    // Smoothing needs a previous point and at least one spacing of travel, and a rotating pen also
    // needs more than 32 pixels.
    if (params.smooth && previousValid && dist >= s && (!rotates || dist > 32) &&
        SmoothControlPoints(previousPoint, lastPoint, p, c1, c2)) {
        // Rotating pens subdivide up to 8 rounds down to legs of 4 spacings; others take one round
        // to 2 spacings.
        const std::vector<TmpPoint<float>> poly =
            SmoothedPolyline({lastPoint, c2, p}, (rotates ? 4 : 2) * s, rotates ? 8 : 1);
        const int n = static_cast<int>(poly.size()) - 1;
        const int startPressure = lastPressure;
        TmpPoint<float> from = lastPoint;
        for (int k = 0; k < n; ++k) {
            // Pressure is interpolated per piece; e.g. 0 to 60000 over 4 pieces gives 0, 15000,
            // 30000, 45000, and the last value is passed on as the segment's pressure.
            int piecePressure = startPressure + k * (pressure - startPressure) / n;
            from = PlaceDabs(owner, engine, piecePressure, from, poly[k + 1], params.spacing, direct, pen, dirty);
            lastPressure = static_cast<std::uint16_t>(ClampPressure(piecePressure));
            segmentPressure = piecePressure;
        }
        FinishSegment(owner, engine, from, segmentPressure, eraser, direct, dirty);
    } else if (dist >= s && (!rotates || dist > 8)) {
        const TmpPoint<float> last =
            PlaceDabs(owner, engine, segmentPressure, lastPoint, p, params.spacing, direct, pen, dirty);
        FinishSegment(owner, engine, last, segmentPressure, eraser, direct, dirty);
    }
}

// Subdivides the control polygon (rounds at most) until its first leg is
// within the limit; a rotating pen follows the curve closer.
std::vector<TmpPoint<float>> Pinsel::UIPen::SmoothedPolyline(std::vector<TmpPoint<float>> poly, float limit,
                                                             int rounds) {
    for (int round = 0; round < rounds; ++round) {
        // Stops as soon as the first leg is within the limit.
        if (Distance({poly[1].x - poly[0].x, poly[1].y - poly[0].y}) <= limit) break;
        std::vector<TmpPoint<float>> refined;
        // Sizes stay odd (3, 5, 9, …), so each step i has a pair of legs around poly[i+1].
        for (std::size_t i = 0; i + 1 < poly.size(); i += 2) {
            refined.push_back(poly[i]);
            TmpPoint<float> a1, a2;
            if (i + 2 < poly.size() && SmoothControlPoints(poly[i], poly[i + 1], poly[i + 2], a1, a2)) {
                refined.push_back(a1);
                refined.push_back(poly[i + 1]);
                refined.push_back(a2);
            } else {
                // When no control points are found, midpoints of the two legs take their place.
                const TmpPoint<float>& n2 = i + 2 < poly.size() ? poly[i + 2] : poly[i + 1];
                refined.push_back(Lerp(poly[i], poly[i + 1], 0.5f));
                refined.push_back(poly[i + 1]);
                refined.push_back(Lerp(poly[i + 1], n2, 0.5f));
            }
        }
        refined.push_back(poly.back());
        poly.swap(refined);
    }
    return poly;
}

// When busy, the composition, the form and the tool edit are ended in that order, and the buffer
// is freed.
bool Pinsel::UIPen::OnButtonUp(Owner owner, Pinsel* engine, const Point& point, int, bool, int) {
    if (busy) {
        engine->ReleaseMouse(0, 0);
        if (engine->composition) engine->composition->End(owner, engine);
        if (engine->pendingForm) engine->pendingForm->End(owner, engine);
        engine->EndToolEdit(owner, engine, engine->composition);
        busy = 0;
        delete strokeBuffer;
        strokeBuffer = nullptr;
    } else if (params.clone && (engine->keyState & kCtrlHeld) && engine->target) {
        cloneSource.Bind(engine->target);
        TmpPoint<int> at;
        engine->target->GetAbsoluteOffset(at, false, nullptr);
        // The clone source point is stored in the target layer's own coordinates, and the anchor
        // is cleared so the next press sets a new one.
        sourcePoint = {point.x - at.x, point.y - at.y};
        anchorSet = 0;
        ShowCursor(engine, point, 65535);
    }
    // The last dab plane is cleared on every release.
    lastDabPlane.Reset(64, 64, 0);
    return true;
}

bool Pinsel::UIPen::OnTimer(Owner owner, Pinsel* engine) {
    // Repeat mode re-sends the last point, so StrokeTo's repeat branch can stamp while the pointer
    // stays still.
    if (busy && params.repeat) return OnMove(owner, engine, lastPoint, lastPressure, lastTablet != 0, -1);
    return false;
}

bool Pinsel::UIPen::OnIdle(Owner, Pinsel* engine) {
    engine->ClearLayerGuides(0);
    // The clone source's guides are cleared separately unless it is the guide layer, which was
    // cleared just above.
    if (FBitmap* source = CloneLayer(); source && source != engine->guideLayer) source->ClearGuides(0, true);
    cursorShown = 0;
    engine->ResetInfo();
    return true;
}

void Pinsel::UIPen::ShowCursor(Pinsel* engine, const TmpPoint<float>& position, int pressure) {
    auto* pen = dynamic_cast<FormBasePen*>(engine->pendingForm);
    if (!pen || !engine->guideLayer) return;
    bool drawn = false;
    // The outline is drawn when idle, or while painting if outlineWhilePainting is set.
    if (!busy || params.outlineWhilePainting) {
        engine->ResetInfo();
        engine->PostColorInfo(position);
        engine->PostPointInfo(position, 4);
        if (cursorShown) engine->ClearLayerGuides(0);
        if (params.outlineCursor) {
            Array<GStroke*> shapes(0, 16);
            pen->AddFeedback(engine, position, pressure, 0, shapes);
            engine->AddLayerGuides(shapes, 0);
            cursorShown = 1;
            drawn = true;
        }
    }
    if (params.clone) {
        // The cross marks where the pen takes its pixels from.
        FBitmap* source = CloneLayer();
        bool cross = true;
        TmpPoint<float> at = position;
        if (source) {
            // A source layer in a different tree from the target gets no cross.
            cross = engine->target && source->GetRoot() == engine->target->GetRoot();
            TmpPoint<int> offset;
            source->GetAbsoluteOffset(offset, false, nullptr);
            // Source point plus the movement since the anchor, then the layer offset; e.g. source
            // (10,10), anchor (50,50) and cursor (60,55) give (20,15) before the offset.
            at = sourcePoint;
            if (anchorSet) {
                at.x += position.x - std::trunc(destinationAnchor.x);
                at.y += position.y - std::trunc(destinationAnchor.y);
            }
            at.x += static_cast<float>(offset.x);
            at.y += static_cast<float>(offset.y);
        }
        if (cross) {
            if (!drawn && cursorShown) engine->ClearLayerGuides(0);
            Array<GStroke*> shapes(0, 2);
            shapes.Add(new GStrokeLine({at.x - 10, at.y}, {at.x + 10, at.y}));
            shapes.Add(new GStrokeLine({at.x, at.y - 10}, {at.x, at.y + 10}));
            engine->AddLayerGuides(shapes, 0);
            for (GStroke* shape : shapes) delete shape;  // left when there is no guide layer
            cursorShown = 1;
            drawn = true;
        }
    }
    // If nothing was drawn this time, the guides left from the last call are cleared.
    if (!drawn && cursorShown) {
        engine->ClearLayerGuides(0);
        cursorShown = 0;
    }
}

}  // namespace VQ

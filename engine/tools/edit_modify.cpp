/*
 * Implements the modify frame and the fixed transforms built on it, plus two single-step actions
 * that place or exchange layer content. StartFrame records each active visible layer with its
 * offsets and unions their bounds into one inclusive frame, or frames the selected vector points
 * under a path command. Events then turn handle drags into subclass geometry; a release schedules
 * a preview on the next timer tick, and later ticks refine it a band of rows at a time. While a
 * preview shows, each layer's real content waits in kept, so Finish can swap it back on cancel and
 * Apply can swap it back before the final swap and its undo record. The fixed transforms apply at
 * once from InitFromFrame, and under a path command they hand a vector action to the drafter.
 */
#include "engine/tools/edit_modify.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/drafter.h"
#include "engine/tools/edit_actions.h"
#include "engine/tools/edit_texts.h"
#include "engine/tools/status_info.h"
#include "engine/tools/undo_child_records.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/gstroke.h"

namespace VQ {

namespace {

// Sides of a scaled or resized layer stay within this; larger asks are
// refused for that layer rather than allocated.
constexpr double kMaxSide = 65535.0;

// Truncates toward zero, so -2.7 gives -2 rather than -3.
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// The outline encloses the last pixel row and column of the frame.
void Widen(std::vector<TmpPoint<float>>& points) {
    // Pushes every point on the largest x or y out by 0.999, so an outline whose right edge is
    // pixel column 119 reaches 119.999 and covers that whole column.
    if (points.empty()) return;
    float maxX = points[0].x, maxY = points[0].y;
    for (const TmpPoint<float>& p : points) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    for (TmpPoint<float>& p : points) {
        if (p.x == maxX) p.x += 0.999f;
        if (p.y == maxY) p.y += 0.999f;
    }
}

}  // namespace

// ---- the frame ----------------------------------------------------------------------------

AidModify::~AidModify() {
    // Any content still held aside from a preview, and a lift not yet handed to an undo group,
    // belong to this action.
    for (FBitmap* k : kept) delete k;
    delete liftGroup;
}

int AidModify::LayerIndex(FBitmap* layer) const {
    // A linear search; framed layers are few.
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i] == layer) return static_cast<int>(i);
    return -1;
}

FBitmap* AidModify::SourceOf(FBitmap* layer) const {
    const int i = LayerIndex(layer);
    // The kept content is the layer's true pixels while a preview is swapped in; otherwise the
    // layer itself is the source.
    return i >= 0 && kept[static_cast<std::size_t>(i)] ? kept[static_cast<std::size_t>(i)] : layer;
}

TmpPoint<int> AidModify::ParentOffsetOf(FBitmap* layer) const {
    const int i = LayerIndex(layer);
    // Unframed layers get a zero parent offset.
    return i >= 0 ? parentOffsets[static_cast<std::size_t>(i)] : TmpPoint<int>();
}

TmpPoint<int> AidModify::AbsoluteOffsetOf(FBitmap* layer) const {
    const int i = LayerIndex(layer);
    // Falls back to the layer's own offset when it is not framed.
    return i >= 0 ? absoluteOffsets[static_cast<std::size_t>(i)] : layer->offset;
}

void AidModify::PlaceAbsolute(FBitmap* result, int x, int y, const TmpPoint<int>& parentOffset) {
    // Converts an absolute position to one relative to the parent, e.g. absolute 112 with parent
    // offset 10 gives offset 102.
    result->SetOffset({x - parentOffset.x, y - parentOffset.y}, false);
}

int AidModify::PreviewRowCount(FBitmap* layer) { return layer ? layer->height : 0; }

// Clears everything left from an earlier frame, including kept previews, so a restart begins from
// the layers' present content.
void AidModify::StartFrame(Pinsel* engine) {
    layers.clear();
    parentOffsets.clear();
    absoluteOffsets.clear();
    for (FBitmap* k : kept) delete k;
    kept.clear();
    applied = 0;
    vectorMode = 0;
    frame = TmpRect<float>();
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (root && !engine->IsPathCommand()) {
        // With nothing floating, the selection is lifted into a floating layer first; its undo
        // group is held so Finish can undo the lift on cancel.
        if (root->ActiveChildren().Count() == 0) liftGroup = engine->FloatSelection(true, false);
        TmpRect<int> box;
        for (FBitmap* layer : root->ActiveChildren()) {
            if (!layer || !layer->visible) continue;
            TmpPoint<int> at;
            layer->GetAbsoluteOffset(at, false, engine->guideLayer);
            layers.push_back(layer);
            kept.push_back(nullptr);
            absoluteOffsets.push_back(at);
            // The parent's absolute offset is the layer's absolute offset less its own offset,
            // later used to place results back in parent coordinates.
            parentOffsets.push_back({at.x - layer->offset.x, at.y - layer->offset.y});
            TmpRect<int> bounds;
            // A masked layer is framed by the mask's content, an unmasked one by its own bounds.
            if (layer->mask)
                layer->mask->FindContentBounds(bounds, 0);
            else
                layer->GetBounds(bounds);
            if (bounds.IsValid()) {
                bounds.Normalize();
                bounds.Offset(at);
            } else {
                // A layer with no valid bounds still adds its top-left point, so it stays inside
                // the frame.
                bounds.SetToPoint(at);
            }
            box.Union(bounds);
        }
        if (box.IsValid()) {
            box.Normalize();
            frame.Set(static_cast<float>(box.x1), static_cast<float>(box.y1), static_cast<float>(box.x2),
                      static_cast<float>(box.y2));
        }
    }
    // Vector mode replaces the bitmap frame, saving the point positions so a cancel or the final
    // apply can return to them.
    if (engine->IsPathCommand()) {
        // The selected points of the vector layer, framed whole.
        vectorMode = 1;
        savedPoints.RemoveAll();
        if (engine->drafter) engine->drafter->GetActivePointPositions(savedPoints, true, true);
        // Framed by the outlines of the selected units (the curves, not
        // their handles); by the points themselves when no unit is selected.
        TmpRect<int> box;
        auto take = [&](const TmpPoint<float>& q) {
            // Coordinates truncate toward zero into pixel cells.
            const TmpPoint<int> t{static_cast<int>(q.x), static_cast<int>(q.y)};
            box.Union(TmpRect<int>(t.x, t.y, t.x, t.y));
        };
        if (savedPoints.Count() > 0 && engine->drafter->layer) {
            FStroke::Basis* vectors = engine->drafter->layer;
            vectors->RebuildSelectionLists();
            TmpPolyPolygon<float> outlines;
            vectors->FlattenUnitShapes(outlines, false, true);
            for (const TmpPolygon<float>& polygon : outlines)
                for (const TmpPoint<float>& q : polygon) take(q);
        }
        // When no selected unit gives an outline, the frame falls back to the points themselves.
        if (!box.IsValid())
            for (const TmpPoint<float>& q : savedPoints) take(q);
        if (box.IsValid())
            frame.Set(static_cast<float>(box.x1), static_cast<float>(box.y1), static_cast<float>(box.x2),
                      static_cast<float>(box.y2));
    }
    // Nothing to frame: the empty-selection message is shown and the action ends without guides.
    if (!frame.IsValid()) {
        engine->MessageEmptySelection();
        done = 1;
        return;
    }
    engine->ResetInfo();
    // Frame coordinates are inclusive, hence the +1: a frame from x 100 to 119 reports 20 wide.
    engine->PostInfo(new Pinsel::InfoSizeSrc(std::fabs(frame.x2 - frame.x1) + 1, std::fabs(frame.y2 - frame.y1) + 1));
    InitFromFrame(engine);
    // Subclasses that apply at once set done in InitFromFrame, so no guides are drawn for them.
    if (!done) UpdateGuides(engine);
}

bool AidModify::CanRun(Pinsel* engine) {
    // A vector frame can run only while the path command still has active objects; a bitmap frame
    // needs at least one active child.
    if (vectorMode)
        return engine->IsPathCommand() && engine->drafter && engine->drafter->layer &&
               engine->drafter->layer->ActiveObjects().Count() > 0;
    FBitmapRoot* root = engine->GetDocumentRoot();
    return root && root->ActiveChildren().Count() > 0;
}

void AidModify::SetVectorPoints(Pinsel* engine, const Array<TmpPoint<float>>& points, bool preview) {
    // The preview flag is passed inverted as the drafter's second argument.
    if (engine->drafter) engine->drafter->SetActivePointPositions(points, !preview, true, true);
}

void AidModify::Finish(Pinsel* engine) {
    // A cancelled vector edit puts the points back where they started; after a final apply they
    // stay.
    if (vectorMode && !applied && savedPoints.Count() > 0) SetVectorPoints(engine, savedPoints, true);
    FBitmapRoot* root = engine->GetDocumentRoot();
    // Cancel path: each layer showing a preview gets its real content back, and the preview
    // content it now holds is freed by the unique_ptr.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        FBitmap* content = kept[i];
        if (!content) continue;
        kept[i] = nullptr;
        std::unique_ptr<FBitmap> owned(content);
        // The swap back happens only when the layer is still active and can exchange with the kept
        // content; otherwise the kept content is just freed.
        if (root && root->HasActiveChild(layers[i]) && layers[i]->IsExchangeable(content))
            layers[i]->SwapContent(content, true);
    }
    if (liftGroup) {
        liftGroup->Undo(true);  // the lifted pixels go back
        delete liftGroup;
        liftGroup = nullptr;
    }
    // Both guide levels are cleared, the frame outline and any extra guides.
    engine->ClearLayerGuides(0);
    engine->ClearLayerGuides(1);
}

// Bitmap layers are rebuilt from their source through BuildResult; vector mode moves the drafter's
// points instead.
void AidModify::Apply(Owner owner, Pinsel* engine, bool preview) {
    if (vectorMode) {
        Pinsel::Drafter* drafter = engine->drafter;
        if (!drafter) return;
        if (preview) {
            MovePoints(engine, true);
            return;
        }
        // The move is recorded from the positions at the start.
        SetVectorPoints(engine, savedPoints, true);
        applied = 1;
        FStroke::Drafter::UndoScope scope(*drafter, owner);
        MovePoints(engine, false);
        return;
    }
    if (!preview) {
        // The final apply opens one undo group holding the lift, if any, followed by each layer's
        // swap, so one undo restores both.
        engine->BeginUndoGroup(owner);
        engine->AddUndo(liftGroup);
        liftGroup = nullptr;
        engine->ProgressBegin(static_cast<int>(layers.size()), UndoName());
    }
    try {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            FBitmap* layer = layers[i];
            if (!layer->visible) continue;
            // Results are always built from the real content, never from a preview already swapped
            // in.
            FBitmap* source = kept[i] ? kept[i] : layer;
            if (SkipLayer(engine, layer)) continue;
            std::unique_ptr<FBitmap> result(BuildResult(engine, source, layer, preview));
            if (result && layer->IsExchangeable(result.get())) {
                if (preview) {
                    layer->SwapContent(result.get(), true);
                    previewRows = std::max(previewRows, PreviewRowCount(layer));
                    // After the swap the result object holds what the layer showed before; only on
                    // the first preview is that the real content, so it is kept, and later
                    // previews' former content is freed with the unique_ptr.
                    if (!kept[i]) kept[i] = result.release();  // the real content, kept aside
                } else {
                    // The real content goes back first, so the undo record below swaps against the
                    // original pixels and not against a preview.
                    if (kept[i]) {
                        layer->SwapContent(kept[i], true);
                        delete kept[i];
                        kept[i] = nullptr;
                    }
                    layer->SwapContent(result.get(), true);
                    // After the swap, result holds the original content, which the undo record
                    // takes over.
                    engine->AddUndo(new FBitmap::UndoSwapContent(layer, result.release(), true));
                }
            }
            if (!preview) engine->ProgressStep(1);
        }
    } catch (...) {
        if (!preview) {
            engine->ProgressEnd();
            engine->EndUndoGroup(true);
            done = 1;
        }
        throw;
    }
    if (!preview) {
        engine->ProgressEnd();
        engine->EndUndoGroup(true);
    }
}

// Even-odd test: a ray from p to the left counts outline edges that straddle p's y; an odd count
// means inside. Edges on both sides of p.y, including horizontal ones, are skipped, which also
// avoids dividing by zero.
bool AidModify::HitInside(const TmpPoint<float>& p) {
    std::vector<TmpPoint<float>> outline;
    OutlinePoints(outline);
    const std::size_t n = outline.size();
    if (n < 2) return false;
    int crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TmpPoint<float>& a = outline[i];
        const TmpPoint<float>& b = outline[(i + 1) % n];
        if ((a.y > p.y) == (b.y > p.y)) continue;
        const float x = a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y);
        if (x < p.x) ++crossings;
    }
    return (crossings & 1) != 0;
}

void AidModify::UpdateGuides(Pinsel* engine) {
    // Guides are drawn in the guide layer's coordinates, so every root point is shifted by that
    // layer's absolute offset.
    if (!engine->guideLayer) return;
    engine->ClearLayerGuides(0);
    TmpPoint<int> at;
    engine->guideLayer->GetAbsoluteOffset(at, false, nullptr);
    Array<GStroke*> shapes(0, 16);
    std::vector<TmpPoint<float>> outline;
    OutlinePoints(outline);
    if (!outline.empty()) {
        Widen(outline);
        TmpPolygon<float> polygon(static_cast<int>(outline.size()), 16);
        for (const TmpPoint<float>& p : outline) polygon.Add({p.x - at.x, p.y - at.y});
        polygon.flag = 1;
        shapes.Add(new GStrokePolygon(polygon, 0));
    }
    std::vector<TmpPoint<float>> handles;
    HandlePoints(handles);
    Widen(handles);
    // Each handle becomes a 10-pixel square centred on its point and tagged with its index i.
    for (std::size_t i = 0; i < handles.size(); ++i) {
        auto* square = new GStrokeRect(TmpRect<float>(-5, -5, 5, 5), 0);
        square->Place({handles[i].x - at.x, handles[i].y - at.y}, static_cast<std::int32_t>(i));
        shapes.Add(square);
    }
    engine->AddLayerGuides(shapes, 0);
    for (GStroke* shape : shapes) delete shape;
    AddExtraGuides(engine);
}

bool AidModify::ClickInside(Owner owner, Pinsel* engine) {
    // The default applies finally and returns false, so the caller ends the action.
    Apply(owner, engine, false);
    return false;
}

// ---- events ---------------------------------------------------------------------------------

bool AidModify::OnButtonDown(Owner, Pinsel* engine, const Point& p, int, bool, int handle) {
    pointer = p;
    constrained = 0;
    // With no frame, no guide layer or a finished action, the press is swallowed without starting
    // a drag.
    if (!frame.IsValid() || !engine->guideLayer || done) return true;
    if (handle >= 0) {
        hit = handle;
        lastDrag = p;
    } else {
        // A press off every handle is classed -1 inside or -2 outside the outline, decided at the
        // press and acted on at the release.
        hit = HitInside(p) ? -1 : -2;
    }
    active = 1;
    engine->CaptureMouse(0, 0);
    previewPending = 0;
    refining = 0;
    press = p;
    // The subclass saves its geometry at the press; each move restores it before applying the
    // total displacement.
    SaveState();
    return true;
}

bool AidModify::OnMove(Owner, Pinsel* engine, const Point& p, int, bool, int handle) {
    pointer = p;
    if (active) {
        // Moves that do not change the position are ignored, so a repeated event does not redo the
        // drag.
        if (hit >= 0 && (p.x != lastDrag.x || p.y != lastDrag.y)) {
            // The displacement is measured from the press, so restoring the pressed state first
            // keeps drags from accumulating, e.g. two moves of 10 and 20 give 20, not 30.
            RestoreState();
            if (!DragHandle(engine, hit, {p.x - press.x, p.y - press.y}))
                DragHandleFallback(engine, hit, press, p, lastDrag);
            UpdateGuides(engine);
            lastDrag = p;
        }
        return true;
    }
    // When not dragging, the hover class picks one cursor value for a handle, another inside and a
    // third outside.
    const int hover = handle >= 0 ? handle : (HitInside(p) ? -1 : -2);
    engine->cursorSlots[2] = hover >= 0 ? 6 : hover == -1 ? 2 : 3;
    return true;
}

bool AidModify::OnButtonUp(Owner owner, Pinsel* engine, const Point&, int, bool, int) {
    if (!active) return true;
    if (hit >= 0) {
        // A handle release only schedules a preview; the next timer tick builds it.
        previewPending = 1;
    } else if (hit == -1) {
        if (!ClickInside(owner, engine)) done = 1;
    } else {
        done = 1;  // outside: finished without applying
    }
    engine->ReleaseMouse(0, 0);
    active = 0;
    return true;
}

bool AidModify::OnRightButtonDown(Owner, Pinsel*, const Point&, int, bool, int) {
    // A right click ends the action without applying, but not during a drag.
    if (!active) done = 1;
    return true;
}

bool AidModify::OnKeyDown(Owner owner, Pinsel* engine, int, int) {
    // A key change re-runs the move at the last pointer so a modifier such as Shift takes effect
    // without moving the mouse; a press acts only when not yet constrained and a release only when
    // constrained.
    if (!constrained) OnMove(owner, engine, pointer, 65535, false, -1);
    return true;
}

bool AidModify::OnKeyUp(Owner owner, Pinsel* engine, int, int) {
    if (constrained) OnMove(owner, engine, pointer, 65535, false, -1);
    return true;
}

bool AidModify::OnTimer(Owner owner, Pinsel* engine) {
    // The first tick after a release swaps in the preview canvases and starts refining from row 0.
    if (previewPending) {
        Apply(owner, engine, true);
        previewPending = 0;
        refining = 1;
        nextRow = 0;
        rowsPerStep = std::max(1, RowsPerStep());
        return true;
    }
    // Later ticks fill rowsPerStep rows of every previewed layer, e.g. 64 rows per tick covers a
    // 200-row preview in four ticks, stopping once nextRow passes previewRows.
    if (refining && !vectorMode) {
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (layers[i]->visible && kept[i])
                RenderRows(engine, layers[i], kept[i], nextRow, nextRow + rowsPerStep - 1);
        nextRow += rowsPerStep;
        if (nextRow > previewRows) refining = 0;
    }
    return true;
}

// ---- fixed transforms ---------------------------------------------------------------------------

void AidModifySingle::Start(Pinsel* engine) {
    // Under a path command the drafter performs the transform; the action ends at once and,
    // without a drafter, the vector action is freed unused.
    if (engine->IsPathCommand()) {
        done = 1;
        FStroke::Aid* action = MakeVectorAction();
        if (engine->drafter)
            engine->drafter->RunAid(action);
        else
            delete action;
        return;
    }
    StartFrame(engine);
}

FStroke::Aid* AidModifyRev::MakeVectorAction() {
    // A horizontal flip passes -1 as the x scale and a vertical flip -1 as the y scale.
    return new FStroke::AidModifyRev(owner, mode != 0, 0.0f, horizontal ? -1.0f : 1.0f, vertical ? -1.0f : 1.0f,
                                     nullptr, 0.5f, 0.5f, nullptr, 0.5f, 0.5f, nullptr, true);
}

FStroke::Aid* AidModifyRot90::MakeVectorAction() {
    // The constant is a quarter turn in radians, so quarterTurns 1 turns by about 1.5708.
    return new FStroke::AidModifyRot(owner, mode != 0, static_cast<float>(quarterTurns) * 1.570796325f, 1.0f, 1.0f,
                                     nullptr, 0.5f, 0.5f, nullptr, 0.5f, 0.5f, nullptr, true);
}

FStroke::Aid* AidModifyScale::MakeVectorAction() {
    // Pictures keep their pixels: only their corners move.
    return new FStroke::AidModifyScale(owner, mode != 0, 0.0f, scaleX, scaleY, nullptr, 0.5f, 0.5f, nullptr, 0.5f,
                                       0.5f, nullptr, vectorFlag != 0);
}

FStroke::Aid* AidModifyRot::MakeVectorAction() {
    // The vector rotation receives the negated angle; the absolute centre point is passed only
    // when ratios are not used.
    return new FStroke::AidModifyRot(owner, mode != 0, -angle, 1.0f, 1.0f, nullptr, centreRatio.x, centreRatio.y,
                                     useRatios ? nullptr : &centrePoint, 0.5f, 0.5f, nullptr, true);
}

void AidModifySingle::InitFromFrame(Pinsel* engine) {
    // Fixed transforms need no handles: done is set before applying, so StartFrame draws no guides
    // and the action ends.
    done = 1;
    Apply(owner, engine, false);
}

FBitmap* AidModifyRev::BuildResult(Pinsel*, FBitmap* source, FBitmap* layer, bool) {
    std::unique_ptr<FBitmap> copy(source->Duplicate(true));
    if (!copy) return nullptr;
    copy->Flip(vertical != 0, horizontal != 0, true, true);
    const TmpPoint<int> a = AbsoluteOffsetOf(layer), parent = ParentOffsetOf(layer);
    const int W = source->width, H = source->height;
    int x = a.x, y = a.y;
    // Mirrors the layer's span inside the frame: with frame x 100 to 119 and a 3-wide layer at
    // 105, x = 119 - 5 - 2 = 112, leaving 5 pixels to the right as there were 5 to the left.
    if (horizontal) x = Trunc(frame.x2 - Trunc(a.x - frame.x1) - (W - 1));
    if (vertical) y = Trunc(frame.y2 - Trunc(a.y - frame.y1) - (H - 1));
    TmpRect<int> b1, b2;
    source->FindContentBounds(b1, 0);
    copy->FindContentBounds(b2, 0);
    // The placement is corrected by how far the flip moved the content's top-left within the
    // canvas, so the content, not the canvas, lands mirrored.
    if (b1.IsValid() && b2.IsValid()) {
        b1.Normalize();
        b2.Normalize();
        x += b1.x1 - b2.x1;
        y += b1.y1 - b2.y1;
    }
    PlaceAbsolute(copy.get(), x, y, parent);
    return copy.release();
}
const char* AidModifyRev::UndoName() { return Texts::AidNameModifyRev; }

FBitmap* AidModifyRot90::BuildResult(Pinsel*, FBitmap* source, FBitmap* layer, bool) {
    // Masking keeps the turn count in 0..3, so -1 becomes 3.
    const int turns = quarterTurns & 3;
    std::unique_ptr<FBitmap> copy(source->RotateQuarter(turns, true));
    if (!copy) return nullptr;
    const TmpPoint<int> a = AbsoluteOffsetOf(layer), parent = ParentOffsetOf(layer);
    const float L = frame.x1, T = frame.y1, R = frame.x2, B = frame.y2;
    const int W = source->width, H = source->height;
    const int cx = Trunc((L + R) * 0.5), cy = Trunc((T + B) * 0.5);
    const int hw = Trunc(std::fabs(R - L) * 0.5), hh = Trunc(std::fabs(B - T) * 0.5);
    const int rx = Trunc(a.x - L), ry = Trunc(a.y - T);
    int x = 0, y = 0;
    // Case 2 places the half-turned layer by its distance from the far corner: frame x 100 to 119
    // with a 20-wide layer at 100 gives x = 119 - 0 - 19 = 100, in place. Cases 1 and 3 swap the
    // frame's half-width and half-height about its centre.
    switch (turns) {
        case 0: x = Trunc(rx + L); y = Trunc(ry + T); break;
        case 1: x = Trunc((cx - hh) + std::fabs(B - T)) - H - ry + 1; y = (cy - hw) + rx; break;
        case 2: x = Trunc(R - rx - (W - 1)); y = Trunc(B - ry - (H - 1)); break;
        default: x = (cx - hh) + ry; y = Trunc((cy - hw) + std::fabs(R - L)) - W - rx + 1; break;
    }
    PlaceAbsolute(copy.get(), x, y, parent);
    return copy.release();
}
const char* AidModifyRot90::UndoName() { return Texts::AidNameModifyRot90; }

FBitmap* AidModifyScale::BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool) {
    // Non-positive, NaN or infinite scales make no result, leaving that layer unchanged.
    if (!(scaleX > 0) || !(scaleY > 0) || !std::isfinite(scaleX) || !std::isfinite(scaleY)) return nullptr;
    // The small addition lets a product meant to be whole but computed just below it truncate to
    // that whole number.
    const double w = std::trunc(source->width * static_cast<double>(scaleX) + 0.0001);
    const double h = std::trunc(source->height * static_cast<double>(scaleY) + 0.0001);
    if (w > kMaxSide || h > kMaxSide) return nullptr;
    // A layer is never scaled to nothing: at least one pixel per side.
    const int newWidth = std::max(1, static_cast<int>(w)), newHeight = std::max(1, static_cast<int>(h));
    std::unique_ptr<FBitmap> copy(source->Resize(newWidth, newHeight, true, resampling, engine, 0, 0));
    if (!copy) return nullptr;
    const TmpPoint<int> a = AbsoluteOffsetOf(layer), parent = ParentOffsetOf(layer);
    const int cx = Trunc((frame.x1 + frame.x2) * 0.5), cy = Trunc((frame.y1 + frame.y2) * 0.5);
    // Scales the layer's offset from the frame's centre: frame 100 to 119 has cx 109, so a layer
    // at 100 scaled by 2 lands at (100 - 109) * 2 + 109 = 91.
    PlaceAbsolute(copy.get(), Trunc((a.x - cx) * static_cast<double>(scaleX) + cx),
                  Trunc((a.y - cy) * static_cast<double>(scaleY) + cy), parent);
    return copy.release();
}
const char* AidModifyScale::UndoName() { return Texts::AidNameModifyScale; }

FBitmap* AidModifyRot::BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool) {
    if (!std::isfinite(angle)) return nullptr;
    const float s = std::sin(angle), c = std::cos(angle);
    std::unique_ptr<FBitmap> copy(source->Rotate(s, c, true, 0, engine));
    if (!copy) return nullptr;
    const TmpPoint<int> a = AbsoluteOffsetOf(layer), parent = ParentOffsetOf(layer);
    const float L = frame.x1, T = frame.y1, R = frame.x2, B = frame.y2;
    TmpPoint<float> centre = centrePoint;
    // Ratios place the centre across the frame's inclusive size: 0.5 of a frame from 100 to 119
    // gives 100 + 0.5 * 20 = 110.
    if (useRatios)
        centre = {L + centreRatio.x * (std::fabs(R - L) + 1), T + centreRatio.y * (std::fabs(B - T) + 1)};
    // The layer's middle, turned about the centre, becomes the turned canvas's middle: at angle 0
    // a 20-wide layer at 100 has m 110, and a 21-wide canvas lands at 110 - 10 = 100.
    const int m = a.x + source->width / 2, n = a.y + source->height / 2;
    const float dx = m - centre.x, dy = n - centre.y;
    // The turned canvas carries one spare column and row (an unturned layer
    // keeps its pixels in place), so its middle is at (size - 1) / 2.
    const int x = Trunc(centre.x + dx * c + dy * s - (copy->width - 1) * 0.5) - parent.x;
    const int y = Trunc(centre.y + dy * c - dx * s - (copy->height - 1) * 0.5) - parent.y;
    copy->SetOffset({x, y}, false);
    return copy.release();
}
const char* AidModifyRot::UndoName() { return Texts::AidNameModifyRot; }

// ---- float and swap ----------------------------------------------------------------------------

AidSetFloat::~AidSetFloat() { delete layer; }

void AidSetFloat::Start(Pinsel* engine) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    // Without a target, a layer or a document root, nothing is placed and the action just ends.
    if (!target || !layer || !root) {
        done = 1;
        return;
    }
    engine->BeginUndoGroup(owner);
    try {
        // Not done yet: the engine retires done actions above and below the
        // subsidiary one as soon as it finishes.
        engine->StartAid(new AidSelectionOff(owner, maskIndex, false), 0);
        FBitmap* placed = layer;
        // The pointer is cleared before insertion so the destructor no longer frees the layer once
        // the target holds it.
        layer = nullptr;
        // The picture goes in as the target's first child, appended when the target has none.
        if (target->GetChildCount() == 0)
            target->AddChild(placed, true);
        else
            target->InsertChild(0, placed, true);
        root->AddActiveChild(placed, false);
        Array<FBitmap*> listed{0, 1};
        listed.Add(placed);
        // The undo group records the activation and the insertion at index 0, after the selection
        // removal started above.
        engine->AddUndo(new FBitmap::UndoActiveChild(root, listed, true));
        engine->AddUndo(new FBitmap::UndoChildIns(target, 0));
    } catch (...) {
        engine->EndUndoGroup(true);
        done = 1;
        throw;
    }
    engine->EndUndoGroup(true);
    done = 1;
}
const char* AidSetFloat::UndoName() { return Texts::AidNameSetFloat; }

AidSwapContent::~AidSwapContent() { delete replacement; }

void AidSwapContent::Start(Pinsel* engine) {
    // done is set first, so the action ends whether or not the exchange happens.
    done = 1;
    // A replacement that cannot exchange with the target stays owned here and is freed by the
    // destructor.
    if (!target || !replacement || !target->IsExchangeable(replacement)) return;
    target->SwapContent(replacement, true);
    engine->BeginUndoGroup(owner);
    // After the swap, replacement holds the target's former content, which the undo record takes
    // over; clearing the pointer keeps the destructor from freeing it.
    engine->AddUndo(new FBitmap::UndoSwapContent(target, replacement, false));
    replacement = nullptr;
    engine->EndUndoGroup(true);
}
const char* AidSwapContent::UndoName() { return "swapContent"; }

}  // namespace VQ

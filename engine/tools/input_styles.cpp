/*
 * Turns pointer and key events into tool edits for three input styles: a single click, a drag, and
 * a lasso. Each style asks the engine's pending form for a mask and hands it to the engine's
 * composition. An edit runs BeginToolEdit, then the Begins of composition and form, then Apply,
 * then the matching Ends, and finally EndToolEdit. A drag either shows rubber-band feedback as
 * layer guides and applies once on release, or applies live, undoing the current record before
 * each new rectangle. Feedback shapes move to the guide layer through AddLayerGuides, and status
 * values are posted through the engine.
 */
#include "engine/tools/input_styles.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/layers/undo/undo_records.h"
#include "engine/tools/status_info.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {

namespace {

using Point = TmpPoint<float>;

// Takes the point by value and returns the snapped copy, leaving the caller's point untouched.
Point GridSnapped(const Pinsel* engine, Point p) {
    engine->SnapToGrid(p.x, p.y);
    return p;
}

// Gives -1, 0 or 1. The float and int overloads serve ComputeRect and Constrain.
float Sign(float v) { return v < 0 ? -1.0f : (v == 0 ? 0.0f : 1.0f); }
int Sign(int v) { return v < 0 ? -1 : (v == 0 ? 0 : 1); }

// Frees any shapes still held. AddLayerGuides empties the array when it takes the shapes, so after
// a successful hand-off this deletes nothing.
void DeleteShapes(FeedbackShapes& shapes) {
    for (GStroke* shape : shapes) delete shape;
    shapes.RemoveAll();
}

// The base move: the status values at the snapped point.
bool BaseMove(Pinsel* engine, const Point& p) {
    engine->PostSizeInfo(GridSnapped(engine, p));
    return true;
}

}  // namespace

// ---- engine services ----------------------------------------------------------------

void Pinsel::SnapToGrid(float& x, float& y) const {
    // The negated comparisons also reject NaN spacing, so snapping is off unless both spacings
    // exceed 0.0001.
    if (!snapToGrid || !(gridX > 0.0001f) || !(gridY > 0.0001f)) return;
    // Rounds to the nearest multiple for positive coordinates: with s = 5, 7 becomes trunc(9.5 /
    // 5) * 5 = 5 and 8 becomes trunc(10.5 / 5) * 5 = 10.
    auto snap = [](float c, float s) { return s * std::trunc((c + s * 0.5f) / s); };
    x = snap(x, gridX);
    y = snap(y, gridY);
}

// Each shape is wrapped in a ShapeGuide and the array is emptied, so ownership moves to the guide
// layer. Without a guide layer the shapes stay in the array for the caller to delete.
void Pinsel::AddLayerGuides(Array<GStroke*>& shapes, int row) {
    if (!guideLayer) return;
    FBitmap::GuideRow guides;
    guides.Reserve(shapes.Count());
    for (GStroke* shape : shapes) guides.Add(new ShapeGuide(shape));
    shapes.RemoveAll();
    guideLayer->AddGuides(guides, row, true);
}

void Pinsel::ClearLayerGuides(int row) {
    if (guideLayer) guideLayer->ClearGuides(row, true);
}

// ---- one click --------------------------------------------------------------------------

bool Pinsel::UISingle::OnButtonDown(Owner owner, Pinsel* engine, const Point& point, int, bool, int) {
    const Point p = GridSnapped(engine, point);
    auto* form = dynamic_cast<FormBaseSingle*>(engine->pendingForm);
    Compose* composition = engine->composition;
    // Returns before any edit opens when there is no single-click form or no composition.
    if (!form || !composition) return false;
    engine->BeginToolEdit(owner, engine, composition);
    form->SetDirect(engine, nullptr);
    if (form->Begin(owner, engine)) {
        FBitmap* raw = nullptr;
        // BuildMaskAt may leave raw null. Nothing is applied then, but the form's End still runs.
        form->BuildMaskAt(owner, engine, p, raw);
        std::unique_ptr<FBitmap> mask(raw);
        if (mask) {
            composition->ResetDirect(engine);
            // A refused composition Begin skips Apply and End, so End runs only after a successful
            // Begin.
            if (composition->Begin(owner, engine)) {
                composition->Apply(owner, engine, mask.get(), nullptr);
                composition->End(owner, engine);
            }
        }
        form->End(owner, engine);
    }
    engine->EndToolEdit(owner, engine, composition);
    return true;
}

bool Pinsel::UISingle::OnMove(Owner, Pinsel* engine, const Point& p, int, bool, int) { return BaseMove(engine, p); }

bool Pinsel::UISingle::OnIdle(Owner, Pinsel* engine) {
    engine->ResetInfo();
    return true;
}

// ---- drag --------------------------------------------------------------------------------

// Pen strokes keep the pixel the pointer is on.
bool Pinsel::UIDrag::WantsPixelCentre(FormBase* form) { return dynamic_cast<FormBasePen*>(form) == nullptr; }

// n is the square's corner: the shorter side's length on both axes, with each sign taken from d.
// For s = (0, 0) and current = (3, -5), n = (3, -3). FixedSize moves s to the current point, so
// the fixed rectangle follows the pointer.
void Pinsel::UIDrag::ComputeRect(Point& s, const Point& current, Point& rs, Point& re) {
    rs = s;
    re = current;
    const Point d(current.x - s.x, current.y - s.y);
    const Point n = std::fabs(d.x) < std::fabs(d.y) ? Point(d.x, Sign(d.y) * std::fabs(d.x))
                                                    : Point(Sign(d.x) * std::fabs(d.y), d.y);
    if (!fromCentre) {
        switch (constraintMode) {
            case Square: re = Point(s.x + n.x, s.y + n.y); break;
            case FixedWidth: re.x = s.x + fixedWidth; break;
            case FixedHeight: re.y = s.y + fixedHeight; break;
            case FixedSize:
                rs = current;
                re = Point(current.x + fixedWidth, current.y + fixedHeight);
                s = current;
                break;
            default: break;
        }
        return;
    }
    // From the centre, s is the middle, and rs mirrors current about it.
    rs = Point(s.x - d.x, s.y - d.y);
    switch (constraintMode) {
        case Square:
            rs = Point(s.x - n.x, s.y - n.y);
            re = Point(s.x + n.x, s.y + n.y);
            break;
        case FixedWidth:
            // Truncating keeps the start of a centred fixed width on a whole coordinate, and the
            // end lies exactly fixedWidth further on.
            rs.x = std::trunc(s.x - fixedWidth * 0.5f);
            re.x = rs.x + fixedWidth;
            break;
        case FixedHeight:
            rs.y = std::trunc(s.y - fixedHeight * 0.5f);
            re.y = rs.y + fixedHeight;
            break;
        case FixedSize:
            rs = Point(std::trunc(current.x - fixedWidth * 0.5f), std::trunc(current.y - fixedHeight * 0.5f));
            re = Point(rs.x + fixedWidth, rs.y + fixedHeight);
            s = current;
            break;
        default: break;
    }
}

// Shapes that never reached the guide layer are deleted on both the normal path and the exception
// path, and the exception is rethrown.
void Pinsel::UIDrag::DrawFeedback(Pinsel* engine, const Point& rs, const Point& re) {
    auto* form = dynamic_cast<FormBaseDrag*>(engine->pendingForm);
    if (!form) return;
    FeedbackShapes shapes{0, 16};
    try {
        form->AddFeedback(engine, rs, re, shapes);
        engine->AddLayerGuides(shapes, 0);
    } catch (...) {
        DeleteShapes(shapes);
        throw;
    }
    DeleteShapes(shapes);
}

void Pinsel::UIDrag::EraseFeedback(Pinsel* engine) { engine->ClearLayerGuides(0); }

// The previous mask is freed before the form builds the next one. The new mask stays in the member
// for SetDirect on release. Returns an empty rectangle when the pending form is not a drag form.
TmpRect<float> Pinsel::UIDrag::ApplyDrag(Owner owner, Pinsel* engine, const Point& rs, const Point& re) {
    TmpRect<float> touched;
    auto* form = dynamic_cast<FormBaseDrag*>(engine->pendingForm);
    if (!form) return touched;
    delete mask;
    mask = nullptr;
    form->ApplyRect(touched, engine, rs, re, mask);
    if (mask && engine->composition) engine->composition->Apply(owner, engine, mask, nullptr);
    return touched;
}

// Ids 5 and 6 label the start and end points. The distance is posted after every change.
void Pinsel::UIDrag::PostDragStatus(Pinsel* engine, bool startChanged, bool endChanged) {
    if (!postStatus) return;
    if (startChanged) engine->PostPointInfo(rectStart, 5);
    if (endChanged) {
        engine->PostPointInfo(rectEnd, 6);
        engine->PostColorInfo(rectEnd);
    }
    engine->PostInfo(new InfoDist(rectEnd.x - rectStart.x, rectEnd.y - rectStart.y));
}

bool Pinsel::UIDrag::OnButtonDown(Owner owner, Pinsel* engine, const Point& point, int, bool, int) {
    const Point p = GridSnapped(engine, point);
    start = lastPointer = p;
    Compose* composition = engine->composition;
    FormBase* form = engine->pendingForm;
    if (!composition || !form) return false;
    // The mouse is captured before the Begins run, and OnButtonUp releases it only while busy is
    // set.
    engine->CaptureMouse(reinterpret_cast<std::intptr_t>(owner), reinterpret_cast<std::intptr_t>(engine));
    engine->BeginToolEdit(owner, engine, composition);
    ComputeRect(start, p, rectStart, rectEnd);
    if (postStatus) {
        engine->ResetInfo();
        engine->PostColorInfo(rectEnd);
        engine->PostPointInfo(rectStart, 5);
        engine->PostPointInfo(rectEnd, 6);
        engine->PostInfo(new InfoDist(rectEnd.x - rectStart.x, rectEnd.y - rectStart.y));
    }
    // In rubber-band mode the Begins are left to ReleaseRubberBand, and only the tool edit is open
    // while dragging.
    if (rubberBand) {
        DrawFeedback(engine, rectStart, rectEnd);
        busy = 1;
        constrained = 0;
        return true;
    }
    // After a refused Begin, busy stays 0, so later moves only post status and OnButtonUp returns
    // false.
    if (!form->Begin(owner, engine)) {
        engine->EndToolEdit(owner, engine, composition);
        return true;
    }
    composition->ResetDirect(engine);
    form->ResetDirect(engine);
    if (!composition->Begin(owner, engine)) {
        form->End(owner, engine);
        engine->EndToolEdit(owner, engine, composition);
        return true;
    }
    ApplyDrag(owner, engine, rectStart, rectEnd);
    busy = 1;
    constrained = 0;
    return true;
}

// Applies only for a non-selection composition in Free mode with shift held. constrained records
// this for the key handlers. With both diagonal and axis: (10, 3) becomes (10, 0) because 3 < 10 /
// 2, and (10, 6) becomes (6, 6).
TmpPoint<float> Pinsel::UIDrag::Constrain(Pinsel* engine, Point p) {
    auto* form = dynamic_cast<FormBaseDrag*>(engine->pendingForm);
    const bool selection = engine->composition && engine->composition->IsSelection();
    const bool shift = (engine->keyState & kShiftHeld) != 0;
    if (selection || constraintMode != Free || !shift) {
        constrained = 0;
        return p;
    }
    if (!form) return p;
    constrained = 1;
    // constrained is set even when shiftConstraint is off, so the key handlers still see that
    // shift is held.
    if (!shiftConstraint) return p;
    int dx = static_cast<int>(p.x - start.x), dy = static_cast<int>(p.y - start.y);
    const bool diagonal = form->ConstrainsDiagonal(), axis = form->ConstrainsAxis();
    auto diagonalOnly = [&] {
        if (std::abs(dx) > std::abs(dy))
            dx = Sign(dx) * std::abs(dy);
        else
            dy = Sign(dy) * std::abs(dx);
    };
    if (diagonal && axis) {
        if (std::abs(dx) < std::abs(dy) / 2)
            dx = 0;
        else if (std::abs(dy) < std::abs(dx) / 2)
            dy = 0;
        else
            diagonalOnly();
    } else if (diagonal) {
        diagonalOnly();
    } else if (axis) {
        if (std::abs(dx) > std::abs(dy))
            dy = 0;
        else
            dx = 0;
    }
    return Point(std::trunc(start.x + static_cast<float>(dx)), std::trunc(start.y + static_cast<float>(dy)));
}

bool Pinsel::UIDrag::OnMove(Owner owner, Pinsel* engine, const Point& point, int, bool, int) {
    Point p = GridSnapped(engine, point);
    lastPointer = p;
    // BaseMove snaps the raw point itself.
    if (!busy) return BaseMove(engine, point);
    p = Constrain(engine, p);
    Point rs, re;
    ComputeRect(start, p, rs, re);
    // An unchanged rectangle returns early, so there is no undo, re-apply or redraw.
    if (rs == rectStart && re == rectEnd) return true;
    const bool startChanged = !(rs == rectStart), endChanged = !(re == rectEnd);
    if (rubberBand) {
        EraseFeedback(engine);
        rectStart = rs;
        rectEnd = re;
        PostDragStatus(engine, startChanged, endChanged);
        DrawFeedback(engine, rs, re);
        return true;
    }
    rectStart = rs;
    rectEnd = re;
    PostDragStatus(engine, startChanged, endChanged);
    FBitmap::UndoBase* record = engine->currentUndo;
    // Undoing the current record first removes the previous rectangle's pixels, so each move shows
    // only the latest one.
    if (record) record->Undo(true);
    TmpRect<float> touched;
    if (auto* change = dynamic_cast<FBitmap::UndoChg*>(record)) {
        change->BeginSnapshot();
        touched = ApplyDrag(owner, engine, rs, re);
        change->DropStaleTiles(true);
    } else {
        touched = ApplyDrag(owner, engine, rs, re);
    }
    engine->RedrawRect(owner, engine, engine->composition, touched);
    return true;
}

// Both Begins must agree before anything is applied or closed: a refused
// Begin opened nothing to close.
void Pinsel::UIDrag::ReleaseRubberBand(Owner owner, Pinsel* engine) {
    Compose* composition = engine->composition;
    FormBase* form = engine->pendingForm;
    EraseFeedback(engine);
    if (!composition || !form) return;
    composition->ResetDirect(engine);
    form->SetDirect(engine, mask);
    if (!composition->Begin(owner, engine)) return;
    if (form->Begin(owner, engine)) {
        ApplyDrag(owner, engine, rectStart, rectEnd);
        composition->End(owner, engine);
        form->End(owner, engine);
        return;
    }
    // The composition's Begin opened an undo group that must close.
    composition->End(owner, engine);
}

// When both report their preview as final, the last live apply stands. Otherwise the live record
// is undone and released, and the drag is applied once more before the form ends and then the
// composition ends.
void Pinsel::UIDrag::ReleaseLive(Owner owner, Pinsel* engine) {
    Compose* composition = engine->composition;
    FormBase* form = engine->pendingForm;
    if (!composition || !form) return;
    if (!(composition->IsPreviewFinal(engine) && form->IsPreviewFinal(engine))) {
        composition->ResetDirect(engine);
        form->SetDirect(engine, mask);
        if (FBitmap::UndoBase* record = engine->currentUndo) {
            record->Undo(true);
            record->Release();
        }
        ApplyDrag(owner, engine, rectStart, rectEnd);
    }
    form->End(owner, engine);
    composition->End(owner, engine);
}

bool Pinsel::UIDrag::OnButtonUp(Owner owner, Pinsel* engine, const Point&, int, bool, int) {
    if (!busy) return false;
    engine->ReleaseMouse(reinterpret_cast<std::intptr_t>(owner), reinterpret_cast<std::intptr_t>(engine));
    // busy is cleared before the release paths, so a second button-up returns false.
    busy = 0;
    if (rubberBand)
        ReleaseRubberBand(owner, engine);
    else
        ReleaseLive(owner, engine);
    // Closes the tool edit opened at button down.
    engine->EndToolEdit(owner, engine, engine->composition);
    return true;
}

// Pressing a key re-runs the move at the last pointer so a shift press can constrain the drag.
// With shiftConstraint on, this is skipped when the drag is already constrained.
bool Pinsel::UIDrag::OnKeyDown(Owner owner, Pinsel* engine, int, int) {
    if (constrained && shiftConstraint) return false;
    return OnMove(owner, engine, lastPointer, 65535, false, -1);
}

bool Pinsel::UIDrag::OnKeyUp(Owner owner, Pinsel* engine, int, int) {
    // Releasing a key re-runs the move so the constraint lifts. With shiftConstraint on, this is
    // skipped when the drag is not constrained.
    if (!constrained && shiftConstraint) return false;
    return OnMove(owner, engine, lastPointer, 65535, false, -1);
}

bool Pinsel::UIDrag::OnIdle(Owner, Pinsel* engine) {
    engine->ResetInfo();
    return true;
}

// ---- lasso --------------------------------------------------------------------------------

void Pinsel::UILasso::AddPoint(Pinsel* engine, FormBasePolygon* form, const Point& p) {
    FeedbackShapes shapes{0, 16};
    bool clear = false;
    try {
        // pointCounter numbers the points in order from 0. When the form sets clear, the old
        // guides are removed before the new shapes are added.
        form->AddPoint(p, pointCounter++, shapes, clear);
        if (clear) engine->ClearLayerGuides(0);
        engine->AddLayerGuides(shapes, 0);
    } catch (...) {
        DeleteShapes(shapes);
        throw;
    }
    DeleteShapes(shapes);
}

bool Pinsel::UILasso::OnButtonDown(Owner owner, Pinsel* engine, const Point& point, int, bool, int) {
    const Point p = GridSnapped(engine, point);
    auto* form = dynamic_cast<FormBasePolygon*>(engine->pendingForm);
    if (!form) return false;
    engine->CaptureMouse(reinterpret_cast<std::intptr_t>(owner), reinterpret_cast<std::intptr_t>(engine));
    engine->BeginToolEdit(owner, engine, engine->composition);
    // Reset clears the form's earlier points before the first point is added.
    form->Reset();
    busy = 1;
    pointCounter = 0;
    lastPoint = p;
    AddPoint(engine, form, p);
    return true;
}

bool Pinsel::UILasso::OnMove(Owner, Pinsel* engine, const Point& point, int, bool, int) {
    const Point p = GridSnapped(engine, point);
    // A point is added only when the snapped pointer has moved to a new position.
    if (busy && !(p == lastPoint)) {
        if (auto* form = dynamic_cast<FormBasePolygon*>(engine->pendingForm)) AddPoint(engine, form, p);
        lastPoint = p;
    }
    return BaseMove(engine, point);
}

bool Pinsel::UILasso::OnButtonUp(Owner owner, Pinsel* engine, const Point&, int, bool, int) {
    if (!busy) return false;
    engine->ReleaseMouse(reinterpret_cast<std::intptr_t>(owner), reinterpret_cast<std::intptr_t>(engine));
    busy = 0;
    auto* form = dynamic_cast<FormBasePolygon*>(engine->pendingForm);
    Compose* composition = engine->composition;
    if (!form || !composition) return true;
    // Finish closes the polygon before its guides are cleared and its mask is built.
    form->Finish();
    engine->ClearLayerGuides(0);
    composition->ResetDirect(engine);
    form->SetDirect(engine, nullptr);
    if (!composition->Begin(owner, engine)) return true;
    if (form->Begin(owner, engine)) {
        FBitmap* raw = nullptr;
        form->BuildMask(engine, raw);
        std::unique_ptr<FBitmap> mask(raw);
        if (mask) composition->Apply(owner, engine, mask.get(), nullptr);
        composition->End(owner, engine);
        form->End(owner, engine);
    } else {
        // The composition's Begin succeeded, so its End must run even though the form refused.
        composition->End(owner, engine);
    }
    engine->EndToolEdit(owner, engine, composition);
    return true;
}

bool Pinsel::UILasso::OnIdle(Owner, Pinsel* engine) {
    engine->ResetInfo();
    return true;
}

}  // namespace VQ

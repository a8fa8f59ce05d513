/*
 * Turns handle drags on the modify frame into four transforms and builds their results. Each class
 * keeps its own state: a destination rectangle for resize, an angle with a centre and pivot for
 * rotation, and a corner list for free transform and slant. DragHandle changes that state by the
 * pointer's displacement, and SaveState and RestoreState copy it aside and back. HandlePoints
 * gives the handles from the same state. BuildResult makes, for one layer, either an empty preview
 * canvas whose rows RenderRows fills, or the finished bitmap, and places it by an offset relative
 * to the layer's parent.
 */
#include "engine/tools/edit_handles.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "engine/layers/geometry/quad_mapping.h"
#include "engine/tools/edit_texts.h"
#include "engine/tools/status_info.h"
#include "engine/tools/tool_geometry.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/vector_geometry.h"

namespace VQ {

namespace {

// Truncates toward zero, not down: -2.7 gives -2 and 2.7 gives 2.
int TruncHandle(double v) { return static_cast<int>(std::trunc(v)); }

// Snaps a copy of the point to the engine's grid and returns it.
TmpPoint<float> Snapped(Pinsel* engine, TmpPoint<float> p) {
    engine->SnapToGrid(p.x, p.y);
    return p;
}

// Zero stays zero, so a point lying on the anchor keeps no side.
float SignOf(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// (u, v) turned by the angle: (u cos + v sin, v cos - u sin).
TmpPoint<float> Turn(const TmpPoint<float>& p, double angle) {
    // With angle pi/2, (1,0) becomes (0,-1).
    const double c = std::cos(angle), s = std::sin(angle);
    return {static_cast<float>(p.x * c + p.y * s), static_cast<float>(p.y * c - p.x * s)};
}

// Subtracted from document points so guides are drawn in the guide layer's own coordinates; with
// no guide layer the point stays as constructed.
TmpPoint<int> GuideOrigin(Pinsel* engine) {
    TmpPoint<int> at;
    if (engine->guideLayer) engine->guideLayer->GetAbsoluteOffset(at, false, nullptr);
    return at;
}

// Sides of a resized layer stay within this.
constexpr double kMaxResizeSide = 65535.0;

}  // namespace

// ---- free resize -----------------------------------------------------------------------------

const char* AidResize::UndoName() { return Texts::AidNameResize; }

// Handles follow the order x1y1, x2y1, x2y2, x1y2, the numbering DragHandle uses. An invalid
// destination gives no handles.
void AidResize::HandlePoints(std::vector<TmpPoint<float>>& points) {
    if (!destination.IsValid()) return;
    points.push_back({destination.x1, destination.y1});
    points.push_back({destination.x2, destination.y1});
    points.push_back({destination.x2, destination.y2});
    points.push_back({destination.x1, destination.y2});
}

bool AidResize::DragHandle(Pinsel* engine, int handle, const TmpPoint<float>& d) {
    if (handle < 0 || handle > 3) return false;
    // The dragged corner's x and y are bound by reference, and the opposite corner is the anchor:
    // handle 1 moves x2 and y1 and keeps x1 and y2.
    float& cx = (handle == 0 || handle == 3) ? destination.x1 : destination.x2;
    float& cy = (handle == 0 || handle == 1) ? destination.y1 : destination.y2;
    const float ax = (handle == 0 || handle == 3) ? destination.x2 : destination.x1;
    const float ay = (handle == 0 || handle == 1) ? destination.y2 : destination.y1;
    TmpPoint<float> p = Snapped(engine, {cx + d.x, cy + d.y});
    // With Shift, both sides follow the smaller scale against the frame. For a 100 by 50 frame,
    // anchor (0,0) and pointer (60,40), rx is 0.6 and ry is 0.8, so y becomes 50 × 0.6 = 30 and
    // the corner lands at (60,30). A frame side of zero gives a ratio of zero.
    if (engine->keyState & Pinsel::kShiftHeld) {
        const float w0 = std::fabs(frame.x2 - frame.x1), h0 = std::fabs(frame.y2 - frame.y1);
        const float rx = w0 != 0 ? std::fabs(p.x - ax) / w0 : 0.0f;
        const float ry = h0 != 0 ? std::fabs(p.y - ay) / h0 : 0.0f;
        if (ry <= rx)
            p.x = ax + SignOf(p.x - ax) * w0 * ry;
        else
            p.y = ay + SignOf(p.y - ay) * h0 * rx;
        constrained = 1;
    } else {
        constrained = 0;
    }
    cx = p.x;
    cy = p.y;
    // Coordinates include their last pixel, so x1 0 and x2 99 is 100 pixels wide; the rate
    // measures the frame the same way.
    const float dw = std::fabs(destination.x2 - destination.x1) + 1, dh = std::fabs(destination.y2 - destination.y1) + 1;
    engine->ResetInfo();
    engine->PostInfo(new Pinsel::InfoSizeDst(dw, dh));
    engine->PostInfo(new Pinsel::InfoRate(dw / (std::fabs(frame.x2 - frame.x1) + 1),
                                          dh / (std::fabs(frame.y2 - frame.y1) + 1)));
    return true;
}

// For a frame x from 0 to 99, a destination from 0 to 49 gives sx = (49+1)/100 = 0.5. A
// destination from 99 back to 0 gives (0-99-1)/100 = -1, a mirrored width. Frame and destination
// are absolute, so the parent's offset is removed before the source offset is scaled about the
// frame's x1.
AidResize::Placement AidResize::Place(FBitmap* source, FBitmap* layer) const {
    const TmpPoint<int> parent = ParentOffsetOf(layer);
    const double sgnX = destination.x2 >= destination.x1 ? 1 : -1, sgnY = destination.y2 >= destination.y1 ? 1 : -1;
    const double sx = (destination.x2 - destination.x1 + sgnX) / (std::fabs(frame.x2 - frame.x1) + 1);
    const double sy = (destination.y2 - destination.y1 + sgnY) / (std::fabs(frame.y2 - frame.y1) + 1);
    Placement p{};
    p.width = TruncHandle(source->width * sx);
    p.height = TruncHandle(source->height * sy);
    // A layer never shrinks to nothing: at least one pixel a side.
    if (p.width == 0) p.width = sx < 0 ? -1 : 1;
    if (p.height == 0) p.height = sy < 0 ? -1 : 1;
    p.offset.x = TruncHandle(sx * (source->offset.x - (frame.x1 - parent.x)) + (destination.x1 - parent.x));
    p.offset.y = TruncHandle(sy * (source->offset.y - (frame.y1 - parent.y)) + (destination.y1 - parent.y));
    // A negative size means the offset marks the far edge, and adding size + 1 moves it to the
    // near one: offset 99 with width -100 becomes 0.
    if (p.width < 0) p.offset.x += p.width + 1;
    if (p.height < 0) p.offset.y += p.height + 1;
    return p;
}

// A side beyond kMaxResizeSide, or a failed create, gives null; otherwise the caller takes the
// bitmap.
FBitmap* AidResize::BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) {
    const Placement p = Place(source, layer);
    const int w = std::abs(p.width), h = std::abs(p.height);
    if (w > kMaxResizeSide || h > kMaxResizeSide) return nullptr;
    std::unique_ptr<FBitmap> result(preview ? source->CreateResizeCanvas(w, h, true)
                                            : source->Resize(w, h, true, resampling, engine, 0, 0));
    if (!result) return nullptr;
    result->SetOffset(p.offset, true);
    // Only the finished bitmap is flipped along its mirrored axes; a preview canvas gets the
    // signed sizes through RenderRows instead.
    if (!preview && (p.width < 0 || p.height < 0)) result->Flip(p.height < 0, p.width < 0, true, true);
    return result.release();
}

void AidResize::RenderRows(Pinsel*, FBitmap* canvas, FBitmap* source, int first, int last) {
    const Placement p = Place(source, canvas);
    // When the destination runs upward, the row range is passed negated, together with the signed
    // sizes from Place.
    const bool upward = destination.y2 < destination.y1;
    source->ResizeRowsNearest(canvas, p.width, p.height, upward ? -first : first, upward ? -last : last, true,
                              nullptr);
}

void AidResize::UpdateGuides(Pinsel* engine) {
    // Row-0 guides are cleared before redrawing.
    if (!engine->guideLayer || !destination.IsValid()) return;
    engine->ClearLayerGuides(0);
    const TmpPoint<int> at = GuideOrigin(engine);
    TmpRect<float> box = destination;
    box.Offset({static_cast<float>(-at.x), static_cast<float>(-at.y)});
    box.Normalize();
    // Widened by just under a pixel so the outline encloses the last pixel column and row.
    box.x2 += 0.99999f;
    box.y2 += 0.99999f;
    Array<GStroke*> shapes(0, 8);
    shapes.Add(new GStrokeRect(box, 0));
    // Each square carries the index of the destination corner it stands on.
    TmpPoint<float> list[4] = {{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2}};
    // Normalising moved mirrored corners, so the list is swapped back to match. With x1 > x2,
    // destination corner 0 lies on the right, where list[1] stands.
    if (destination.x1 > destination.x2) {
        std::swap(list[0], list[1]);
        std::swap(list[2], list[3]);
    }
    if (destination.y1 > destination.y2) {
        std::swap(list[0], list[3]);
        std::swap(list[1], list[2]);
    }
    for (int i = 0; i < 4; ++i) {
        // A 10 by 10 square, placed on its corner and tagged with that corner's index.
        auto* square = new GStrokeRect(TmpRect<float>(-5, -5, 5, 5), 0);
        square->Place(list[i], i);
        shapes.Add(square);
    }
    engine->AddLayerGuides(shapes, 0);
    for (GStroke* shape : shapes) delete shape;
}

// ---- free rotation ----------------------------------------------------------------------------

const char* AidRotate::UndoName() { return Texts::AidNameRotate; }

void AidRotate::InitFromFrame(Pinsel*) {
    angle = 0;
    // centreRatio 0.5 on a frame from 0 to 100 puts the centre at 50. Pivot and sourcePivot start
    // there, with no turn.
    const TmpPoint<float> c{(1 - centreRatio.x) * frame.x1 + centreRatio.x * frame.x2,
                            (1 - centreRatio.y) * frame.y1 + centreRatio.y * frame.y2};
    centre = pivot = sourcePivot = c;
}

void AidRotate::HandlePoints(std::vector<TmpPoint<float>>& points) {
    if (!frame.IsValid()) return;
    const TmpPoint<float> corners[4] = {{frame.x1, frame.y1}, {frame.x2, frame.y1}, {frame.x2, frame.y2},
                                        {frame.x1, frame.y2}};
    for (const TmpPoint<float>& q : corners) {
        // Each frame corner turns about sourcePivot and is carried to pivot, so pivot is where the
        // source's pivot now lies.
        const TmpPoint<float> t = Turn({q.x - sourcePivot.x, q.y - sourcePivot.y}, angle);
        points.push_back({pivot.x + t.x, pivot.y + t.y});
    }
}

void AidRotate::SaveState() {
    savedAngle = angle;
    savedCentre = centre;
    savedPivot = pivot;
}

void AidRotate::RestoreState() {
    angle = savedAngle;
    centre = savedCentre;
    pivot = savedPivot;
}

bool AidRotate::DragHandle(Pinsel* engine, int handle, const TmpPoint<float>& d) {
    // Handle 4 is the centre mark; it moves from the centre saved at the press and turns nothing.
    if (handle == 4) {
        centre = Snapped(engine, {savedCentre.x + d.x, savedCentre.y + d.y});
        return true;
    }
    if (handle < 0 || handle > 3) return false;
    std::vector<TmpPoint<float>> points;
    HandlePoints(points);
    if (points.size() < 4) return false;
    const TmpPoint<float> r = points[static_cast<std::size_t>(handle)];
    const TmpPoint<float> t{r.x + d.x, r.y + d.y};
    // The turn is how far the handle's direction changes as seen from the centre. With centre
    // (0,0), a handle at (10,0) dragged to (0,10) gives pi/2, the angle drops by pi/2, and the
    // info shows 90 degrees.
    const double turn = std::atan2(t.y - centre.y, t.x - centre.x) - std::atan2(r.y - centre.y, r.x - centre.x);
    angle -= turn;
    // The pivot turns about the centre by the same amount, so the shape rotates about the centre
    // mark.
    const TmpPoint<float> moved = Turn({pivot.x - centre.x, pivot.y - centre.y}, -turn);
    pivot = {centre.x + moved.x, centre.y + moved.y};
    engine->ResetInfo();
    engine->PostInfo(new Pinsel::InfoDegree(static_cast<float>(angle * -180.0 / std::numbers::pi)));
    return true;
}

FBitmap* AidRotate::BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) {
    const float s = static_cast<float>(std::sin(angle)), k = static_cast<float>(std::cos(angle));
    std::unique_ptr<FBitmap> result(preview ? source->CreateRotatedCanvas(s, k, true)
                                            : source->Rotate(s, k, true, 0, engine));
    if (!result) return nullptr;
    const TmpPoint<int> parent = ParentOffsetOf(layer);
    // m and n are the source's absolute middle relative to sourcePivot.
    const float m = parent.x + source->offset.x + source->width / 2 - sourcePivot.x;
    const float n = parent.y + source->offset.y + source->height / 2 - sourcePivot.y;
    // The turned canvas has one spare column and row; its middle is at
    // (size - 1) / 2.
    const int x = TruncHandle(pivot.x) +
                  TruncHandle(sourcePivot.x + m * k + n * s - (result->width - 1) * 0.5) - parent.x -
                  TruncHandle(sourcePivot.x);
    const int y = TruncHandle(pivot.y) +
                  TruncHandle(sourcePivot.y + n * k - m * s - (result->height - 1) * 0.5) - parent.y -
                  TruncHandle(sourcePivot.y);
    // The turned middle less half the canvas gives the top left, shifted by pivot minus
    // sourcePivot, with the parent removed. At angle 0, a 100-wide source at 0 with both pivots at
    // 50 and a 101-wide canvas gives x 0.
    result->SetOffset({x, y}, true);
    return result.release();
}

void AidRotate::RenderRows(Pinsel*, FBitmap* canvas, FBitmap* source, int first, int last) {
    source->RotateRows(canvas, static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle)), first, last,
                       true, 0);
}

void AidRotate::AddExtraGuides(Pinsel* engine) {
    if (!showCentre) return;
    const TmpPoint<int> at = GuideOrigin(engine);
    AddCentreMark(*engine, {centre.x - at.x, centre.y - at.y}, 4);
}

// ---- free transform ---------------------------------------------------------------------------

const char* AidTransform::UndoName() { return Texts::AidNameTransform; }

void AidTransform::InitFromFrame(Pinsel*) {
    // sourceCorners keeps the frame's corners; corners is what the handles move.
    sourceCorners = {{frame.x1, frame.y1}, {frame.x2, frame.y1}, {frame.x2, frame.y2}, {frame.x1, frame.y2}};
    corners = sourceCorners;
}

void AidTransform::HandlePoints(std::vector<TmpPoint<float>>& points) {
    points.insert(points.end(), corners.begin(), corners.end());
}

void AidTransform::OutlinePoints(std::vector<TmpPoint<float>>& points) {
    points.insert(points.end(), corners.begin(), corners.end());
}

bool AidTransform::Crossed(const std::vector<TmpPoint<float>>& c) {
    // Fewer than four corners count as crossed, so the drag is refused.
    if (c.size() < 4) return true;
    auto crosses = [](TmpPoint<float> p, TmpPoint<float> p2, TmpPoint<float> q, TmpPoint<float> q2) {
        float t = 0, u = 0;
        if (!FStroke::IntersectLines(p2.x - p.x, p2.y - p.y, p.x, p.y, q2.x - q.x, q2.y - q.y, q.x, q.y, nullptr, nullptr, &t,
                            &u))
            return false;
        // The pair counts as crossed when the lines meet within either edge; when IntersectLines
        // finds no meeting point, it does not count.
        return (t >= 0 && t <= 1) || (u >= 0 && u <= 1);
    };
    // The top is tested against the bottom, then the right against the left. Corners (0,0),
    // (10,0), (0,10), (10,10) give side edges meeting at (5,5), halfway along both, so the shape
    // is crossed.
    return crosses(c[0], c[1], c[2], c[3]) || crosses(c[1], c[2], c[0], c[3]);
}

bool AidTransform::DragHandle(Pinsel* engine, int handle, const TmpPoint<float>& d) {
    if (handle < 0 || handle >= static_cast<int>(corners.size())) return false;
    // The move is tried on a copy, so a refused drag leaves the corners untouched.
    std::vector<TmpPoint<float>> trial = corners;
    TmpPoint<float>& corner = trial[static_cast<std::size_t>(handle)];
    corner = {corner.x + d.x, corner.y + d.y};
    if (Crossed(trial)) return true;  // refused: the shape stays as at the press
    corners[static_cast<std::size_t>(handle)] = Snapped(engine, corner);
    engine->PostPointInfo(corners[static_cast<std::size_t>(handle)], 4);
    return true;
}

bool AidTransform::LayerQuad(FBitmap* source, FBitmap* layer, Array<TmpPoint<float>>& quad,
                             TmpPoint<int>& offset) const {
    TmpRect<int> bounds;
    source->GetBounds(bounds);
    if (!bounds.IsValid() || corners.size() < 4) return false;
    bounds.Normalize();
    const TmpPoint<int> parent = ParentOffsetOf(layer);
    // The source's absolute place, which turns its bounds into document points.
    const TmpPoint<int> at{parent.x + source->offset.x, parent.y + source->offset.y};
    Array<TmpPoint<float>> destination(4, 4);
    for (const TmpPoint<float>& c : corners) destination.Add(c);
    const TmpPoint<float> from[4] = {{static_cast<float>(bounds.x1 + at.x), static_cast<float>(bounds.y1 + at.y)},
                                     {static_cast<float>(bounds.x2 + at.x), static_cast<float>(bounds.y1 + at.y)},
                                     {static_cast<float>(bounds.x2 + at.x), static_cast<float>(bounds.y2 + at.y)},
                                     {static_cast<float>(bounds.x1 + at.x), static_cast<float>(bounds.y2 + at.y)}};
    TmpPoint<float> mapped[4];
    for (int i = 0; i < 4; ++i) {
        mapped[i] = from[i];
        // Each bounds corner is mapped from the frame onto the dragged quadrilateral; any failed
        // mapping stops the build.
        if (!QuadMapFromRect(mapped[i], frame, destination)) return false;
    }
    float left = mapped[0].x, top = mapped[0].y;
    for (const TmpPoint<float>& p : mapped) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
    }
    quad.RemoveAll();
    // The quad is shifted so its smallest x and y are zero; that minimum, relative to the parent
    // and truncated, becomes the canvas offset.
    for (const TmpPoint<float>& p : mapped) quad.Add({p.x - left, p.y - top});
    offset = {TruncHandle(left - parent.x), TruncHandle(top - parent.y)};
    return true;
}

FBitmap* AidTransform::BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) {
    Array<TmpPoint<float>> quad(4, 4);
    TmpPoint<int> offset;
    if (!LayerQuad(source, layer, quad, offset)) return nullptr;
    std::unique_ptr<FBitmap> result(preview ? source->CreateWarpCanvas(quad, true)
                                            : source->Warp(quad, true, 0, engine));
    if (!result) return nullptr;
    result->SetOffset(offset, true);
    return result.release();
}

void AidTransform::RenderRows(Pinsel*, FBitmap* canvas, FBitmap* source, int first, int last) {
    Array<TmpPoint<float>> quad(4, 4);
    TmpPoint<int> offset;
    // The quad is recomputed for each run of rows, and its offset goes unused.
    if (LayerQuad(source, canvas, quad, offset)) source->WarpRows(canvas, quad, first, last, 0);
}

// ---- parallelogram ----------------------------------------------------------------------------

const char* AidSlant::UndoName() { return Texts::AidNameSlant; }

void AidSlant::HandlePoints(std::vector<TmpPoint<float>>& points) {
    if (corners.size() < 4) return;
    auto mid = [&](int a, int b) {
        return TmpPoint<float>{(corners[static_cast<std::size_t>(a)].x + corners[static_cast<std::size_t>(b)].x) / 2,
                               (corners[static_cast<std::size_t>(a)].y + corners[static_cast<std::size_t>(b)].y) / 2};
    };
    // With edgeMode 0 the handles are the top, bottom, left and right midpoints. Once a mode is
    // chosen only its pair shows, as handles 0 and 1, so even stays top or left and odd stays
    // bottom or right.
    if (edgeMode == 0 || edgeMode == 1) {
        points.push_back(mid(0, 1));
        points.push_back(mid(2, 3));
    }
    if (edgeMode == 0 || edgeMode == 2) {
        points.push_back(mid(0, 3));
        points.push_back(mid(1, 2));
    }
}

bool AidSlant::DragHandle(Pinsel* engine, int handle, const TmpPoint<float>& d) {
    if (handle < 0 || handle > 3 || corners.size() < 4) return false;
    // The first drag fixes the mode: handles 0 and 1 choose 1, and handles 2 and 3 choose 2.
    if (edgeMode == 0) edgeMode = handle <= 1 ? 1 : 2;
    const bool odd = (handle & 1) != 0;
    int a, b;
    // Even handles move corners 0 and 1 in mode 1, or 0 and 3 in mode 2. Odd handles move corners
    // 2 and 3, or 2 and 1.
    if (odd) {
        a = 2;
        b = edgeMode == 1 ? 3 : 1;
    } else {
        a = 0;
        b = edgeMode == 1 ? 1 : 3;
    }
    TmpPoint<float>& reference = corners[static_cast<std::size_t>(a)];
    // The reference corner's snapped move is applied to both corners of the edge, so the edge
    // slides parallel to itself.
    const TmpPoint<float> wanted = Snapped(engine, {reference.x + d.x, reference.y + d.y});
    const TmpPoint<float> by{wanted.x - reference.x, wanted.y - reference.y};
    for (int k : {a, b}) {
        TmpPoint<float>& c = corners[static_cast<std::size_t>(k)];
        c = {c.x + by.x, c.y + by.y};
    }
    engine->ResetInfo();
    // The info shows the moved reference corner's distance from its frame corner.
    if (odd)
        engine->PostInfo(new Pinsel::InfoMove(corners[2].x - frame.x2, corners[2].y - frame.y2));
    else
        engine->PostInfo(new Pinsel::InfoMove(corners[0].x - frame.x1, corners[0].y - frame.y1));
    return true;
}

}  // namespace VQ

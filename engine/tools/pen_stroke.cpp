// Pen stroke rendering: where the dabs of one segment of pointer movement
// go (straight, smoothed or curved), with which pressure and angle, and
// where their coverage goes: the stroke buffer, the layer's colours
// (smudge) or through a source layer (clone).

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/pen_form.h"
#include "engine/tools/pen_input.h"
#include "engine/tools/pen_stroke_detail.h"

namespace VQ {

using namespace PenStrokeDetail;

// A rectangle of the stroke buffer read once, with a segment's dabs united
// into it, and written back once. A dab reaching outside it widens it.
class Pinsel::UIPen::WorkingArea {
public:
    // The area starts closed; nothing is read from the buffer until Open or the first Unite.
    explicit WorkingArea(FBitmap* buffer) : buffer_(buffer) {}

    void Open(const TmpRect<int>& wanted) {
        // A rectangle clipped away entirely leaves the area closed, so the next Unite opens one
        // sized to its own dab.
        rect_ = Clipped(wanted, buffer_->width, buffer_->height);
        open_ = rect_.IsValid();
        if (!open_) return;
        // The plane is rebuilt at the clipped size and filled from the buffer, so it also holds
        // every dab flushed before.
        plane_.Release();
        plane_.Reset(rect_.Width(), rect_.Height(), 0);
        buffer_->ReadRectRaw({rect_.x1, rect_.y1}, {0, 0}, rect_.Width(), rect_.Height(), plane_);
    }

    // b + (65535 - b) x d / 65536 under the dab.
    void Unite(const CoveragePlane16& dab, TmpPoint<int> origin) {
        // A dab with no pixel data and a uniform value of 0 adds nothing and must not widen or
        // reopen the area.
        if (!dab.data && dab.uniform == 0) return;
        const TmpRect<int> need = Clipped(
            TmpRect<int>(origin.x, origin.y, origin.x + dab.width - 1, origin.y + dab.height - 1), buffer_->width,
            buffer_->height);
        if (!need.IsValid()) return;
        // When the dab reaches outside the open rectangle, or none is open, the current plane is
        // written back first and the union of both rectangles is read afresh, so the dabs already
        // united come back in the new plane.
        if (!open_ || need.x1 < rect_.x1 || need.y1 < rect_.y1 || need.x2 > rect_.x2 || need.y2 > rect_.y2) {
            TmpRect<int> grown = open_ ? rect_ : need;
            grown.Union(need);
            Flush();
            Open(grown);
        }
        std::uint16_t* b = plane_.WritableData();
        const int pw = plane_.width;
        for (int y = need.y1; y <= need.y2; ++y) {
            // The row pointer is shifted by -rect_.x1 so that it can be indexed with buffer x
            // directly.
            std::uint16_t* row = b + (y - rect_.y1) * pw - rect_.x1;
            for (int x = need.x1; x <= need.x2; ++x) {
                const std::uint32_t d = dab.At(x - origin.x, y - origin.y);
                std::uint16_t& v = row[x];
                // Example: b = 0 and d = 32768 give 32767; b = 65535 stays 65535 for any d. The
                // product (65535 - v) x d stays below 2^32, so 32-bit arithmetic does not
                // overflow.
                v = static_cast<std::uint16_t>(v + (65535u - v) * d / 65536u);
            }
        }
        plane_.modified = 1;
    }

    void Flush() {
        if (!open_) return;
        open_ = false;
        // The whole rectangle is written back, including rows that no dab touched.
        buffer_->WriteRectRaw({rect_.x1, rect_.y1}, {0, 0}, rect_.Width(), rect_.Height(), plane_, false);
    }

private:
    FBitmap* buffer_;
    TmpRect<int> rect_;
    CoveragePlane16 plane_;
    bool open_ = false;
};

TmpRect<int> Pinsel::UIPen::ReachBox(FormBasePen* pen, std::initializer_list<TmpPoint<float>> points) {
    // The radius is asked at full pressure; a failed, non-positive or NaN answer falls back to
    // half the dab extent. Example: r = 10 gives a reach of ceil(15) + 2 = 17 pixels, and the cap
    // of 100000 keeps the int conversion in range.
    float r = 0;
    if (!pen->GetRadius(r, 65535) || !(r > 0)) r = pen->GetDabExtent() / 2.0f;
    // A turned dab reaches farther than its radius.
    const int reach = static_cast<int>(std::ceil(std::min(r, 100000.0f) * 1.5f)) + 2;
    TmpRect<int> box;
    // Each point contributes a square of side 2 x reach + 1 around its floored position; the box
    // is their union.
    for (const TmpPoint<float>& p : points) {
        const TmpPoint<int> q = Floor(p);
        box.Union(TmpRect<int>(q.x - reach, q.y - reach, q.x + reach, q.y + reach));
    }
    return box;
}

// ---- one dab --------------------------------------------------------------------------

void Pinsel::UIPen::PlaceOneDab(Owner owner, Pinsel* engine, FormBasePen* pen, const TmpPoint<float>& position,
                                int pressure, float angle, int half, TmpRect<int>& dirty, WorkingArea* area) {
    TmpRect<float> rect;
    // A clone without smudge builds a dab layer and copies the source through it; the stroke
    // buffer is not used on this path.
    if (params.clone && !params.smudge) {
        FBitmap* dab = nullptr;
        std::uint16_t dabPressure = 0;
        // dabCounter advances here even when no dab comes back.
        pen->BuildDabLayer(rect, owner, engine, position, dab, dabPressure, pressure, dabCounter++, angle, half);
        lastDabPressure = dabPressure;
        if (!dab) return;
        CloneDab(owner, engine, dab, position);
        // The dirty area is the dab layer's rectangle at its own offset.
        Grow(dirty, dab->offset, dab->width, dab->height);
        return;
    }
    if (params.smudge) {
        // A smudge dab is passed as a one-record run so that it takes the same path as a whole
        // segment.
        std::vector<DabRecord> one{{pressure, position, angle, half}};
        SmudgeDabs(owner, engine, pen, one, dirty);
        return;
    }
    const CoveragePlane16* coverage = nullptr;
    TmpPoint<int> offset;
    std::uint16_t dabPressure = 0;
    // dabCounter advances before the checks below, so a skipped dab still counts.
    pen->BuildDab(rect, owner, engine, position, coverage, offset, dabPressure, pressure, dabCounter++, angle, half);
    lastDabPressure = dabPressure;
    // lastDabPressure is already updated, so a dab skipped here still reports its pressure.
    if (!coverage || !strokeBuffer || dabPressure == 0) return;
    const TmpPoint<int> whole = Floor(position);
    // The dab's offset is added to the floored position, so every dab lands on whole pixels.
    const TmpPoint<int> origin{whole.x + offset.x, whole.y + offset.y};
    // The copy is changed below; the pen's own plane stays as BuildDab left it.
    CoveragePlane16 plane = *coverage;
    const bool buildUp = params.buildUp || params.buildUpBlend;
    if (buildUp) {
        plane.Narrow8();
        // A continuing stroke does not build up where it overlaps its last
        // dab; after a turn sharper than a right angle it does.
        const TmpPoint<float> d1{currentDab.x - previousDab.x, currentDab.y - previousDab.y};
        const TmpPoint<float> d2{position.x - currentDab.x, position.y - currentDab.y};
        // Continuing needs a remembered previous dab, two non-zero steps and a dot product of at
        // least 0, that is, a turn of at most 90 degrees.
        const bool continuing =
            hasPreviousDab && Distance(d1) > 0 && Distance(d2) > 0 && d1.x * d2.x + d1.y * d2.y >= 0;
        if (continuing && lastDabPlane.width > 0 && (plane.data || plane.uniform)) {
            std::uint16_t* p = plane.WritableData();
            for (int y = 0; y < plane.height; ++y) {
                for (int x = 0; x < plane.width; ++x) {
                    // gx, gy are this pixel's position in the last dab's plane; pixels outside
                    // that plane keep their coverage.
                    const int gx = origin.x + x - lastDabOrigin.x, gy = origin.y + y - lastDabOrigin.y;
                    if (gx < 0 || gy < 0 || gx >= lastDabPlane.width || gy >= lastDabPlane.height) continue;
                    // The last dab's coverage is capped at 255 so that the factor below stays
                    // within range.
                    const std::uint32_t g = std::min<std::uint32_t>(lastDabPlane.At(gx, gy), 255);
                    std::uint16_t& v = p[y * plane.width + x];
                    // The factor is (255 - g) x 65535 / (65535 - g) / 255. Example: g = 0 leaves v
                    // as it is, g = 255 sets it to 0, and g = 128 gives 127 x 65535 / 65407 = 127,
                    // so v becomes v x 127 / 255, about half.
                    v = static_cast<std::uint16_t>(((255 - g) * 65535u / (65535u - g)) * v / 255u);
                }
            }
            plane.modified = 1;
        }
    }
    // With a working area the dab joins its plane and reaches the buffer on Flush; without one it
    // goes straight into the buffer.
    if (area)
        area->Unite(plane, origin);
    else
        UnionCoverageInto(strokeBuffer, origin, plane);
    // The plane is remembered as it was united, after any overlap reduction, and the next dab
    // compares against it.
    lastDabPlane = plane;
    lastDabOrigin = origin;
    Grow(dirty, origin, plane.width, plane.height);
    // A dab at the same spot leaves the pair as it is, so the direction test keeps using the last
    // real movement.
    if (buildUp && (position.x != currentDab.x || position.y != currentDab.y)) {
        previousDab = currentDab;
        currentDab = position;
        hasPreviousDab = 1;
    }
}

void Pinsel::UIPen::RenderDabs(Owner owner, Pinsel* engine, FormBasePen* pen, const std::vector<DabRecord>& records,
                               const TmpRect<int>& hint, TmpRect<int>& dirty) {
    if (records.empty()) return;
    // Smudge takes the whole run at once, so its working area is read and written back once.
    if (params.smudge) {
        SmudgeDabs(owner, engine, pen, records, dirty);
        return;
    }
    // Clone dabs and runs without a stroke buffer go one by one, with no working area.
    if (params.clone || !strokeBuffer) {
        for (const DabRecord& r : records)
            PlaceOneDab(owner, engine, pen, r.position, r.pressure, r.angle, r.half, dirty);
        return;
    }
    WorkingArea area(strokeBuffer);
    // The hint is the segment's reach box, so most dabs fit the first read and the buffer is
    // written back once.
    area.Open(hint);
    try {
        for (const DabRecord& r : records)
            PlaceOneDab(owner, engine, pen, r.position, r.pressure, r.angle, r.half, dirty, &area);
    } catch (...) {
        area.Flush();  // keep the dabs made so far
        throw;
    }
    area.Flush();
}

void Pinsel::UIPen::CloneDab(Owner, Pinsel* engine, FBitmap* dab, const TmpPoint<float>& dabPosition) {
    // Without a clone source or a target the dab is dropped; it still counts as placed.
    FBitmap* source = CloneLayer();
    FBitmap* target = engine->target;
    if (!source || !target) return;
    TmpPoint<int> at;
    target->GetAbsoluteOffset(at, false, engine->guideLayer);
    // Only the whole-pixel part of the source point and the anchor is used. Example: position x
    // 100.5, source 40.7 and anchor 90.2 give 100.5 + 40 - 90 = 50.5.
    const TmpPoint<float> from{dabPosition.x + std::trunc(sourcePoint.x) - std::trunc(destinationAnchor.x),
                               dabPosition.y + std::trunc(sourcePoint.y) - std::trunc(destinationAnchor.y)};
    Array<FBitmap*> masks(0, 16);
    FBitmapRoot* root = engine->GetDocumentRoot();
    // The selection planes limit the copy only when no second layer is referenced.
    if (root && !engine->secondLayerReference.Get()) {
        for (int i = 0; i < root->GetPlaneCount(); ++i)
            if (FBitmap* plane = root->GetPlane(i)) masks.Add(plane);
    }
    const TmpPoint<int> saved = dab->offset;
    // The dab layer's offset is moved into the target's coordinates for the copy; both paths below
    // put it back.
    dab->SetOffset({saved.x - at.x, saved.y - at.y}, false);
    // The dab's offset from its truncated position is carried over to the source. Example: offset
    // x 95 at position 100.5 gives -5, and floor(50.5) - 5 = 45.
    const TmpPoint<int> sourceAt{static_cast<int>(std::floor(from.x)) + (saved.x - static_cast<int>(dabPosition.x)),
                                 static_cast<int>(std::floor(from.y)) + (saved.y - static_cast<int>(dabPosition.y))};
    try {
        // When the source is the target itself, null is passed in its place.
        target->CopyThroughShape(sourceAt, masks, dab, source == target ? nullptr : source, false, false, nullptr,
                                 true);
    } catch (...) {
        dab->SetOffset(saved, false);
        throw;
    }
    dab->SetOffset(saved, false);
}

// ---- smudge ---------------------------------------------------------------------------

namespace {

// Every selection mask of the root over the area (the layer's bounds are the
// area's), multiplied; all on when the selection is lifted.
CoveragePlane16 SmudgeLimit(Pinsel* engine, const TmpRect<int>& area, TmpPoint<int> at, bool exempt) {
    const int W = area.Width(), H = area.Height();
    // The limit starts fully open, which is what it stays with no root or when exempt.
    CoveragePlane16 limit(W, H, 0xFFFF);
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (!root || exempt) return limit;
    for (int i = 0; i < root->GetPlaneCount(); ++i) {
        FBitmap* plane = root->GetPlane(i);
        if (!plane) continue;
        CoveragePlane16 selected(W, H, 0);
        // The area is read from each plane at the layer's absolute position, moved into that
        // plane's own coordinates.
        plane->ReadRect({area.x1 + at.x - plane->offset.x, area.y1 + at.y - plane->offset.y}, {0, 0}, W, H, selected);
        // The planes are multiplied, so a pixel stays open only where every plane selects it.
        limit.MultiplyPlane(selected);
    }
    return limit;
}

// The pixels one smudge dab works on, in the working area's coordinates.
struct SmudgeStep {
    // The full-pressure dab, the selection limit, the optional alpha copy and the working area's
    // size W x H, shared by every dab of one run.
    const CoveragePlane16& full;
    const CoveragePlane16& limit;
    const CoveragePlane16* alpha;  // null without an alpha layer
    bool exempt;
    int W, H;
};

// The dab's weight at each pixel: scaled by the pressure, limited to opaque
// pixels and to the selection; 0 where its source leaves the area.
void SmudgeWeights(const SmudgeStep& s, TmpPoint<int> origin, TmpPoint<int> shift, std::uint32_t pressure,
                   std::vector<std::uint32_t>& weight) {
    const int dw = s.full.width, dh = s.full.height;
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            // X, Y is the pixel in the working area; SX, SY is the pixel it pulls from, one shift
            // behind.
            const int X = origin.x + x, Y = origin.y + y;
            const int SX = X - shift.x, SY = Y - shift.y;
            std::uint32_t d = 0;
            // Both the pixel and its source must lie inside the working area; otherwise the weight
            // stays 0 and the pixel is not touched.
            if (X >= 0 && Y >= 0 && X < s.W && Y < s.H && SX >= 0 && SY >= 0 && SX < s.W && SY < s.H) {
                // Example: full coverage 65535 at pressure 32768 gives 32767. Both products stay
                // below 2^32.
                d = s.full.At(x, y) * pressure / 65536u;
                if (!s.exempt) d = d * s.limit.At(X, Y) / 65535u;
                // A pixel whose alpha is 0 gets no weight, so transparent pixels neither change
                // nor are written.
                if (s.alpha && s.alpha->At(X, Y) < 1) d = 0;
            }
            weight[static_cast<std::size_t>(y) * dw + x] = d;
        }
    }
}

// Pulls each weighted pixel of a plane toward the one shift behind it; every
// pixel reads the plane as it was before the dab.
void SmudgePlane(std::uint16_t* p, const SmudgeStep& s, TmpPoint<int> origin, TmpPoint<int> shift,
                 const std::vector<std::uint32_t>& weight, std::vector<std::uint16_t>& moved) {
    // The first pass computes into moved and the second writes the results back, so no pixel reads
    // a value that this dab has already changed.
    const int dw = s.full.width, dh = s.full.height, W = s.W;
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * dw + x;
            if (!weight[k]) continue;
            const int X = origin.x + x, Y = origin.y + y;
            const std::int64_t v = p[Y * W + X], src = p[(Y - shift.y) * W + (X - shift.x)];
            // Example: v = 1000, src = 3000 and weight 32768 give 1000 + 2000 x 32768 / 65536 =
            // 2000. The 64-bit maths keeps a negative difference exact.
            moved[k] = static_cast<std::uint16_t>(v + (src - v) * static_cast<std::int64_t>(weight[k]) / 65536);
        }
    }
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * dw + x;
            if (weight[k]) p[(origin.y + y) * W + origin.x + x] = moved[k];
        }
}

// Moves the colours dab after dab along the positions, from the previous
// one; corner takes a dab's position in the layer to its working area.
void SmudgeAlong(const SmudgeStep& step, const std::vector<std::uint16_t*>& planes,
                 const std::vector<Pinsel::UIPen::DabRecord>& records, TmpPoint<int> previous, TmpPoint<int> at,
                 TmpPoint<int> corner) {
    // The weight and result buffers are sized to the dab once and reused for every dab in the run.
    const std::size_t cells = static_cast<std::size_t>(step.full.width) * step.full.height;
    std::vector<std::uint32_t> weight(cells);
    std::vector<std::uint16_t> moved(cells);
    for (const Pinsel::UIPen::DabRecord& r : records) {
        const TmpPoint<int> q = Floor(r.position);
        // here is the dab's floored position in the layer; shift is how far it moved from the
        // previous dab, and that is how far back each pixel pulls from.
        const TmpPoint<int> here{q.x - at.x, q.y - at.y};
        const TmpPoint<int> shift{here.x - previous.x, here.y - previous.y};
        const TmpPoint<int> origin{here.x + corner.x, here.y + corner.y};
        // The weight is computed once per dab and shared by every plane, alpha included, so all
        // channels move together.
        SmudgeWeights(step, origin, shift, static_cast<std::uint32_t>(ClampPressure(r.pressure)), weight);
        for (std::uint16_t* p : planes) SmudgePlane(p, step, origin, shift, weight, moved);
        // The next dab pulls from this one, so the colours travel along the stroke.
        previous = here;
    }
}

// The moved colours reach the layer (and its alpha layer when there is
// one) through the limit.
void WriteSmudged(FBitmap& target, const TmpRect<int>& area, int channels, const CoveragePlane16& limit,
                  CoveragePlane16Set& work, CoveragePlane16Set& untouched, CoveragePlane16* alpha,
                  CoveragePlane16& untouchedAlpha) {
    const int W = area.Width(), H = area.Height();
    for (int c = 0; c < channels; ++c) {
        work.planes[c].modified = 1;
        // Each channel's untouched copy takes the worked values through the limit, and that copy
        // is what reaches the layer.
        untouched.planes[c].Mix(work.planes[c], limit);
    }
    target.WriteRectChannels({0, 0}, {area.x1, area.y1}, W, H, untouched, true);
    if (alpha) {
        alpha->modified = 1;
        untouchedAlpha.Mix(*alpha, limit);
        // The alpha goes through the same limit and is written to the target's mask layer.
        target.mask->WriteRect({0, 0}, {area.x1, area.y1}, W, H, untouchedAlpha, true);
    }
}

}  // namespace

void Pinsel::UIPen::SmudgeDabs(Owner owner, Pinsel* engine, FormBasePen* pen, const std::vector<DabRecord>& records,
                               TmpRect<int>& dirty) {
    FBitmap* target = engine->target;
    if (!target || records.empty()) return;
    TmpPoint<int> at;
    target->GetAbsoluteOffset(at, false, engine->guideLayer);

    // The full-pressure dab, built once; each position takes it scaled by
    // its pressure.
    TmpRect<float> rect;
    const CoveragePlane16* coverage = nullptr;
    TmpPoint<int> offset;
    std::uint16_t fullOpacity = 0;
    // The dab is built once at position 0, 0, full pressure and angle 0, and dabCounter does not
    // advance, so every smudge dab of the run has the same shape and orientation.
    pen->BuildDab(rect, owner, engine, {0, 0}, coverage, offset, fullOpacity, 65535, dabCounter, 0, 0);
    if (!coverage) return;
    const CoveragePlane16 full = *coverage;
    const int dw = full.width, dh = full.height;

    // The working area in the layer's coordinates: the positions' box grown
    // by the dab, inside the layer.
    auto local = [&](const TmpPoint<float>& p) {
        const TmpPoint<int> q = Floor(p);
        return TmpPoint<int>{q.x - at.x, q.y - at.y};
    };
    TmpRect<int> box;
    // The box starts at the last dab so that the first record can pull from it.
    box.SetToPoint(local(currentDab));
    for (const DabRecord& r : records) box.Union(TmpRect<int>(local(r.position).x, local(r.position).y,
                                                              local(r.position).x, local(r.position).y));
    // Example: positions x from 10 to 20, an offset of -5 and a dab width of 11 give an area from
    // x 5 to 25, before clipping to the layer.
    const TmpRect<int> area = Clipped(
        TmpRect<int>(box.x1 + offset.x, box.y1 + offset.y, box.x2 + offset.x + dw - 1, box.y2 + offset.y + dh - 1),
        target->width, target->height);
    const TmpPoint<float> lastPosition = records.back().position;
    lastDabPressure = static_cast<std::uint16_t>(ClampPressure(records.back().pressure));
    // With the area outside the layer nothing is smudged, but the dab pair still advances so the
    // next run starts from here.
    if (!area.IsValid()) {
        previousDab = currentDab;
        currentDab = lastPosition;
        return;
    }
    const int W = area.Width(), H = area.Height();

    // A referenced second layer lifts the selection.
    const bool exempt = engine->secondLayerReference.Get() != nullptr;
    const CoveragePlane16 limit = SmudgeLimit(engine, area, at, exempt);

    // A working copy and an untouched copy of the colours (and the alpha).
    CoveragePlane16Set work;
    work.width = W;
    work.height = H;
    target->ReadRectChannels({area.x1, area.y1}, {0, 0}, W, H, work);
    const int channels = std::min(work.count, CoveragePlane16Set::kMaxPlanes);
    // With no channels the run ends without moving currentDab.
    if (channels <= 0) return;
    // The untouched copies are taken before any dab, so WriteSmudged can blend the result against
    // the original colours.
    CoveragePlane16Set untouched = work;
    FBitmap* alphaLayer = target->mask;
    CoveragePlane16 alpha, untouchedAlpha;
    if (alphaLayer) {
        alpha.Reset(W, H, 0);
        alphaLayer->ReadRect({area.x1, area.y1}, {0, 0}, W, H, alpha);
        untouchedAlpha = alpha;
    }

    std::vector<std::uint16_t*> planes;
    for (int c = 0; c < channels; ++c) planes.push_back(work.planes[c].WritableData());
    // The alpha plane comes last and is moved with the same weights as the colours.
    if (alphaLayer) planes.push_back(alpha.WritableData());
    const SmudgeStep step{full, limit, alphaLayer ? &alpha : nullptr, exempt, W, H};
    // corner = offset - area corner, which takes a dab's position in the layer to its top-left
    // pixel in the working area.
    SmudgeAlong(step, planes, records, local(currentDab), at, {offset.x - area.x1, offset.y - area.y1});

    WriteSmudged(*target, area, channels, limit, work, untouched, alphaLayer ? &alpha : nullptr, untouchedAlpha);
    // The dirty rectangle is reported in absolute coordinates.
    Grow(dirty, {area.x1 + at.x, area.y1 + at.y}, W, H);
    previousDab = currentDab;
    currentDab = lastPosition;
}

// ---- segments -------------------------------------------------------------------------

TmpPoint<float> Pinsel::UIPen::PlaceDabs(Owner owner, Pinsel* engine, int& pressure, const TmpPoint<float>& from,
                                         const TmpPoint<float>& to, float spacing, bool, FormBasePen* pen,
                                         TmpRect<int>& dirty) {
    const TmpPoint<float> d{to.x - from.x, to.y - from.y};
    const float dist = Distance(d);
    // A zero-length segment gets angle 0.
    const float a = dist > 0 ? std::atan2(d.y, d.x) : 0.0f;
    // p0 is the pressure where the last segment ended and p1 the new one; pressure is also the
    // value handed back.
    const int p0 = lastPressure, p1 = pressure;
    // A positive spacing argument is used as it is; otherwise the pen gives one for the pressure.
    // Neither falls below kMinSpacing.
    auto spacingAt = [&](int p) { return std::max(kMinSpacing, spacing > 0 ? spacing : pen->GetSpacing(p)); };
    std::vector<DabRecord> records;
    records.reserve(64);

    if (params.smudge) {
        // Evenly spaced, without fade.
        const float s = spacingAt(p0);
        // The first dab is one spacing from the start, and none is placed at from. Example: dist
        // 10 and spacing 4 give dabs at 4 and 8.
        for (float t = s; t <= dist; t += s)
            records.push_back({ClampPressure(p0 + static_cast<double>(p1 - p0) * t / dist), Lerp(from, to, t / dist),
                               a, 0});
        SmudgeDabs(owner, engine, pen, records, dirty);
        // With no dab the caller keeps from and its pressure, so the leftover distance carries
        // into the next segment.
        if (records.empty()) return from;
        pressure = records.back().pressure;
        return records.back().position;
    }

    // With fade-out, the pressure used for the first spacing and for the corner sweep is faded as
    // well.
    const int anchorPressure = params.fadeOut ? Fade(pen, p0) : p0;
    const float s0 = spacingAt(anchorPressure);

    // Corner sweep of a pen whose dabs turn with the stroke.
    if (pen->rotated && dist > 0) {
        if (directionValid) {
            // delta is brought into (-pi, pi]. Example: previous 170 degrees and a = -170 degrees
            // give -340, which becomes +20 degrees.
            float delta = a - previousDirection;
            while (delta > std::numbers::pi_v<float>) delta -= 2 * std::numbers::pi_v<float>;
            while (delta <= -std::numbers::pi_v<float>) delta += 2 * std::numbers::pi_v<float>;
            // Only turns up to a right angle are swept; a sharper turn places no corner dabs.
            if (std::fabs(delta) <= std::numbers::pi_v<float> / 2) {
                float r = 0;
                if (!pen->GetRadius(r, anchorPressure) || r <= 0) r = 1;
                // The angular step is extent x spacing / radius, signed like the turn. Example:
                // extent 20, spacing 0.5 and radius 100 give 0.1 rad, so a 0.35 rad turn makes 3
                // dabs, at most 1000.
                const float q = std::copysign(pen->GetDabExtent() * s0 / r, delta);
                const int n = q != 0 ? std::min(1000, static_cast<int>(std::fabs(delta) / std::fabs(q))) : 0;
                // The corner dabs sit on the floored start point and fan from the old direction
                // toward the new one; half is 1 for a positive turn and 2 for a negative one.
                for (int k = 1; k <= n; ++k)
                    records.push_back({anchorPressure, {std::floor(from.x), std::floor(from.y)},
                                       previousDirection + k * q, q > 0 ? 1 : 2});
            }
        }
        // The direction is remembered for every non-zero segment of a rotated pen, even when no
        // sweep was drawn.
        previousDirection = a;
        directionValid = 1;
    }
    // Each step is the spacing at the dab's own faded pressure, so harder pressure can space the
    // dabs differently along one segment.
    for (float t = s0; t <= dist;) {
        int p = ClampPressure(p0 + static_cast<double>(p1 - p0) * t / dist);
        p = Fade(pen, p);
        records.push_back({p, Lerp(from, to, t / dist), a, 0});
        t += spacingAt(p);
    }
    RenderDabs(owner, engine, pen, records, ReachBox(pen, {from, to}), dirty);
    if (records.empty()) return from;
    // Only clone writes the pressure back; for other pens the caller's value stays.
    if (params.clone) pressure = records.back().pressure;
    // The last dab, not to, is returned, so the distance left after it counts toward the next
    // segment.
    return records.back().position;
}

bool Pinsel::UIPen::SmoothControlPoints(const TmpPoint<float>& P, const TmpPoint<float>& M, const TmpPoint<float>& N,
                                        TmpPoint<float>& c1, TmpPoint<float>& c2) {
    const TmpPoint<float> line{N.x - P.x, N.y - P.y};
    const float l2 = line.x * line.x + line.y * line.y;
    // P and N coincide, so there is no line to measure from.
    if (l2 == 0) return false;
    const float u = ((M.x - P.x) * line.x + (M.y - P.y) * line.y) / l2;
    // foot is where M's perpendicular meets line PN, and r is M's offset from that line.
    const TmpPoint<float> foot{P.x + line.x * u, P.y + line.y * u};
    const TmpPoint<float> r{M.x - foot.x, M.y - foot.y};
    c1 = {((P.x + r.x / 2) + M.x) / 2, ((P.y + r.y / 2) + M.y) / 2};
    // Example: P = 0, 0, N = 10, 0 and M = 5, 4 give r = 0, 4, c1 = 2.5, 3 and c2 = 7.5, 3.
    c2 = {((N.x + r.x / 2) + M.x) / 2, ((N.y + r.y / 2) + M.y) / 2};
    return true;
}

TmpPoint<float> Pinsel::UIPen::PlaceCurveDabs(Owner owner, Pinsel* engine, int& pressure, const TmpPoint<float>& A,
                                              const TmpPoint<float>& N, float spacing, bool, FormBasePen* pen,
                                              TmpRect<int>& dirty) {
    const TmpPoint<float> d{N.x - A.x, N.y - A.y};
    const float len = Distance(d);
    if (!(len > 0)) return A;
    const int p0 = lastPressure, p1 = pressure;
    const float W = params.curveSideOffset;
    // unit is perpendicular to A to N and curveSideOffset long; with curveWidthByPressure each end
    // is scaled by its pressure, for example 0.5 at 32768.
    const TmpPoint<float> unit{d.y / len * W, -d.x / len * W};
    const float sA = params.curveWidthByPressure ? p0 / 65535.0f : 1.0f;
    const float sN = params.curveWidthByPressure ? p1 / 65535.0f : 1.0f;
    const TmpPoint<float> nA{unit.x * sA, unit.y * sA}, nN{unit.x * sN, unit.y * sN};
    // H1 mirrors through A the handle kept by the previous call.
    const TmpPoint<float> H1{A.x - curveHandle.x, A.y - curveHandle.y};
    const TmpPoint<float> NN{N.x + nN.x, N.y + nN.y}, AA{A.x + nA.x, A.y + nA.y};
    // H2 lies 35% of the way from the offset end toward the offset start.
    const TmpPoint<float> H2{NN.x + 0.35f * (AA.x - NN.x), NN.y + 0.35f * (AA.y - NN.y)};
    // The handle is kept relative to N so that the next call can mirror it.
    curveHandle = {H2.x - N.x, H2.y - N.y};
    // L is the length of the control polygon, which is at least the curve's length.
    const float L = Distance({H1.x - A.x, H1.y - A.y}) + Distance({H2.x - H1.x, H2.y - H1.y}) +
                    Distance({N.x - H2.x, N.y - H2.y});
    if (!(L > 0)) return A;
    // Example: L = 50 gives dt = 0.002, so each step moves a small fraction of a pixel along the
    // curve.
    const float dt = 0.1f / L;
    // ca, cb and cc are the power-basis coefficients of the cubic Bezier A, H1, H2, N, so B(t) =
    // ca t^3 + cb t^2 + cc t + A.
    const TmpPoint<float> ca{3 * (H1.x - H2.x) + (N.x - A.x), 3 * (H1.y - H2.y) + (N.y - A.y)};
    const TmpPoint<float> cb{3 * (H2.x - 2 * H1.x + A.x), 3 * (H2.y - 2 * H1.y + A.y)};
    const TmpPoint<float> cc{3 * (H1.x - A.x), 3 * (H1.y - A.y)};
    auto B = [&](float t) {
        return TmpPoint<float>{((ca.x * t + cb.x) * t + cc.x) * t + A.x, ((ca.y * t + cb.y) * t + cc.y) * t + A.y};
    };
    auto spacingAt = [&](int p) { return std::max(kMinSpacing, spacing > 0 ? spacing : pen->GetSpacing(p)); };
    float next = spacingAt(p0);
    float walked = 0;
    TmpPoint<float> prev = A;
    std::vector<DabRecord> records;
    // The walk goes on past t = 1 until the next dab is due; the bound keeps
    // a degenerate curve from walking forever.
    for (float t = dt; t < 4.0f; t += dt) {
        const TmpPoint<float> q = B(t);
        // walked adds the lengths of the chords, which approximates the arc length.
        walked += Distance({q.x - prev.x, q.y - prev.y});
        prev = q;
        if (walked >= next) {
            // The tangent is the derivative of B at t.
            const TmpPoint<float> tangent{cc.x + 2 * cb.x * t + 3 * ca.x * t * t,
                                          cc.y + 2 * cb.y * t + 3 * ca.y * t * t};
            const float angle = (tangent.x == 0 && tangent.y == 0) ? 0.0f : std::atan2(tangent.y, tangent.x);
            // Beyond t = 1 the ramp runs on; it is kept within 16 bits.
            int p = ClampPressure(p0 + static_cast<double>(p1 - p0) * t);
            p = Fade(pen, p);
            records.push_back({p, q, angle, 0});
            next += spacingAt(p);
            // The walk stops at the first dab placed past t = 1; dabs up to t = 1 do not end it.
            if (t > 1) break;
        }
    }
    // With no dab nothing is rendered, but the new handle is already kept.
    if (records.empty()) return A;
    RenderDabs(owner, engine, pen, records, ReachBox(pen, {A, H1, H2, N}), dirty);
    // The curve path always hands back the last dab's pressure.
    pressure = records.back().pressure;
    return records.back().position;
}

}  // namespace VQ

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
#include "engine/vector/gstroke.h"

namespace VQ {

namespace {

// Spacing never falls below this, so a segment cannot make unbounded dabs.
constexpr float kMinSpacing = 0.5f;
// Limits of the mended parameter block.
constexpr float kMaxLength = 10000.0f;

float Distance(const TmpPoint<float>& d) { return std::sqrt(d.x * d.x + d.y * d.y); }

TmpPoint<float> Lerp(const TmpPoint<float>& a, const TmpPoint<float>& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

int ClampPressure(double p) { return static_cast<int>(std::clamp(p, 0.0, 65535.0)); }

float Mended(float v, float fallback, float lo, float hi) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
}

TmpRect<int> Clipped(const TmpRect<int>& r, int w, int h) {
    TmpRect<int> c = r.Normalized();
    if (!c.IsValid()) return c;
    c.x1 = std::max(c.x1, 0);
    c.y1 = std::max(c.y1, 0);
    c.x2 = std::min(c.x2, w - 1);
    c.y2 = std::min(c.y2, h - 1);
    if (c.x1 > c.x2 || c.y1 > c.y2) c.SetValid(false);
    return c;
}

void Grow(TmpRect<int>& dirty, TmpPoint<int> origin, int w, int h) {
    dirty.Union(TmpRect<int>(origin.x, origin.y, origin.x + w - 1, origin.y + h - 1));
}

}  // namespace

Pinsel::UIPen::~UIPen() { delete strokeBuffer; }

void Pinsel::UIPen::OnParamsLoaded() {
    // The block comes from a file: every length and interval is mended.
    if (params.axisLock < 0 || params.axisLock > 2) params.axisLock = 0;
    params.curveSideOffset = Mended(params.curveSideOffset, 16.0f, 0.0f, kMaxLength);
    if (!(params.curveMinStep > 0) || !std::isfinite(params.curveMinStep)) params.curveMinStep = 16.0f;
    params.curveMinStep = std::min(params.curveMinStep, kMaxLength);
    params.spacing = Mended(params.spacing, 0.0f, 0.0f, kMaxLength);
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
    if (!pen) return params.fadeLength;
    const float s = pen->GetSpacing(65535);
    return std::max(1, static_cast<int>(params.fadeLength / std::max(s, kMinSpacing)));
}

int Pinsel::UIPen::Fade(FormBasePen* pen, int pressure) {
    if (!params.fadeOut) return pressure;
    const int n = FadeDabCount(pen);
    const int k = fadeCounter++;
    if (k > n) return 0;
    const std::uint32_t f = static_cast<std::uint32_t>(static_cast<std::int64_t>(n - k) * 65535 / n);
    std::uint32_t p = static_cast<std::uint32_t>(pressure) * f / 65536;
    p += p >> 15;
    return static_cast<int>(std::min<std::uint32_t>(p, 65535));
}

// ---- stroke buffer ----------------------------------------------------------------

void Pinsel::UIPen::StampDab(FBitmap* dab, std::uint16_t dabPressure, TmpRect<int>& dirty) {
    if (!strokeBuffer || !dab || dabPressure == 0) return;
    CoveragePlane16 plane(dab->width, dab->height, 0);
    dab->ReadRectRaw({0, 0}, {0, 0}, dab->width, dab->height, plane);
    UnionCoverageInto(strokeBuffer, dab->offset, plane);
    lastDabPlane = plane;
    lastDabOrigin = dab->offset;
    Grow(dirty, dab->offset, dab->width, dab->height);
}

void Pinsel::UIPen::ApplyStroke(Owner owner, Pinsel* engine, const TmpRect<int>& dirty, bool trackUndo) {
    Compose* composition = engine->composition;
    if (!strokeBuffer || !composition) return;
    FBitmap* target = composition->GetTargetLayer(engine);
    if (!target) return;
    const TmpRect<int> area = Clipped(dirty, strokeBuffer->width, strokeBuffer->height);
    if (!area.IsValid()) return;
    TmpPoint<int> at;
    target->GetAbsoluteOffset(at, false, engine->guideLayer);
    TmpRect<int> local = area;
    local -= at;

    // Start again from the pixels as they were before the stroke.
    if (trackUndo) {
        if (auto* record = dynamic_cast<FBitmap::UndoChg*>(target->undoRecorder)) {
            TmpRect<int> tiles = Clipped(local, target->width, target->height);
            if (tiles.IsValid()) {
                tiles.FloorDiv(64, 64);
                for (int ty = tiles.y1; ty <= tiles.y2; ++ty)
                    for (int tx = tiles.x1; tx <= tiles.x2; ++tx) record->RestoreTile(tx, ty, true);
            }
        }
    }
    TmpRect<int> widened = local;
    composition->WidenRect(widened);

    if (!params.buildUp && !params.buildUpBlend) {
        composition->Apply(owner, engine, strokeBuffer, &widened);
        return;
    }
    // Build-up: each 255 units of gathered coverage apply the composition once more.
    const int w = area.Width(), h = area.Height();
    CoveragePlane16 accumulated(w, h, 0);
    strokeBuffer->ReadRectRaw({area.x1, area.y1}, {0, 0}, w, h, accumulated);
    std::unique_ptr<FBitmap> slice(FBitmap::CreateNBit(w, h, 0, 16, nullptr));
    if (!slice) return;
    slice->SetOffset({area.x1, area.y1}, false);
    auto* paint = dynamic_cast<ComposeBitmap*>(composition);
    for (int pass = 0; pass < 257; ++pass) {
        accumulated.modified = 1;
        accumulated.CollapseIfUniform();
        if (!accumulated.data && accumulated.uniform == 0) break;
        CoveragePlane16 once = accumulated;
        std::uint16_t* d = once.WritableData();
        for (int k = 0; k < w * h; ++k) d[k] = static_cast<std::uint16_t>(std::min<int>(d[k], 255) * 257);
        once.modified = 1;
        slice->WriteRectRaw({0, 0}, {0, 0}, w, h, once, false);
        const bool blend = params.buildUpBlend && paint;
        const std::int32_t saved = paint ? paint->blendType : 0;
        if (blend) paint->blendType = kBuildUpBlend;
        try {
            composition->Apply(owner, engine, slice.get(), &widened);
        } catch (...) {
            if (blend) paint->blendType = saved;
            throw;
        }
        if (blend) paint->blendType = saved;
        accumulated.SubtractValue(255);
    }
}

// ---- dabs ---------------------------------------------------------------------------

void Pinsel::UIPen::PlaceOneDab(Owner owner, Pinsel* engine, FormBasePen* pen, const TmpPoint<float>& position,
                                int pressure, float angle, int half, TmpRect<int>& dirty) {
    TmpRect<float> rect;
    FBitmap* dab = nullptr;
    std::uint16_t dabPressure = 0;
    pen->BuildDabLayer(rect, owner, engine, position, dab, dabPressure, pressure, dabCounter++, angle, half);
    lastDabPressure = dabPressure;
    if (!dab) return;
    if (params.clone && !params.smudge) {
        CloneDab(owner, engine, dab, position);
        Grow(dirty, dab->offset, dab->width, dab->height);
        return;
    }
    if (params.smudge) {
        SmudgeDab(engine, dab, dirty);
        return;
    }
    const bool buildUp = params.buildUp || params.buildUpBlend;
    if (!buildUp) {
        StampDab(dab, dabPressure, dirty);
        return;
    }
    if (!strokeBuffer || dabPressure == 0) return;
    CoveragePlane16 plane(dab->width, dab->height, 0);
    dab->ReadRectRaw({0, 0}, {0, 0}, dab->width, dab->height, plane);
    plane.Narrow8();
    // A continuing stroke does not build up where it overlaps its last dab;
    // after a turn sharper than a right angle it does.
    const TmpPoint<float> d1{currentDab.x - previousDab.x, currentDab.y - previousDab.y};
    const TmpPoint<float> d2{position.x - currentDab.x, position.y - currentDab.y};
    const bool continuing = hasPreviousDab && Distance(d1) > 0 && Distance(d2) > 0 && d1.x * d2.x + d1.y * d2.y >= 0;
    if (continuing && lastDabPlane.width > 0) {
        std::uint16_t* p = plane.WritableData();
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                const int gx = dab->offset.x + x - lastDabOrigin.x, gy = dab->offset.y + y - lastDabOrigin.y;
                if (gx < 0 || gy < 0 || gx >= lastDabPlane.width || gy >= lastDabPlane.height) continue;
                const std::uint32_t g = std::min<std::uint32_t>(lastDabPlane.At(gx, gy), 255);
                std::uint16_t& v = p[y * plane.width + x];
                v = static_cast<std::uint16_t>(((255 - g) * 65535u / (65535u - g)) * v / 255u);
            }
        }
        plane.modified = 1;
    }
    UnionCoverageInto(strokeBuffer, dab->offset, plane);
    lastDabPlane = plane;
    lastDabOrigin = dab->offset;
    Grow(dirty, dab->offset, dab->width, dab->height);
    if (position.x != currentDab.x || position.y != currentDab.y) {
        previousDab = currentDab;
        currentDab = position;
        hasPreviousDab = 1;
    }
}

void Pinsel::UIPen::CloneDab(Owner, Pinsel* engine, FBitmap* dab, const TmpPoint<float>& dabPosition) {
    FBitmap* source = CloneLayer();
    FBitmap* target = engine->target;
    if (!source || !target) return;
    TmpPoint<int> at;
    target->GetAbsoluteOffset(at, false, engine->guideLayer);
    const TmpPoint<float> from{dabPosition.x + std::trunc(sourcePoint.x) - std::trunc(destinationAnchor.x),
                               dabPosition.y + std::trunc(sourcePoint.y) - std::trunc(destinationAnchor.y)};
    Array<FBitmap*> masks(0, 16);
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (root && !engine->secondLayerReference.Get()) {
        for (int i = 0; i < root->GetPlaneCount(); ++i)
            if (FBitmap* plane = root->GetPlane(i)) masks.Add(plane);
    }
    const TmpPoint<int> saved = dab->offset;
    dab->SetOffset({saved.x - at.x, saved.y - at.y}, false);
    const TmpPoint<int> sourceAt{static_cast<int>(std::floor(from.x)) + (saved.x - static_cast<int>(dabPosition.x)),
                                 static_cast<int>(std::floor(from.y)) + (saved.y - static_cast<int>(dabPosition.y))};
    try {
        target->CopyThroughShape(sourceAt, masks, dab, source == target ? nullptr : source, false, false, nullptr, true);
    } catch (...) {
        dab->SetOffset(saved, false);
        throw;
    }
    dab->SetOffset(saved, false);
}

void Pinsel::UIPen::SmudgeDab(Pinsel* engine, FBitmap* dab, TmpRect<int>& dirty) {
    FBitmap* target = engine->target;
    if (!target) return;
    TmpPoint<int> at;
    target->GetAbsoluteOffset(at, false, engine->guideLayer);
    const int w = dab->width, h = dab->height;
    CoveragePlane16 cover(w, h, 0);
    dab->ReadRectRaw({0, 0}, {0, 0}, w, h, cover);
    // The selection limits the smudge unless a second layer is referenced.
    FBitmapRoot* root = engine->GetDocumentRoot();
    FBitmap* selection = (root && !engine->secondLayerReference.Get() && root->GetPlaneCount() > 0)
                             ? root->GetPlane(0)
                             : nullptr;
    const TmpPoint<int> here{dab->offset.x - at.x, dab->offset.y - at.y};
    const TmpPoint<int> there{here.x + static_cast<int>(std::floor(previousDab.x)) - static_cast<int>(std::floor(currentDab.x)),
                              here.y + static_cast<int>(std::floor(previousDab.y)) - static_cast<int>(std::floor(currentDab.y))};
    const int channels = std::max(1, target->GetChannelCount());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t d = cover.At(x, y);
            const TmpPoint<int> p{here.x + x, here.y + y}, q{there.x + x, there.y + y};
            if (!d || p.x < 0 || p.y < 0 || p.x >= target->width || p.y >= target->height) continue;
            if (q.x < 0 || q.y < 0 || q.x >= target->width || q.y >= target->height) continue;
            if (selection) d = d * selection->GetValueRaw({p.x + at.x, p.y + at.y}) / 65535u;
            if (!d) continue;
            ChannelValues a, b;
            target->GetPixelRaw(p, a);
            target->GetPixelRaw(q, b);
            for (int c = 0; c < std::min<int>(channels, a.count); ++c) {
                const int ch = a.values[c], cp = b.values[c];
                a.values[c] = static_cast<std::uint16_t>(ch + (cp - ch) * static_cast<std::int64_t>(d) / 65536);
            }
            target->SetPixelRaw(p, a, true);
        }
    }
    Grow(dirty, dab->offset, w, h);
}

TmpPoint<float> Pinsel::UIPen::PlaceDabs(Owner owner, Pinsel* engine, int& pressure, const TmpPoint<float>& from,
                                         const TmpPoint<float>& to, float spacing, bool, FormBasePen* pen,
                                         TmpRect<int>& dirty) {
    const TmpPoint<float> d{to.x - from.x, to.y - from.y};
    const float dist = Distance(d);
    const float a = dist > 0 ? std::atan2(d.y, d.x) : 0.0f;
    const int p0 = lastPressure, p1 = pressure;
    auto spacingAt = [&](int p) {
        return std::max(kMinSpacing, spacing > 0 ? spacing : pen->GetSpacing(p));
    };
    struct Record {
        int pressure;
        TmpPoint<float> position;
        float angle;
        int half;
    };
    std::vector<Record> records;
    records.reserve(64);
    const int anchorPressure = params.fadeOut ? Fade(pen, p0) : p0;
    const float s0 = spacingAt(anchorPressure);

    // Corner sweep of a pen whose dabs turn with the stroke.
    if (pen->rotated && dist > 0) {
        if (directionValid) {
            float delta = a - previousDirection;
            while (delta > std::numbers::pi_v<float>) delta -= 2 * std::numbers::pi_v<float>;
            while (delta <= -std::numbers::pi_v<float>) delta += 2 * std::numbers::pi_v<float>;
            if (std::fabs(delta) <= std::numbers::pi_v<float> / 2) {
                float r = 0;
                if (!pen->GetRadius(r, anchorPressure) || r <= 0) r = 1;
                const float q = std::copysign(pen->GetDabExtent() * s0 / r, delta);
                const int n = q != 0 ? std::min(1000, static_cast<int>(std::fabs(delta) / std::fabs(q))) : 0;
                for (int k = 1; k <= n; ++k)
                    records.push_back({anchorPressure, {std::floor(from.x), std::floor(from.y)}, previousDirection + k * q,
                                       q > 0 ? 1 : 2});
            }
        }
        previousDirection = a;
        directionValid = 1;
    }
    for (float t = s0; t <= dist;) {
        int p = ClampPressure(p0 + static_cast<double>(p1 - p0) * t / dist);
        p = Fade(pen, p);
        records.push_back({p, Lerp(from, to, t / dist), a, 0});
        t += spacingAt(p);
    }
    for (const Record& r : records) {
        PlaceOneDab(owner, engine, pen, r.position, r.pressure, r.angle, r.half, dirty);
        if (params.smudge) {
            previousDab = currentDab;
            currentDab = r.position;
        }
    }
    if (records.empty()) return from;
    if (params.smudge || params.clone) pressure = records.back().pressure;
    return records.back().position;
}

bool Pinsel::UIPen::SmoothControlPoints(const TmpPoint<float>& P, const TmpPoint<float>& M, const TmpPoint<float>& N,
                                        TmpPoint<float>& c1, TmpPoint<float>& c2) {
    const TmpPoint<float> line{N.x - P.x, N.y - P.y};
    const float l2 = line.x * line.x + line.y * line.y;
    if (l2 == 0) return false;
    const float u = ((M.x - P.x) * line.x + (M.y - P.y) * line.y) / l2;
    const TmpPoint<float> foot{P.x + line.x * u, P.y + line.y * u};
    const TmpPoint<float> r{M.x - foot.x, M.y - foot.y};
    c1 = {((P.x + r.x / 2) + M.x) / 2, ((P.y + r.y / 2) + M.y) / 2};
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
    const TmpPoint<float> unit{d.y / len * W, -d.x / len * W};
    const float sA = params.curveWidthByPressure ? p0 / 65535.0f : 1.0f;
    const float sN = params.curveWidthByPressure ? p1 / 65535.0f : 1.0f;
    const TmpPoint<float> nA{unit.x * sA, unit.y * sA}, nN{unit.x * sN, unit.y * sN};
    const TmpPoint<float> H1{A.x - curveHandle.x, A.y - curveHandle.y};
    const TmpPoint<float> NN{N.x + nN.x, N.y + nN.y}, AA{A.x + nA.x, A.y + nA.y};
    const TmpPoint<float> H2{NN.x + 0.35f * (AA.x - NN.x), NN.y + 0.35f * (AA.y - NN.y)};
    curveHandle = {H2.x - N.x, H2.y - N.y};
    const float L = Distance({H1.x - A.x, H1.y - A.y}) + Distance({H2.x - H1.x, H2.y - H1.y}) + Distance({N.x - H2.x, N.y - H2.y});
    if (!(L > 0)) return A;
    const float dt = 0.1f / L;
    const TmpPoint<float> ca{3 * (H1.x - H2.x) + (N.x - A.x), 3 * (H1.y - H2.y) + (N.y - A.y)};
    const TmpPoint<float> cb{3 * (H2.x - 2 * H1.x + A.x), 3 * (H2.y - 2 * H1.y + A.y)};
    const TmpPoint<float> cc{3 * (H1.x - A.x), 3 * (H1.y - A.y)};
    auto B = [&](float t) {
        return TmpPoint<float>{((ca.x * t + cb.x) * t + cc.x) * t + A.x, ((ca.y * t + cb.y) * t + cc.y) * t + A.y};
    };
    auto spacingAt = [&](int p) { return std::max(kMinSpacing, spacing > 0 ? spacing : pen->GetSpacing(p)); };
    float next = spacingAt(params.fadeOut ? p0 : p0);
    float walked = 0;
    TmpPoint<float> prev = A, last = A;
    bool placed = false;
    // The walk goes on past t = 1 until the next dab is due; the bound keeps
    // a degenerate curve from walking forever.
    for (float t = dt; t < 4.0f; t += dt) {
        const TmpPoint<float> q = B(t);
        walked += Distance({q.x - prev.x, q.y - prev.y});
        prev = q;
        if (walked >= next) {
            const TmpPoint<float> tangent{cc.x + 2 * cb.x * t + 3 * ca.x * t * t, cc.y + 2 * cb.y * t + 3 * ca.y * t * t};
            const float angle = (tangent.x == 0 && tangent.y == 0) ? 0.0f : std::atan2(tangent.y, tangent.x);
            // Beyond t = 1 the ramp runs on; it is kept within 16 bits.
            int p = ClampPressure(p0 + static_cast<double>(p1 - p0) * t);
            p = Fade(pen, p);
            PlaceOneDab(owner, engine, pen, q, p, angle, 0, dirty);
            pressure = p;
            last = q;
            placed = true;
            next += spacingAt(p);
            if (t > 1) break;
        }
    }
    return placed ? last : A;
}

// ---- events ---------------------------------------------------------------------------

bool Pinsel::UIPen::OnButtonDown(Owner owner, Pinsel* engine, const Point& point, int pressure, bool eraser, int) {
    Point p = point;
    engine->SnapToGrid(p.x, p.y);
    if (params.clone && (!CloneLayer() || (engine->keyState & kCtrlHeld))) return true;
    engine->ClearLayerGuides(0);
    previousValid = 0;
    directionValid = 0;
    Compose* composition = engine->composition;
    auto* pen = dynamic_cast<FormBasePen*>(engine->pendingForm);
    if (!composition || !composition->Begin(owner, engine)) return false;
    if (!pen || !pen->Begin(owner, engine)) {
        composition->End(owner, engine);
        return false;
    }
    lastPoint = p;
    curveHandle = {0, 0};
    lastPressure = static_cast<std::uint16_t>(std::clamp(pressure, 0, 65535));
    lastTablet = eraser ? 1 : 0;
    delete strokeBuffer;
    strokeBuffer = nullptr;
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (root) strokeBuffer = composition->CreateMask(engine, root->width, root->height);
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
    if (params.clone && !anchorSet) {
        destinationAnchor = p;
        anchorSet = 1;
    }
    lastDabTime = engine->GetTick();
    if (params.smudge) return true;  // smudge places nothing at the press
    if (!params.clone && pen->rotated) return true;  // the first dab waits for the direction
    TmpRect<int> dirty;
    PlaceOneDab(owner, engine, pen, p, lastPressure, 0, 0, dirty);
    if (!params.clone) ApplyStroke(owner, engine, dirty, true);
    if (dirty.IsValid())
        engine->RedrawRect(owner, engine, composition,
                           TmpRect<float>(dirty.x1, dirty.y1, dirty.x2 + 1.0f, dirty.y2 + 1.0f));
    return true;
}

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
    pressure = std::clamp(pressure, 0, 65535);
    if (busy) {
        if (params.axisLock == 1) p.y = lastPoint.y;
        if (params.axisLock == 2) p.x = lastPoint.x;
        engine->ResetInfo();
        engine->PostColorInfo(p);
        engine->PostPointInfo(p, 4);
        const float dist = Distance({p.x - lastPoint.x, p.y - lastPoint.y});
        const float s = std::max(kMinSpacing, params.spacing > 0 ? params.spacing : pen->GetSpacing(pressure));
        const std::uint32_t now = engine->GetTick();
        const bool repeat = params.repeat && dist < s &&
                            now - lastDabTime > static_cast<std::uint32_t>(params.repeatInterval);
        TmpRect<int> dirty;
        if (params.interpolate && !repeat) {
            const bool direct = pen->FormQuery(engine) || params.smudge || params.clone;
            int segmentPressure = pressure;
            if (!params.curveMode) {
                TmpPoint<float> c1, c2;
                const bool rotates = pen->rotated != 0;
                if (params.smooth && previousValid && dist >= s && (!rotates || dist > 32) &&
                    SmoothControlPoints(previousPoint, lastPoint, p, c1, c2)) {
                    std::vector<TmpPoint<float>> poly{lastPoint, c2, p};
                    const float limit = (rotates ? 4 : 2) * s;
                    for (int round = 0; round < (rotates ? 8 : 1); ++round) {
                        if (Distance({poly[1].x - poly[0].x, poly[1].y - poly[0].y}) <= limit) break;
                        std::vector<TmpPoint<float>> refined;
                        for (std::size_t i = 0; i + 1 < poly.size(); i += 2) {
                            refined.push_back(poly[i]);
                            TmpPoint<float> a1, a2;
                            if (i + 2 < poly.size() && SmoothControlPoints(poly[i], poly[i + 1], poly[i + 2], a1, a2)) {
                                refined.push_back(a1);
                                refined.push_back(poly[i + 1]);
                                refined.push_back(a2);
                            } else {
                                const TmpPoint<float>& n2 = i + 2 < poly.size() ? poly[i + 2] : poly[i + 1];
                                refined.push_back(Lerp(poly[i], poly[i + 1], 0.5f));
                                refined.push_back(poly[i + 1]);
                                refined.push_back(Lerp(poly[i + 1], n2, 0.5f));
                            }
                        }
                        refined.push_back(poly.back());
                        poly.swap(refined);
                    }
                    const int n = static_cast<int>(poly.size()) - 1;
                    const int startPressure = lastPressure;
                    TmpPoint<float> from = lastPoint;
                    for (int k = 0; k < n; ++k) {
                        int piecePressure = startPressure + k * (pressure - startPressure) / n;
                        from = PlaceDabs(owner, engine, piecePressure, from, poly[k + 1], params.spacing, direct, pen,
                                         dirty);
                        lastPressure = static_cast<std::uint16_t>(ClampPressure(piecePressure));
                        segmentPressure = piecePressure;
                    }
                    FinishSegment(owner, engine, from, segmentPressure, eraser, direct, dirty);
                } else if (dist >= s && (!rotates || dist > 8)) {
                    const TmpPoint<float> last =
                        PlaceDabs(owner, engine, segmentPressure, lastPoint, p, params.spacing, direct, pen, dirty);
                    FinishSegment(owner, engine, last, segmentPressure, eraser, direct, dirty);
                }
            } else if (dist > params.curveMinStep) {
                const TmpPoint<float> last =
                    PlaceCurveDabs(owner, engine, segmentPressure, lastPoint, p, params.spacing, direct, pen, dirty);
                FinishSegment(owner, engine, last, segmentPressure, eraser, direct, dirty);
            }
        } else if (dist > 0 || repeat) {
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
    ShowCursor(engine, {std::trunc(p.x), std::trunc(p.y)}, pressure);
    return true;
}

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
        sourcePoint = {point.x - at.x, point.y - at.y};
        anchorSet = 0;
        ShowCursor(engine, point, 65535);
    }
    lastDabPlane.Reset(64, 64, 0);
    return true;
}

bool Pinsel::UIPen::OnTimer(Owner owner, Pinsel* engine) {
    if (busy && params.repeat) return OnMove(owner, engine, lastPoint, lastPressure, lastTablet != 0, -1);
    return false;
}

bool Pinsel::UIPen::OnIdle(Owner, Pinsel* engine) {
    engine->ClearLayerGuides(0);
    cursorShown = 0;
    engine->ResetInfo();
    return true;
}

void Pinsel::UIPen::ShowCursor(Pinsel* engine, const TmpPoint<float>& position, int pressure) {
    auto* pen = dynamic_cast<FormBasePen*>(engine->pendingForm);
    if (!pen || !engine->guideLayer) return;
    bool drawn = false;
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
    if (!drawn && cursorShown) {
        engine->ClearLayerGuides(0);
        cursorShown = 0;
    }
}

}  // namespace VQ

/*
 * Computes a gradation layer's pixels tile by tile. PrepareRamp reads the ramp plane into
 * per-channel sample rows. PositionAt maps each layer pixel, through the current shape, to a ramp
 * position and a step in samples per pixel. The tile getters sample the rows there, box-filtering
 * when filtered is set and the step exceeds one. The strip kind instead stretches the ramp once to
 * the layer's width and cuts it into cached tiles that requests copy at a shift. SetKind (which
 * every shape setter calls), SetPlane and ReadData set dirty, and the next tile request then
 * rebuilds; each rebuild also clears the other cache.
 */
#include "engine/filters/fbitmap_grad.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "engine/core/archive.h"
#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/filters/gradation_ramp.h"
#include "engine/layers/records/layer_records.h"
#include "engine/vector/guide_strokes.h"

namespace VQ {

namespace {

// One turn in radians, so an angle difference divided by it is a fraction of the ramp.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// Box filtering walks at most this many samples past the ramp's span.
constexpr float kMaxStep = float(1 << 22);

float Absf(float v) { return std::fabs(v); }

}  // namespace

// ---- sampling ------------------------------------------------------------------

namespace GradationSampling {

namespace {

// For f in [0, 1] the result lies between a and b and is truncated. Callers pass pos minus its
// integer part, which stays in that range.
std::uint16_t Lerp(std::uint16_t a, std::uint16_t b, float f) {
    return static_cast<std::uint16_t>((1.0f - f) * static_cast<float>(a) + f * static_cast<float>(b));
}

// pos brought into [0, width).
float Wrap(float pos, int width) {
    const float w = static_cast<float>(width);
    if (pos >= 0.0f && pos < w) return pos;
    // fmod keeps the sign of pos, so a negative remainder is moved up by w. For example, pos -1.5
    // with width 4 gives -1.5 + 4 = 2.5.
    float r = std::fmod(pos, w);
    if (r < 0.0f) r += w;
    // A tiny negative remainder plus w can round to exactly w in float; that value is folded to 0.
    if (r >= w) r = 0.0f;
    return r;
}

// The sum of `count` whole samples from index i on, clamped at both ends.
float SumClamped(const std::uint16_t* s, int width, std::int64_t i, std::int64_t count) {
    // Samples before index 0 count as s[0], and samples past the end count as s[width - 1]. For
    // example, width 4, i = -2 and count 7 give 2*s0 + s0 + s1 + s2 + s3 + s3.
    float sum = 0.0f;
    if (i < 0) {
        const std::int64_t before = std::min<std::int64_t>(count, -i);
        sum += static_cast<float>(s[0]) * static_cast<float>(before);
        count -= before;
        i += before;
    }
    for (; count > 0 && i < width; --count, ++i) sum += static_cast<float>(s[i]);
    if (count > 0) sum += static_cast<float>(s[width - 1]) * static_cast<float>(count);
    return sum;
}

// i must already lie in [0, width). Whole cycles are summed once and multiplied. For example,
// width 4, i = 3 and count 6 give one full cycle plus s3 and s0.
float SumRepeat(const std::uint16_t* s, int width, std::int64_t i, std::int64_t count) {
    float sum = 0.0f;
    if (count >= width) {
        float whole = 0.0f;
        for (int k = 0; k < width; ++k) whole += static_cast<float>(s[k]);
        sum += whole * static_cast<float>(count / width);
        count %= width;
    }
    for (; count > 0; --count) {
        sum += static_cast<float>(s[i]);
        if (++i == width) i = 0;
    }
    return sum;
}

// Takes the mean over [pos, pos + step): the first sample weighted by its uncovered part, then
// whole samples, then the partial last one. For example, pos 1.5 and step 3 give 0.5*s1 + s2 + s3
// + 0.5*s4, divided by 3.
std::uint16_t Box(const std::uint16_t* s, int width, float pos, float step, bool repeat) {
    step = std::min(step, kMaxStep);
    if (repeat) {
        pos = Wrap(pos, width);
    } else {
        // Decided before any index is formed, so far-off positions stay in range.
        if (std::floor(pos) <= 0.0f && std::trunc(pos + step) <= 0.0f) return s[0];
        // A window starting at or past the end covers only the held last sample.
        if (pos >= static_cast<float>(width)) return s[width - 1];
    }
    const float fl = std::floor(pos);
    const float f = pos - fl;
    std::int64_t i = static_cast<std::int64_t>(fl);
    // After Wrap, i is already in range; the clamp keeps it a valid start for SumRepeat, which
    // indexes s[i] directly.
    if (repeat) i = std::clamp<std::int64_t>(i, 0, width - 1);
    auto at = [&](std::int64_t k) -> float {
        // In repeat mode k is never negative here, so the modulo wraps it past the end.
        if (repeat) return static_cast<float>(s[k % width]);
        return static_cast<float>(s[std::clamp<std::int64_t>(k, 0, width - 1)]);
    };
    // When the whole window fits inside sample i, first equals step, rem is 0 and the result is
    // s[i].
    const float first = std::min(1.0f - f, step);
    float sum = at(i) * first;
    float rem = step - first;
    ++i;
    if (rem > 1.0f) {
        // Subtracting 1 at a time is exact below 2^24, so the count of whole
        // samples the walk would take is known in advance.
        const std::int64_t whole = static_cast<std::int64_t>(std::ceil(rem)) - 1;
        // SumRepeat needs a start inside the row, so i is reduced before the call.
        sum += repeat ? SumRepeat(s, width, i % width, whole) : SumClamped(s, width, i, whole);
        rem -= static_cast<float>(whole);
        i += whole;
    }
    if (rem > 0.0f) sum += at(i) * rem;
    // The clamp keeps float drift in the sum inside the 16-bit range before truncation.
    return static_cast<std::uint16_t>(std::clamp(sum / step, 0.0f, 65535.0f));
}

}  // namespace

std::uint16_t PointClamped(const std::uint16_t* s, int width, float pos) {
    // The negated test also sends NaN to the first sample.
    if (!(pos >= 0.0f)) return s[0];
    // Any pos with pos + 1 >= width holds the last sample, so s[i + 1] is always in bounds. With
    // width 4, pos 2.9 blends s2 and s3 at 0.9, while pos 3 gives s3. A width of 1 always gives
    // s[0].
    if (static_cast<float>(width) <= pos + 1.0f) return s[width - 1];
    const int i = static_cast<int>(pos);
    return Lerp(s[i], s[i + 1], pos - static_cast<float>(i));
}

std::uint16_t PointRepeat(const std::uint16_t* s, int width, float pos) {
    // fmod of an infinity is NaN, so non-finite positions are answered before Wrap.
    if (!std::isfinite(pos)) return s[0];
    const float p = Wrap(pos, width);
    const int i = std::min(static_cast<int>(p), width - 1);
    // The last sample blends towards the first, so the seam between the ramp's ends is
    // interpolated too.
    const int j = i + 1 == width ? 0 : i + 1;
    return Lerp(s[i], s[j], p - static_cast<float>(i));
}

std::uint16_t BoxClamped(const std::uint16_t* s, int width, float pos, float step) {
    // +inf holds the last sample; -inf and NaN fail pos > 0 and take the first.
    if (!std::isfinite(pos)) return pos > 0.0f ? s[width - 1] : s[0];
    return Box(s, width, pos, step, false);
}

std::uint16_t BoxRepeat(const std::uint16_t* s, int width, float pos, float step) {
    if (!std::isfinite(pos)) return s[0];
    return Box(s, width, pos, step, true);
}

}  // namespace GradationSampling

// ---- construction -------------------------------------------------------------------

FBitmapGrad::FBitmapGrad() { Init(nullptr); }

FBitmapGrad::FBitmapGrad(int w, int h, std::uint8_t f) : FBitmap(w, h, f) { Init(nullptr); }

// The ramp is owned, so it is deleted here. A ramp replaced by SetPlane is not deleted.
FBitmapGrad::~FBitmapGrad() {
    ReleaseStrip();
    delete maskSource;
    maskSource = nullptr;
}

// Resets every setting and cache. dirty is set only when a ramp is given, so the first tile
// request reads it.
void FBitmapGrad::Init(FBitmap* ramp) {
    maskSource = ramp;
    dirty = ramp != nullptr;
    ReleaseStrip();
    channelSamples.clear();
    alphaSamples.clear();
    rampWidth = channelCount = 0;
    placed = false;
    filtered = true;
    distanceMap.clear();
    mapWidth = mapHeight = mapLeft = mapTop = 0;
    maxDistance = 0.0f;
    kind = ShapeNone;
    mode = 0;
    dirX = dirY = lengthSquared = offset = 0.0f;
    centreX = centreY = size = halfWidth = halfHeight = startAngle = 0.0f;
    planeSlotOpen_ = false;
}

FBitmap* FBitmapGrad::CreateEmpty(int w, int h, std::uint8_t f) { return new FBitmapGrad(w, h, f); }

// An unbounded source gives an unbounded copy. The ramp is deep-copied into plane 0, then the
// shape settings are copied. dirty makes the copy build its own sample tables on first use.
FBitmap* FBitmapGrad::CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) {
    std::unique_ptr<FBitmapGrad> copy(unbounded ? new FBitmapGrad() : new FBitmapGrad(width, height, flags));
    if (maskSource) copy->ReplacePlane(0, maskSource->DeepCopy(options, palettes), false);
    copy->placed = placed;
    copy->filtered = filtered;
    copy->kind = kind;
    copy->mode = mode;
    copy->dirX = dirX;
    copy->dirY = dirY;
    copy->lengthSquared = lengthSquared;
    copy->offset = offset;
    copy->centreX = centreX;
    copy->centreY = centreY;
    copy->size = size;
    copy->halfWidth = halfWidth;
    copy->halfHeight = halfHeight;
    copy->startAngle = startAngle;
    copy->dirty = true;
    // Ownership passes to the caller only after everything that could throw has run.
    return copy.release();
}

// ---- planes ------------------------------------------------------------------------

int FBitmapGrad::AddPlane() {
    // There is a single plane: the slot is refused while a ramp is present or a slot is already
    // open. Index 0 is the only index handed out.
    if (maskSource || planeSlotOpen_) return -1;
    planeSlotOpen_ = true;
    return 0;
}

void FBitmapGrad::SetPlane(int index, FBitmap* layer) {
    // Indexes other than 0 and setting the current ramp again do nothing.
    if (index != 0 || layer == maskSource) return;
    if (maskSource) {
        // The old ramp is unlinked and loses its plane mark but is not deleted; whoever replaced
        // it keeps it.
        UnlinkChild(maskSource);
        maskSource->isPlane = false;
        InvalidateAll(true);
    }
    maskSource = layer;
    // Closes the slot that AddPlane opened, whether or not layer is null.
    planeSlotOpen_ = false;
    dirty = true;
    InvalidateAll(true);
    if (layer) {
        LinkChild(layer);
        MarkColorSpaceDirty(false, false);
        layer->isPlane = true;
        InvalidateAll(true);
    }
}

void FBitmapGrad::UpdateColorSpace() {
    // With no ramp, the previous color space stays.
    if (maskSource) colorSpace = maskSource->GetColorSpace();
}

// ---- records -----------------------------------------------------------------------

namespace {

// The shape travels in the record's extension, which readers that do not
// know it skip by its length: two flags, then ten floats.
constexpr std::int32_t kShapeExtensionLength = 2 * 4 + 10 * 4;

}  // namespace

// At version 0 only kind, mode and the plain end mark are written. Later versions write the
// extended mark, the extension's length of 48 bytes, the two flags and the ten floats, in the
// order ReadData reads them back.
void FBitmapGrad::WriteData(ARCBase& archive, Progress*, PaletteWriteRegistry*) {
    archive.WriteInt(kind);
    archive.WriteInt(mode);
    if (archive.Version() < 1) {
        archive.WriteInt(kRecordEndPlain);
        return;
    }
    archive.WriteInt(kRecordEndExtended);
    archive.WriteInt(kShapeExtensionLength);
    archive.WriteInt(placed ? 1 : 0);
    archive.WriteInt(filtered ? 1 : 0);
    for (float v : {dirX, dirY, lengthSquared, offset, centreX, centreY, size, halfWidth, halfHeight, startAngle})
        archive.WriteFloat(v);
}

void FBitmapGrad::ReadData(ARCBase& archive) {
    std::int32_t k = 0, m = 0, marker = 0;
    archive.ReadInt(k);
    archive.ReadInt(m);
    archive.ReadInt(marker);
    kind = k;
    mode = m;
    dirty = true;
    // A plain record leaves the flags and shape floats as they were before the read.
    if (marker == kRecordEndPlain) return;
    if (marker != kRecordEndExtended) throw ErrBadData;
    std::int32_t length = 0;
    archive.ReadInt(length);
    if (length < 0) throw ErrBadData;
    // An extension too short to hold a shape is skipped whole, and the shape fields are left
    // unchanged.
    if (length < kShapeExtensionLength) {
        archive.Skip(length);
        return;
    }
    std::int32_t flag = 0;
    archive.ReadInt(flag);
    placed = flag != 0;
    archive.ReadInt(flag);
    filtered = flag != 0;
    for (float* v : {&dirX, &dirY, &lengthSquared, &offset, &centreX, &centreY, &size, &halfWidth, &halfHeight,
                     &startAngle})
        archive.ReadFloat(*v);
    // Bytes past the 48 read here are skipped, so the archive ends up just after the extension.
    archive.Skip(length - kShapeExtensionLength);
}

// ---- shapes ------------------------------------------------------------------------

void FBitmapGrad::SetShape(TmpPoint<float> p0, TmpPoint<float> p1) {
    switch (kind) {
    case ShapeLinear: SetLinear(p0, p1); break;
    case ShapeCircle: SetCircle(p0, p1); break;
    case ShapeEllipse: SetEllipse(p0, p1); break;
    case ShapeSquare: SetSquareFromPoints(p0, p1); break;
    case ShapeRectangle: SetRectangle(p0, p1); break;
    case ShapeConical: SetConical(p0, p1); break;
    default: break;
    }
}

void FBitmapGrad::SetLinear(TmpPoint<float> p0, TmpPoint<float> p1) {
    dirX = p1.x - p0.x;
    dirY = p1.y - p0.y;
    lengthSquared = dirX * dirX + dirY * dirY;
    offset = lengthSquared > 0.0f ? (p0.x * dirX + p0.y * dirY) / lengthSquared : 0.0f;
    const double ix = std::trunc(static_cast<double>(p0.x) - p1.x);
    const double iy = std::trunc(static_cast<double>(p0.y) - p1.y);
    size = static_cast<float>(std::trunc(std::sqrt(ix * ix + iy * iy)));
    SetKind(ShapeLinear);
}

void FBitmapGrad::SetCircle(TmpPoint<float> p0, TmpPoint<float> p1) {
    centreX = p0.x;
    centreY = p0.y;
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    size = std::sqrt(dx * dx + dy * dy);
    SetKind(ShapeCircle);
}

void FBitmapGrad::SetEllipse(TmpPoint<float> p0, TmpPoint<float> p1) {
    centreX = p0.x;
    centreY = p0.y;
    // Half-axes come from the drag's offsets; size takes the longer one, which PositionAt uses for
    // the step.
    halfWidth = Absf(p1.x - p0.x);
    halfHeight = Absf(p1.y - p0.y);
    size = halfWidth > halfHeight ? halfWidth : halfHeight;
    SetKind(ShapeEllipse);
}

void FBitmapGrad::SetSquare(TmpPoint<float> centre, float halfSide) {
    centreX = centre.x;
    centreY = centre.y;
    size = halfSide;
    SetKind(ShapeSquare);
}

void FBitmapGrad::SetSquareFromPoints(TmpPoint<float> p0, TmpPoint<float> p1) {
    // The half side is the larger of the two drag offsets, so the square encloses p1.
    const float ax = Absf(p0.x - p1.x), ay = Absf(p0.y - p1.y);
    SetSquare(p0, ax > ay ? ax : ay);
}

void FBitmapGrad::SetRectangle(TmpPoint<float> p0, TmpPoint<float> p1) {
    centreX = p0.x;
    centreY = p0.y;
    // size is not set for rectangles; PositionAt steps by whichever half-extent it measures
    // against.
    halfWidth = Absf(p1.x - p0.x);
    halfHeight = Absf(p1.y - p0.y);
    SetKind(ShapeRectangle);
}

void FBitmapGrad::SetConical(TmpPoint<float> p0, TmpPoint<float> p1) {
    centreX = p0.x;
    centreY = p0.y;
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    // A zero-length drag would have no direction, so the ramp then starts at angle 0.
    startAngle = dx == 0.0f && dy == 0.0f ? 0.0f : std::atan2(dy, dx);
    SetKind(ShapeConical);
}

void FBitmapGrad::MakeGuide(Array<Guide*>& guides, TmpPoint<float> p0, TmpPoint<float> p1) const {
    GuideStrokeMaker* maker = InstalledGuideStrokeMaker();
    // Without an installed maker no guides are added.
    if (!maker) return;
    const float dx = Absf(p1.x - p0.x), dy = Absf(p1.y - p0.y);
    auto around = [&](float hx, float hy) { return TmpRect<float>(p0.x - hx, p0.y - hy, p0.x + hx, p0.y + hy); };
    // Null guides are skipped. The guide is released only after Add returns, so it is deleted if
    // Add throws.
    auto add = [&](Guide* g) {
        std::unique_ptr<Guide> owned(g);
        if (owned) {
            guides.Add(owned.get());
            owned.release();
        }
    };
    // Used as the radius by both the circle and the conical kinds.
    const float radius = std::sqrt(dx * dx + dy * dy);
    switch (kind) {
    case ShapeLinear: add(maker->MakeLine(p0, p1)); break;
    case ShapeCircle: add(maker->MakeOval(around(radius, radius))); break;
    case ShapeEllipse: add(maker->MakeOval(around(dx, dy))); break;
    case ShapeSquare: {
        const float s = dx > dy ? dx : dy;
        add(maker->MakeRect(around(s, s)));
        break;
    }
    case ShapeRectangle: add(maker->MakeRect(around(dx, dy))); break;
    case ShapeConical:
        add(maker->MakeOval(around(radius, radius)));
        add(maker->MakeLine(p0, p1));
        break;
    default: break;
    }
}

void FBitmapGrad::SetDistanceMap(std::vector<std::uint32_t> entries, int w, int h, int left, int top,
                                 float maxDistanceIn) {
    // The size_t product cannot overflow int. On a mismatch the map is dropped but left, top and
    // maxDistance are still stored, so every pixel then reads as outside.
    if (w <= 0 || h <= 0 || entries.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        distanceMap.clear();
        mapWidth = mapHeight = 0;
    } else {
        distanceMap = std::move(entries);
        mapWidth = w;
        mapHeight = h;
    }
    mapLeft = left;
    mapTop = top;
    maxDistance = maxDistanceIn;
}

// ---- positions ---------------------------------------------------------------------

void FBitmapGrad::PositionAt(int px, int py, float& pos, float& step) const {
    const float W = static_cast<float>(rampWidth);
    const float x = static_cast<float>(px), y = static_cast<float>(py);
    const float fx = x - centreX, fy = y - centreY;
    // Degenerate shapes (no extent) show the first sample.
    pos = 0.0f;
    step = 1.0f;
    switch (kind) {
    case ShapeLinear:
        if (!(lengthSquared > 0.0f)) return;
        // The projection minus p0's offset gives the fraction of the drag, scaled to W samples.
        pos = ((y * dirY + x * dirX) / lengthSquared - offset) * W;
        // The ramp's W samples are spread over size pixels. A drag whose truncated length is 0
        // gives a step of W.
        step = size > 0.0f ? W / size : W;
        return;
    case ShapeCircle: {
        if (!(size > 0.0f)) return;
        // The centre is truncated to whole pixels. For example, with W 256 and size 100, a pixel
        // 50 away gets pos 128 and step 2.56.
        const float dx = x - std::trunc(centreX), dy = y - std::trunc(centreY);
        pos = std::sqrt(dx * dx + dy * dy) * W / size;
        step = W / size;
        return;
    }
    case ShapeEllipse: {
        if (!(halfWidth > 0.0f) || !(halfHeight > 0.0f)) {
            // A flat ellipse sets pos 1 with step 1.
            pos = 1.0f;
            return;
        }
        // The shorter axis is stretched to the longer one.
        float d = 0.0f;
        // With halfWidth 10 and halfHeight 5, the offset (0, 5) stretches to sy = 10, so d = 1 and
        // pos = W: the ellipse's rim.
        if (halfWidth >= halfHeight) {
            const float sy = fy * halfWidth / halfHeight;
            d = std::sqrt(fx * fx + sy * sy) / halfWidth;
        } else {
            const float sx = fx * halfHeight / halfWidth;
            d = std::sqrt(sx * sx + fy * fy) / halfHeight;
        }
        pos = W * d;
        // At the exact centre the step is 1, which selects point sampling.
        step = fx == 0.0f && fy == 0.0f ? 1.0f : W / size;
        return;
    }
    case ShapeSquare:
        if (!(size > 0.0f)) return;
        // The larger axis offset (Chebyshev distance) makes the square rings.
        pos = std::max(Absf(fx), Absf(fy)) * W / size;
        step = W / size;
        return;
    case ShapeRectangle:
        if (!(halfWidth > 0.0f) || !(halfHeight > 0.0f)) return;
        // Compares |fx| / halfWidth with |fy| / halfHeight by cross-multiplying, without dividing.
        // The larger ratio picks both pos and step.
        if (Absf(fx) * halfHeight > Absf(fy) * halfWidth) {
            pos = W * Absf(fx) / halfWidth;
            step = W / halfWidth;
        } else {
            pos = W * Absf(fy) / halfHeight;
            step = W / halfHeight;
        }
        return;
    case ShapeConical:
        if (fx == 0.0f && fy == 0.0f) {
            // At the centre pos stays 0 with step W, which box-filters the whole ramp when
            // filtering is on.
            step = W;
            return;
        }
        // atan2 lies in (-pi, pi], so pos can fall anywhere in (-2W, 2W]; repeat sampling wraps
        // it.
        pos = W * (std::atan2(fy, fx) - startAngle) / kTwoPi;
        // W samples are spread around a circumference of 2*pi*r pixels, so the step shrinks with
        // distance from the centre.
        step = W / (kTwoPi * std::sqrt(fx * fx + fy * fy));
        return;
    case ShapeFollowing: {
        pos = 1.0f;
        // Widening to 64 bits keeps px - mapLeft from overflowing for far-off pixels or map
        // origins.
        const std::int64_t mx = std::int64_t{px} - mapLeft, my = std::int64_t{py} - mapTop;
        if (distanceMap.empty() || !(maxDistance > 0.0f) || mx < 0 || my < 0 || mx >= mapWidth || my >= mapHeight)
            return;
        const std::uint32_t entry = distanceMap[static_cast<std::size_t>(my * mapWidth + mx)];
        if (entry == kOutsideShape) return;
        // entry / 2^14 is the distance in pixels, scaled so that maxDistance lands on W. For
        // example, entry 32768 (2 px) with maxDistance 2 gives pos W.
        pos = static_cast<float>(entry) * (1.0f / float(1 << kDistanceFractionBits)) * W / maxDistance;
        step = W / maxDistance;
        return;
    }
    default: return;
    }
}

// ---- sample tables -------------------------------------------------------------------

namespace {

int RampChannels(FBitmap* ramp) {
    // Multi-plane ramps count planes, others count channels. The clamp keeps the count within the
    // planes array used by GetTileChannelsRaw.
    const int n = ramp->IsMLT() ? ramp->GetPlaneCount() : ramp->GetChannelCount();
    return std::clamp(n, 0, PixBlk16Planes::kMaxPlanes);
}

// A ramp read from a file may be far wider than any built one; only the
// samples a built ramp could hold are used.
int RampWidth(FBitmap* ramp) {
    return static_cast<int>(std::clamp<std::int64_t>(ramp->width, 0, GradationRamp::kMaxRampWidth));
}

}  // namespace

bool FBitmapGrad::PrepareRamp() {
    if (!maskSource) return false;
    // A clean, filled table is reused.
    if (!dirty && rampWidth > 0 && !channelSamples.empty()) return true;
    channelSamples.clear();
    alphaSamples.clear();
    channelCount = RampChannels(maskSource);
    rampWidth = RampWidth(maskSource);
    if (rampWidth > 0) {
        channelSamples.assign(static_cast<std::size_t>(channelCount) * rampWidth, 0);
        // Alpha is prefilled with the ramp's default alpha before GetMaskRow reads the row.
        alphaSamples.assign(static_cast<std::size_t>(rampWidth), maskSource->GetDefaultAlpha());
        Array<std::uint16_t*> rows;
        // Each channel's row points into its own rampWidth-long slice of channelSamples.
        for (int c = 0; c < channelCount; ++c) rows.Add(channelSamples.data() + static_cast<std::size_t>(c) * rampWidth);
        maskSource->GetRow({0, 0}, rampWidth, rows);
        maskSource->GetMaskRow({0, 0}, rampWidth, alphaSamples.data());
    }
    dirty = false;
    // The strip was made from the old ramp or shape.
    ReleaseStrip();
    return true;
}

std::uint16_t FBitmapGrad::GetAlphaSourceFill(TmpPoint<int>) {
    // Classifies the ramp's alpha once for every tile: uniform 0 is empty, uniform 0xFFFF is full,
    // and anything else is mixed.
    if (!maskSource) return kFillEmpty;
    std::uint16_t a = 0;
    if (!maskSource->GetUniformAlpha(a)) return kFillMixed;
    if (a == 0) return kFillEmpty;
    return a == 0xFFFF ? kFillFull : kFillMixed;
}

void FBitmapGrad::GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) {
    // The strip copies cached tiles and never samples per pixel.
    if (kind == ShapeStrip) {
        StripTileChannels(out, tile);
        return;
    }
    // Computed excludes the none and strip kinds, so out is left untouched for them and without a
    // ramp.
    if (!PrepareRamp() || !Computed()) return;
    out.Reset(channelCount);
    std::uint16_t* planes[PixBlk16Planes::kMaxPlanes] = {};
    for (int c = 0; c < channelCount; ++c) {
        out.At(c)->MakeUnique();
        planes[c] = out.At(c)->WritableData(rampWidth <= 0);
    }
    // With an empty ramp the planes are reset but no sample is written.
    if (rampWidth <= 0) return;
    // Only the conical kind wraps the ramp; every other kind holds its end samples.
    const bool repeat = kind == ShapeConical;
    for (int v = 0; v < kTileSize; ++v) {
        for (int u = 0; u < kTileSize; ++u) {
            float pos = 0.0f, step = 1.0f;
            PositionAt(tile.x + u, tile.y + v, pos, step);
            // Box filtering is used only when filtering is on and a pixel spans more than one
            // sample; otherwise neighbouring samples are interpolated.
            const bool box = filtered && step > 1.0f;
            for (int c = 0; c < channelCount; ++c) {
                const std::uint16_t* s = channelSamples.data() + static_cast<std::size_t>(c) * rampWidth;
                std::uint16_t value;
                if (box)
                    value = repeat ? GradationSampling::BoxRepeat(s, rampWidth, pos, step)
                                   : GradationSampling::BoxClamped(s, rampWidth, pos, step);
                else
                    value = repeat ? GradationSampling::PointRepeat(s, rampWidth, pos)
                                   : GradationSampling::PointClamped(s, rampWidth, pos);
                planes[c][v * kTileSize + u] = value;
            }
        }
    }
}

bool FBitmapGrad::GetAlphaSourceTile(PixBlk16& out, TmpPoint<int> tile) {
    if (kind == ShapeStrip) return StripTileAlpha(out, tile);
    if (!PrepareRamp() || !Computed()) return false;
    std::uint16_t uniform = 0;
    // A ramp with uniform alpha gives a uniform tile of that value; an empty ramp also takes this
    // branch.
    if (maskSource->GetUniformAlpha(uniform) || rampWidth <= 0) {
        out = PixBlk16(uniform);
        return true;
    }
    std::uint16_t* samples = out.WritableData(false);
    const std::uint16_t* s = alphaSamples.data();
    for (int v = 0; v < kTileSize; ++v) {
        for (int u = 0; u < kTileSize; ++u) {
            float pos = 0.0f, step = 1.0f;
            PositionAt(tile.x + u, tile.y + v, pos, step);
            samples[v * kTileSize + u] = filtered && step > 1.0f ? GradationSampling::BoxClamped(s, rampWidth, pos, step)
                                                                 : GradationSampling::PointClamped(s, rampWidth, pos);
        }
    }
    return true;
}

// ---- the strip -----------------------------------------------------------------------

void FBitmapGrad::ReleaseStrip() {
    // Drops the cached strip tiles, and the zero count makes the next PrepareStrip rebuild.
    stripPlanes.clear();
    stripAlpha.clear();
    stripCount = 0;
}

bool FBitmapGrad::PrepareStrip() {
    if (!maskSource) return false;
    const int length = std::max(0, static_cast<int>(width));
    // The number of strip tiles is the width rounded up to whole tiles.
    const int wanted = (length + kTileSize - 1) / kTileSize;
    // A resized layer needs a strip of its new width.
    if (!dirty && stripCount == wanted && !stripPlanes.empty()) return true;
    ReleaseStrip();
    channelSamples.clear();
    alphaSamples.clear();
    channelCount = RampChannels(maskSource);
    rampWidth = RampWidth(maskSource);
    dirty = false;
    // With zero width or an empty ramp there are no tiles to build, and the tables stay empty.
    if (wanted == 0 || rampWidth <= 0) return true;

    std::vector<PixBlk16Planes> planes(static_cast<std::size_t>(wanted));
    std::vector<PixBlk16> alpha(static_cast<std::size_t>(wanted), PixBlk16(0));
    for (PixBlk16Planes& p : planes)
        for (int c = 0; c < channelCount; ++c) p.Add(PixBlk16::EmptyBlock());

    // A one-row copy of the ramp is made so that it can be resized to the layer's width. A null
    // result throws ErrNoMemory.
    std::unique_ptr<FBitmap> copy(maskSource->CreateEmptyLike(rampWidth, 1, maskSource->flags, true));
    if (!copy) throw ErrNoMemory;
    {
        // max(channelCount, 1) keeps the buffer non-empty when the ramp reports no channels.
        std::vector<std::uint16_t> rowData(static_cast<std::size_t>(std::max(channelCount, 1)) * rampWidth, 0);
        std::vector<std::uint16_t> maskRow(static_cast<std::size_t>(rampWidth), maskSource->GetDefaultAlpha());
        Array<std::uint16_t*> rows;
        Array<const std::uint16_t*> constRows;
        for (int c = 0; c < channelCount; ++c) {
            rows.Add(rowData.data() + static_cast<std::size_t>(c) * rampWidth);
            constRows.Add(rowData.data() + static_cast<std::size_t>(c) * rampWidth);
        }
        maskSource->GetRow({0, 0}, rampWidth, rows);
        maskSource->GetMaskRow({0, 0}, rampWidth, maskRow.data());
        copy->PutRow({0, 0}, rampWidth, constRows, false);
        copy->PutMaskRow({0, 0}, rampWidth, maskRow.data(), false);
    }
    // The ramp stretched to length pixels wide; a null result throws ErrNoMemory.
    std::unique_ptr<FBitmap> stretched(copy->Resize(length, 1, true, 0, nullptr, 0.0f, 0.0f));
    if (!stretched) throw ErrNoMemory;
    for (int n = 0; n < length; ++n) {
        ChannelValues values;
        stretched->GetPixel({n, 0}, values);
        const std::uint16_t a = stretched->GetMaskValue({n, 0});
        const int t = n / kTileSize, column = n % kTileSize;
        // Each column's value is repeated down every row, so a strip tile is the same in every
        // tile row of the layer.
        for (int row = 0; row < kTileSize; ++row) {
            // Only channels the pixel actually returned are written.
            for (int c = 0; c < channelCount && c < values.count; ++c)
                planes[static_cast<std::size_t>(t)].At(c)->SetPixel(column, row, values.values[c]);
            alpha[static_cast<std::size_t>(t)].SetPixel(column, row, a);
        }
    }
    for (std::size_t t = 0; t < planes.size(); ++t) {
        for (int c = 0; c < channelCount; ++c) planes[t].At(c)->CollapseIfUniform();
        alpha[t].CollapseIfUniform();
    }
    stripPlanes = std::move(planes);
    stripAlpha = std::move(alpha);
    // The count is set last to match wanted, so the next call can reuse the cache.
    stripCount = wanted;
    return true;
}

namespace {

// The up to four strip tiles under a 64 x 64 request and their shifts.
struct StripPiece {
    int index;
    int dx;
    int dy;
};

int StripPieces(TmpPoint<int> p, int stripCount, StripPiece pieces[4]) {
    // Floor division, also for negatives: p.x = -10 gives a = -1 and bx = 54.
    const int a = p.x >= 0 ? p.x / 64 : -((-p.x + 63) / 64);
    const int bx = p.x - 64 * a;
    const int ay = p.y >= 0 ? p.y / 64 : -((-p.y + 63) / 64);
    const int by = p.y - 64 * ay;
    // The strip is one row of tiles, so the lower pieces reuse index a with a shifted dy. For
    // example, p = (100, 30) gives (1, 36, 30), (2, -28, 30), (1, 36, -34) and (2, -28, -34).
    const StripPiece all[4] = {{a, bx, by}, {a + 1, bx - 64, by}, {a, bx, by - 64}, {a + 1, bx - 64, by - 64}};
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        // Offsets of 0 mean the request is aligned, so the second column or row of pieces is not
        // needed.
        if ((k & 1) && bx == 0) continue;
        if ((k & 2) && by == 0) continue;
        // There are no strip tiles left of 0 or past the layer's width, so those pieces are
        // dropped.
        if (all[k].index < 0 || all[k].index >= stripCount) continue;
        pieces[n++] = all[k];
    }
    return n;
}

}  // namespace

bool FBitmapGrad::StripTileChannels(PixBlk16Planes& out, TmpPoint<int> tile) {
    if (!PrepareStrip()) return false;
    while (out.count < channelCount) out.Add(PixBlk16::EmptyBlock());
    StripPiece pieces[4];
    const int n = StripPieces(tile, stripCount, pieces);
    for (int c = 0; c < channelCount; ++c)
        for (int k = 0; k < n; ++k)
            stripPlanes[static_cast<std::size_t>(pieces[k].index)].At(c)->CopyShifted(*out.At(c), pieces[k].dx,
                                                                                       pieces[k].dy);
    return true;
}

bool FBitmapGrad::StripTileAlpha(PixBlk16& out, TmpPoint<int> tile) {
    // The alpha uses the same pieces and shifts as the channels.
    if (!PrepareStrip()) return false;
    StripPiece pieces[4];
    const int n = StripPieces(tile, stripCount, pieces);
    for (int k = 0; k < n; ++k)
        stripAlpha[static_cast<std::size_t>(pieces[k].index)].CopyShifted(out, pieces[k].dx, pieces[k].dy);
    return true;
}

}  // namespace VQ

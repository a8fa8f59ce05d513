/*
 * Defines the shape operations too long for the header: exact equality for each kind, bounds of
 * the point-list and text kinds, the line's offset, the clone that keeps its placement, and the
 * handle marker factory. Every IsSame override first lets the base compare kind and placement, and
 * only then casts other to its own class, so a shape of another kind is refused before the cast.
 */
#include "engine/vector/gstroke.h"

#include <cstring>

#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// Exact float comparison of count, polygon flag and each point in order; the same points starting
// elsewhere or reversed count as different.
bool SamePoints(const TmpPolygon<float>& a, const TmpPolygon<float>& b) {
    if (a.Count() != b.Count() || a.flag != b.flag) return false;
    for (std::int32_t i = 0; i < a.Count(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace

GStroke* GStroke::ClonePlaced() const {
    // Clone gives default placement, so tag, anchor and fixedSize are copied here; a bare base
    // clones to null, and null is returned.
    GStroke* copy = Clone();
    if (copy) {
        copy->tag = tag;
        copy->anchor = anchor;
        copy->fixedSize = fixedSize;
    }
    return copy;
}

// Both ends move, so the line keeps its length and direction.
void GStrokeLine::Offset(float dx, float dy) {
    start += TmpPoint<float>{dx, dy};
    end += TmpPoint<float>{dx, dy};
}

bool GStrokeLine::IsSame(const GStroke& other) const {
    if (!GStroke::IsSame(other)) return false;
    const auto& o = static_cast<const GStrokeLine&>(other);
    // Order matters: a line from B to A is not the same as one from A to B.
    return start == o.start && end == o.end;
}

bool GStrokeBox::IsSame(const GStroke& other) const {
    if (!GStroke::IsSame(other)) return false;
    const auto& o = static_cast<const GStrokeBox&>(other);
    // GStrokeBox serves the oval and the rectangle alike; the base's kind check keeps the two
    // apart.
    return rect == o.rect && filled == o.filled;
}

TmpRect<float> GStrokePolygon::Bounds() const {
    TmpRect<float> r;
    points.GetBounds(r);
    return r;
}

bool GStrokePolygon::IsSame(const GStroke& other) const {
    if (!GStroke::IsSame(other)) return false;
    const auto& o = static_cast<const GStrokePolygon&>(other);
    return filled == o.filled && SamePoints(points, o.points);
}

TmpRect<float> GStrokePolyPolygon::Bounds() const {
    TmpRect<float> r;
    lists.GetBounds(r);
    return r;
}

bool GStrokePolyPolygon::IsSame(const GStroke& other) const {
    if (!GStroke::IsSame(other)) return false;
    const auto& o = static_cast<const GStrokePolyPolygon&>(other);
    // A different list count fails before the loop indexes o.lists.
    if (closed != o.closed || lists.Count() != o.lists.Count()) return false;
    for (std::int32_t i = 0; i < lists.Count(); ++i)
        if (!SamePoints(lists[i], o.lists[i])) return false;
    return true;
}

// The host measures the text; the rectangle runs from (0,0) to one less than each size, so 40 by
// 12 pixels gives (0,0,39,11). position plays no part.
TmpRect<float> GStrokeString::Bounds() const {
    std::int32_t width = 0, height = 0;
    VQGlobal::GetTextExtent(&width, &height, text.Text());
    return TmpRect<float>(0.0f, 0.0f, static_cast<float>(width) - 1.0f, static_cast<float>(height) - 1.0f);
}

bool GStrokeString::IsSame(const GStroke& other) const {
    if (!GStroke::IsSame(other)) return false;
    const auto& o = static_cast<const GStrokeString&>(other);
    return position == o.position && std::strcmp(text.Text(), o.text.Text()) == 0;
}

TmpRect<float> GStrokeBezier::Bounds() const {
    TmpRect<float> r;
    points.GetBounds(r);
    return r;
}

bool GStrokeBezier::IsSame(const GStroke& other) const {
    if (!GStroke::IsSame(other)) return false;
    const auto& o = static_cast<const GStrokeBezier&>(other);
    return filled == o.filled && SamePoints(points, o.points);
}

// The square is in screen pixels and Place fixes its size at the anchor: at (20,20) it bounds
// (17,17,25,25) at scale 1 and (18.5,18.5,22.5,22.5) at scale 2.
GStrokeRect* MakeHandleMarker(TmpPoint<float> at, std::uint8_t filled, std::int32_t tag) {
    auto* marker = new GStrokeRect(TmpRect<float>(-3.0f, -3.0f, 5.0f, 5.0f), filled);
    marker->Place(at, tag);
    return marker;
}

}  // namespace VQ

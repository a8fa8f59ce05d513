#pragma once
// Self-contained outline shapes: rubber bands, handles and guides. A shape
// refers to no layer object; views keep their own copies and the drawing
// context reads the kind code and the data. The base's virtual operations
// stay in this header: layer code that only deletes shapes links no vector
// code.

#include <cmath>
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/core/vq_string.h"

namespace VQ {

enum GStrokeKind : std::int32_t {
    GStrokeKindLine = 3,
    GStrokeKindOval = 4,
    GStrokeKindRect = 5,
    GStrokeKindPolygon = 6,
    GStrokeKindPolyPolygon = 7,
    GStrokeKindString = 8,
    GStrokeKindBezier = 9,
};

class GStroke {
public:
    GStroke() = default;
    GStroke(const GStroke&) = delete;
    GStroke& operator=(const GStroke&) = delete;
    virtual ~GStroke() = default;

    // 0 for the bare base; every concrete kind answers its code.
    virtual std::int32_t Kind() const { return 0; }
    // Layer-pixel bounds at a view scale: a fixed-size shape's screen
    // coordinates shrink by the scale around its anchor.
    virtual TmpRect<float> ScaledBounds(double scale) const {
        const TmpRect<float> b = Bounds();
        if (!fixedSize) return b;
        TmpRect<float> placed;
        placed.SetToPoint(anchor);
        // Without a screen size the anchor is all there is.
        if (!b.IsValid() || !(scale > 0.0) || !std::isfinite(scale)) return placed;
        auto at = [scale](float v, float origin) { return static_cast<float>(v / scale + origin); };
        placed.Set(at(b.x1, anchor.x), at(b.y1, anchor.y), at(b.x2, anchor.x), at(b.y2, anchor.y));
        return placed;
    }
    virtual TmpRect<float> Bounds() const { return TmpRect<float>(); }
    // A new shape of the same kind and data; tag, anchor and fixed-size
    // are the defaults. Null for the bare base.
    virtual GStroke* Clone() const { return nullptr; }
    virtual void Offset(float /*dx*/, float /*dy*/) {}
    // Same kind, same data and same placement.
    virtual bool IsSame(const GStroke& other) const {
        return Kind() == other.Kind() && tag == other.tag && anchor == other.anchor && fixedSize == other.fixedSize;
    }

    // Clone with the tag, anchor and fixed-size flag copied as well: the
    // copy views keep must stay where the original is drawn.
    GStroke* ClonePlaced() const;
    // Anchors screen-pixel coordinates at a layer point.
    void Place(TmpPoint<float> at, std::int32_t newTag) {
        anchor = at;
        tag = newTag;
        fixedSize = 1;
    }

    std::int32_t tag = -1;
    TmpPoint<float> anchor{0.0f, 0.0f};
    std::uint8_t fixedSize = 0;
};

class GStrokeLine : public GStroke {
public:
    GStrokeLine(TmpPoint<float> from, TmpPoint<float> to) : start(from), end(to) {}
    std::int32_t Kind() const override { return GStrokeKindLine; }
    TmpRect<float> Bounds() const override { return TmpRect<float>(start.x, start.y, end.x, end.y); }
    GStroke* Clone() const override { return new GStrokeLine(start, end); }
    void Offset(float dx, float dy) override;
    bool IsSame(const GStroke& other) const override;

    TmpPoint<float> start;
    TmpPoint<float> end;
};

// The oval and the rectangle share their data: a box and a fill switch.
class GStrokeBox : public GStroke {
public:
    GStrokeBox(const TmpRect<float>& box, std::uint8_t fill) : rect(box), filled(fill) {}
    TmpRect<float> Bounds() const override { return rect; }
    void Offset(float dx, float dy) override { rect.Offset({dx, dy}); }
    bool IsSame(const GStroke& other) const override;

    TmpRect<float> rect;
    std::uint8_t filled = 0;
};

class GStrokeOval : public GStrokeBox {
public:
    using GStrokeBox::GStrokeBox;
    std::int32_t Kind() const override { return GStrokeKindOval; }
    GStroke* Clone() const override { return new GStrokeOval(rect, filled); }
};

class GStrokeRect : public GStrokeBox {
public:
    using GStrokeBox::GStrokeBox;
    std::int32_t Kind() const override { return GStrokeKindRect; }
    GStroke* Clone() const override { return new GStrokeRect(rect, filled); }
};

class GStrokePolygon : public GStroke {
public:
    GStrokePolygon(const TmpPolygon<float>& pts, std::uint8_t fill) : points(pts), filled(fill) {}
    std::int32_t Kind() const override { return GStrokeKindPolygon; }
    TmpRect<float> Bounds() const override;
    GStroke* Clone() const override { return new GStrokePolygon(points, filled); }
    void Offset(float dx, float dy) override { points.Offset({dx, dy}); }
    bool IsSame(const GStroke& other) const override;

    TmpPolygon<float> points;
    std::uint8_t filled = 0;
};

class GStrokePolyPolygon : public GStroke {
public:
    GStrokePolyPolygon(const TmpPolyPolygon<float>& pts, std::uint8_t isClosed) : lists(pts), closed(isClosed) {}
    std::int32_t Kind() const override { return GStrokeKindPolyPolygon; }
    TmpRect<float> Bounds() const override;
    GStroke* Clone() const override { return new GStrokePolyPolygon(lists, closed); }
    void Offset(float dx, float dy) override { lists.Offset({dx, dy}); }
    bool IsSame(const GStroke& other) const override;

    TmpPolyPolygon<float> lists;
    // Set: the lists are drawn as one closed poly-polygon.
    std::uint8_t closed = 0;
};

class GStrokeString : public GStroke {
public:
    GStrokeString(const char* str, TmpPoint<float> at) : text(str), position(at) {}
    std::int32_t Kind() const override { return GStrokeKindString; }
    // The text's extent as the host measures it, from (0, 0).
    TmpRect<float> Bounds() const override;
    GStroke* Clone() const override { return new GStrokeString(text.Text(), position); }
    void Offset(float dx, float dy) override { position += TmpPoint<float>{dx, dy}; }
    bool IsSame(const GStroke& other) const override;

    String text;
    TmpPoint<float> position;
};

// First anchor, then per cubic segment two control points and its end.
class GStrokeBezier : public GStroke {
public:
    GStrokeBezier(const TmpPolygon<float>& pts, std::uint8_t fill) : points(pts), filled(fill) {}
    std::int32_t Kind() const override { return GStrokeKindBezier; }
    TmpRect<float> Bounds() const override;
    GStroke* Clone() const override { return new GStrokeBezier(points, filled); }
    void Offset(float dx, float dy) override { points.Offset({dx, dy}); }
    bool IsSame(const GStroke& other) const override;

    TmpPolygon<float> points;
    std::uint8_t filled = 0;
};

// An 8 x 8 screen-pixel square around a layer point, one pixel off centre.
GStrokeRect* MakeHandleMarker(TmpPoint<float> at, std::uint8_t filled, std::int32_t tag);

}  // namespace VQ

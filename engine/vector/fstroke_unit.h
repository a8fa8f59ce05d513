#pragma once
// The drawable objects of a vector layer. A unit draws nothing itself: its
// geometry lives in points it references by index, its paint in up to three
// attributes it references by slot. Until a read layer is resolved the unit
// holds the stored ids instead.

#include <cstdint>
#include <memory>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_base.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/pen_stroker.h"

namespace VQ::FStroke {

class AttributeSummary;
class Pt;
class Undo;
class UndoAry;

inline constexpr int kUnitAttributeSlots = 3;

// Bezier polylines (3n + 1 points each) of a unit's whole path, the
// attribute that paints them and the unit's kind: what the renderers draw.
struct DrawShape {
    TmpPolyPolygon<float> paths{64, 64};
    Attr* attribute = nullptr;
    std::int32_t kind = 0;
};

class Unit : public Base {
public:
    enum : std::int32_t { FlagLocked = 0x1 };

    explicit Unit(Basis* owner) : Base(owner, nullptr) {}
    // Reads the common part of the record and the unit part; kinds go on with their body.
    Unit(ARCBase& archive, Basis* owner);

    bool IsUnit() const override { return true; }
    void MarkDirty() override;
    bool IsDirty() const override { return boundsDirty != 0; }
    TmpRect<float> GetBounds() override;
    // Writes the unit part; each kind writes its body after it.
    void Write(ARCBase& archive) override;
    void ResolveIds(const IdTable& table) override;

    // ---- what every kind answers ----
    virtual bool IntersectsRect(const TmpRect<float>& /*rect*/) { return true; }
    virtual bool HitOutline(TmpPoint<float> /*point*/, float /*tolerance*/) { return true; }
    virtual bool HitFill(TmpPoint<float> /*point*/) { return true; }
    virtual Pt* GetPoint(int /*index*/) const { return nullptr; }
    virtual Undo* SetPoint(int /*index*/, Pt* /*point*/, bool /*wantUndo*/) { return nullptr; }
    virtual int PointCount() const { return 0; }
    virtual Undo* FitToText(bool /*wantUndo*/, int /*which*/, bool /*useGiven*/, float /*u*/, float /*v*/) {
        return nullptr;
    }
    // Appends the outline paths; the attribute that paints them, if any.
    virtual Attr* GetOutline(TmpPolyPolygon<float>& /*paths*/, int /*which*/, bool /*wholePath*/) { return nullptr; }
    virtual void DrawGuide(Array<GStroke*>& /*shapes*/, int /*which*/) {}

    // Strokes the flattened outlines of the layer's units (every unit with
    // all, else the selected ones) with a pen form of the tool engine,
    // painting from the colour source; nothing until the tool library
    // installs its pen stroker.
    static void StrokeWithPen(Basis& layer, FBitmap* target, FBitmap& colourSource, PenStroker::Form& form, bool all);
    // Adds each attribute the unit carries that the list does not hold yet.
    virtual void CollectAttributes(BaseList& list) const;
    // Exchanges the kind's state with another unit of the same kind.
    virtual void SwapState(Unit* /*other*/) {}
    virtual bool GetCrct() const { return false; }
    virtual void SetCrct(bool /*keepShape*/) {}
    // Bounds of the current point positions; invalid without points.
    virtual TmpRect<float> ComputeBounds() const;
    virtual bool GetAlignPoint(TmpPoint<float>& /*out*/, int /*which*/, bool /*useGiven*/, float /*u*/,
                               float /*v*/) const {
        return false;
    }
    // While the layer is being read: the stored id of a point, -1 for none.
    virtual std::int32_t StoredPointId(int /*index*/) const { return -1; }

    // ---- the same for every kind ----
    Attr* GetAttribute(int slot) const { return slot >= 0 && slot < kUnitAttributeSlots ? attributes[slot] : nullptr; }
    // The stored id of an attribute slot until the layer is resolved.
    std::int32_t StoredAttributeId(int slot) const {
        return slot >= 0 && slot < kUnitAttributeSlots ? storedAttributes_[slot] : -1;
    }
    // Puts an attribute in a slot, keeping the holder lists; no undo.
    void SetAttr(Attr* attribute, int slot);
    // Where the unit is anchored for text fitting: its own alignment point,
    // else the centroid of its points; out stays as given without points.
    void GetReferencePoint(TmpPoint<float>& out, int which, bool useOwnAlignment, float u, float v) const;
    std::int32_t GetDrawShape(DrawShape& record, int which);
    // Gives every text the unit carries the summary's masked settings and,
    // when given, a new text (multi-byte): each text is replaced by a changed
    // copy, and the mesh or segment carrying it follows (shape, alignment,
    // direction) and is refitted. fontCheck gives a Japanese text a Japanese
    // font; fontSubstituted (may be null) says whether that happened. None
    // for a unit without a text, or without wantUndo.
    static UndoAry* ApplyTextStyle(Unit* unit, const AttributeSummary& summary, const char* newText, bool fontCheck,
                                   bool* fontSubstituted, bool wantUndo);
    bool IsLocked() const { return (flags & FlagLocked) != 0; }

    TmpRect<float> bounds;
    std::uint8_t boundsDirty = 1;
    std::uint8_t drawnMark = 0;
    // The object this unit passes its marking on to (any object of the
    // layer); none once that object is destroyed.
    Base* Linked() const { return linked_ ? *linked_ : nullptr; }
    void SetLinked(Base* object) { linked_ = object && object != this ? object->LinkHandle() : nullptr; }
    Attr* attributes[kUnitAttributeSlots] = {};
    // Bit 0: locked; other bits are kept as read.
    std::int32_t flags = 0;

private:
    std::shared_ptr<Base*> linked_;
    std::int32_t storedLinked_ = -1;
    std::int32_t storedAttributes_[kUnitAttributeSlots] = {-1, -1, -1};
    // Set by reading until ResolveIds has turned the stored ids into objects.
    bool idsPending_ = false;
    // Set while a marking passes through the unit: linked units may form a
    // ring in damaged data, and the marking stops where it began.
    bool marking_ = false;
};

// Copies units with their points and slot-0 attributes; what several units
// share stays shared among the copies. Appends the copied points, units,
// attributes and pictures to out, in that order, none of them in a layer.
void DuplicateUnits(const BaseList& units, BaseList& out, bool copyPictures);

}  // namespace VQ::FStroke

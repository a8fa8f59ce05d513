#pragma once
// Attributes: the objects of a vector layer that say how a unit is painted,
// shared by every unit that refers to them, and the paint sources (solid
// colour or gradation) a colour attribute owns for its line and its fill.

#include <cstdint>

#include "engine/core/aligned_buffer.h"
#include "engine/core/archive.h"
#include "engine/core/fcolor.h"
#include "engine/core/geometry.h"
#include "engine/core/paint_value.h"
#include "engine/vector/fstroke_base.h"

namespace VQ::FStroke {

// The outline polygons of a unit, as attributes measure them.
using OutlinePolygons = TmpPolyPolygon<float>;

// What the layer's transform hands each attribute it re-makes: the turn in
// radians, the two scale factors, eight further values the transform passes
// on for the picture and text kinds, and whether sizes follow the scale.
struct AttrTransform {
    float angle = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float more[8] = {};
    bool scaleSizes = false;
};

class Attr : public Base {
public:
    Attr() : Base(nullptr, nullptr) {}
    // Reads the common part of the object record and the attribute block.
    Attr(ARCBase& archive, Basis* owner);
    ~Attr() override = default;

    bool IsAttr() const override { return true; }
    // Writes the attribute block; every kind writes its own fields after it.
    void Write(ARCBase& archive) override;

    // Bounds of the painted unit over its outline: by default the union of
    // the polygons' bounds.
    virtual TmpRect<float> BoundsOver(const OutlinePolygons& outline) const;
    virtual TmpRect<float> AdjustBounds(const TmpRect<float>& rect) const { return rect; }
    // A deep copy; the base kind has none.
    Attr* Clone() const override { return nullptr; }
    virtual bool IsText() const { return false; }
    virtual Attr* CloneMerged(const Attr& /*other*/) const { return nullptr; }
    // A changed copy, or null when the transform leaves the attribute alone.
    virtual Attr* CloneTransformed(const AttrTransform& /*transform*/) const { return nullptr; }
    virtual bool UpdateSize() { return false; }

    // The picture object a picture attribute shows, and a copy of such an
    // attribute over another picture; the other kinds have neither.
    virtual Base* Picture() const { return nullptr; }
    virtual Attr* CloneOverPicture(Base* /*picture*/) const { return nullptr; }
    bool IsPictureAttr() const { return Kind() == KindAttrBitmap || Kind() == KindAttrBitmapFrame; }

    // Replaces the extension data with a copy; null or a length of 0 or less empties it.
    void SetExtensionData(const void* bytes, std::int32_t length);
    const char* ExtensionData() const { return extension_.Data(); }
    std::int32_t ExtensionSize() const { return extension_.Count(); }

    std::uint8_t sizeDirty = 1;
    std::uint8_t sizeValid = 0;
    float extentWidth = 0.0f;
    float extentHeight = 0.0f;

protected:
    // Kinds copy the extension data into their clones.
    void CopyExtensionTo(Attr& clone) const { clone.extension_ = extension_; }

private:
    void ReadBlock(ARCBase& archive);

    AlignedBuffer<char> extension_;
};

// ---- paint sources -----------------------------------------------------------

enum CatType : std::int32_t {
    CatTypeColor = 1,
    CatTypeGradation = 2,
};

class Cat {
public:
    Cat() = default;
    Cat(const Cat&) = delete;
    Cat& operator=(const Cat&) = delete;
    virtual ~Cat() = default;

    virtual std::int32_t GetType() const = 0;
    virtual Cat* Clone() const = 0;
    virtual bool Equals(const Cat* other) const = 0;
    // The paint source record: type, reserved, the payload with its length, extension.
    virtual void Write(ARCBase& archive) const;
    virtual void WriteBody(ARCBase& archive) const = 0;

    // One paint source record; null for a type other than colour or gradation.
    static Cat* Read(ARCBase& archive);
};

// Same paint: both absent, or both present and equal.
bool SameCat(const Cat* a, const Cat* b);

class CatColor : public Cat, public FColor {
public:
    CatColor();
    explicit CatColor(const FColor& color) : FColor(color, 0) {}

    std::int32_t GetType() const override { return CatTypeColor; }
    Cat* Clone() const override { return new CatColor(*this); }
    bool Equals(const Cat* other) const override;
    void WriteBody(ARCBase& archive) const override;
    // The payload as WriteBody writes it.
    void ReadBody(ARCBase& archive);

private:
    CatColor(const CatColor& other) : Cat(), FColor(other, 0) {}
};

class CatGradation : public Cat {
public:
    CatGradation() = default;
    explicit CatGradation(const PaintValue& value) : paint(new PaintValue(value)) {}
    ~CatGradation() override { delete paint; }

    std::int32_t GetType() const override { return CatTypeGradation; }
    Cat* Clone() const override;
    bool Equals(const Cat* other) const override;
    void WriteBody(ARCBase& archive) const override;
    void ReadBody(ARCBase& archive);
    // Turns the gradation by an angle in radians; its own angle is in degrees, kept in [0, 360).
    void Rotate(float radians);

    PaintValue* paint = nullptr;
};

// ---- colour attribute ----------------------------------------------------------

class AttrColor : public Attr {
public:
    // Change-mask bits: which fields an attribute that describes a change sets.
    enum : std::int32_t {
        MaskLine = 0x1,
        MaskFill = 0x2,
        MaskFirstWidth = 0x4,
        MaskSecondWidth = 0x8,
        MaskFirstFlag = 0x10,
        MaskSecondFlag = 0x20,
        MaskOpacity = 0x40,
        MaskAll = -1,
    };

    AttrColor() = default;
    AttrColor(ARCBase& archive, Basis* owner);
    ~AttrColor() override;

    std::int32_t Kind() const override { return KindAttrColor; }
    void Write(ARCBase& archive) override;
    TmpRect<float> BoundsOver(const OutlinePolygons& outline) const override;
    AttrColor* Clone() const override;
    Attr* CloneTransformed(const AttrTransform& transform) const override;

    // Takes ownership of the source; the previous one is deleted.
    void SetLine(Cat* source);
    void SetFill(Cat* source);

    // Copies the fields both change masks select; with recolour the source's
    // line colour repaints whatever line and fill this attribute has.
    void CopyMasked(const AttrColor& source, bool recolour);
    // Clears from this (running) mask every field in which other differs.
    void IntersectMask(const AttrColor& other, bool recolour);

    Cat* line = nullptr;
    Cat* fill = nullptr;
    float firstHalfWidth = 0.0f;
    float secondHalfWidth = 0.0f;
    std::uint8_t firstStroke = 0;
    std::uint8_t secondStroke = 0;
    float opacity = 1.0f;
    std::int32_t changeMask = MaskAll;
};

Base* ReadAttrColor(ARCBase& archive, Basis* owner);

}  // namespace VQ::FStroke

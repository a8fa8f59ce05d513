#pragma once
// Pictures on a vector layer: the picture object that owns a raster layer,
// the attribute that paints it into a unit, and the picture frame that lays
// copies of it along a unit's outline.

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_attr.h"

namespace VQ::FStroke {

class Bitmap : public Base {
public:
    // Takes the picture layer over (it may be null).
    explicit Bitmap(FBitmap* picture, Basis* owner = nullptr) : Base(owner, nullptr), picture_(picture) {}
    Bitmap(ARCBase& archive, Basis* owner);
    ~Bitmap() override;

    std::int32_t Kind() const override { return KindBitmap; }
    bool IsBitmap() const override { return true; }
    // A picture object over a deep copy of the picture layer, in no layer.
    Bitmap* Clone() const override;
    void Write(ARCBase& archive) override;

    FBitmap* Picture() const { return picture_; }
    // Hands the picture layer to the caller; the object keeps none.
    FBitmap* TakePicture();

    // The picture resized to width x height for drawing it that small
    // (FBitmap::Resize of resizeType, mask included), kept until another size
    // or type is asked for; never stored, copied or undone. The picture
    // itself when the size is its own; null without a picture or when the
    // resize fails.
    std::shared_ptr<FBitmap> DrawingCopy(int width, int height, int resizeType);

private:
    FBitmap* picture_ = nullptr;
    // The last drawing copy and what it was made for.
    std::mutex drawingMutex_;
    std::shared_ptr<FBitmap> drawingCopy_;
    const FBitmap* drawingSource_ = nullptr;
    int drawingWidth_ = 0, drawingHeight_ = 0, drawingType_ = -1;
};

class AttrBitmap : public Attr {
public:
    // Refers to the picture (a picture object or null) and registers as its referrer.
    explicit AttrBitmap(Base* picture = nullptr);
    AttrBitmap(ARCBase& archive, Basis* owner);

    std::int32_t Kind() const override { return KindAttrBitmap; }
    void Write(ARCBase& archive) override;
    void CollectReferences(BaseList& list) override;
    void ResolveIds(const IdTable& table) override;
    AttrBitmap* Clone() const override;
    // The picture's natural size in the owner layer's pixels.
    bool UpdateSize() override;

    Base* Picture() const override { return picture_; }
    Attr* CloneOverPicture(Base* picture) const override;

protected:
    Base* picture_ = nullptr;
    // The stored id until the layer reader resolves it.
    std::int32_t storedPictureId_ = -1;
};

class AttrBitmapFrame : public AttrBitmap {
public:
    enum : std::int32_t {
        MaskTurn = 0x1,
        MaskWidth = 0x2,
        MaskHeight = 0x4,
        MaskThirdSize = 0x8,
        MaskGap = 0x10,
        MaskFifthValue = 0x20,
        MaskExtension = static_cast<std::int32_t>(0x80000000u),
        MaskAll = -1,
    };

    // The settings a frame made as a default carries.
    AttrBitmapFrame() : AttrBitmapFrame(nullptr, 1, 30.0f, 30.0f, 30.0f, 20.0f, 0.0f, 0.0f) {}
    AttrBitmapFrame(Base* picture, std::int32_t turn, float width, float height, float thirdSize, float gap,
                    float fifthValue, float angle);
    AttrBitmapFrame(ARCBase& archive, Basis* owner);

    std::int32_t Kind() const override { return KindAttrBitmapFrame; }
    void Write(ARCBase& archive) override;
    AttrBitmapFrame* Clone() const override;
    Attr* CloneOverPicture(Base* picture) const override;
    // The same settings over no picture.
    AttrBitmapFrame* CloneSettings() const;
    Attr* CloneTransformed(const AttrTransform& transform) const override;
    TmpRect<float> BoundsOver(const OutlinePolygons& outline) const override;

    // Copies the fields the source's change mask selects.
    void CopyMasked(const AttrBitmapFrame& source);
    // Clears from this (running) mask every field in which other differs.
    void IntersectMask(const AttrBitmapFrame& other);

    std::int32_t turn = 1;  // 1 turns each copy with the outline, 0 keeps it upright
    float pictureWidth = 30.0f;
    float pictureHeight = 30.0f;
    float thirdSize = 30.0f;
    float gap = 20.0f;  // between consecutive copies
    float fifthValue = 0.0f;
    float angle = 0.0f;  // degrees
    std::int32_t further[4] = {};
    std::int32_t changeMask = MaskAll;  // never stored

private:
    // A new frame with these settings over the picture.
    AttrBitmapFrame* CopyOver(Base* picture) const;
};

// A new 8-bit RGB layer (with an 8-bit mask) holding what the picture shows
// at its own origin, with the picture's resolution truncated; the picture
// is left as it was.
FBitmap* FlattenedPictureCopy(FBitmap* picture);

Base* ReadBitmap(ARCBase& archive, Basis* owner);
Base* ReadAttrBitmap(ARCBase& archive, Basis* owner);
Base* ReadAttrBitmapFrame(ARCBase& archive, Basis* owner);

}  // namespace VQ::FStroke

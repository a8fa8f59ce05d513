#pragma once
// Two small kinds of layer: the group, whose picture is its children, and
// the flat-colour layer, one colour everywhere.

#include <cstdint>

#include "engine/core/color_values.h"
#include "engine/core/fcolor.h"
#include "engine/core/fcolors.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

class PaletteReadRegistry;

// Record body markers: a body ends with one of them.
inline constexpr std::int32_t kBodyNoExtension = 99999999;
inline constexpr std::int32_t kBodyExtension = 99999998;

class FBitmapGroup : public FBitmap {
public:
    FBitmapGroup(int width, int height, std::uint8_t flags);
    ~FBitmapGroup() override;

    // The layer's record (layer_records.h).
    void Write(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
               PaletteWriteRegistry* palettes) override {
        WriteRecord(archive, progress, keepAsIs, palettes);
    }
    int GetKind() override { return LayerKindGroup; }
    bool IsGroup() override { return true; }
    std::uint16_t GetDefaultAlpha() override { return 0; }
    bool IsExchangeable(FBitmap* other) override { return other && other->GetKind() == LayerKindGroup; }
    // Trades position and size with the other group; children stay.
    void ExchangeContent(FBitmap* other, bool invalidate) override;
    // A group has no pixels of its own: one shared empty block per channel.
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) override;
    // The own colour space when set; otherwise the last visible full-colour
    // child decides, a gray or indexed one only when it comes first.
    void UpdateColorSpace() override;
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;
    FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) override;
    // The group's extension: the marker, then (when the version is above 0)
    // a length-prefixed block holding the own colour space.
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    // Reads what WriteData wrote; a bad marker or a block that does not hold
    // what it claims throws ErrBadData.
    void ReadData(ARCBase& archive, PaletteReadRegistry* palettes);

    // Takes ownership; null lets the children decide again.
    void SetOwnColorSpace(FColors* space);
    FColors* OwnColorSpace() const { return ownColorSpace_; }
    void CopyOwnColorSpaceTo(FBitmapGroup* group) const;

private:
    FColors* ownColorSpace_ = nullptr;
};

class FBitmapSimpleColor : public FBitmap {
public:
    // Unbounded gray of the value.
    explicit FBitmapSimpleColor(std::uint16_t gray);
    // Unbounded RGB of the colour.
    explicit FBitmapSimpleColor(const WRGBColor& colour);
    // Bounded, with the default colour (white) and no values.
    FBitmapSimpleColor(int width, int height, std::uint8_t flags);

    void SetGray(std::uint16_t value);
    void SetColor(const WRGBColor& colour);
    void SetColorCMYK(const WCMYKColor& colour);

    // The layer's record (layer_records.h).
    void Write(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
               PaletteWriteRegistry* palettes) override {
        WriteRecord(archive, progress, keepAsIs, palettes);
    }
    int GetKind() override { return LayerKindSimpleColor; }
    FColors& GetColorSpace() override { return colorSpace; }
    void GetPixelRaw(TmpPoint<int>, ChannelValues& out) override { out = values; }
    std::uint16_t GetValueRaw(TmpPoint<int>) override { return values.count > 0 ? values.values[0] : 0; }
    void GetTileRaw(PixBlk16& out, TmpPoint<int> tile) override;
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) override;
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    // The body as the record reader meets it: the values (at most four),
    // then the record end.
    void ReadData(ARCBase& archive);
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;
    FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) override;

    FColor color{static_cast<std::uint16_t>(0xFFFF)};
    ChannelValues values;
};

}  // namespace VQ

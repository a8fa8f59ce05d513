/*
 * Implements the group layer and the flat-colour layer. A group has no pixels of its own. It takes
 * its colour space either from an owned override or from its visible children. The override is
 * stored in a length-prefixed extension block that the reader reads only within its length. A
 * flat-colour layer keeps a short list of channel values, reports each as a uniform tile, and
 * stores them as 16-bit words followed by a fixed trailer.
 */
#include "engine/layers/tree/fbitmap_group.h"

#include <algorithm>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/color_management.h"
#include "engine/core/palette.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr std::int32_t kExtensionBufferBytes = 65536;
constexpr std::int32_t kGroupCopyPiece = 65536;

// One channel per named colour of a multi-channel space, else the mode's.
int PlaneCountOf(const FColors& space) {
    // A multi-channel space has one plane per named colour; for example, five named colours give
    // five planes.
    if (space.Mode() == ColorModeMulti) return static_cast<int>(space.ChannelColors().size());
    return ChannelCount(space.Mode());
}

void AddEmptyChannels(PixBlk16Planes& out, int n) {
    out = PixBlk16Planes();
    // Stops early if Add reports the planes are full, by returning a negative value.
    for (int i = 0; i < n; ++i)
        if (out.Add(PixBlk16::EmptyBlock()) < 0) break;
}

// Copies n bytes of the archive into a memory archive in pieces, so that a
// length larger than the data fails at the end of the data rather than by
// reserving the whole length up front.
void CopyBlockInto(ARCBase& from, BuffArc& into, std::int32_t n) {
    const std::int64_t left = from.Remaining();
    // A negative Remaining is taken as an unknown length, so only the sign of n is checked then.
    if (n < 0 || (left >= 0 && n > left)) VQGlobal::Throw(ErrBadData);
    // The buffer is at most one piece; the +1 keeps it non-empty when n is 0.
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[std::min(n, kGroupCopyPiece) + 1]);
    while (n > 0) {
        const std::int32_t k = std::min(n, kGroupCopyPiece);
        from.Read(piece.get(), k);
        into.Write(piece.get(), k);
        n -= k;
    }
    // Rewinds so that the caller reads the copied block from its start.
    into.SetPos(0);
}

}  // namespace

// ---- group -------------------------------------------------------------------------

FBitmapGroup::FBitmapGroup(int w, int h, std::uint8_t f) : FBitmap(w, h, f) {}

FBitmapGroup::~FBitmapGroup() {
    delete ownColorSpace_;
    ownColorSpace_ = nullptr;
}

void FBitmapGroup::ExchangeContent(FBitmap* other, bool invalidate) {
    if (!other || other == this) return;
    // Invalidating before the swap covers the old areas, and again after covers the new ones.
    if (invalidate) {
        InvalidateContent(TmpPoint<int>(), true);
        other->InvalidateContent(TmpPoint<int>(), true);
    }
    // Saved first, because the next calls overwrite this layer's geometry.
    const TmpPoint<int> myOffset = offset;
    const int myWidth = width;
    const int myHeight = height;
    SetOffset(other->offset, true);
    SetWidth(other->width);
    SetHeight(other->height);
    other->SetOffset(myOffset, true);
    other->SetWidth(myWidth);
    other->SetHeight(myHeight);
    if (invalidate) {
        InvalidateContent(TmpPoint<int>(), true);
        other->InvalidateContent(TmpPoint<int>(), true);
    }
    // The outline masks were built for the old geometry, so both are dropped.
    delete outlineMask;
    outlineMask = nullptr;
    delete other->outlineMask;
    other->outlineMask = nullptr;
}

void FBitmapGroup::GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int>) {
    // A group has no pixels of its own, so its raw tile is empty channels, one per plane of its
    // space.
    AddEmptyChannels(out, PlaneCountOf(GetColorSpace()));
}

void FBitmapGroup::UpdateColorSpace() {
    // An owned space takes precedence over anything the children have.
    if (ownColorSpace_) {
        colorSpace = *ownColorSpace_;
        return;
    }
    bool taken = false;
    for (FBitmap* child : *this) {
        if (!child || !child->visible) continue;
        const FColors& space = child->GetColorSpace();
        const int mode = space.Mode();
        if (mode == ColorModeNone) continue;
        // A gray or indexed child is taken only while no space has been chosen; any other mode
        // replaces the choice. Children gray then RGB, or RGB then gray, both give RGB. With no
        // usable child the space stays as it was.
        if ((mode == ColorModeGray || mode == ColorModeIndexed) && taken) continue;
        colorSpace = space;
        taken = true;
    }
}

void FBitmapGroup::SetOwnColorSpace(FColors* space) {
    // Returning early on the same pointer keeps the space from being deleted while it is being
    // taken.
    if (space == ownColorSpace_) return;
    delete ownColorSpace_;
    ownColorSpace_ = space;
    // The group takes ownership of space; null removes the override.
    MarkColorSpaceDirty(false, true);
    UpdateColorSpace();
}

void FBitmapGroup::CopyOwnColorSpaceTo(FBitmapGroup* group) const {
    if (ownColorSpace_ && group) group->SetOwnColorSpace(ownColorSpace_->Clone());
}

FBitmap* FBitmapGroup::CreateEmpty(int w, int h, std::uint8_t f) {
    auto* group = new FBitmapGroup(w, h, f);
    CopyOwnColorSpaceTo(group);
    return group;
}

FBitmap* FBitmapGroup::CreateCopy(const CopyOptions&, PaletteCloneMap* palettes) {
    auto* group = new FBitmapGroup(width, height, flags);
    // With no override, the copy has none either and follows its own children.
    if (!ownColorSpace_) return group;
    const int mode = ownColorSpace_->Mode();
    // Only the mode is copied for non-indexed spaces. An indexed space is copied only when a
    // palette map is given, and the map supplies the copied palette.
    if (mode != ColorModeIndexed)
        group->SetOwnColorSpace(new FColors(mode));
    else if (palettes)
        group->SetOwnColorSpace(new FColors(ColorModeIndexed, palettes->Get(ownColorSpace_->GetPalette())));
    return group;
}

void FBitmapGroup::WriteData(ARCBase& archive, Progress*, PaletteWriteRegistry* palettes) {
    // Version 0 or lower has no extension, only the marker.
    if (archive.Version() <= 0) {
        archive.WriteInt(kBodyNoExtension);
        return;
    }
    archive.WriteInt(kBodyExtension);
    BuffArc block(kExtensionBufferBytes, kExtensionBufferBytes);
    block.CopySettingsFrom(archive);
    if (ownColorSpace_) {
        block.WriteInt(1);
        ownColorSpace_->Write(block, true, palettes);
    } else {
        block.WriteInt(0);
    }
    // A closing zero word inside the block.
    block.WriteInt(0);
    // The length comes first so that a reader can skip or bound the block.
    archive.WriteInt(block.Size());
    archive.Write(block.Data(), block.Size());
}

void FBitmapGroup::ReadData(ARCBase& archive, PaletteReadRegistry* palettes) {
    std::int32_t marker = 0;
    archive.ReadInt(marker);
    if (marker == kBodyNoExtension) return;
    if (marker != kBodyExtension) VQGlobal::Throw(ErrBadData);
    std::int32_t length = 0;
    archive.ReadInt(length);
    // An empty extension holds nothing, not even the colour-space flag.
    if (length == 0) return;
    // The extension is read inside its own length, so a later writer's
    // additions are passed over and a short block cannot reach past it.
    BuffArc block(std::min(length, kExtensionBufferBytes) + 1, kExtensionBufferBytes);
    block.CopySettingsFrom(archive);
    CopyBlockInto(archive, block, length);
    std::int32_t hasColorSpace = 0;
    block.ReadInt(hasColorSpace);
    if (hasColorSpace != 0) {
        // The gray mode is only a starting value that Read replaces; unique_ptr frees the space if
        // Read throws.
        auto space = std::make_unique<FColors>(ColorModeGray);
        space->Read(block, palettes);
        SetOwnColorSpace(space.release());
    }
    // Passes over whatever follows inside the block, including a later writer's additions.
    block.SkipBlock();
}

// ---- flat colour -------------------------------------------------------------------

FBitmapSimpleColor::FBitmapSimpleColor(std::uint16_t gray) { SetGray(gray); }

FBitmapSimpleColor::FBitmapSimpleColor(const WRGBColor& colour) { SetColor(colour); }

FBitmapSimpleColor::FBitmapSimpleColor(int w, int h, std::uint8_t f) : FBitmap(w, h, f) {}

void FBitmapSimpleColor::SetGray(std::uint16_t value) {
    // The mode is set directly and the space marked clean, so it is not recomputed from anything
    // else.
    colorSpace.SetMode(ColorModeGray, nullptr, true);
    colorSpaceDirty = false;
    color = FColor(value);
    values.count = 0;
    values.Add(value);
}

void FBitmapSimpleColor::SetColor(const WRGBColor& colour) {
    colorSpace.SetMode(ColorModeRGB, nullptr, true);
    colorSpaceDirty = false;
    color = FColor(colour);
    values.count = 0;
    values.SetRGB(colour);
}

void FBitmapSimpleColor::SetColorCMYK(const WCMYKColor& colour) {
    colorSpace.SetMode(ColorModeCMYK, nullptr, true);
    colorSpaceDirty = false;
    WRGBColor rgb;
    // color keeps an RGB form of the CMYK colour alongside the CMYK values, which sit in
    // color.cmyk; values holds the four ink channels.
    CmykToRgb(colour.cyan, colour.magenta, colour.yellow, colour.black, rgb.red, rgb.green, rgb.blue);
    rgb.opacity = colour.fifth;
    color = FColor(rgb);
    // Set after FColor(rgb), which would otherwise leave the mode as RGB.
    color.mode = ColorModeCMYK;
    color.cmyk = colour;
    values.count = 0;
    values.Add(colour.cyan);
    values.Add(colour.magenta);
    values.Add(colour.yellow);
    values.Add(colour.black);
}

void FBitmapSimpleColor::GetTileRaw(PixBlk16& out, TmpPoint<int>) {
    // A single plane shows only the first value, or 0 when there are none.
    out = PixBlk16(values.count > 0 ? values.values[0] : std::uint16_t{0});
}

void FBitmapSimpleColor::GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int>) {
    out = PixBlk16Planes();
    for (int i = 0; i < values.count && i < ChannelValues::kMax; ++i) out.Add(PixBlk16(values.values[i]));
}

void FBitmapSimpleColor::WriteData(ARCBase& archive, Progress*, PaletteWriteRegistry*) {
    // The count is clamped so the stored count matches the number of values written.
    const int n = std::clamp(values.count, 0, ChannelValues::kMax);
    archive.WriteInt(n);
    for (int i = 0; i < n; ++i) archive.WriteShort(static_cast<std::int16_t>(values.values[i]));
    // Two trailing words, 0 and 32, which ReadData reads and discards.
    archive.WriteInt(0);
    archive.WriteInt(32);
    if (archive.Version() <= 0) {
        archive.WriteInt(kBodyNoExtension);
    } else {
        archive.WriteInt(kBodyExtension);
        archive.WriteInt(0);
    }
}

void FBitmapSimpleColor::ReadData(ARCBase& archive) {
    color = FColor(static_cast<std::uint16_t>(0xFFFF));
    std::int32_t n = 0;
    archive.ReadInt(n);
    // The count is checked before any value is read, so a bad count cannot overrun values.
    if (n < 0 || n > ChannelValues::kMax) VQGlobal::Throw(ErrBadData);
    values.count = 0;
    for (int i = 0; i < n; ++i) {
        std::int16_t v = 0;
        archive.ReadShort(v);
        values.Add(static_cast<std::uint16_t>(v));
    }
    // Both trailer words are read into the same variable and ignored.
    std::int32_t dropped = 0;
    archive.ReadInt(dropped);
    archive.ReadInt(dropped);
    archive.ReadRecordEnd();
}

FBitmap* FBitmapSimpleColor::CreateEmpty(int w, int h, std::uint8_t f) {
    auto* layer = new FBitmapSimpleColor(w, h, f);
    // The mode and palette are copied directly, and values with them; color is left as the
    // constructor set it.
    layer->colorSpace.SetMode(colorSpace.Mode(), colorSpace.GetPalette(), true);
    layer->colorSpaceDirty = false;
    layer->values = values;
    return layer;
}

FBitmap* FBitmapSimpleColor::CreateCopy(const CopyOptions&, PaletteCloneMap*) {
    FBitmapSimpleColor* copy = nullptr;
    // A bounded copy gets its mode from SetColor, so it is always RGB; the colour and values are
    // then overwritten below.
    if (!unbounded) {
        copy = new FBitmapSimpleColor(width, height, flags);
        copy->SetColor(color.rgb);
    } else {
        copy = new FBitmapSimpleColor(static_cast<std::uint16_t>(0xFFFF));
        // Gray uses the red component as its level. A mode not listed keeps the gray 0xFFFF set by
        // the constructor.
        if (color.mode == ColorModeGray)
            copy->SetGray(color.rgb.red);
        else if (color.mode == ColorModeCMYK)
            copy->SetColorCMYK(color.cmyk);
        else if (color.mode == ColorModeRGB)
            copy->SetColor(color.rgb);
    }
    // The whole colour and all values overwrite what the setters derived.
    copy->color = color;
    copy->values = values;
    return copy;
}

}  // namespace VQ

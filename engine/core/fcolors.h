#pragma once
// A raster layer's colour space: its mode, the colours of its channels (one
// ink per plane for multi-plane layers), the palette shared by indexed colour
// spaces, and the observers that hear about palette changes.

#include <cstdint>
#include <vector>

#include "engine/core/fcolor.h"

namespace VQ {

class ARCBase;
class FBitmap;
class FColors;
class Palette;
class PaletteReadRegistry;
class PaletteWriteRegistry;

// Observer of one colour space: a set of changed palette entries.
class FColorsView {
public:
    static constexpr int kSetBytes = 32;

    explicit FColorsView(FColors* space);
    virtual ~FColorsView();
    FColorsView(const FColorsView&) = delete;
    FColorsView& operator=(const FColorsView&) = delete;

    virtual void EntryChanged(int i);
    virtual void AllChanged();
    virtual void ClearEntryChanged(int i);
    virtual void ClearAllChanged();

    // The layer side of an observer. The layer's own observer answers with its
    // layer and remaps that layer's index samples when it is an indexed layer;
    // other observers keep these defaults.
    virtual FBitmap* OwnerLayer() const { return nullptr; }
    virtual void RemapLayerIndex(int /*from*/, int /*to*/) {}

    // Copies the changed set when any entry is marked (or always, when asked);
    // true when some entry is marked. The set is not cleared.
    bool TakeChanged(std::uint8_t dst[kSetBytes], bool copyWhenEmpty) const;
    bool IsEntryChanged(int i) const;

    FColors* Observed() const { return space_; }

private:
    friend class FColors;
    std::uint8_t changed_[kSetBytes] = {};
    FColors* space_ = nullptr;
};

class FColors {
public:
    // Channel lists longer than a plane set can hold are refused when read.
    static constexpr int kMaxChannels = 4;

    explicit FColors(int mode = ColorModeGray, Palette* palette = nullptr);
    // Same mode and palette as the source; channel colours and observers stay behind.
    FColors(const FColors& o);
    FColors& operator=(const FColors& o);
    ~FColors();

    int Mode() const { return mode_; }
    Palette* GetPalette() const { return palette_; }
    void SetMode(int mode, Palette* palette, bool notify = true);

    bool operator==(const FColors& o) const;
    bool operator!=(const FColors& o) const { return !(*this == o); }

    std::vector<FColor>& ChannelColors() { return channels_; }
    const std::vector<FColor>& ChannelColors() const { return channels_; }

    void AddView(FColorsView* view);
    void RemoveView(FColorsView* view);
    const std::vector<FColorsView*>& Views() const { return views_; }
    void NotifyAllChanged();
    void NotifyEntryChanged(int i);

    // The archive form follows the archive's version word: 3 and above carry the
    // mode, a palette reference and the channel colours; below that the older
    // channel-list form that keeps only gray, RGB and CMYK.
    void Write(ARCBase& ar, bool withPalette, PaletteWriteRegistry* writer) const;
    void Read(ARCBase& ar, PaletteReadRegistry* reader);

    // A new colour space with this mode and channel colours, without palette.
    FColors* Clone() const;

private:
    friend class Palette;
    void LeavePalette();
    void DetachPalette() { palette_ = nullptr; }
    void WriteOlderForm(ARCBase& ar) const;
    void ReadOlderForm(ARCBase& ar, int count);
    void ReadCurrentForm(ARCBase& ar, PaletteReadRegistry* reader);
    void ReadChannelList(ARCBase& ar);

    std::int8_t mode_ = 0;
    std::vector<FColor> channels_;
    Palette* palette_ = nullptr;
    std::vector<FColorsView*> views_;
};

}  // namespace VQ

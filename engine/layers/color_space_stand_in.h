/*
 * Defines the colour value types a layer holds: a mode enum, 16-bit RGB and CMYK records, a
 * channel value list of at most four entries, and FColors, which keeps a mode, a palette pointer,
 * per-channel colours and the views observing it. An FColorsView adds itself to the FColors it is
 * built with and removes itself when destroyed, so each view must be destroyed before its FColors.
 * Copying an FColors carries over only the mode and the palette pointer. The palette is shared,
 * never owned, and reports a memory size of 0.
 */
#pragma once
// The few colour-space types a layer holds by value, for builds that do not
// yet carry the engine's colour module. The member names and meanings match
// that module, so code written against these compiles unchanged against it.

#include <cstdint>
#include <string>
#include <vector>

namespace VQ {

class FBitmap;
class FColors;

// FColors stores the mode in an int8_t, so every value here must fit in a signed byte.
enum ColorMode : std::int32_t {
    ColorModeNone = 0,
    ColorModeGray = 1,
    ColorModeRGB = 2,
    ColorModeCMYK = 3,
    ColorModeMulti = 4,
    ColorModeNamed1 = 9,
    ColorModeNamed2 = 10,
    ColorModeIndexed = 11,
};

struct WRGBColor {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    // Colour channels start at 0, but opacity starts full.
    std::uint16_t opacity = 0xFFFF;
};

struct WCMYKColor {
    std::uint16_t cyan = 0;
    std::uint16_t magenta = 0;
    std::uint16_t yellow = 0;
    std::uint16_t black = 0;
    std::uint16_t fifth = 0xFFFF;
};

struct ChannelValues {
    static constexpr int kMax = 4;
    std::int32_t count = 0;
    std::uint16_t values[kMax] = {0, 0, 0, 0};

    // Returns the index the value was stored at, or -1 without storing once four values are held;
    // count then stays at kMax.
    int Add(std::uint16_t v) {
        if (count >= kMax) return -1;
        values[count] = v;
        return count++;
    }
    // Resetting count to 1 drops earlier values from use; slots 1 to 3 keep their old contents but
    // are not read through count.
    void SetSingle(std::uint16_t v) {
        count = 1;
        values[0] = v;
    }
};

class FColor {
public:
    WRGBColor rgb;
    std::int32_t mode = ColorModeRGB;
    std::uint16_t value = 0;
    WCMYKColor cmyk;
    std::string firstName;
    std::string secondName;
};

class Palette {
public:
    int MemorySize() const { return 0; }
};

class FColorsView {
public:
    explicit FColorsView(FColors* space);
    virtual ~FColorsView();
    FColorsView(const FColorsView&) = delete;
    FColorsView& operator=(const FColorsView&) = delete;

    virtual void EntryChanged(int) {}
    virtual void AllChanged() {}
    virtual FBitmap* OwnerLayer() const { return nullptr; }

    FColors* Observed() const { return space_; }

private:
    FColors* space_ = nullptr;
};

class FColors {
public:
    // The mode is narrowed to int8_t; the palette pointer is held, not owned.
    explicit FColors(int mode = ColorModeGray, Palette* palette = nullptr) : mode_(static_cast<std::int8_t>(mode)), palette_(palette) {}
    // Channel colours and registered views are not copied, so a copy starts with no views and no
    // channel colours.
    FColors(const FColors& o) : mode_(o.mode_), palette_(o.palette_) {}
    FColors& operator=(const FColors& o) {
        mode_ = o.mode_;
        palette_ = o.palette_;
        return *this;
    }

    int Mode() const { return mode_; }
    Palette* GetPalette() const { return palette_; }
    // The trailing flag is ignored.
    void SetMode(int mode, Palette* palette, bool = true) {
        mode_ = static_cast<std::int8_t>(mode);
        palette_ = palette;
    }
    std::vector<FColor>& ChannelColors() { return channels_; }
    const std::vector<FColor>& ChannelColors() const { return channels_; }

    void AddView(FColorsView* view) { views_.push_back(view); }
    // Only the first matching entry is removed; a view not in the list is ignored.
    void RemoveView(FColorsView* view) {
        for (auto it = views_.begin(); it != views_.end(); ++it)
            if (*it == view) {
                views_.erase(it);
                return;
            }
    }
    const std::vector<FColorsView*>& Views() const { return views_; }

private:
    std::int8_t mode_ = ColorModeGray;
    std::vector<FColor> channels_;
    Palette* palette_ = nullptr;
    std::vector<FColorsView*> views_;
};

// Registration happens only for a non-null space, and the destructor below undoes it.
inline FColorsView::FColorsView(FColors* space) : space_(space) {
    if (space_) space_->AddView(this);
}
inline FColorsView::~FColorsView() {
    if (space_) space_->RemoveView(this);
}

}  // namespace VQ

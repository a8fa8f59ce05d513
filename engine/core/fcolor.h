#pragma once
// The engine's colour: its RGB appearance, the colour mode it belongs to and
// that mode's own components (gray level or palette index, inks, names).

#include <cstdint>

#include "engine/core/color_values.h"
#include "engine/core/vq_string.h"

namespace VQ {

class ARCBase;
class FColors;

// Colour-mode codes shared by colours and colour spaces.
enum ColorMode : std::int32_t {
    ColorModeNone = 0,     // older colour space whose channel count was not 1, 3 or 4
    ColorModeGray = 1,
    ColorModeRGB = 2,
    ColorModeCMYK = 3,
    ColorModeMulti = 4,    // multi-plane layers
    ColorModeNamed1 = 9,   // named colour, identified by its first name
    ColorModeNamed2 = 10,  // named colour, identified by its second name
    ColorModeIndexed = 11,
};

// Samples per pixel of a mode: 1 for gray, named and indexed, 4 for CMYK, 3 otherwise.
int ChannelCount(int mode);

class FColor {
public:
    static constexpr int kRecordSize = 48;

    FColor() : FColor(WRGBColor(0, 0, 0)) {}
    explicit FColor(std::uint16_t gray);
    explicit FColor(const WRGBColor& rgb);
    FColor(const FColor& source, int mode);
    FColor(const ChannelValues& values, int mode);
    FColor(const ChannelValues& values, const FColors& space);
    FColor(const WRGBColor& rgb, const FColors& space);

    FColor(const FColor&) = default;
    FColor& operator=(const FColor&) = default;

    // Mode-wise equality: gray and indexed compare the value, RGB the four
    // components, CMYK the four inks, named colours their name without case.
    bool operator==(const FColor& o) const;
    bool operator!=(const FColor& o) const { return !(*this == o); }

    // Address of the mode's components (gray value, RGB or CMYK); null otherwise.
    const std::uint16_t* Components() const;

    // The 48-byte record used inside colour-space forms; names are not carried.
    void WriteRecord(ARCBase& ar) const;
    void ReadRecord(ARCBase& ar);

    WRGBColor rgb;
    std::int32_t mode = ColorModeRGB;
    std::uint16_t value = 0;
    WCMYKColor cmyk;
    String firstName;
    String secondName;
};

// Case-blind comparison of two Shift-JIS names: ASCII letters fold, double-byte
// characters compare exactly (their trail bytes may look like letters).
bool NamesEqualIgnoringCase(const String& a, const String& b);

}  // namespace VQ

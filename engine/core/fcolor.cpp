/*
 * Converts engine colours between modes, compares them mode by mode and packs them into the
 * 48-byte record used inside colour spaces. It also gives per-mode channel counts and the
 * case-blind name comparison for named colours. Conversions go through the RGB appearance. Gray
 * levels come from fixed luma weights. CMYK targets store the inks, then replace the RGB with the
 * one the inks read back as, keeping the source opacity.
 */
#include "engine/core/fcolor.h"

#include "engine/core/color_stream.h"
#include "engine/core/fcolors.h"

namespace VQ {

using namespace color_stream;

int ChannelCount(int mode) {
    switch (mode) {
    case ColorModeGray:
    case ColorModeNamed1:
    case ColorModeNamed2:
    case ColorModeIndexed:
        return 1;
    case ColorModeCMYK:
        return 4;
    default:
        return 3;
    }
}

namespace {

// Gray level of an RGB colour with the luma weights of the engine.
std::uint16_t GrayOf(const WRGBColor& c) {
    // The weights sum to 256, so white stays 65535, and pure red 65535 gives 76 x 65535 / 256 =
    // 19455 after truncation.
    return static_cast<std::uint16_t>((76 * c.red + 151 * c.green + 29 * c.blue) / 256);
}

WRGBColor GrayRGB(std::uint16_t g, std::uint16_t opacity = 0xFFFF) { return WRGBColor(g, g, g, opacity); }

bool IsLead932(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Only a to z fold; bytes of 0x80 and up pass unchanged.
unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

bool NamesEqualIgnoringCase(const String& first, const String& second) {
    const std::int32_t n = first.Length();
    if (n != second.Length()) return false;
    const char* a = first.Text();
    const char* b = second.Text();
    for (std::int32_t i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (IsLead932(x)) {
            if (x != y) return false;
            // A lead byte at the very end has no trail byte, so only the lead is compared.
            if (i + 1 < n) {
                ++i;
                if (a[i] != b[i]) return false;
            }
            continue;
        }
        if (FoldAscii(x) != FoldAscii(y)) return false;
    }
    return true;
}

FColor::FColor(std::uint16_t gray) : rgb(GrayRGB(gray)), mode(ColorModeGray), value(gray) {}

FColor::FColor(const WRGBColor& c) : rgb(c), mode(ColorModeRGB) {}

// Names, the gray value and the inks carry over only when the mode is unchanged or the target is
// None. Every real conversion starts from the source RGB alone, so names are dropped.
FColor::FColor(const FColor& src, int target) : rgb(src.rgb) {
    if (target == ColorModeNone || target == src.mode) {
        mode = src.mode;
        value = src.value;
        cmyk = src.cmyk;
        firstName = src.firstName;
        secondName = src.secondName;
        return;
    }
    mode = target;
    const std::uint16_t opacity = src.rgb.opacity;
    auto fromCmyk = [&](const WCMYKColor& inks) {
        WRGBColor back(inks);
        rgb = WRGBColor(back.red, back.green, back.blue, opacity);
    };

    if (src.mode == ColorModeGray && target == ColorModeRGB) {
        rgb = GrayRGB(src.value, opacity);
    } else if (src.mode == ColorModeGray && target == ColorModeCMYK) {
        // Gray becomes CMYK through its level taken as equal R, G and B.
        cmyk = WCMYKColor::FromRGB(src.value, src.value, src.value);
        fromCmyk(cmyk);
    } else if (src.mode == ColorModeRGB && target == ColorModeGray) {
        value = GrayOf(src.rgb);
        rgb = GrayRGB(value, opacity);
    } else if (src.mode == ColorModeRGB && target == ColorModeCMYK) {
        cmyk = WCMYKColor::FromRGB(src.rgb.red, src.rgb.green, src.rgb.blue);
        fromCmyk(cmyk);
    } else if (src.mode == ColorModeCMYK && target == ColorModeGray) {
        WRGBColor back(src.cmyk);
        value = GrayOf(back);
        rgb = GrayRGB(value, opacity);
    } else if (src.mode == ColorModeCMYK) {
        fromCmyk(src.cmyk);
    }
}

FColor::FColor(const ChannelValues& v, int m) : rgb(0, 0, 0) {
    // A mode and value count that do not match leave a black colour of mode None.
    mode = ColorModeNone;
    if (m == ColorModeGray && v.count == 1) {
        *this = FColor(v.values[0]);
    } else if (m == ColorModeCMYK && v.count == 4) {
        cmyk = WCMYKColor(v.values[0], v.values[1], v.values[2], v.values[3]);
        WRGBColor back(cmyk);
        rgb = WRGBColor(back.red, back.green, back.blue);
        mode = ColorModeCMYK;
    } else if (m == ColorModeIndexed && v.count == 1) {
        mode = ColorModeIndexed;
        value = v.values[0];
    } else if (m != ColorModeGray && m != ColorModeCMYK && m != ColorModeIndexed && v.count == 3) {
        mode = m;
        rgb = WRGBColor(v.values[0], v.values[1], v.values[2]);
        cmyk = WCMYKColor(v.values[0], v.values[1], v.values[2], 0);
    }
}

FColor::FColor(const ChannelValues& v, const FColors& space) : FColor(v, space.Mode()) {}

FColor::FColor(const WRGBColor& c, const FColors& space) : FColor(FColor(c), space.Mode()) {}

bool FColor::operator==(const FColor& o) const {
    // Modes must match first, so gray 5 never equals RGB 5,5,5. Multi and None fall to the default
    // and are unequal even to themselves. The fifth ink is not compared.
    if (mode != o.mode) return false;
    switch (mode) {
    case ColorModeGray:
    case ColorModeIndexed:
        return value == o.value;
    case ColorModeRGB:
        return rgb == o.rgb;
    case ColorModeCMYK:
        return cmyk.cyan == o.cmyk.cyan && cmyk.magenta == o.cmyk.magenta &&
               cmyk.yellow == o.cmyk.yellow && cmyk.black == o.cmyk.black;
    case ColorModeNamed1:
        return NamesEqualIgnoringCase(firstName, o.firstName);
    case ColorModeNamed2:
        return NamesEqualIgnoringCase(secondName, o.secondName);
    default:
        return false;
    }
}

const std::uint16_t* FColor::Components() const {
    switch (mode) {
    case ColorModeGray: return &value;
    case ColorModeRGB: return &rgb.red;
    case ColorModeCMYK: return &cmyk.cyan;
    default: return nullptr;
    }
}

// Bytes 0 to 7 hold RGB and opacity, 8 to 11 the mode, 12 the value and 14 to 23 the five inks.
// The record is then padded with 24 zero bytes to reach 48.
void FColor::WriteRecord(ARCBase& ar) const {
    WriteU16(ar, rgb.red);
    WriteU16(ar, rgb.green);
    WriteU16(ar, rgb.blue);
    WriteU16(ar, rgb.opacity);
    WriteI32(ar, mode);
    WriteU16(ar, value);
    WriteU16(ar, cmyk.cyan);
    WriteU16(ar, cmyk.magenta);
    WriteU16(ar, cmyk.yellow);
    WriteU16(ar, cmyk.black);
    WriteU16(ar, cmyk.fifth);
    WriteZeros(ar, 24);
}

void FColor::ReadRecord(ARCBase& ar) {
    std::uint8_t b[kRecordSize];
    // The whole record is read at once, and bytes 24 to 47 are ignored.
    ar.Read(b, kRecordSize);
    auto u16 = [&](int at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); };
    rgb = WRGBColor(u16(0), u16(2), u16(4), u16(6));
    mode = static_cast<std::int32_t>(std::uint32_t(b[8]) | std::uint32_t(b[9]) << 8 |
                                     std::uint32_t(b[10]) << 16 | std::uint32_t(b[11]) << 24);
    value = u16(12);
    cmyk = WCMYKColor(u16(14), u16(16), u16(18), u16(20), u16(22));
    // The record carries no names, so they are cleared and old names cannot survive a read.
    firstName.Clear();
    secondName.Clear();
}

}  // namespace VQ

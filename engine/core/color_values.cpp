/*
 * Implements the colour records' conversions, the channel list, HSV maths, the multi-form
 * ColorValue and integer luma/chroma and magnitude helpers. A ColorValue has one current form, set
 * by SetRGB, SetHSV or SetCMYK. Each getter for another form recomputes that form's cached fields
 * from the current one and leaves form_ unchanged. CMYK is reached through the colour-management
 * conversions CmykToRgb and RgbToCmyk, while HSV is computed here. The magnitude routines look up
 * square roots in tables built once on first use.
 */
#include "engine/core/color_values.h"

#include <cmath>

#include "engine/core/color_management.h"

namespace VQ {

// ---- records ---------------------------------------------------------------

WRGBColor::WRGBColor(const WCMYKColor& c) : opacity(c.fifth) {
    CmykToRgb(c.cyan, c.magenta, c.yellow, c.black, red, green, blue);
}

WCMYKColor WCMYKColor::FromRGB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    WCMYKColor out;
    RgbToCmyk(red, green, blue, out.cyan, out.magenta, out.yellow, out.black);
    return out;
}

int ChannelValues::Add(std::uint16_t v) {
    // A negative count is refused as well as a full one, so values is never indexed out of range;
    // the post-increment returns the slot just written, e.g. 0 for the first value.
    if (count < 0 || count >= kMax) return -1;
    values[count] = v;
    return count++;
}

void ChannelValues::SetRGB(const WRGBColor& c) {
    values[0] = c.red;
    values[1] = c.green;
    values[2] = c.blue;
    count = 3;
}

void ChannelValues::SetSingle(std::uint16_t v) {
    values[0] = v;
    count = 1;
}

void ChannelValues::Fill(int n, std::uint16_t v) {
    if (n < 0) n = 0;
    if (n > kMax) n = kMax;
    for (int i = 0; i < n; ++i) values[i] = v;
    count = n;
}

ChannelValues& ChannelValues::operator=(const ChannelValues& o) {
    int n = o.count < 0 ? 0 : (o.count > kMax ? kMax : o.count);
    for (int i = 0; i < n; ++i) values[i] = o.values[i];
    count = o.count;
    return *this;
}

// ---- HSV -------------------------------------------------------------------

float ColorHSV::ClampSaturation(float s) {
    // The negated test sends negatives to 0, and NaN as well, because every comparison with NaN is
    // false.
    if (!(s >= 0.0f)) return 0.0f;  // NaN too
    return s > 100.0f ? 100.0f : s;
}

float ColorHSV::ClampBrightness(float v) { return ClampSaturation(v); }

ColorHSV ColorHSV::FromRGB(int r, int g, int b) {
    int mx = r > g ? r : g;
    if (b > mx) mx = b;
    int mn = r < g ? r : g;
    if (b < mn) mn = b;
    int d = mx - mn;

    ColorHSV out;
    // Brightness is the largest channel rescaled from 0..65535 to about 0..100, since 65535 ×
    // 0.0015259022 ≈ 100.
    out.value = static_cast<float>(mx) * 0.0015259022f;
    if (d == 0) return out;

    float fd = static_cast<float>(d);
    out.saturation = fd * 100.0f / static_cast<float>(mx);
    // On ties the earlier branch wins. Hue near red wraps: (65535, 0, 1) gives -60/65535, which
    // becomes about 359.999 after adding 360.
    if (mx == r) {
        out.hue = static_cast<float>(g - b) * 60.0f / fd;
        if (out.hue < 0.0f) out.hue += 360.0f;
    } else if (mx == g) {
        out.hue = static_cast<float>(b - r) * 60.0f / fd + 120.0f;
    } else {
        out.hue = static_cast<float>(r - g) * 60.0f / fd + 240.0f;
    }
    return out;
}

// ---- colour value ----------------------------------------------------------

ColorValue::ColorValue(int red, int green, int blue) : red_(red), green_(green), blue_(blue) {}

void ColorValue::SetRGB(int red, int green, int blue) {
    form_ = FormRGB;
    red_ = red;
    green_ = green;
    blue_ = blue;
}

void ColorValue::SetHSV(float hue, float saturation, float value) {
    form_ = FormHSV;
    hue_ = hue;
    saturation_ = saturation;
    value_ = value;
}

void ColorValue::SetCMYK(int cyan, int magenta, int yellow, int black) {
    form_ = FormCMYK;
    cyan_ = cyan;
    magenta_ = magenta;
    yellow_ = yellow;
    black_ = black;
}

int ColorValue::GetRed() {
    // Every call redoes the conversion from the current form; form_ stays as set, so the current
    // form's own fields are never overwritten by a getter.
    if (form_ != FormRGB) UpdateRGB();
    return red_;
}
int ColorValue::GetGreen() {
    if (form_ != FormRGB) UpdateRGB();
    return green_;
}
int ColorValue::GetBlue() {
    if (form_ != FormRGB) UpdateRGB();
    return blue_;
}

int ColorValue::Luminance() {
    // UpdateRGB converts only from HSV or CMYK, so either RGB form uses the stored channels. The
    // weights sum to 100: pure red gives 30 × 65535 / 100 = 19660.
    if (form_ != FormRGBAlt) UpdateRGB();
    return (30 * red_ + 59 * green_ + 11 * blue_) / 100;
}

float ColorValue::GetHue() {
    if (form_ != FormHSV) UpdateHSV();
    return hue_;
}
float ColorValue::GetSaturation() {
    if (form_ != FormHSV) UpdateHSV();
    return saturation_;
}
float ColorValue::GetBrightness() {
    if (form_ != FormHSV) UpdateHSV();
    return value_;
}

int ColorValue::GetCyan() {
    if (form_ != FormCMYK) UpdateCMYK();
    return cyan_;
}
int ColorValue::GetMagenta() {
    if (form_ != FormCMYK) UpdateCMYK();
    return magenta_;
}
int ColorValue::GetYellow() {
    if (form_ != FormCMYK) UpdateCMYK();
    return yellow_;
}
int ColorValue::GetBlack() {
    if (form_ != FormCMYK) UpdateCMYK();
    return black_;
}

void ColorValue::RgbFromHsv() {
    float h = hue_;
    // A non-finite hue becomes 0 so the reduction loops below always end.
    if (!std::isfinite(h)) h = 0.0f;
    // Bounded reduction; the loop forms are kept exact for ordinary angles.
    if (h >= 360.0f || h < 0.0f) {
        // fmod brings a huge angle into (-360, 360) so each loop runs at most once; smaller angles
        // are stepped by 360, e.g. -30 becomes 330 and 720 becomes 0.
        if (std::fabs(h) > 1.0e6f) h = std::fmod(h, 360.0f);
        while (h >= 360.0f) h -= 360.0f;
        while (h < 0.0f) h += 360.0f;
    }
    float s = ColorHSV::ClampSaturation(saturation_);
    float v = ColorHSV::ClampBrightness(value_);

    // e is the hue in sixths of the circle (h / 60), and its integer part picks the sector; 330
    // gives e ≈ 5.5, sector 5.
    float e = h * 0.016666668f;
    int sector = static_cast<int>(e);
    if (sector > 5) sector = 5;  // rounding just below 360 must not leave the hexagon
    float x[3];
    switch (sector) {
    case 0: x[0] = 65535.0f; x[1] = e * 65535.0f; x[2] = 0.0f; break;
    case 1: x[0] = (2.0f - e) * 65535.0f; x[1] = 65535.0f; x[2] = 0.0f; break;
    case 2: x[0] = 0.0f; x[1] = 65535.0f; x[2] = (e - 2.0f) * 65535.0f; break;
    case 3: x[0] = 0.0f; x[1] = (4.0f - e) * 65535.0f; x[2] = 65535.0f; break;
    case 4: x[0] = (e - 4.0f) * 65535.0f; x[1] = 0.0f; x[2] = 65535.0f; break;
    default: x[0] = 65535.0f; x[1] = 0.0f; x[2] = (6.0f - e) * 65535.0f; break;
    }
    // w is the white share left by saturation and f the value fraction: each channel moves toward
    // 65535 by w, is scaled by f and rounded. For 330/100/100, w is 0 and blue (6 - 5.5000004) ×
    // 65535 ≈ 32767.47 rounds to 32767.
    float w = 1.0f - s * 0.01f;
    float f = v * 0.01f;
    int out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<int>((x[i] + (65535.0f - x[i]) * w) * f + 0.5f);
    red_ = out[0];
    green_ = out[1];
    blue_ = out[2];
}

void ColorValue::RgbFromCmyk() {
    auto clamp16 = [](int v) { return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); };
    // Integer inks outside 0..65535 are clamped before they become 16-bit record fields.
    WRGBColor rgb(WCMYKColor(clamp16(cyan_), clamp16(magenta_), clamp16(yellow_), clamp16(black_)));
    red_ = rgb.red;
    green_ = rgb.green;
    blue_ = rgb.blue;
}

void ColorValue::UpdateRGB() {
    if (form_ == FormHSV) RgbFromHsv();
    else if (form_ == FormCMYK) RgbFromCmyk();
}

void ColorValue::UpdateHSV() {
    if (form_ == FormHSV) return;
    // The HSV view of a CMYK colour is taken through RGB, so this also refreshes the RGB cache.
    if (form_ == FormCMYK) RgbFromCmyk();
    ColorHSV hsv = ColorHSV::FromRGB(red_, green_, blue_);
    hue_ = hsv.hue;
    saturation_ = hsv.saturation;
    value_ = hsv.value;
}

void ColorValue::UpdateCMYK() {
    if (form_ == FormCMYK) return;
    if (form_ == FormHSV) RgbFromHsv();
    auto clamp16 = [](int v) { return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); };
    WCMYKColor c = WCMYKColor::FromRGB(clamp16(red_), clamp16(green_), clamp16(blue_));
    cyan_ = c.cyan;
    magenta_ = c.magenta;
    yellow_ = c.yellow;
    black_ = c.black;
}

// ---- colour arithmetic -----------------------------------------------------

void RgbToYcc(int r, int g, int b, int& y, int& dr, int& db) {
    // The weights sum to 256, so white stays 65535 after the shift; dr and db are signed.
    y = (76 * r + 151 * g + 29 * b) >> 8;
    dr = r - y;
    db = b - y;
}

namespace {
int Clamp16(int v) { return v >= 65535 ? 65535 : (v <= 0 ? 0 : v); }
constexpr double kPi = 3.141592653589;
}  // namespace

void YccToRgb(int y, int dr, int db, int& r, int& g, int& b) {
    // The division truncates toward zero, so db -1 with dr 0 gives t = 0 and green equals luma;
    // each channel is then clamped to 0..65535.
    int t = (47 * db + 130 * dr) / 256;
    r = Clamp16(y + dr);
    g = Clamp16(y - t);
    b = Clamp16(y + db);
}

void RgbToLumaChromaHue(int r, int g, int b, int& hue, int& luma, int& chroma) {
    int y, dr, db;
    RgbToYcc(r, g, b, y, dr, db);
    luma = y;
    double x = db / 65535.0;
    double yy = dr / 65535.0;
    chroma = static_cast<int>(std::sqrt(x * x + yy * yy) * 65535.0);
    int d = static_cast<int>(std::atan2(yy, x) * 180.0 / kPi * 100.0);
    // A negative angle gets enough whole turns to land in 0..35999: -727 gets one turn and becomes
    // 35273.
    if (d < 0) d += 36000 * ((35999 - d) / 36000);
    else if (d >= 36000) d %= 36000;
    hue = d;
}

void LumaChromaHueToRgb(int hue, int luma, int chroma, int& r, int& g, int& b) {
    double a = hue * kPi / 18000.0;
    int dr = static_cast<int>(chroma * std::sin(a));
    int db = static_cast<int>(chroma * std::cos(a));
    YccToRgb(luma, dr, db, r, g, b);
}

namespace {

struct SqrtTables {
    std::uint16_t wide[8192];
    std::uint8_t narrow[256];
    SqrtTables() {
        for (int i = 0; i < 8192; ++i)
            wide[i] = static_cast<std::uint16_t>(std::sqrt(i / 8191.0) * 65535.0);
        for (int i = 0; i < 256; ++i)
            narrow[i] = static_cast<std::uint8_t>(std::sqrt(i / 255.0) * 255.0);
    }
};

const SqrtTables& SqrtTablesOnce() {
    static const SqrtTables tables;
    return tables;
}

// Negating in unsigned arithmetic gives INT_MIN a defined magnitude.
unsigned AbsU(int v) { return v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v); }

unsigned Square16(int v) {
    // Only the low 16 bits of the magnitude count. The square shifted down 16 is at most 65534;
    // adding t >> 15 lifts the upper half by one, so 65535 squares to 65535.
    unsigned u = AbsU(v) & 0xFFFFu;
    unsigned t = (u * u) >> 16;
    return (t + (t >> 15)) & 0xFFFFu;
}

}  // namespace

int Magnitude16(int a, int b) {
    unsigned s = Square16(a) + Square16(b);
    // A sum above the scale is clamped; otherwise s >> 3 maps 0..65535 onto the 8192 slots, e.g.
    // (65535, 0) reads slot 8191, which holds 65535.
    if (s > 65535) return 65535;
    return SqrtTablesOnce().wide[s >> 3];
}

int Magnitude8(int a, int b) {
    unsigned ua = AbsU(a) & 0xFFu;
    unsigned ub = AbsU(b) & 0xFFu;
    // Only the low byte of each magnitude counts; the integer division rescales the squared length
    // to 0..255, e.g. (30, 40) gives 2500 / 255 = 9 and narrow[9] = 47.
    unsigned s = (ua * ua + ub * ub) / 255;
    if (s > 255) return 255;
    return SqrtTablesOnce().narrow[s];
}

}  // namespace VQ

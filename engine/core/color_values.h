#pragma once
// Small colour records shared by the engine and the user interface (16 bits
// per channel), the colour value of the colour dialogs (RGB, HSV and CMYK
// views of one colour) and a few colour arithmetic routines.

#include <cstdint>

namespace VQ {

// One 32-bit colour reference: red in the low byte, then green, then blue.
struct PackedRGB {
    std::uint32_t value = 0;

    PackedRGB() = default;
    PackedRGB(unsigned red, unsigned green, unsigned blue)
        : value((red & 0xFFu) | (green & 0xFFu) << 8 | (blue & 0xFFu) << 16) {}

    std::uint8_t Red() const { return static_cast<std::uint8_t>(value); }
    std::uint8_t Green() const { return static_cast<std::uint8_t>(value >> 8); }
    std::uint8_t Blue() const { return static_cast<std::uint8_t>(value >> 16); }
};

struct WCMYKColor;

struct WRGBColor {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t opacity = 0xFFFF;

    WRGBColor() = default;
    WRGBColor(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a = 0xFFFF)
        : red(r), green(g), blue(b), opacity(a) {}
    // Widens each byte by 257 so that 0xFF becomes 0xFFFF exactly.
    explicit WRGBColor(PackedRGB c)
        : red(static_cast<std::uint16_t>(c.Red() * 257)),
          green(static_cast<std::uint16_t>(c.Green() * 257)),
          blue(static_cast<std::uint16_t>(c.Blue() * 257)) {}
    // Through the colour-management tables; the fifth ink component becomes the opacity.
    explicit WRGBColor(const WCMYKColor& c);

    bool operator==(const WRGBColor&) const = default;
};

struct WCMYKColor {
    std::uint16_t cyan = 0;
    std::uint16_t magenta = 0;
    std::uint16_t yellow = 0;
    std::uint16_t black = 0;
    std::uint16_t fifth = 0xFFFF;

    WCMYKColor() = default;
    explicit WCMYKColor(std::uint16_t all) : cyan(all), magenta(all), yellow(all), black(all) {}
    WCMYKColor(std::uint16_t c, std::uint16_t m, std::uint16_t y, std::uint16_t k,
               std::uint16_t f = 0xFFFF)
        : cyan(c), magenta(m), yellow(y), black(k), fifth(f) {}

    // The inks of an RGB colour through the colour-management tables.
    static WCMYKColor FromRGB(std::uint16_t red, std::uint16_t green, std::uint16_t blue);

    bool operator==(const WCMYKColor&) const = default;
};

// A colour's channel values in the mode of a layer: gray or index one value,
// RGB three, CMYK four.
struct ChannelValues {
    static constexpr int kMax = 4;

    std::int32_t count = 0;
    std::uint16_t values[kMax] = {0, 0, 0, 0};

    // Returns the position used, or -1 when the list is already full.
    int Add(std::uint16_t v);
    void SetRGB(const WRGBColor& c);
    void SetSingle(std::uint16_t v);
    void Fill(int n, std::uint16_t v);
    std::uint16_t* At(int i) { return &values[i]; }
    const std::uint16_t* At(int i) const { return &values[i]; }

    ChannelValues& operator=(const ChannelValues& o);
    ChannelValues() = default;
    ChannelValues(const ChannelValues& o) { *this = o; }
};

struct ColorHSV {
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;

    static float ClampSaturation(float s);
    static float ClampBrightness(float v);
    static ColorHSV FromRGB(int red, int green, int blue);
};

// The colour edited by the colour dialogs. One form is current; the others
// are caches recomputed from it by every getter.
class ColorValue {
public:
    enum Form : std::int32_t { FormRGB = 0, FormHSV = 1, FormCMYK = 2, FormRGBAlt = 3 };

    ColorValue(int red, int green, int blue);

    void SetRGB(int red, int green, int blue);
    void SetHSV(float hue, float saturation, float value);
    void SetCMYK(int cyan, int magenta, int yellow, int black);

    int GetForm() const { return form_; }
    int GetRed();
    int GetGreen();
    int GetBlue();
    int Luminance();
    float GetHue();
    float GetSaturation();
    float GetBrightness();
    int GetCyan();
    int GetMagenta();
    int GetYellow();
    int GetBlack();

    void UpdateRGB();
    void UpdateHSV();
    void UpdateCMYK();

private:
    void RgbFromHsv();
    void RgbFromCmyk();

    std::int32_t form_ = FormRGB;
    std::int32_t red_ = 0, green_ = 0, blue_ = 0;
    float hue_ = -1.0f, saturation_ = -1.0f, value_ = -1.0f;
    std::int32_t cyan_ = -1, magenta_ = -1, yellow_ = -1, black_ = -1;
};

// Luma and colour differences on the 16-bit scale.
void RgbToYcc(int r, int g, int b, int& y, int& dr, int& db);
void YccToRgb(int y, int dr, int db, int& r, int& g, int& b);
// Hue in hundredths of a degree (0..35999), luma and chroma on the 16-bit scale.
void RgbToLumaChromaHue(int r, int g, int b, int& hue, int& luma, int& chroma);
void LumaChromaHueToRgb(int hue, int luma, int chroma, int& r, int& g, int& b);
// Table-driven vector lengths, clamped to the top of the scale.
int Magnitude16(int a, int b);
int Magnitude8(int a, int b);

}  // namespace VQ

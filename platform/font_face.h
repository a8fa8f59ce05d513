#pragma once
// A font chosen by face name and height, on FreeType and fontconfig, with
// the meanings the engine expects: height > 0 is the cell height (ascent +
// descent), height < 0 the em height, 0 a default; glyph codes are CP932
// (lead byte x 256 + trail byte); glyph images are 1-bit rows padded to 4
// bytes; outlines come in the native TrueType record form with y up. Face
// names stored in documents (CP932 bytes) are resolved through the
// program's fontconfig file (resources/fontconfig) to the IPAex fonts, or
// Noto CJK. "@face" gives the face's vertical glyph forms, turned as an
// at-sign face comes from GDI.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct GlyphImage {
    std::int32_t width = 0;   // black-box width
    std::int32_t height = 0;  // black-box height
    std::int32_t stride = 0;  // ((width + 31) >> 5) << 2
    std::int32_t originX = 0;
    std::int32_t originY = 0;  // top of the black box above the baseline
    std::int32_t advance = 0;
    std::vector<std::uint8_t> bits;  // stride x height bytes, most significant bit first
};

struct FontMetrics {
    std::int32_t height = 0;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
};

class FontFace {
public:
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Null when no font file at all can be found or loaded.
    static std::unique_ptr<FontFace> Create(std::string_view faceCp932, std::int32_t height, bool italic,
                                            bool bold);

    // False when the font has no glyph for the code.
    bool GetGlyphImage(std::uint32_t code, GlyphImage& out);
    // Bytes of the native outline (empty for a blank glyph) and the cell
    // advance; false when the font has no glyph for the code.
    bool GetNativeOutline(std::uint32_t code, std::vector<std::uint8_t>& out, float& advance);
    FontMetrics Metrics() const { return metrics_; }
    // Whether the font the face name resolves to covers Japanese. A name
    // that is not installed (nor bound by an alias) still answers false,
    // though its glyphs are drawn from a Japanese font.
    bool IsJapanese() const { return japanese_; }
    // The font file glyphs are drawn from.
    const std::string& File() const { return file_; }
    // The font's glyph for a code (its vertical form for an at-sign face); 0 for none.
    std::uint32_t GlyphIndex(std::uint32_t code);
    // Advance and cell height of a CP932 text, character by character.
    void MeasureText(std::string_view cp932, std::int32_t& width, std::int32_t& height);

private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    FontMetrics metrics_;
    bool japanese_ = false;
    std::string file_;
};

// The fontconfig file loaded at start-up; empty when none was found.
std::string FontConfigurationFile();

// Whether a font family of exactly this name (CP932) is installed.
bool FontFamilyExists(std::string_view faceCp932);

// The code's character as a Unicode scalar, or 0 when CP932 has none.
char32_t Cp932CodeToUnicode(std::uint32_t code);

// The bold form of 1-bit rows: every set pixel also sets its right
// neighbour, a byte's lowest bit carrying into the next byte's highest.
void EmboldenRows(std::uint8_t* bits, std::int64_t rows, std::int32_t stride);

// Splits CP932 text into character codes (lead byte x 256 + trail byte).
std::vector<std::uint32_t> Cp932Codes(std::string_view cp932);

}  // namespace platform

#pragma once
// The per-character form of text formatting: a character code with every
// attribute the formatting records can set, and a set-mask saying which of
// them are meaningful. Copies are deep: a style owns its font name and its
// four paints.

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/core/paint_value.h"
#include "engine/core/vq_string.h"
#include "engine/vector/color_w16.h"

class CharStyle {
public:
    // Set-mask bits; each matches the formatting record kinds that set it.
    enum : std::int32_t {
        MaskColor = 0x1,
        MaskOpacity = 0x2,
        MaskItalic = 0x4,
        MaskFontName = 0x8,
        MaskSize = 0x10,
        MaskSpacing = 0x20,
        MaskBold = 0x40,
        MaskUnderline = 0x80,
        MaskEdge = 0x100,
        MaskShadow = 0x200,
        MaskLeading = 0x400,
        MaskFontBody = 0x800,
        MaskAll = -1,
    };

    CharStyle();
    CharStyle(const CharStyle& other);
    CharStyle(CharStyle&& other) noexcept;
    CharStyle& operator=(const CharStyle& other);
    CharStyle& operator=(CharStyle&& other) noexcept;
    ~CharStyle();

    // The defaults, colours aside (those stay as they are).
    void Reset();
    // Becomes a constructed record with the source's character code and the
    // attributes the mask selects; set-mask -1, no measured sizes.
    void CopyMasked(const CharStyle& source, std::int32_t mask);

    // Each sets a colour and drops that colour's paint.
    void SetTextColor(const ColorW16& color);
    void SetEdgeColor(const ColorW16& color);
    void SetShadowColor(const ColorW16& color);
    void SetUnderlineColor(const ColorW16& color);
    // Each takes over a paint (or none) in place of the old one.
    void SetTextPaint(VQ::PaintValue* paint);
    void SetEdgePaint(VQ::PaintValue* paint);
    void SetShadowPaint(VQ::PaintValue* paint);
    void SetUnderlinePaint(VQ::PaintValue* paint);

    // Neither paint and equal colours, or both paints and equal paints.
    static bool SameColor(const VQ::PaintValue* paintA, const VQ::PaintValue* paintB,
                          const ColorW16& colorA, const ColorW16& colorB);

    // Same code, same set-mask and equal attributes wherever the mask is set
    // (the underline second value and the shadow second offset are not
    // compared).
    bool Equals(const CharStyle& other) const;
    bool operator!=(const CharStyle& other) const { return !Equals(other); }
    // Keeps in the set-mask only the attributes both records share (the
    // shadow third value is not compared).
    void IntersectMask(const CharStyle& other);

    std::uint16_t code = 0;
    std::uint16_t opacity = 0xFFFF;
    ColorW16 textColor;
    VQ::PaintValue* textPaint = nullptr;
    std::uint8_t italic = 0;
    VQ::String fontName;  // no buffer: no name
    float size = 30.0f;
    float spacing = 0.0f;  // pixels added after the character
    std::int32_t measuredHeight = 0;
    std::int32_t measuredWidth = 0;
    float leading = 0.0f;
    std::uint8_t fontBody = 1;
    std::uint8_t boldOn = 0;
    float boldStrength = 0.0f;  // fraction of the size
    std::uint8_t underlineOn = 0;
    float underlineThickness = 0.0f;
    std::int32_t underlineSecond = 0;
    std::uint8_t edgeOn = 0;
    float edgeWidth = 0.0f;
    std::uint8_t shadowOn = 0;
    float shadowFirst = 0.0f;  // horizontal, fraction of the size
    float shadowSecond = 0.0f;  // vertical, fraction of the size
    std::int32_t shadowThird = 0;
    ColorW16 edgeColor;
    ColorW16 shadowColor;
    ColorW16 underlineColor;
    VQ::PaintValue* edgePaint = nullptr;
    VQ::PaintValue* shadowPaint = nullptr;
    VQ::PaintValue* underlinePaint = nullptr;
    std::int32_t setMask = MaskAll;

private:
    void FreePaints();
    void CopyFrom(const CharStyle& other);
    void CopyPlainFields(const CharStyle& other);
};

// The default font face (VQ::Texts::FontMsMincho).
extern const char* const kDefaultCharStyleFont;

// Assignment of style arrays replaces the content whatever the counts:
// element-wise when they match, else the storage is rebuilt (an empty source
// empties the array).
template <>
inline VQ::Array<CharStyle>& VQ::Array<CharStyle>::operator=(const Array<CharStyle>& other) {
    if (this == &other) return *this;
    if (count_ == other.count_) {
        for (std::int32_t i = 0; i < count_; ++i) data_[i] = other.data_[i];
        growStep_ = other.growStep_;
    } else if (other.count_ == 0) {
        Free();
        growStep_ = other.growStep_;
    } else {
        CopyFrom(other);
    }
    return *this;
}

// Operations on arrays of styles: the measuring, caret and range work of the
// styled text box and the text dialogs.
namespace CharStyles {

using StyleArray = VQ::Array<CharStyle>;

// Empties the array and fills it with copies of the source (capacity =
// count, grow step copied).
void CopyFrom(StyleArray& styles, const StyleArray& source);
// Measures every character in its font through the host.
void Measure(StyleArray& styles);
// Rebuilds the array from copies of the source restricted to the mask.
void AssignMasked(StyleArray& styles, const StyleArray& source, std::int32_t mask);
std::int32_t MaxHeight(const StyleArray& styles);
std::int32_t TotalWidth(const StyleArray& styles);
// The caret index for a click at offset x.
std::int32_t IndexAtX(const StyleArray& styles, std::int32_t x);
// (sum of the widths before index, 0).
VQ::TmpPoint<std::int32_t> OffsetOf(const StyleArray& styles, std::int32_t index);
// Removes the records between two indices given in either order.
void RemoveRange(StyleArray& styles, std::int32_t from, std::int32_t to);
// The style at a caret (equal indices) or common to a selection; a negative
// index means the count. The output's code is 0.
void GetStyleAt(const StyleArray& styles, std::int32_t from, std::int32_t to, CharStyle& out);
// Copies opacity, colour, italic, font name, size and spacing, as far as the
// style's mask sets them, onto the records of a range.
void ApplyStyle(StyleArray& styles, std::int32_t from, std::int32_t to, const CharStyle& style);

}  // namespace CharStyles

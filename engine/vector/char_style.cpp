/*
 * Keeps one character's style: a record that owns its font name and up to four optional paints,
 * plus plain fields whose set-mask says which of them count. Copying makes every owned copy before
 * it overwrites anything, and a move hands the paint pointers over and leaves the source with
 * none. Equals, IntersectMask and CopyMasked read the mask bits group by group, so a cleared bit
 * hides its fields from comparison and from copying. The CharStyles functions work on whole
 * arrays: Measure fills each style's measured size from the global font and glyph queries, and the
 * width sums, caret lookups, range removal and range style reads and writes depend on those
 * measured widths and on clamped indices.
 */
#include "engine/vector/char_style.h"

#include <algorithm>
#include <utility>

#include "engine/core/core_texts.h"
#include "engine/core/msvc_runtime.h"
#include "engine/core/vq_global.h"
#include "engine/vector/paint_comparison.h"
#include "engine/vector/text_codes.h"

using VQ::PaintValue;

// Reset assigns this font name, so every fresh or reset style starts with it.
const char* const kDefaultCharStyleFont = VQ::Texts::FontMsMincho;

namespace {

// Deep copy, so the two styles never share a paint; a null paint stays null.
PaintValue* CopyPaint(const PaintValue* paint) { return paint ? new PaintValue(*paint) : nullptr; }

// The new paint becomes owned by the slot. The equality check stops the slot from deleting a paint
// that it is being handed again.
void ReplacePaint(PaintValue*& slot, PaintValue* paint) {
    if (slot == paint) return;
    delete slot;
    slot = paint;
}

// Font names match regardless of letter case, both in comparisons and in intersections.
bool SameName(const VQ::String& a, const VQ::String& b) {
    return VQ::FStroke::SameTextNoCase(a.Data(), b.Data());
}

// Grey level 0, used as the starting colour of all four colour fields.
ColorW16 Black() {
    ColorW16 c;
    c.SetGrey(0);
    return c;
}

}  // namespace

// ---- record ------------------------------------------------------------------

CharStyle::CharStyle()
    : textColor(Black()), edgeColor(Black()), shadowColor(Black()), underlineColor(Black()) {
    // The constructor sets the colours, because Reset leaves them alone; Reset fills in everything
    // else, including a full mask.
    Reset();
}

CharStyle::CharStyle(const CharStyle& other) { CopyFrom(other); }

// Goes through move assignment, which frees this record's paints first and then takes the other
// record's pointers.
CharStyle::CharStyle(CharStyle&& other) noexcept { *this = std::move(other); }

CharStyle& CharStyle::operator=(const CharStyle& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

// Each paint pointer is swapped out for null, so the moved-from record's destructor deletes
// nothing that this record now owns.
CharStyle& CharStyle::operator=(CharStyle&& other) noexcept {
    if (this == &other) return *this;
    FreePaints();
    CopyPlainFields(other);
    fontName = std::move(other.fontName);
    textPaint = std::exchange(other.textPaint, nullptr);
    edgePaint = std::exchange(other.edgePaint, nullptr);
    shadowPaint = std::exchange(other.shadowPaint, nullptr);
    underlinePaint = std::exchange(other.underlinePaint, nullptr);
    return *this;
}

// Every field but the font name and the four paints, which own storage.
void CharStyle::CopyPlainFields(const CharStyle& other) {
    code = other.code;
    opacity = other.opacity;
    textColor = other.textColor;
    italic = other.italic;
    size = other.size;
    spacing = other.spacing;
    measuredHeight = other.measuredHeight;
    measuredWidth = other.measuredWidth;
    leading = other.leading;
    fontBody = other.fontBody;
    boldOn = other.boldOn;
    boldStrength = other.boldStrength;
    underlineOn = other.underlineOn;
    underlineThickness = other.underlineThickness;
    underlineSecond = other.underlineSecond;
    edgeOn = other.edgeOn;
    edgeWidth = other.edgeWidth;
    shadowOn = other.shadowOn;
    shadowFirst = other.shadowFirst;
    shadowSecond = other.shadowSecond;
    shadowThird = other.shadowThird;
    edgeColor = other.edgeColor;
    shadowColor = other.shadowColor;
    underlineColor = other.underlineColor;
    setMask = other.setMask;
}

CharStyle::~CharStyle() { FreePaints(); }

// The slots end up null, so a second call, or the destructor after Reset, deletes nothing twice.
void CharStyle::FreePaints() {
    ReplacePaint(textPaint, nullptr);
    ReplacePaint(edgePaint, nullptr);
    ReplacePaint(shadowPaint, nullptr);
    ReplacePaint(underlinePaint, nullptr);
}

void CharStyle::CopyFrom(const CharStyle& other) {
    // The copies are made first, so that a failed allocation leaves this record whole.
    PaintValue* paints[4] = {CopyPaint(other.textPaint), nullptr, nullptr, nullptr};
    try {
        paints[1] = CopyPaint(other.edgePaint);
        paints[2] = CopyPaint(other.shadowPaint);
        paints[3] = CopyPaint(other.underlinePaint);
        fontName = other.fontName;
    } catch (...) {
        for (PaintValue* p : paints) delete p;
        throw;
    }
    // Only now, with every allocation done, are fields overwritten. From here on nothing
    // allocates, and each old paint is deleted as its copy takes the slot.
    CopyPlainFields(other);
    ReplacePaint(textPaint, paints[0]);
    ReplacePaint(edgePaint, paints[1]);
    ReplacePaint(shadowPaint, paints[2]);
    ReplacePaint(underlinePaint, paints[3]);
}

// The four colours are not touched here. A reset record keeps whatever colours it had, with no
// paint overriding them.
void CharStyle::Reset() {
    // Paints are dropped too: a reset record owning none keeps none hidden.
    FreePaints();
    // The defaults are a 30-unit size, full opacity (0xFFFF), no spacing or leading, and every
    // mask bit set.
    code = 0;
    opacity = 0xFFFF;
    italic = 0;
    fontName.Assign(kDefaultCharStyleFont);
    size = 30.0f;
    spacing = 0.0f;
    measuredHeight = 0;
    measuredWidth = 0;
    leading = 0.0f;
    fontBody = 1;
    boldOn = 0;
    boldStrength = 0.0f;
    underlineOn = 0;
    underlineThickness = 0.0f;
    underlineSecond = 0;
    edgeOn = 0;
    edgeWidth = 0.0f;
    shadowOn = 0;
    shadowFirst = 0.0f;
    shadowSecond = 0.0f;
    shadowThird = 0;
    setMask = MaskAll;
}

// The result starts from a default record, so an unmasked group takes the default values and not
// this record's old ones. The code is always copied, and the mask of the result stays the default
// full mask, not the mask that was passed in. Example: mask = MaskSize copies only the size, and
// the font name returns to the default face.
void CharStyle::CopyMasked(const CharStyle& source, std::int32_t mask) {
    CharStyle built;
    built.code = source.code;
    if (mask & MaskColor) {
        built.textColor = source.textColor;
        built.textPaint = CopyPaint(source.textPaint);
    }
    if (mask & MaskOpacity) built.opacity = source.opacity;
    if (mask & MaskItalic) built.italic = source.italic;
    if (mask & MaskFontName) built.fontName = source.fontName;
    if (mask & MaskSize) built.size = source.size;
    if (mask & MaskSpacing) built.spacing = source.spacing;
    if (mask & MaskLeading) built.leading = source.leading;
    if (mask & MaskFontBody) built.fontBody = source.fontBody;
    if (mask & MaskBold) {
        built.boldOn = source.boldOn;
        built.boldStrength = source.boldStrength;
    }
    if (mask & MaskUnderline) {
        built.underlineOn = source.underlineOn;
        built.underlineThickness = source.underlineThickness;
        built.underlineSecond = source.underlineSecond;
        built.underlineColor = source.underlineColor;
        built.underlinePaint = CopyPaint(source.underlinePaint);
    }
    if (mask & MaskEdge) {
        built.edgeOn = source.edgeOn;
        built.edgeWidth = source.edgeWidth;
        built.edgeColor = source.edgeColor;
        built.edgePaint = CopyPaint(source.edgePaint);
    }
    if (mask & MaskShadow) {
        built.shadowOn = source.shadowOn;
        built.shadowFirst = source.shadowFirst;
        built.shadowSecond = source.shadowSecond;
        built.shadowThird = source.shadowThird;
        built.shadowColor = source.shadowColor;
        built.shadowPaint = CopyPaint(source.shadowPaint);
    }
    *this = std::move(built);
}

// Setting a plain colour drops the paint, because SameColor lets any paint take precedence over
// the colour.
void CharStyle::SetTextColor(const ColorW16& color) {
    textColor = color;
    ReplacePaint(textPaint, nullptr);
}
void CharStyle::SetEdgeColor(const ColorW16& color) {
    edgeColor = color;
    ReplacePaint(edgePaint, nullptr);
}
void CharStyle::SetShadowColor(const ColorW16& color) {
    shadowColor = color;
    ReplacePaint(shadowPaint, nullptr);
}
void CharStyle::SetUnderlineColor(const ColorW16& color) {
    underlineColor = color;
    ReplacePaint(underlinePaint, nullptr);
}
void CharStyle::SetTextPaint(PaintValue* paint) { ReplacePaint(textPaint, paint); }
void CharStyle::SetEdgePaint(PaintValue* paint) { ReplacePaint(edgePaint, paint); }
void CharStyle::SetShadowPaint(PaintValue* paint) { ReplacePaint(shadowPaint, paint); }
void CharStyle::SetUnderlinePaint(PaintValue* paint) { ReplacePaint(underlinePaint, paint); }

// When either side has a paint, the colours are ignored and the paints alone decide. Without
// paints the colours decide. So a painted and an unpainted style never match by colour.
bool CharStyle::SameColor(const PaintValue* paintA, const PaintValue* paintB, const ColorW16& colorA,
                          const ColorW16& colorB) {
    if (paintA || paintB) return VQ::FStroke::SamePaint(paintA, paintB);
    return colorA == colorB;
}

// The code and the mask must match exactly. After that, only the groups whose bits are set are
// compared, so two styles with the same mask can differ freely in fields outside it.
bool CharStyle::Equals(const CharStyle& o) const {
    if (code != o.code || setMask != o.setMask) return false;
    const std::int32_t m = setMask;
    if ((m & MaskColor) && !SameColor(textPaint, o.textPaint, textColor, o.textColor)) return false;
    if ((m & MaskOpacity) && opacity != o.opacity) return false;
    if ((m & MaskItalic) && italic != o.italic) return false;
    if ((m & MaskFontBody) && fontBody != o.fontBody) return false;
    if ((m & MaskFontName) && !SameName(fontName, o.fontName)) return false;
    if ((m & MaskSize) && size != o.size) return false;
    if ((m & MaskSpacing) && spacing != o.spacing) return false;
    if ((m & MaskLeading) && leading != o.leading) return false;
    if ((m & MaskBold) && (boldOn != o.boldOn || boldStrength != o.boldStrength)) return false;
    if ((m & MaskUnderline) &&
        (underlineOn != o.underlineOn || underlineThickness != o.underlineThickness ||
         !SameColor(underlinePaint, o.underlinePaint, underlineColor, o.underlineColor)))
        return false;
    if ((m & MaskEdge) && (edgeOn != o.edgeOn || edgeWidth != o.edgeWidth ||
                           !SameColor(edgePaint, o.edgePaint, edgeColor, o.edgeColor)))
        return false;
    if ((m & MaskShadow) &&
        (shadowOn != o.shadowOn || shadowFirst != o.shadowFirst || shadowThird != o.shadowThird ||
         !SameColor(shadowPaint, o.shadowPaint, shadowColor, o.shadowColor)))
        return false;
    return true;
}

// Bits that either side lacks are dropped first. Then each group whose values differ loses its
// bit, whatever the bit was before. Repeating this over a selection leaves only the groups that
// are shared by all of it.
void CharStyle::IntersectMask(const CharStyle& o) {
    setMask &= o.setMask;
    auto clearIf = [this](bool differs, std::int32_t bit) {
        if (differs) setMask &= ~bit;
    };
    clearIf(!SameColor(textPaint, o.textPaint, textColor, o.textColor), MaskColor);
    clearIf(opacity != o.opacity, MaskOpacity);
    clearIf(italic != o.italic, MaskItalic);
    clearIf(fontBody != o.fontBody, MaskFontBody);
    clearIf(!SameName(fontName, o.fontName), MaskFontName);
    clearIf(size != o.size, MaskSize);
    clearIf(spacing != o.spacing, MaskSpacing);
    clearIf(leading != o.leading, MaskLeading);
    clearIf(boldOn != o.boldOn || boldStrength != o.boldStrength, MaskBold);
    clearIf(underlineOn != o.underlineOn || underlineThickness != o.underlineThickness ||
                underlineSecond != o.underlineSecond ||
                !SameColor(underlinePaint, o.underlinePaint, underlineColor, o.underlineColor),
            MaskUnderline);
    clearIf(edgeOn != o.edgeOn || edgeWidth != o.edgeWidth ||
                !SameColor(edgePaint, o.edgePaint, edgeColor, o.edgeColor),
            MaskEdge);
    clearIf(shadowOn != o.shadowOn || shadowFirst != o.shadowFirst || shadowSecond != o.shadowSecond ||
                !SameColor(shadowPaint, o.shadowPaint, shadowColor, o.shadowColor),
            MaskShadow);
}

// ---- arrays of styles --------------------------------------------------------

namespace CharStyles {

namespace {

// A negative index means the count; every index stays within the array.
std::int32_t ClampIndex(const StyleArray& styles, std::int32_t index) {
    if (index < 0 || index > styles.Count()) return styles.Count();
    return index;
}

}  // namespace

// The old contents are cleared before assigning, so the array ends up with exactly the source's
// styles.
void CopyFrom(StyleArray& styles, const StyleArray& source) {
    styles.RemoveAll();
    styles = source;
}

// Each style selects its own font at its size (the 3 and false are passed through unexplained) and
// asks for the advance of its code. The height and width are stored in the style for the width
// sums and caret lookups below. Measure must run before those, or they read stale values.
void Measure(StyleArray& styles) {
    for (CharStyle& s : styles) {
        const std::int32_t height = VQ::TruncToInt(s.size);
        VQ::VQGlobal::SelectFont(s.fontName.Data(), height, s.italic != 0, 3, false);
        std::int32_t advance = 0;
        // A glyph that cannot be made takes no room but its spacing.
        if (!VQ::VQGlobal::GetGlyphBitmap(s.code, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &advance))
            advance = 0;
        // Example: advance 20 with spacing -30 gives extra -16, since at most 16 of the 20 can be
        // taken back, so the width is 4. With spacing -10 the width is 10.
        std::int32_t extra = VQ::TruncToInt(s.spacing);
        // Negative spacing may take back at most four fifths of the advance.
        if (extra < 0)
            extra = static_cast<std::int32_t>(
                -std::min<std::int64_t>(-std::int64_t{extra}, std::int64_t{advance} * 8 / 10));
        s.measuredHeight = height;
        // The sum is done in 64 bits and then narrowed back to 32 bits.
        s.measuredWidth = static_cast<std::int32_t>(std::int64_t{advance} + extra);
    }
}

// The masked copies are built in a separate array first, and the target is emptied only after all
// of them exist. Unmasked groups take defaults, as described for CopyMasked.
void AssignMasked(StyleArray& styles, const StyleArray& source, std::int32_t mask) {
    StyleArray built;
    built.Reserve(source.Count());
    for (const CharStyle& s : source) {
        CharStyle copy;
        copy.CopyMasked(s, mask);
        built.Add(copy);
    }
    styles.RemoveAll();
    for (CharStyle& s : built) styles.Add(s);
}

std::int32_t MaxHeight(const StyleArray& styles) {
    std::int32_t best = 0;
    for (const CharStyle& s : styles) best = std::max(best, s.measuredHeight);
    return best;
}

std::int32_t TotalWidth(const StyleArray& styles) {
    std::int32_t sum = 0;
    for (const CharStyle& s : styles) sum += s.measuredWidth;
    return sum;
}

// Returns the caret index nearest to x, with each glyph split at half its width. Example with
// widths 10 and 20: x=4 gives 0, x=5 gives 1, x=19 gives 1, and x=20 or more gives 2, the count.
std::int32_t IndexAtX(const StyleArray& styles, std::int32_t x) {
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < styles.Count(); ++i) {
        const std::int32_t width = styles[i].measuredWidth;
        if (x < sum + width / 2) return i;
        sum += width;
    }
    return styles.Count();
}

// The x offset of the caret before the index, clamped into 0..count; y is always 0.
VQ::TmpPoint<std::int32_t> OffsetOf(const StyleArray& styles, std::int32_t index) {
    const std::int32_t end = std::clamp(index, 0, styles.Count());
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < end; ++i) sum += styles[i].measuredWidth;
    return {sum, 0};
}

// The ends may come in either order and are clamped. Example with five styles and (3, 1): styles 3
// and 4 move down to 1 and 2, then the last two slots are removed.
void RemoveRange(StyleArray& styles, std::int32_t from, std::int32_t to) {
    const std::int32_t a = std::clamp(std::min(from, to), 0, styles.Count());
    const std::int32_t b = std::clamp(std::max(from, to), 0, styles.Count());
    const std::int32_t gone = b - a;
    if (gone == 0) return;
    // Moves hand over the owned names and paints without copying them.
    for (std::int32_t i = a; i + gone < styles.Count(); ++i) styles[i] = std::move(styles[i + gone]);
    for (std::int32_t k = 0; k < gone; ++k) styles.RemoveAt(styles.Count() - 1);
}

// When the two ends are equal, this gives the style of the character before the caret (the first
// character at index 0, or defaults for an empty array) with a full mask. For a range it starts
// from the first character and clears the bits of opacity, colour, italic, font name, size and
// spacing wherever a later character differs. The code is always zeroed.
void GetStyleAt(const StyleArray& styles, std::int32_t from, std::int32_t to, CharStyle& out) {
    const std::int32_t i = ClampIndex(styles, from);
    const std::int32_t j = ClampIndex(styles, to);
    if (i == j) {
        if (styles.IsEmpty())
            out = CharStyle();
        else
            out = styles[i == 0 ? 0 : i - 1];
        out.setMask = CharStyle::MaskAll;
    } else {
        const std::int32_t a = std::min(i, j);
        const std::int32_t b = std::max(i, j);
        out = styles[a];
        for (std::int32_t k = a + 1; k < b; ++k) {
            const CharStyle& s = styles[k];
            if (s.opacity != out.opacity) out.setMask &= ~CharStyle::MaskOpacity;
            if (s.textColor != out.textColor) out.setMask &= ~CharStyle::MaskColor;
            if (s.italic != out.italic) out.setMask &= ~CharStyle::MaskItalic;
            if (!SameName(s.fontName, out.fontName)) out.setMask &= ~CharStyle::MaskFontName;
            if (s.size != out.size) out.setMask &= ~CharStyle::MaskSize;
            if (s.spacing != out.spacing) out.setMask &= ~CharStyle::MaskSpacing;
        }
    }
    out.code = 0;
}

// Both ends are clamped, and equal ends change nothing. Only these six fields are written; any
// other bit in the style's mask has no effect here.
void ApplyStyle(StyleArray& styles, std::int32_t from, std::int32_t to, const CharStyle& style) {
    const std::int32_t i = ClampIndex(styles, from);
    const std::int32_t j = ClampIndex(styles, to);
    const std::int32_t m = style.setMask;
    for (std::int32_t k = std::min(i, j); k < std::max(i, j); ++k) {
        CharStyle& s = styles[k];
        if (m & CharStyle::MaskOpacity) s.opacity = style.opacity;
        if (m & CharStyle::MaskColor) s.textColor = style.textColor;
        if (m & CharStyle::MaskItalic) s.italic = style.italic;
        if (m & CharStyle::MaskFontName) s.fontName = style.fontName;
        if (m & CharStyle::MaskSize) s.size = style.size;
        if (m & CharStyle::MaskSpacing) s.spacing = style.spacing;
    }
}

}  // namespace CharStyles

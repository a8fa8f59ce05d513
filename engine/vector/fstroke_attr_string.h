#pragma once
// The text attribute: turns a unit into text. Its characters and formatting
// are a list of formatting records; the unit's outline is the path the text
// follows, or its mesh the frame the text is warped through.

#include <cstdint>

#include "engine/core/aligned_buffer.h"
#include "engine/core/array.h"
#include "engine/core/vq_string.h"
#include "engine/vector/char_style.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/render_stroke.h"
#include "engine/vector/text_fit_metrics.h"

namespace VQ::FStroke {

class AttrString : public Attr {
public:
    enum : std::int32_t { AlignLeft = 0, AlignCentre = 1, AlignRight = 2, AlignJustified = 3 };
    enum : std::int32_t { DirectionHorizontal = 0, DirectionVertical = 3 };

    // An empty text; its size is measured on the first Extent.
    explicit AttrString(std::int32_t alignment = AlignLeft, std::int32_t direction = DirectionHorizontal);
    AttrString(ARCBase& archive, Basis* owner);
    ~AttrString() override;

    std::int32_t Kind() const override { return KindAttrString; }
    bool IsText() const override { return true; }
    void Write(ARCBase& archive) override;

    // Copies records, alternate text and data block; the change mask starts
    // over at -1 and the attribute extension data is not carried over.
    AttrString* Clone() const override;
    // This text followed by the other's records.
    Attr* CloneMerged(const Attr& other) const override;
    Attr* CloneTransformed(const AttrTransform& transform) const override;
    bool UpdateSize() override;
    TmpRect<float> BoundsOver(const OutlinePolygons& outline) const override;
    TmpRect<float> AdjustBounds(const TmpRect<float>& rect) const override;

    // The laid-out width and height, measured when needed; false when no
    // valid size is known (the outputs are left alone).
    bool Extent(float& width, float& height);
    // Empties the array and fills it with one style per character.
    void ExpandToChars(Array<CharStyle>& styles) const;
    // The characters of every run as multi-byte text.
    void GetText(String& out) const;
    // Measures the text as one line; returns the character count. Each
    // output may be null.
    std::int32_t Measure(float* width, float* height, float* advanceTotal) const;

    // Sets the alternate text (null or "" clears it); a text inside a layer
    // makes the layer redraw.
    void SetAlternateText(const char* text);
    const String& AlternateText() const { return alternateText_; }

    bool IsVertical() const { return direction >= 3 && direction <= 5; }

    // Owned, in text order.
    Array<Fat*> records{16, 16};
    // Kept for the records' owner; not filled here. Owned.
    Array<Fat*> secondRecords{16, 16};
    std::int32_t alignment = AlignLeft;
    std::int32_t direction = DirectionHorizontal;
    std::int32_t further1 = 0;
    std::int32_t further2 = 0;
    std::int32_t changeMask = -1;
    // Copied and stored, never read here.
    AlignedBuffer<char> dataBlock;

private:
    void ReadBody(ARCBase& archive);
    void FreeRecords();

    String alternateText_;
};

Base* ReadAttrString(ARCBase& archive, Basis* owner);

// Rewrites a text's record list from a style: the style's masked fields
// become records at the front, replacing the records they override. With a
// new text (multi-byte) the characters are replaced too. With fontCheck, a
// Japanese text whose font is not a Japanese font gets the default Japanese
// proportional font, and fontReplaced (when given) says so.
void ListFromStyle(AttrString& text, const CharStyle& style, const char* newText, bool fontCheck,
                   bool* fontReplaced);

// The receiver of the text layout that only measures its lines.
class RenderStrokeForCalcDimension : public RenderStroke {
public:
    // Once per line: index, layout box, line length, largest size, leading,
    // ascent and descent of the line.
    void BeginLine(RenderContext context, std::int32_t line, const TmpRect<float>& box, float length,
                   float largestSize, float largestLeading, float largestAscent, float largestDescent) override;
    void BeginLine(std::int32_t line, const TmpRect<float>& box, float length, float largestSize,
                   float largestLeading, float largestAscent, float largestDescent) {
        BeginLine(0, line, box, length, largestSize, largestLeading, largestAscent, largestDescent);
    }

    float largestLength = 0.0f;
    float total = 0.0f;
    float lastLeading = 0.0f;
    float lastDescent = 0.0f;
};

// The text layout that sizes a text: lays it out without drawing and reports
// each line to the receiver. Until the layout installs itself, a text is
// sized as one measured line.
using TextSizeLayout = void (*)(AttrString& text, RenderStrokeForCalcDimension& receiver);

inline TextSizeLayout& InstalledTextSizeLayout() {
    static TextSizeLayout layout = nullptr;
    return layout;
}

// The text-fit measurer the Bezier unit uses.
bool MeasureTextForFit(Attr& text, TextFitMetrics& out);

// The font a Japanese text falls back to (VQ::Texts::FontMsPMincho).
extern const char* const kJapaneseFallbackFont;

}  // namespace VQ::FStroke

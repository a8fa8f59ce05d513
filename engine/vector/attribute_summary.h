#pragma once
// The text settings that selected units have in common, and the carrier of
// new settings to apply to them. The set-mask of `style` is the summary's
// mask: bits 0x1 to 0x800 are the character settings, the bits below name
// the summary's own fields.

#include <cstdint>
#include <vector>

#include "engine/core/aligned_buffer.h"
#include "engine/vector/char_style.h"

namespace VQ::FStroke {

class AttributeSummary {
public:
    enum : std::int32_t {
        MaskDataBlocks = 0x800000,
        MaskShapeMode = 0x1000000,
        MaskDirection = 0x2000000,
        MaskVerticalAlign = 0x4000000,
        MaskHorizontalAlign = 0x8000000,
        // The character settings that change a text's size.
        MaskSizeChanging = CharStyle::MaskFontName | CharStyle::MaskSize | CharStyle::MaskSpacing |
                           CharStyle::MaskLeading,
    };
    enum : std::uint8_t { ShapeStraight = 0, ShapeAlongPath = 1, ShapeFree = 2 };

    // The character defaults, own fields 0, no data blocks.
    AttributeSummary() = default;
    explicit AttributeSummary(const CharStyle& from) : style(from) {}

    std::int32_t Mask() const { return style.setMask; }
    bool Has(std::int32_t bits) const { return (style.setMask & bits) != 0; }

    // Keeps in the mask only what both summaries share.
    void IntersectMask(const AttributeSummary& other) {
        style.IntersectMask(other.style);
        if (horizontalAlign != other.horizontalAlign) style.setMask &= ~MaskHorizontalAlign;
        if (verticalAlign != other.verticalAlign) style.setMask &= ~MaskVerticalAlign;
        if (direction != other.direction) style.setMask &= ~MaskDirection;
        if (shapeMode != other.shapeMode) style.setMask &= ~MaskShapeMode;
    }

    CharStyle style;
    std::int32_t horizontalAlign = 0;
    std::int32_t verticalAlign = 0;
    std::int32_t direction = 0;
    std::uint8_t shapeMode = 0;
    std::vector<AlignedBuffer<char>> dataBlocks;
};

}  // namespace VQ::FStroke

#pragma once
// One character's outline as closed chains of cubic Bezier segments in 16.16
// fixed-point glyph coordinates (y down from the top of the character cell),
// the form the 3D text renderer extrudes.

#include <cstdint>
#include <span>
#include <vector>

namespace platform {
class FontFace;
}

namespace VQ {

// A point in 16.16 fixed point: 65536 is one pixel of the font.
struct CPOINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const CPOINT&, const CPOINT&) = default;
};

// One contour: the start, then three points (control, control, end) per
// segment; a straight piece P -> Q is stored P, P, Q, Q. The closing piece
// back to the start is implied.
using CPOINTS = std::vector<CPOINT>;

struct FontGlyph {
    std::vector<CPOINTS> contours;
    void Clear() { contours = {}; }
};

// The character cell: (0, 0, width << 16, height << 16).
struct GlyphCell {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A - (A - B) / 3 per coordinate with the division truncating toward zero:
// the point a third of the way from a to b.
CPOINT ThirdPoint(CPOINT a, CPOINT b);

// Turns native outline records (y up, 16.16; see platform/glyph_outline.h)
// into contours, each point (x, ascent - y). Line records add P, P, Q per
// point; quadratic records become cubic segments of the clamped uniform
// B-spline over the current point and the record's points; cubic records
// (fonts with cubic outlines) are taken as they are. 1 on success; 0 with the
// glyph emptied for a record of another type or one that overruns the bytes.
int ConvertGlyphRecords(std::span<const std::uint8_t> native, std::int32_t ascentFixed, FontGlyph& glyph);

// The outline of a character code (lead byte x 256 + trail byte for a
// double-byte character) in the font, and its cell. A character without an
// outline (a space) succeeds with no contours. 0 on failure, glyph empty.
int GetGlyphPolygons(platform::FontFace& font, std::uint16_t code, FontGlyph& glyph, GlyphCell& cell);

}  // namespace VQ

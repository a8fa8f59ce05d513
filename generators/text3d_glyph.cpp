/*
 * Converts a font's native outline records into the cubic contours of FontGlyph, and fetches those
 * records for one character code. Each record is a 16-byte header (byte size, type, start point)
 * followed by parts made of a 16-bit type, a 16-bit point count and 8-byte points. Every value is
 * assembled little-endian byte by byte. Points are flipped from y-up to y-down against the ascent.
 * Each part appends its cubic triples after the contour's last point, so that point must already
 * be present.
 */
#include "generators/text3d_glyph.h"

#include <string>

#include "platform/font_face.h"
#include "platform/glyph_outline.h"

namespace VQ {

namespace text3d_glyph {

std::uint16_t U16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t I32At(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                     (std::uint32_t{p[3]} << 24));
}

// 64-bit on the way: a hostile record may hold any 32-bit values.
std::int32_t Third(std::int32_t a, std::int32_t b) {
    // For example, a 0 and b 10 give 3, and a 0 and b -10 give -3, truncating toward zero.
    return static_cast<std::int32_t>(std::int64_t{a} + (std::int64_t{b} - a) / 3);
}
CPOINT Half(CPOINT a, CPOINT b) {
    return {static_cast<std::int32_t>((std::int64_t{a.x} + b.x) / 2),
            static_cast<std::int32_t>((std::int64_t{a.y} + b.y) / 2)};
}

struct Walker {
    std::int32_t ascent;
    CPOINT At(const std::uint8_t* p) const {
        // y becomes the ascent minus the record's y, so with ascent 10 << 16 a record y of 10 <<
        // 16 lands at 0, the top of the cell.
        return {I32At(p), static_cast<std::int32_t>(std::int64_t{ascent} - I32At(p + 4))};
    }
};

void AddLines(CPOINTS& c, const std::uint8_t* p, int count, const Walker& w) {
    for (int i = 0; i < count; ++i) {
        const CPOINT q = w.At(p + 8 * i);
        // c.back() is the previous end, so the contour must not be empty here; ConvertGlyphRecords
        // pushes the start point before any part.
        c.push_back(c.back());
        c.push_back(q);
        c.push_back(q);
    }
}

void AddQSpline(CPOINTS& c, const std::uint8_t* p, int count, const Walker& w) {
    if (count < 1) return;
    const CPOINT s = c.back();
    const CPOINT e = w.At(p + 8 * (count - 1));
    // Every quadratic control point is split into the points a third of the way toward its
    // neighbours. Each cubic ends at the midpoint between the third before it and the third after
    // it, and the last cubic ends at the record's final point.
    CPOINT q = w.At(p);
    c.push_back(ThirdPoint(s, q));
    CPOINT prev = ThirdPoint(q, s);
    c.push_back(prev);
    for (int k = 1; k <= count - 2; ++k) {
        const CPOINT r = w.At(p + 8 * k);
        const CPOINT k1 = ThirdPoint(q, r);
        c.push_back(Half(prev, k1));
        c.push_back(k1);
        prev = ThirdPoint(r, q);
        c.push_back(prev);
        q = r;
    }
    const CPOINT k1 = ThirdPoint(q, e);
    c.push_back(Half(prev, k1));
    c.push_back(k1);
    c.push_back(ThirdPoint(e, q));
    c.push_back(e);
}

void AddCubic(CPOINTS& c, const std::uint8_t* p, int count, const Walker& w) {
    // Points are taken three at a time, so a count that is not a multiple of three leaves the last
    // one or two points unused.
    for (int i = 0; i + 2 < count; i += 3)
        for (int j = 0; j < 3; ++j) c.push_back(w.At(p + 8 * (i + j)));
}

}  // namespace text3d_glyph

CPOINT ThirdPoint(CPOINT a, CPOINT b) { return {text3d_glyph::Third(a.x, b.x), text3d_glyph::Third(a.y, b.y)}; }

int ConvertGlyphRecords(std::span<const std::uint8_t> native, std::int32_t ascentFixed, FontGlyph& glyph) {
    using namespace text3d_glyph;
    const Walker w{ascentFixed};
    int result = 1;
    std::size_t at = 0;
    while (at < native.size()) {
        const std::uint8_t* h = native.data() + at;
        const std::size_t left = native.size() - at;
        // Fewer than 16 bytes cannot hold a header, so a trailing fragment fails the whole glyph
        // rather than being skipped.
        if (left < 16) {
            result = 0;
            break;
        }
        const auto cb = static_cast<std::uint32_t>(I32At(h));
        // The record size must cover at least its header and stay within what is left, so at += cb
        // advances and never passes the end.
        if (static_cast<std::uint32_t>(I32At(h + 4)) != platform::kOutlinePolygon || cb < 16 || cb > left) {
            result = 0;
            break;
        }
        CPOINTS& contour = glyph.contours.emplace_back();
        contour.push_back(w.At(h + 8));
        std::size_t c = 16;
        while (c < cb) {
            // A part header needs four bytes, which is checked before type and count are read.
            if (cb - c < 4) {
                result = 0;
                break;
            }
            const std::uint16_t type = U16At(h + c);
            const std::size_t count = U16At(h + c + 2);
            // count is at most 65535, so count * 8 cannot overflow. For example, a part claiming 3
            // points needs 28 bytes from c.
            if (count * 8 > cb - c - 4) {
                result = 0;
                break;
            }
            const std::uint8_t* points = h + c + 4;
            if (type == platform::kOutlineLine) {
                AddLines(contour, points, static_cast<int>(count), w);
            } else if (type == platform::kOutlineQSpline) {
                AddQSpline(contour, points, static_cast<int>(count), w);
            } else if (type == platform::kOutlineCSpline) {
                AddCubic(contour, points, static_cast<int>(count), w);
            } else {
                // An unknown type sets result but does not leave the inner loop; the remaining
                // parts are still parsed before the break below.
                result = 0;
            }
            c += 4 + count * 8;
        }
        if (!result) break;
        at += cb;
    }
    // Any failure discards every contour, including those built from earlier well-formed records.
    if (!result) glyph.Clear();
    return result;
}

int GetGlyphPolygons(platform::FontFace& font, std::uint16_t code, FontGlyph& glyph, GlyphCell& cell) {
    glyph.Clear();
    std::string bytes;
    // The code is split back into bytes for measuring, lead byte first; a code up to 0xFF sends
    // one byte.
    if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    std::int32_t width = 0, height = 0;
    font.MeasureText(bytes, width, height);
    // Width and height become 16.16 through an unsigned shift; width 12 gives 12 << 16 = 786432.
    cell = {0, 0, static_cast<std::int32_t>(static_cast<std::uint32_t>(width) << 16),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(height) << 16)};
    std::vector<std::uint8_t> native;
    float advance = 0;
    // No glyph, or no outline (a space): nothing to draw, and no failure.
    if (!font.GetNativeOutline(code, native, advance) || native.empty()) return 1;
    // The ascent is shifted into 16.16 as well, to match the fixed-point y it is subtracted from.
    const auto ascent = static_cast<std::int32_t>(static_cast<std::uint32_t>(font.Metrics().ascent) << 16);
    return ConvertGlyphRecords(native, ascent, glyph);
}

}  // namespace VQ

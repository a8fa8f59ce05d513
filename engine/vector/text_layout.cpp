/*
 * Lays styled text out line by line for a RenderStroke, mapping outlines through a mesh when one
 * is set. LayoutText walks the text's records, and LineCollector folds style records into a
 * running LayoutChar and string records into host-measured characters. Each finished line goes to
 * LayoutLine, which measures and aligns it and, when drawing, emits style changes and outlines.
 * The shared Layout carries the pen and the selected font across lines. RenderMeshUnit points the
 * receiver at a mesh unit's quad or patches first, with AlternateTextScope swapping in an
 * alternate text and restoring the unit afterwards.
 */
#include "engine/vector/text_layout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core_texts.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "engine/layers/geometry/quad_mapping.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/mesh_patch.h"

namespace VQ::FStroke {

namespace {

using FPoint = TmpPoint<float>;

// A size of a damaged record must not reach the host as an overflowing integer.
std::int32_t LayoutFontHeight(float size) {
    // NaN and infinities give 0; other sizes are clamped to ±65535 and truncated, so 1e30 gives
    // 65535 and 20.7 gives 20.
    if (!std::isfinite(size)) return 0;
    return static_cast<std::int32_t>(std::clamp(size, -65535.0f, 65535.0f));
}

// One character with the whole style it was collected under, copied from the collector's running
// style. The defaults are what a text without style records gets, such as size 100 and full
// opacity.
struct LayoutChar {
    float size = 100.0f;
    float spacing = 0.0f;
    float advance = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    float leading = 0.0f;
    std::uint8_t italic = 0;
    FatColorValue color;
    const char* faceName = nullptr;
    std::uint16_t code = 0;
    std::uint16_t opacity = 0xFFFF;
    std::uint8_t bold = 0;
    std::uint8_t fontBody = 1;
    float boldWidth = 0.0f;
    std::uint8_t underline = 0;
    float underlineThickness = 0.0f;
    std::int32_t underlineValue2 = 0;
    FatColorValue underlineColor;
    std::uint8_t edge = 0;
    float edgeWidth = 0.0f;
    FatColorValue edgeColor;
    std::uint8_t shadow = 0;
    float shadowDx = 0.0f;
    float shadowDy = 0.0f;
    std::int32_t shadowValue3 = 0;
    FatColorValue shadowColor;
};

// The font the host has selected last.
struct Selected {
    std::string face;
    std::int32_t height = 0;
    bool italic = false;
    bool any = false;

    // The host is asked again only when the face, the integer height or italic changed. Sizes 20.2
    // and 20.7 both give height 20, so the second call is skipped.
    void Select(const char* f, float size, bool it) {
        const std::int32_t h = LayoutFontHeight(size);
        if (any && face == f && height == h && italic == it) return;
        face = f;
        height = h;
        italic = it;
        any = true;
        VQGlobal::SelectFont(f, h, it, 3, false);
    }
};

// State of one layout: pen is the baseline position carried from line to line, and selected
// remembers the host font across all lines.
struct Layout {
    RenderStroke& receiver;
    RenderContext context;
    const FPoint* offset;
    bool variant;
    bool draw;
    bool vertical;
    std::int32_t alignment;
    TmpRect<float> box;
    FPoint pen{0, 0};
    Selected selected{};
};

// Alpha is always sent as 0xFFFF; transparency reaches the receiver only through SetOpacity.
void ColorArgs(const FatColorValue& c, std::uint16_t (&rgba)[4]) {
    rgba[0] = c.components[0];
    rgba[1] = c.components[1];
    rgba[2] = c.components[2];
    rgba[3] = 0xFFFF;
}

FPoint UnitAxis(FPoint d) {
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // The negated test also catches NaN, so a zero, NaN or infinite length gives the y axis (0,
    // 1); (3, 4) gives (0.6, 0.8).
    if (!(len > 0.0f) || !std::isfinite(len)) return {0.0f, 1.0f};
    return {d.x / len, d.y / len};
}

// Inserts points into long steps so that the mesh bends them smoothly.
void Refine(TmpPolygon<float>& contour) {
    // Contours of fewer than two points are left alone. Otherwise every edge is considered,
    // including the closing one from the last point to the first.
    const std::int32_t n = contour.Count();
    if (n < 2) return;
    TmpPolygon<float> out(n * 2, 64);
    for (std::int32_t i = 0; i < n; ++i) {
        const FPoint a = contour[i];
        const FPoint b = contour[(i + 1) % n];
        out.Add(a);
        const float dx = std::fabs(b.x - a.x);
        const float dy = std::fabs(b.y - a.y);
        // An edge no longer than 2 in both x and y keeps just its start point; a NaN difference
        // also fails the test and is not split.
        if (!(dx > 2.0f || dy > 2.0f)) continue;
        const float larger = std::max(dx, dy);
        // Outlines far off the box would ask for millions of points; they
        // gain nothing from more than a few hundred.
        const int k = static_cast<int>(std::min(larger, 2048.0f)) / 2;
        // k is the capped larger difference halved in integers, giving k - 1 evenly spaced inner
        // points. A difference of 10 gives k = 5 and points at t = 0.2 to 0.8; 3 gives k = 1 and
        // none; 5000 gives k = 1024.
        for (int s = 1; s < k; ++s) {
            const float t = static_cast<float>(s) / static_cast<float>(k);
            out.Add({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    // The refined contour replaces the input, with its flag cleared.
    contour = out;
    contour.flag = 0;
}

// The largest measures of a line's characters and its length along the line.
struct LineMeasure {
    float size = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    float leading = 0.0f;
    float length = 0.0f;
};

LineMeasure MeasureLine(const std::vector<LayoutChar>& chars, const TextMetrics& metrics, float leading) {
    LineMeasure m;
    // An empty line still takes the font's metrics and the given leading, so blank lines advance
    // the pen.
    if (chars.empty()) {
        m.size = static_cast<float>(metrics.height);
        m.ascent = static_cast<float>(metrics.ascent);
        m.descent = static_cast<float>(metrics.descent);
        m.leading = leading;
        return m;
    }
    float largestAdvance = 0.0f;
    // The maxima start from the first character rather than from zero.
    m.size = chars[0].size;
    m.ascent = chars[0].ascent;
    m.descent = chars[0].descent;
    m.leading = chars[0].leading;
    float lastStep = 0.0f;
    for (const LayoutChar& c : chars) {
        m.size = std::max(m.size, c.size);
        m.ascent = std::max(m.ascent, c.ascent);
        m.descent = std::max(m.descent, c.descent);
        m.leading = std::max(m.leading, c.leading);
        largestAdvance = std::max(largestAdvance, c.advance);
        const float step = c.advance + c.spacing;
        lastStep = step;
        // Steps that spacing makes negative add nothing, as in DrawGlyph, which never moves the
        // pen backwards.
        m.length += std::max(0.0f, step);
    }
    // Spacing after the last character is not part of the line unless that step was negative.
    // Advances 10 and 10 with spacing 2 give 12 + 12 - 2 = 22; with spacing -15 both steps count 0
    // and nothing is taken off.
    if (lastStep >= 0.0f) m.length -= chars.back().spacing;
    // A line is never shorter than its widest character, so the -15 case above measures 10.
    m.length = std::max(m.length, largestAdvance);
    return m;
}

// Justified lines spread the room over the gaps (a single character is
// centred); returns where the line starts.
float Justify(std::vector<LayoutChar>& chars, float extent) {
    float advances = 0.0f;
    for (const LayoutChar& c : chars) advances += c.advance;
    // The extent is truncated to whole units, and a non-finite one counts as 0. Extent 100.7 with
    // three 20-wide characters leaves room 40.
    const float whole = std::isfinite(extent) ? std::trunc(extent) : 0.0f;
    const float room = whole - advances;
    // A single character is centred by returning half the room as the line's start; its spacing is
    // untouched.
    if (chars.size() == 1) return room / 2.0f;
    // The two gaps share the 40 as spacing 20. The last character gets it too, and MeasureLine
    // removes it again. Negative room yields negative spacing. Callers pass only non-empty lists,
    // so the divisor is at least 1 here.
    const float each = room / static_cast<float>(chars.size() - 1);
    for (LayoutChar& c : chars) c.spacing = each;
    return 0.0f;
}

// The text's x and y directions after the mesh or quad it is drawn through.
void GlyphAxes(const RenderStroke& r, FPoint& ax, FPoint& ay) {
    ax = {1, 0};
    ay = {0, 1};
    // A plain quad uses its edges from corner 0 to 1 and from 0 to 3, and a grid is sampled
    // through the middle of the unit square. Without either, the axes stay x and y.
    if (r.isPlainQuad) {
        ax = r.quadCorners[1] - r.quadCorners[0];
        ay = r.quadCorners[3] - r.quadCorners[0];
    } else if (r.meshGrid) {
        ax = r.MapUnitPoint(1.0f, 0.5f) - r.MapUnitPoint(0.0f, 0.5f);
        ay = r.MapUnitPoint(0.5f, 1.0f) - r.MapUnitPoint(0.5f, 0.0f);
    }
    ax = UnitAxis(ax);
    ay = UnitAxis(ay);
}

// A colour reaches the receiver when it changed and is an RGB one.
template <typename Setter>
void SendColor(bool first, const FatColorValue* before, const FatColorValue& now, Setter set) {
    // The first character always sends its colour and later ones only on change. Colours that are
    // not RGB are never sent, so the receiver keeps its previous one.
    if ((!first && *before == now) || now.kind != FatColorValue::KindRGB) return;
    std::uint16_t rgba[4];
    ColorArgs(now, rgba);
    set(rgba, now.paint);
}

// Tells the receiver what changed in the style since the previous character
// (everything for the first); the shadow offset follows the text's axes.
void SendStyle(Layout& L, const LayoutChar* prev, const LayoutChar& c, FPoint ax, FPoint ay, float largestDescent) {
    RenderStroke& r = L.receiver;
    const RenderContext ctx = L.context;
    const bool first = prev == nullptr;
    // Face names are compared by content, since each character points into the collector's own
    // strings.
    if (first || std::string(prev->faceName) != c.faceName) r.SetFontName(ctx, c.faceName);
    if (first || prev->spacing != c.spacing) r.SetCharSpace(ctx, c.spacing);
    if (first || prev->size != c.size) r.SetFontSize(ctx, c.size);
    SendColor(first, first ? nullptr : &prev->color, c.color,
              [&](const auto& rgba, auto paint) { r.SetColor(ctx, rgba, paint); });
    if (first || prev->opacity != c.opacity) r.SetOpacity(ctx, c.opacity);
    if (first || prev->italic != c.italic) r.SetItalic(ctx, c.italic != 0);
    if (first || prev->fontBody != c.fontBody) r.SetFontBody(ctx, c.fontBody != 0);
    if (first || prev->bold != c.bold || prev->boldWidth != c.boldWidth) r.SetBold(ctx, c.bold != 0, c.boldWidth);
    if (first || prev->edge != c.edge || prev->edgeWidth != c.edgeWidth) r.SetEdge(ctx, c.edge != 0, c.edgeWidth);
    if (first || prev->shadow != c.shadow || prev->shadowDx != c.shadowDx || prev->shadowDy != c.shadowDy ||
        prev->shadowValue3 != c.shadowValue3) {
        // The shadow's dx and dy are taken along the text's axes: with ax (0, 1) and ay (-1, 0),
        // dx 2 and dy 3 send (-3, 2).
        const FPoint o = FPoint{ax.x * c.shadowDx, ax.y * c.shadowDx} + FPoint{ay.x * c.shadowDy, ay.y * c.shadowDy};
        r.SetShadow(ctx, c.shadow != 0, o.x, o.y, c.shadowValue3);
    }
    // Underline is compared with the receiver's state, not the previous character, because
    // LayoutLine and DrawLineChars switch it off at each line's start and end.
    if (first || c.underline != r.underlineOn || c.underlineThickness != r.underlineThickness) {
        r.SetUnderline(ctx, c.underline != 0, c.underlineThickness, c.underlineValue2);
        // When the underline was off, its start is placed one largest descent below the pen's
        // baseline, or left of it in vertical lines.
        if (!r.underlineOn)
            r.underlineStart = L.vertical ? FPoint{L.pen.x - largestDescent, L.pen.y}
                                          : FPoint{L.pen.x, L.pen.y + largestDescent};
        r.underlineOn = c.underline;
        r.underlineThickness = c.underlineThickness;
    }
    SendColor(first, first ? nullptr : &prev->edgeColor, c.edgeColor,
              [&](const auto& rgba, auto paint) { r.SetEdgeColor(ctx, rgba, paint); });
    SendColor(first, first ? nullptr : &prev->shadowColor, c.shadowColor,
              [&](const auto& rgba, auto paint) { r.SetShadowColor(ctx, rgba, paint); });
    SendColor(first, first ? nullptr : &prev->underlineColor, c.underlineColor,
              [&](const auto& rgba, auto paint) { r.SetUnderlineColor(ctx, rgba, paint); });
}

// One character's outline at the pen, turned for vertical text and mapped
// through the mesh; the pen moves on by its advance.
void DrawGlyph(Layout& L, const LayoutChar& c, FPoint boxSize) {
    RenderStroke& r = L.receiver;
    // Outlines are mapped only when the receiver has a grid or a quad; otherwise they stay in
    // layout coordinates.
    const bool mapped = r.meshGrid || r.meshQuad;
    TmpPolyPolygon<float> contours(64, 64);
    float advance = 0.0f;
    VQGlobal::GetGlyphOutline(c.code, &contours, &advance, L.variant);
    // The underline end follows the pen by this glyph's advance along the line direction.
    r.underlineEnd = r.underlineStart;
    if (L.vertical) r.underlineEnd.y = L.pen.y + advance;
    else r.underlineEnd.x = L.pen.x + advance;
    for (TmpPolygon<float>& contour : contours) {
        // Vertical text turns each point a quarter turn, (x, y) to (-y, x), so a box corner at
        // (10, -16) goes to (16, 10).
        if (L.vertical)
            for (FPoint& p : contour) p = {-p.y, p.x};
        contour.Offset(L.pen);
        if (!mapped) continue;
        // Only grid-mapped, non-variant outlines get extra points, so their long straight edges
        // bend with the mesh.
        if (r.meshGrid && !L.variant) Refine(contour);
        for (FPoint& p : contour) {
            // Layout coordinates are divided by the box size to get unit coordinates; the offset
            // is added after mapping.
            p = r.MapUnitPoint(p.x / boxSize.x, p.y / boxSize.y);
            if (L.offset) p += *L.offset;
        }
    }
    // After the glyph is handed over, the pen moves by advance plus spacing, never backwards.
    r.AddGlyph(L.context, contours, c.opacity);
    (L.vertical ? L.pen.y : L.pen.x) += std::max(0.0f, advance + c.spacing);
}

void DrawLineChars(Layout& L, const std::vector<LayoutChar>& chars, const LineMeasure& m, float extent) {
    RenderStroke& r = L.receiver;
    float shift = 0.0f;
    // Centre and right alignment shift the pen by half or all of the spare length: extent 100 and
    // length 60 shift it by 20 or 40. A line longer than the extent shifts backwards. Left and
    // justified lines get no shift here.
    if (L.alignment == AttrString::AlignCentre) shift = (extent - m.length) * 0.5f;
    else if (L.alignment == AttrString::AlignRight) shift = extent - m.length;
    (L.vertical ? L.pen.y : L.pen.x) += shift;

    FPoint ax;
    FPoint ay;
    GlyphAxes(r, ax, ay);
    // The box's absolute width and height plus 1 are DrawGlyph's divisors, so a 0 x 0 box divides
    // by 1, not 0.
    const FPoint boxSize{std::fabs(L.box.x2 - L.box.x1) + 1.0f, std::fabs(L.box.y2 - L.box.y1) + 1.0f};
    const LayoutChar* prev = nullptr;
    for (const LayoutChar& c : chars) {
        SendStyle(L, prev, c, ax, ay, m.descent);
        // The host font is selected per character, after its style is sent and before its outline
        // is asked for.
        L.selected.Select(c.faceName, c.size, c.italic != 0);
        DrawGlyph(L, c, boxSize);
        prev = &c;
    }
    // An underline still on is closed, so it does not run into the next line.
    if (r.underlineOn) {
        r.SetUnderline(L.context, false, 0.0f, 0);
        r.underlineOn = 0;
    }
}

void LayoutLine(Layout& L, std::int32_t line, std::vector<LayoutChar>& chars, const TextMetrics& metrics,
                float leading) {
    RenderStroke& r = L.receiver;
    // The box and offset are set on the receiver again for each line.
    r.layoutBox = L.box;
    r.offset = L.offset ? *L.offset : FPoint{0, 0};
    const LineMeasure m = MeasureLine(chars, metrics, leading);

    const float extent = L.vertical ? L.box.y2 - L.box.y1 : L.box.x2 - L.box.x1;
    float start = 0.0f;
    // Justification applies only to non-empty lines, so Justify never divides by zero.
    if (L.alignment == AttrString::AlignJustified && !chars.empty()) start = Justify(chars, extent);
    if (!L.vertical) {
        L.pen.x = L.box.x1 + start;
        if (line == 0) L.pen.y = L.box.y1 + m.ascent;
    } else {
        L.pen.y = L.box.y1 + start;
        // Vertical lines start one ascent inside the box's right edge and move leftwards.
        if (line == 0) L.pen.x = L.box.x2 - m.ascent;
    }

    // Every line reaches BeginLine, drawn or not, so a measuring receiver sees each line's length
    // and measures.
    r.BeginLine(L.context, line, L.box, m.length, m.size, m.leading, m.ascent, m.descent);
    r.underlineOn = 0;
    if (L.draw && !chars.empty()) DrawLineChars(L, chars, m, extent);
    // Lines are ascent plus leading apart, without the descent: ascent 16 and leading 4 put the
    // next baseline 20 further on.
    const float step = m.ascent + m.leading;
    if (L.vertical) L.pen.x -= step;
    else L.pen.y += step;
}

// Gathers a text's characters line by line and lays each line out as it ends.
struct LineCollector {
    Layout& L;
    const AttrString& text;
    // Vertical text asks the host for the vertical forms of each face.
    std::string prefix;
    // A deque keeps every face string in place when more are added, so faceName pointers taken
    // earlier stay valid.
    std::deque<std::string> faces;
    LayoutChar style;
    bool fontChanged = true;
    TextMetrics metrics;
    std::int32_t line = 0;
    std::vector<LayoutChar> chars;
    bool afterCR = false;

    LineCollector(Layout& layout, const AttrString& t) : L(layout), text(t), prefix(layout.vertical ? "@" : "") {
        faces.push_back(prefix + Texts::FontMsMincho);
        // The default face carries the vertical prefix too.
        style.faceName = faces.back().c_str();
        chars.reserve(1000);
    }

    void AddString(const FatString& s) {
        const std::uint16_t* codes = s.Chars();
        if (!codes) return;
        // New metrics are read only after a font-changing record and only for a non-empty string.
        // The current style's font is selected first, so the host measures it.
        if (fontChanged && s.Length() > 0) {
            L.selected.Select(style.faceName, style.size, style.italic != 0);
            metrics = TextMetrics();
            VQGlobal::GetTextMetrics(&metrics);
            fontChanged = false;
        }
        for (const std::uint16_t* p = codes; *p; ++p) {
            float advance = 0.0f;
            // Only the advance is asked for; no outline is built here.
            VQGlobal::GetGlyphOutline(*p, nullptr, &advance, false);
            // Control codes below 32 are not laid out as characters but can still end a line.
            if (*p >= 32) {
                LayoutChar c = style;
                c.code = *p;
                c.advance = advance;
                c.ascent = static_cast<float>(metrics.ascent);
                c.descent = static_cast<float>(metrics.descent);
                chars.push_back(std::move(c));
            }
            const bool lf = *p == 10;
            // CR ends a line, and so does LF unless it directly follows CR, so "a\r\nb" gives two
            // lines. afterCR carries over from one string record to the next.
            if (*p == 13 || (lf && !afterCR)) EndLine();
            afterCR = *p == 13;
        }
    }

    void EndLine() {
        // The line is laid out with the latest metrics and leading, not those in force when its
        // characters were added.
        LayoutLine(L, line, chars, metrics, style.leading);
        chars.clear();
        ++line;
    }

    // A style record changes what the characters after it carry; the ones
    // that change the font's measures ask for new metrics.
    void AddStyle(const Fat& f) {
        // Records that affect the font's measures set fontChanged, so the next string reselects
        // the font and rereads metrics; colour records do not.
        switch (f.GetType()) {
            case FatTypeFontName:
                faces.push_back(prefix + static_cast<const FatFontName&>(f).name.Text());
                style.faceName = faces.back().c_str();
                fontChanged = true;
                break;
            case FatTypeCharSpace:
                // Justified text ignores spacing records because Justify computes the spacing
                // itself.
                if (text.alignment != AttrString::AlignJustified)
                    style.spacing = static_cast<const FatCharSpace&>(f).value;
                break;
            case FatTypeFontSize:
                style.size = static_cast<const FatFontSize&>(f).value;
                fontChanged = true;
                break;
            case FatTypeColor:
                style.color = static_cast<const FatColor&>(f).value;
                break;
            case FatTypeOpeque:
                style.opacity = static_cast<const FatOpeque&>(f).value;
                fontChanged = true;
                break;
            case FatTypeItalic:
                style.italic = static_cast<const FatItalic&>(f).value;
                fontChanged = true;
                break;
            case FatTypeLeading:
                style.leading = static_cast<const FatLeading&>(f).value;
                fontChanged = true;
                break;
            case FatTypeFontBody:
                style.fontBody = static_cast<const FatFontBody&>(f).value;
                fontChanged = true;
                break;
            default:
                AddDecoration(f);
                break;
        }
    }

    // Bold, underline, edge, shadow and their colours.
    void AddDecoration(const Fat& f) {
        switch (f.GetType()) {
            case FatTypeBold: {
                const auto& b = static_cast<const FatBold&>(f);
                style.bold = b.on;
                style.boldWidth = b.strength;
                fontChanged = true;
                break;
            }
            case FatTypeUnderLine: {
                const auto& u = static_cast<const FatUnderLine&>(f);
                style.underline = u.on;
                style.underlineThickness = u.thickness;
                style.underlineValue2 = u.second;
                fontChanged = true;
                break;
            }
            case FatTypeEdge: {
                const auto& e = static_cast<const FatEdge&>(f);
                style.edge = e.on;
                style.edgeWidth = e.width;
                fontChanged = true;
                break;
            }
            case FatTypeShadow: {
                const auto& s = static_cast<const FatShadow&>(f);
                style.shadow = s.on;
                style.shadowDx = s.first;
                style.shadowDy = s.second;
                style.shadowValue3 = s.third;
                fontChanged = true;
                break;
            }
            case FatTypeEdgeColor:
                style.edgeColor = static_cast<const FatColor&>(f).value;
                break;
            case FatTypeShadowColor:
                style.shadowColor = static_cast<const FatColor&>(f).value;
                break;
            case FatTypeUnderLineColor:
                style.underlineColor = static_cast<const FatColor&>(f).value;
                break;
            // Unknown record types change nothing.
            default:
                break;
        }
    }
};

}  // namespace

TmpPoint<float> RenderStroke::MapUnitPoint(float u, float v) const {
    float a = u;
    float b = v;
    // The unit point is first turned by sourceDirection. Value 1 maps (u, v) to (1 - v, u), 2 to
    // (1 - u, 1 - v), and any other non-zero value to (v, 1 - u). For example, (0.25, 0) in
    // direction 1 becomes (1, 0.25).
    switch (sourceDirection) {
        case 0:
            break;
        case 1:
            a = 1.0f - v;
            b = u;
            break;
        case 2:
            a = 1.0f - u;
            b = 1.0f - v;
            break;
        default:
            a = v;
            b = 1.0f - u;
            break;
    }
    // A grid with positive dimensions wins over a quad, and a quad needs at least four points.
    // With neither, the turned unit point is returned unchanged.
    if (meshGrid && meshCols > 0 && meshRows > 0) {
        MeshPatch::MapGridPoint(meshGrid, meshCols, meshRows, a, b);
        return {a, b};
    }
    if (meshQuad && meshQuad->Count() >= 4) {
        FPoint p{a, b};
        Array<FPoint> quad(4, 4);
        for (std::int32_t k = 0; k < 4; ++k) quad.Add((*meshQuad)[k]);
        QuadMapFromRect(p, TmpRect<float>(0, 0, 1, 1), quad);
        return p;
    }
    return {a, b};
}

void LayoutText(RenderStroke& receiver, const TmpRect<float>& box, Attr& attribute, RenderContext context,
                const TmpPoint<float>* offset, bool glyphVariant, bool draw) {
    // Attributes of any other kind make no calls on the receiver at all.
    if (attribute.Kind() != KindAttrString) return;
    auto* text = dynamic_cast<AttrString*>(&attribute);
    if (!text) return;
    Layout L{receiver, context, offset, glyphVariant, draw, text->IsVertical(), text->alignment, box};
    receiver.Begin(context);
    LineCollector lines(L, *text);
    // Records are taken in order: string records add characters and every other record changes the
    // running style. Null entries are skipped.
    for (const Fat* f : text->records) {
        if (!f) continue;
        if (f->GetType() == FatTypeString) lines.AddString(*static_cast<const FatString*>(f));
        else lines.AddStyle(*f);
    }
    // The characters after the last break form a final line, laid out even when empty. A text with
    // no breaks is one line, and one ending in CR gets an empty line after it.
    LayoutLine(L, lines.line, lines.chars, lines.metrics, lines.style.leading);
    receiver.End(context);
}

// While a mesh is drawn with its alternate text, the unit holds a temporary
// clone in slot 0, its points are moved and the layer's notifications are
// off; the receiver points at the mesh's local geometry. All of it is put
// back on every exit, also when the layout throws.
class AlternateTextScope {
public:
    AlternateTextScope(RenderStroke& receiver, UnitMesh& unit)
        : receiver_(receiver), unit_(unit), layer_(unit.owner), former_(unit.GetAttribute(0)) {}
    // Undoes what Swap did. The receiver's mesh pointers are cleared first because they point at
    // RenderMeshUnit's quad and patches, which are destroyed after this scope.
    ~AlternateTextScope() {
        receiver_.meshGrid = nullptr;
        receiver_.meshQuad = nullptr;
        receiver_.meshCols = 0;
        receiver_.meshRows = 0;
        receiver_.isPlainQuad = 0;
        // Flipping the saved point states moves the points back before the former attribute
        // returns to the slot.
        if (moved_) moved_->Flip();
        // A destructor must not throw, so a failure restoring the slot is swallowed.
        try {
            if (swapped_) unit_.SetAttr(former_, 0);
        } catch (...) {
            // The former attribute was a holder of the unit a moment ago.
        }
        // Notifications are restored only if Swap turned them off, and to the value saved then.
        if (layer_ && silenced_) layer_->notifyObjects = notify_;
    }
    AlternateTextScope(const AlternateTextScope&) = delete;
    AlternateTextScope& operator=(const AlternateTextScope&) = delete;

    // Puts the alternate text into slot 0 and fits the mesh to it.
    void Swap(AttrString& alternate) {
        // Notifications are silenced before the slot or the points change, so none of the
        // temporary edits are reported.
        if (layer_) {
            notify_ = layer_->notifyObjects;
            silenced_ = true;
            layer_->notifyObjects = 0;
        }
        swapped_ = true;  // set first: a failing SetAttr may have changed the slot
        unit_.SetAttr(&alternate, 0);
        auto saved = std::make_unique<UndoPtModify>();
        std::vector<Pt*> seen;
        // Each distinct point is saved once, even if the unit lists it in several places.
        for (int i = 0; i < unit_.PointCount(); ++i)
            if (Pt* p = unit_.GetPoint(i); p && std::find(seen.begin(), seen.end(), p) == seen.end()) {
                seen.push_back(p);
                saved->Add(p->SaveState());
            }
        // The saved states are kept before fitting, so the destructor still undoes the moves if
        // FitToText throws.
        moved_ = std::move(saved);
        delete unit_.FitToText(false, 0, true, 0.5f, 0.5f);
    }

private:
    RenderStroke& receiver_;
    UnitMesh& unit_;
    Basis* layer_;
    // The slot-0 attribute at construction, before any swap.
    Attr* former_;
    std::unique_ptr<Undo> moved_;
    std::uint8_t notify_ = 0;
    bool silenced_ = false;
    bool swapped_ = false;
};

void RenderMeshUnit(RenderStroke& receiver, UnitMesh& unit, Attr* attribute, RenderContext context,
                    const TmpPoint<float>* offset, bool glyphVariant) {
    // A null attribute draws nothing, and kinds other than text and bitmap are ignored.
    if (!attribute) return;
    if (attribute->Kind() == KindAttrString) {
        auto* text = dynamic_cast<AttrString*>(attribute);
        if (!text) return;
        // An alternate text is drawn in place of the text, in the mesh fitted
        // to it; both are put back afterwards. The clone outlives the scope
        // that puts the slot back.
        std::unique_ptr<AttrString> alternate;
        // quad and patches are declared before scope, so they are still alive when its destructor
        // clears the receiver's pointers to them.
        TmpPolygon<float> quad(4, 4);
        std::vector<MeshPatch> patches;
        AlternateTextScope scope(receiver, unit);
        if (!text->AlternateText().IsEmpty()) {
            // The alternate is a clone of the text, filled through ListFromStyle from the
            // alternate string with a default CharStyle. It is then swapped into the unit and laid
            // out instead of the text.
            alternate.reset(text->Clone());
            ListFromStyle(*alternate, CharStyle(), text->AlternateText().Text(), true, nullptr);
            scope.Swap(*alternate);
            text = alternate.get();
        }
        int columns = 0;
        int rows = 0;
        // A simple quad maps the text as 1 x 1; otherwise the patches form the grid. If there are
        // no patches, the text is laid out unmapped.
        if (unit.GetSimpleQuad(quad, nullptr)) {
            receiver.meshQuad = &quad;
            receiver.meshCols = 1;
            receiver.meshRows = 1;
        } else {
            patches = unit.BuildPatches(columns, rows, nullptr);
            if (!patches.empty()) {
                receiver.meshGrid = patches.data();
                receiver.meshCols = columns;
                receiver.meshRows = rows;
            }
        }
        // The quad and patches are built without the offset; DrawGlyph adds it after mapping.
        receiver.sourceDirection = unit.sourceDirection;
        receiver.isPlainQuad = unit.GetFrameCorners(receiver.quadCorners, 0) == 4 ? 1 : 0;
        float w = 0.0f;
        float h = 0.0f;
        // Nothing is laid out when the text reports no extent; otherwise the box runs from (0, 0)
        // to its width and height.
        if (text->Extent(w, h)) LayoutText(receiver, TmpRect<float>(0, 0, w, h), *text, context, offset, glyphVariant, true);
        return;
    }
    if (attribute->Kind() == KindAttrBitmap) {
        TmpPolygon<float> quad(4, 4);
        // Bitmaps take the offset into the quad or patches directly, and a mesh with no patches
        // draws nothing.
        if (unit.GetSimpleQuad(quad, offset)) {
            receiver.DrawBitmapMesh(context, nullptr, &quad, 1, 1, attribute);
            return;
        }
        int columns = 0;
        int rows = 0;
        std::vector<MeshPatch> patches = unit.BuildPatches(columns, rows, offset);
        if (!patches.empty()) receiver.DrawBitmapMesh(context, patches.data(), nullptr, columns, rows, attribute);
    }
}

void InstallTextLayout() {
    // Measuring only: an empty box, no offset and draw off. The receiver gets Begin, one BeginLine
    // per line and End, but no style or glyph calls.
    InstalledTextSizeLayout() = [](AttrString& text, RenderStrokeForCalcDimension& receiver) {
        LayoutText(receiver, TmpRect<float>(0, 0, 0, 0), text, 0, nullptr, false, false);
    };
}

}  // namespace VQ::FStroke

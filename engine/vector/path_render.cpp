/*
 * Paints one Bezier outline according to its attribute, with RenderPathAttribute choosing the
 * painter by the attribute's kind. A colour fills the flattened shape in one call, then strokes
 * each polygon separately: it flattens the polygon, snaps it to whole pixels when the receiver is
 * aliased, and fills the OffsetPolyline bands. A picture frame breaks each path into runs at
 * corners and spaces placements evenly along each run's sampled length. It then draws one rotated
 * quad per placement. Text flattens the first polygon only: PathWalker hands out each character's
 * origin and direction, and PathTextStyle applies the font records met between strings.
 * StrokeBandBounds and StrokeReach measure the stroke with the same side widths that RenderColour
 * paints with.
 */
#include "engine/vector/path_render.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/bezier.h"
#include "engine/core/core_texts.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/polyline_offset.h"
#include "engine/vector/vector_geometry.h"

namespace VQ::FStroke {

namespace {

using FPoint = TmpPoint<float>;

constexpr float kRenderPi = 3.14159265358979f;

// Every flattening in this file passes 16 as FlattenBezierPath's fourth argument, so callers
// choose only the tolerance and keepStraight.
void Flatten(const TmpPolygon<float>& path, TmpPolygon<float>& out, float tolerance, bool keepStraight) {
    FlattenBezierPath(path, out, tolerance, 16, keepStraight);
}

// ---- colour ----

// The line is stroked along this flattening of the outline.
void FlattenLine(const TmpPolygon<float>& path, TmpPolygon<float>& out) { Flatten(path, out, 5.0f, true); }

// floor rounds toward negative infinity, so 2.7 becomes 2 and -0.5 becomes -1: each point moves to
// the corner of the pixel that holds it.
void SnapToPixels(TmpPolygon<float>& flat) {
    for (FPoint& q : flat) q = {std::floor(q.x), std::floor(q.y)};
}

// Damaged or far-flung points would split every curve to the deepest level
// (millions of points) for a picture no label holds; such a path keeps the
// plain margin.
bool FlattensInBounds(const TmpPolygon<float>& path) {
    constexpr float kFar = 1e6f;
    // Written as a negated <= so that a NaN coordinate also fails the test and rejects the path.
    for (const FPoint& q : path)
        if (!(std::fabs(q.x) <= kFar && std::fabs(q.y) <= kFar)) return false;
    return true;
}

// An invalid band rectangle leaves bounds untouched. This happens when every point of the polyline
// is equal and ForEachBand emits no bands.
void UnionBands(TmpRect<float>& bounds, const TmpPolygon<float>& flat, float right, float left) {
    const TmpRect<float> r = OffsetPolylineBounds(flat, right, left);
    if (r.IsValid()) bounds.Union(r.Normalized());
}

// The fill uses tolerance 2 for the whole shape in a single call. The line uses tolerance 5, and
// each polygon's bands are filled in a call of their own.
void RenderColour(RenderStroke& r, const TmpPolyPolygon<float>& outline, AttrColor& a, RenderContext context) {
    if (a.fill) {
        TmpPolyPolygon<float> shape(8, 8);
        for (const TmpPolygon<float>& p : outline) {
            TmpPolygon<float> flat(64, 64);
            Flatten(p, flat, 2.0f, true);
            shape.Add(flat);
        }
        r.FillPolygons(context, shape, a.fill, a.opacity, 0);
    }
    if (!a.line) return;
    float right = 0.0f;
    float left = 0.0f;
    StrokeSideWidths(a, right, left);
    for (const TmpPolygon<float>& p : outline) {
        TmpPolygon<float> flat(64, 64);
        FlattenLine(p, flat);
        // Snapping comes after flattening, so the bands are offset from the pixel-corner polyline;
        // StrokeBandBounds measures both forms for this reason.
        if (r.aliased) SnapToPixels(flat);
        TmpPolyPolygon<float> bands(16, 16);
        OffsetPolyline(bands, flat, right, left);
        r.FillPolygons(context, bands, a.line, a.opacity, 1);
    }
}

// ---- picture frames ----

struct Segment {
    // Four cubic control points: p[0] and p[3] are the ends, p[1] and p[2] the handles.
    FPoint p[4];
};

// A picture's centre and the path's directions arriving (in) and leaving (out). The Set flags
// record which directions were measured, so PlaceRun can fill a placement's out from the next step
// of real length.
struct Placement {
    FPoint at;
    float in = 0.0f;
    float out = 0.0f;
    bool inSet = false;
    bool outSet = false;
};

// Returns an angle in radians in (-pi, pi]; coincident points give 0 instead of calling atan2(0,
// 0).
float Direction(FPoint a, FPoint b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
}

// remainder maps an angle difference into [-pi, pi] and fabs gives the size of the turn in [0,
// pi]. Example: 340 degrees becomes -20 degrees, then 20 degrees.
float Fold(float d) {
    d = std::fabs(std::remainder(d, 2.0f * kRenderPi));
    return d;
}

bool Same(FPoint a, FPoint b) { return a.x == b.x && a.y == b.y; }

// de Casteljau split at t = 0.5: the two halves trace the same curve, and m is the curve's point
// at half its parameter.
void SplitHalf(const Segment& s, Segment& first, Segment& second) {
    auto mid = [](FPoint a, FPoint b) { return FPoint{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; };
    const FPoint q1 = mid(s.p[0], s.p[1]);
    const FPoint m12 = mid(s.p[1], s.p[2]);
    const FPoint r2 = mid(s.p[2], s.p[3]);
    const FPoint q2 = mid(q1, m12);
    const FPoint r1 = mid(m12, r2);
    const FPoint m = mid(q2, r1);
    first = {{s.p[0], q1, q2, m}};
    second = {{m, r1, r2, s.p[3]}};
}

// Spaces pictures along the run's sampled polyline in n equal intervals, with n = trunc((length -
// pictureWidth/2) / step), raised to 1 when it is 0. Example: length 100, width 20, gap 5 gives
// step 25 and n = trunc(90 / 25) = 3, so targets fall at about 33.3, 66.7 and 100. A placement
// lands on the first sample that reaches its target, not on an interpolated point.
void PlaceRun(const std::vector<Segment>& run, bool firstRun, float pictureWidth, float step,
              std::vector<Placement>& placements) {
    TmpPolygon<float> samples(64, 64);
    double controlLength = 0;
    for (const Segment& s : run) controlLength += ControlPolygonLength(s.p);
    // One subdivision depth serves every segment of the run, chosen by BoundedBezierDepth from the
    // summed control-polygon length and the segment count, with 16 as the cap.
    const int depth = BoundedBezierDepth(controlLength, static_cast<int>(run.size()), 1.0f, 16);
    for (const Segment& s : run) {
        samples.Add(s.p[0]);
        SubdivideBezier(samples, s.p, 1.0f, depth, depth);
    }
    // The run's final end point is appended once, after every segment has added its start and its
    // subdivision points.
    if (!run.empty()) samples.Add(run.back().p[3]);
    float length = 0.0f;
    for (std::int32_t i = 1; i < samples.Count(); ++i) {
        const FPoint d = samples[i] - samples[i - 1];
        length += std::sqrt(d.x * d.x + d.y * d.y);
    }
    // A NaN or infinite length, which damaged points can produce, places nothing for this run.
    if (!std::isfinite(length)) return;
    const float fn = std::trunc((length - pictureWidth * 0.5f) / step);
    // A run shorter than half a picture width gets no pictures.
    if (fn < 0.0f) return;
    const float n = fn == 0.0f ? 1.0f : fn;
    // Only the first run gets a picture at its start. A later run begins where the one before
    // ended, and that point already received a placement as the earlier run's last sample.
    if (firstRun && samples.Count() > 2) {
        Placement p;
        p.at = samples[0];
        p.out = Direction(samples[0], samples[1]);
        p.outSet = true;
        placements.push_back(p);
    }
    const float each = length / n;
    float target = each;
    float walked = 0.0f;
    for (std::int32_t i = 1; i < samples.Count(); ++i) {
        const FPoint d = samples[i] - samples[i - 1];
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        walked += len;
        const float dir = Direction(samples[i - 1], samples[i]);
        // The previous placement takes its out direction from the first step longer than 0.001. A
        // zero-length step would otherwise give it direction 0.
        if (len > 0.001f && !placements.empty() && !placements.back().outSet) {
            placements.back().out = dir;
            placements.back().outSet = true;
        }
        // The last sample always gets a placement, even when rounding leaves walked just under
        // target, so every run that places anything ends with a picture at its end.
        if (walked >= target || i == samples.Count() - 1) {
            Placement p;
            p.at = samples[i];
            p.in = dir;
            p.inSet = true;
            placements.push_back(p);
            target += each;
        }
    }
}

// Whether the path turns by more than a twelfth of a turn where segment k
// starts, from the nearest earlier point that differs to the next one.
bool TurnsSharplyAt(const TmpPolygon<float>& path, int count, int k) {
    // Segment k starts at control point 3k. The search looks back at most three points, into the
    // previous segment (wrapping past index 0), and ahead at most three points within this
    // segment. If either side has no distinct point, the path is not treated as turning.
    const int here = 3 * k;
    const FPoint start = path[here];
    FPoint before = start;
    for (int back = 1; back <= 3; ++back) {
        int idx = here - back;
        if (idx < 0) idx += 3 * count;
        if (!Same(path[idx], start)) {
            before = path[idx];
            break;
        }
    }
    FPoint next = start;
    for (int m = 1; m < 4; ++m)
        if (!Same(path[here + m], start)) {
            next = path[here + m];
            break;
        }
    if (Same(before, start) || Same(next, start)) return false;
    return Fold(Direction(before, start) - Direction(start, next)) > kRenderPi / 6.0f;
}

// The path's segments in runs broken at corners; a curve turning more than
// the limit is halved and a run breaks between its halves (the first
// segment's first half goes to the end of a closed path's last run).
std::vector<std::vector<Segment>> SplitIntoRuns(const TmpPolygon<float>& path, int count, bool closed) {
    // 0.3888... is 7/18, so the limit is 70 degrees of turn between a curve's start tangent and
    // its end tangent.
    const float turnLimit = 0.3888888888888889f * kRenderPi;
    std::vector<std::vector<Segment>> runs(1);
    std::vector<Segment> setApart;
    for (int k = 0; k < count; ++k) {
        Segment s;
        for (int m = 0; m < 4; ++m) s.p[m] = path[3 * k + m];
        // A segment counts as curved only if both handles differ from their end points. Any other
        // segment is checked only for a corner at its start.
        const bool curved = !Same(s.p[1], s.p[0]) && !Same(s.p[2], s.p[3]);
        // The first segment of an open path is never halved.
        if (curved && (k > 0 || closed)) {
            const float own = Fold(Direction(s.p[0], s.p[1]) - Direction(s.p[2], s.p[3]));
            if (own > turnLimit) {
                Segment a;
                Segment b;
                SplitHalf(s, a, b);
                // In a closed path, the first segment's first half is held back and appended to
                // the last run, so the run wraps through the path's start point. Its second half
                // fills the first run, which is still empty.
                if (k == 0) setApart.push_back(a);
                else runs.back().push_back(a);
                // For k > 0 the second half opens a new run, so the middle of the tight curve
                // becomes a run break.
                if (k > 0) runs.emplace_back();
                runs.back().push_back(b);
                continue;
            }
        }
        // A sharp corner where this segment starts opens a new run; segment 0 never does.
        if (k > 0 && TurnsSharplyAt(path, count, k)) runs.emplace_back();
        runs.back().push_back(s);
    }
    for (const Segment& a : setApart) runs.back().push_back(a);
    return runs;
}

void DrawFramePictures(RenderStroke& r, const std::vector<Placement>& placements, AttrBitmapFrame& frame,
                       RenderContext context) {
    const float pw = frame.pictureWidth;
    const float ph = frame.pictureHeight;
    for (const Placement& p : placements) {
        float angle = frame.angle * kRenderPi / 180.0f;
        // With turn set to 1, the picture rotates by the bisector of in and out: in plus half
        // their signed difference in [-pi, pi]. Example: in 0 and out 90 degrees gives 45 degrees.
        if (frame.turn == 1) angle += p.in + std::remainder(p.out - p.in, 2.0f * kRenderPi) * 0.5f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const FPoint corners[4] = {{-pw / 2, -ph / 2}, {pw / 2, -ph / 2}, {pw / 2, ph / 2}, {-pw / 2, ph / 2}};
        TmpPolygon<float> quad(4, 4);
        // Rotates each corner by angle (x c - y s, x s + y c) and moves it to the placement,
        // giving a quad centred there.
        for (const FPoint& q : corners) quad.Add({p.at.x + q.x * c - q.y * s, p.at.y + q.x * s + q.y * c});
        r.DrawBitmapMesh(context, nullptr, &quad, 1, 1, &frame);
    }
}

void RenderFrame(RenderStroke& r, const TmpPolyPolygon<float>& outline, AttrBitmapFrame& frame, RenderContext context) {
    if (!frame.Picture()) return;
    const float pw = frame.pictureWidth;
    const float ph = frame.pictureHeight;
    const float step = pw + frame.gap;
    // The step comes from the file: without a width or a step of at least a
    // pixel the count would divide by zero, run backwards or explode.
    if (!(pw > 0.0f) || !(step >= 1.0f) || !std::isfinite(step) || !std::isfinite(ph)) return;
    for (const TmpPolygon<float>& path : outline) {
        // A polygon of 3n + 1 points holds n cubic segments; integer division ignores trailing
        // extra points, and fewer than four points yield none.
        const int count = path.Count() > 0 ? (path.Count() - 1) / 3 : 0;
        if (count < 1) continue;
        const bool closed = path.flag != 0;
        const std::vector<std::vector<Segment>> runs = SplitIntoRuns(path, count, closed);
        std::vector<Placement> placements;
        // Placements from all runs of a path collect in one list, in path order.
        for (std::size_t i = 0; i < runs.size(); ++i) PlaceRun(runs[i], i == 0, pw, step, placements);
        if (placements.empty()) continue;
        if (!closed) {
            // The ends of an open path have only one measured direction, so each copies it to the
            // other side and the bisector becomes that tangent.
            placements.front().in = placements.front().out;
            placements.back().out = placements.back().in;
        } else {
            // On a closed path, the picture at the end of the last run is dropped and its in
            // direction goes to the first placement. The closing point thus gets one picture,
            // turned by both directions. A lone placement is kept.
            placements.front().in = placements.back().in;
            if (placements.size() > 1) placements.pop_back();
        }
        DrawFramePictures(r, placements, frame, context);
    }
}

// ---- text along a path ----

std::int32_t RenderFontHeight(float size) {
    if (!std::isfinite(size)) return 0;
    // Non-finite sizes become 0. Clamping to ±65535 keeps the truncating cast in range; for
    // example, 12.7 becomes 12.
    return static_cast<std::int32_t>(std::clamp(size, -65535.0f, 65535.0f));
}

FPoint UnitOr10(FPoint d) {
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // A zero, NaN or infinite length falls back to (1, 0), the horizontal direction.
    if (!(len > 0.0f) || !std::isfinite(len)) return {1.0f, 0.0f};
    return {d.x / len, d.y / len};
}

// Walks a flattened path handing out where each character goes: its origin
// and the direction of the path at its middle (beyond the ends, straight on).
struct PathWalker {
    // Holds a reference, so the walker must not outlive the flattened polygon it was built from.
    const TmpPolygon<float>& line;
    std::int32_t n;
    std::vector<float> at;  // the length along the path at each vertex
    float pathLength = 0.0f;
    FPoint startDir;
    FPoint endDir;
    FPoint dir;
    std::int32_t vertex = 0;

    // Needs at least two points, because it reads line[1] and line[n - 2]; RenderPathText builds
    // it only for more than two.
    explicit PathWalker(const TmpPolygon<float>& flat)
        : line(flat), n(flat.Count()), at(static_cast<std::size_t>(n) + 1, 0.0f) {
        for (std::int32_t i = 1; i < n; ++i) {
            const FPoint d = line[i] - line[i - 1];
            at[static_cast<std::size_t>(i)] = at[static_cast<std::size_t>(i - 1)] + std::sqrt(d.x * d.x + d.y * d.y);
        }
        pathLength = at[static_cast<std::size_t>(n - 1)];
        // A closed path's length includes the closing segment, which the alignment in
        // RenderPathText uses. The at table does not include it.
        if (line.flag != 0) {
            const FPoint d = line[0] - line[n - 1];
            pathLength += std::sqrt(d.x * d.x + d.y * d.y);
        }
        startDir = UnitOr10(line[1] - line[0]);
        endDir = UnitOr10(line[n - 1] - line[n - 2]);
        dir = startDir;
    }

    // The origin of a character of width w starting s along the path; dir
    // is left at its direction.
    FPoint Place(float s, float w) {
        // Before the start, the origin is extrapolated backward along the start direction, since s
        // is negative.
        if (s < 0.0f) {
            dir = startDir;
            return line[0] + Scaled(startDir, s);
        }
        while (vertex < n && at[static_cast<std::size_t>(vertex)] < s) ++vertex;
        // Past the last vertex, the origin is extrapolated from it along the end direction by s -
        // pathLength.
        if (vertex >= n) {
            dir = endDir;
            return line[n - 1] + Scaled(endDir, s - pathLength);
        }
        const FPoint origin = line[vertex];
        const float half = s + w / 2.0f;
        if (at[static_cast<std::size_t>(vertex)] <= half) {
            std::int32_t k = vertex;
            while (k + 1 < n && at[static_cast<std::size_t>(k + 1)] <= half) ++k;
            if (k + 1 < n) {
                const FPoint d = line[k + 1] - line[k];
                if (d.x != 0.0f || d.y != 0.0f) dir = UnitOr10(d);
            } else {
                dir = endDir;
            }
        }
        ++vertex;
        return origin;
    }
};

// The text's font and colour as its records set them, passed to the
// receiver as they come.
struct PathTextStyle {
    RenderStroke& r;
    RenderContext context;
    bool justified;
    // "@" for vertical text; it is prefixed to every face name the records set.
    std::string prefix;
    std::string face;
    float size = 100.0f;
    float spacing = 0.0f;
    std::uint16_t opacity = 0xFFFF;
    bool italic = false;
    // Starts true so that the first glyph selects the default face and size.
    bool fontChanged = true;

    // Glyph outlines come from the font VQGlobal has selected, so the font is reselected before a
    // glyph whenever a record has changed the face, size, opacity or italic.
    void SelectIfChanged() {
        if (!fontChanged) return;
        VQGlobal::SelectFont(face.c_str(), RenderFontHeight(size), italic, 3, false);
        fontChanged = false;
    }

    // Each record updates the local state and is also forwarded to the receiver.
    void Apply(const Fat& f) {
        switch (f.GetType()) {
            case FatTypeFontName:
                face = prefix + static_cast<const FatFontName&>(f).name.Text();
                r.SetFontName(context, face.c_str());
                fontChanged = true;
                break;
            case FatTypeCharSpace:
                // Justified text ignores character-space records, because RenderPathText derives
                // its spacing from the path length.
                if (justified) break;
                spacing = static_cast<const FatCharSpace&>(f).value;
                r.SetCharSpace(context, spacing);
                break;
            case FatTypeFontSize:
                size = static_cast<const FatFontSize&>(f).value;
                fontChanged = true;
                r.SetFontSize(context, size);
                break;
            case FatTypeColor: {
                const FatColorValue& v = static_cast<const FatColor&>(f).value;
                // Only RGB colours are forwarded, with full alpha; other kinds are dropped.
                if (v.kind == FatColorValue::KindRGB) {
                    const std::uint16_t rgba[4] = {v.components[0], v.components[1], v.components[2], 0xFFFF};
                    r.SetColor(context, rgba, v.paint);
                }
                break;
            }
            case FatTypeOpeque:
                opacity = static_cast<const FatOpeque&>(f).value;
                fontChanged = true;
                r.SetOpacity(context, opacity);
                break;
            case FatTypeItalic:
                italic = static_cast<const FatItalic&>(f).value != 0;
                fontChanged = true;
                r.SetItalic(context, italic);
                break;
            default:
                break;
        }
    }
};

void RenderPathText(RenderStroke& r, const TmpPolyPolygon<float>& outline, AttrString& text, RenderContext context,
                    bool glyphVariant) {
    if (outline.IsEmpty()) return;
    TmpPolygon<float> line(64, 64);
    // Only the first polygon carries text, flattened at tolerance 1 with keepStraight off.
    FlattenBezierPath(outline[0], line, 1.0f, 16, false);
    // Returns before Begin, so a path this short makes no Begin or End call.
    if (line.Count() <= 2) return;
    r.Begin(context);
    PathWalker walk(line);
    const float pathLength = walk.pathLength;
    float width = 0.0f;
    float advanceTotal = 0.0f;
    const std::int32_t chars = text.Measure(&width, nullptr, &advanceTotal);
    const std::string prefix = text.IsVertical() ? "@" : "";
    PathTextStyle style{r, context, text.alignment == AttrString::AlignJustified, prefix, prefix + Texts::FontMsMincho};
    float s = 0.0f;
    // Centre starts at (length - width) / 2; for example, a path of 200 with text of 80 starts at
    // 60. Right alignment starts at length - width.
    if (text.alignment == AttrString::AlignCentre) s = (pathLength - width) * 0.5f;
    else if (text.alignment == AttrString::AlignRight) s = pathLength - width;
    else if (style.justified) {
        // Justified text spreads the free length over the gaps; for example, (200 - 140) / (4 - 1)
        // = 20 per gap. A single character is centred instead.
        if (chars >= 2) style.spacing = (pathLength - advanceTotal) / static_cast<float>(chars - 1);
        else s = (pathLength - advanceTotal) * 0.5f;
    }

    // Records are applied in order, so a style record affects only the strings after it.
    for (const Fat* f : text.records) {
        if (!f) continue;
        if (f->GetType() != FatTypeString) {
            style.Apply(*f);
            continue;
        }
        const std::uint16_t* codes = static_cast<const FatString*>(f)->Chars();
        if (!codes) continue;
        // Character codes are 16-bit and zero-terminated.
        for (const std::uint16_t* c = codes; *c; ++c) {
            style.SelectIfChanged();
            TmpPolyPolygon<float> contours(64, 64);
            float w = 0.0f;
            VQGlobal::GetGlyphOutline(*c, &contours, &w, glyphVariant);
            // A non-finite width counts as 0, so the running position s stays finite.
            if (!std::isfinite(w)) w = 0.0f;
            const FPoint origin = walk.Place(s, w);
            const FPoint dir = walk.dir;
            for (TmpPolygon<float>& contour : contours)
                for (FPoint& p : contour)
                    p = {origin.x + p.x * dir.x - p.y * dir.y, origin.y + p.x * dir.y + p.y * dir.x};
            r.AddGlyph(context, contours, style.opacity);
            float gap = style.spacing;
            // Negative spacing is limited to -0.8 of the character width, so the position never
            // steps back. Example: w 10 and spacing -12 give a gap of -8, an advance of 2.
            // Justified text is exempt.
            if (!style.justified && gap < 0.0f) gap = std::max(gap, -0.8f * w);
            s += w + gap;
        }
    }
    r.End(context);
}

}  // namespace

void StrokeSideWidths(const AttrColor& a, float& right, float& left) {
    // Non-finite half-widths count as 0; the rest are clamped to ±1e5.
    const float h1 = std::isfinite(a.firstHalfWidth) ? std::clamp(a.firstHalfWidth, -1e5f, 1e5f) : 0.0f;
    const float h2 = std::isfinite(a.secondHalfWidth) ? std::clamp(a.secondHalfWidth, -1e5f, 1e5f) : 0.0f;
    right = std::trunc(h1);
    // Right is truncated toward zero, and its dropped fraction is carried into left before left is
    // truncated. Example: 2.5 and 1.5 give right 2 and left trunc(1.5 + 0.5) = 2.
    left = std::trunc(h2 + (h1 - right));
}

// Flattens as RenderColour's line does and measures both the smooth and the snapped form, because
// the receiver may or may not be aliased.
TmpRect<float> StrokeBandBounds(const TmpPolyPolygon<float>& outline, const AttrColor& a) {
    TmpRect<float> bounds;
    if (!a.line) return bounds;
    float right = 0.0f;
    float left = 0.0f;
    StrokeSideWidths(a, right, left);
    for (const TmpPolygon<float>& p : outline) {
        if (!FlattensInBounds(p)) continue;
        TmpPolygon<float> flat(64, 64);
        FlattenLine(p, flat);
        UnionBands(bounds, flat, right, left);
        // Snapped corners turn by other angles, so their miters differ.
        SnapToPixels(flat);
        UnionBands(bounds, flat, right, left);
    }
    return bounds;
}

float StrokeReach(const AttrColor& a) {
    float right = 0.0f;
    float left = 0.0f;
    StrokeSideWidths(a, right, left);
    const float widest = std::max(std::fabs(right), std::fabs(left));
    // A miter reaches at most ten times its side's width from the corner.
    return 10.0f * widest + 2.0f;
}

void RenderPathAttribute(RenderStroke& receiver, const TmpPolyPolygon<float>& outline, Attr* attribute,
                         RenderContext context, bool glyphVariant) {
    if (!attribute) return;
    // A null attribute or an unknown kind draws nothing, as does a kind whose dynamic_cast fails.
    switch (attribute->Kind()) {
        case KindAttrColor:
            if (auto* a = dynamic_cast<AttrColor*>(attribute)) RenderColour(receiver, outline, *a, context);
            break;
        case KindAttrString:
            if (auto* t = dynamic_cast<AttrString*>(attribute)) RenderPathText(receiver, outline, *t, context, glyphVariant);
            break;
        case KindAttrBitmapFrame:
            if (auto* f = dynamic_cast<AttrBitmapFrame*>(attribute)) RenderFrame(receiver, outline, *f, context);
            break;
        default:
            break;
    }
}

}  // namespace VQ::FStroke

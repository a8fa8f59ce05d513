/*
 * Renders a string as extruded 3D text into colour, coverage and depth buffers of n by n pixels
 * that the caller supplies. SetParams fixes the work area and the light, and SetBuffers hands over
 * the buffers. Render then turns the angles into sines, splits the text into one- or two-byte
 * codes, measures them to derive scale, depth and texture tile, and draws each character. A
 * character's cubic contours are flattened, projected and filled as the front face, and its
 * segments are then extruded into wall quads sorted by depth. Every filled pixel goes through
 * ShadePixel, which intersects the view ray with the current face, tests depth, samples a tiled
 * texture and blends by coverage. PremultiplyCoverage afterwards scales the touched rows by their
 * coverage.
 */
#include "generators/text3d_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/layers/geometry/polygon_rasterizer.h"
#include "platform/font_face.h"

namespace VQ {

namespace text3d_renderer {

constexpr float kRadians = 3.1415927f / 180.0f;
// This depth is stored for front-face pixels. A wall drawn later over such a pixel fails the
// nearer-depth test, so it hides behind a fully covered front pixel and is blended beneath a
// partly covered one.
constexpr float kFrontDepth = -900000.0f;

using Point = TmpPoint<float>;

Vector3f Sub(Vector3f a, Vector3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vector3f a, Vector3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3f Cross(Vector3f a, Vector3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Cubic Bezier in Bernstein form: t 0 gives p[0] and t 1 gives p[3].
Point Bezier(const Point* p, float t) {
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

// True for the P, P, Q, Q form in which line pieces are stored; such segments are drawn without
// subdivision.
bool Straight(const Point* p) { return p[0].x == p[1].x && p[0].y == p[1].y && p[2].x == p[3].x && p[2].y == p[3].y; }

// A byte in either range starts a two-byte code when another byte follows it.
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

void ShadeEdgePixel(void* context, int x, int y, int coverage) {
    static_cast<Tool3DString*>(context)->ShadePixel(x, y, coverage);
}

// Fills [x0, x1) on row y. In preview mode pump is called once per span, not once per pixel.
void ShadeSpan(void* context, int x0, int x1, int y, int coverage) {
    auto* r = static_cast<Tool3DString*>(context);
    for (int x = x0; x < x1; ++x) r->ShadePixel(x, y, coverage);
    if (r->runMode == Tool3DString::kPreview && r->pump) r->pump();
}

// One cubic segment of a contour, with the z used to order the walls.
struct WallRecord {
    Point p[4];
    float key = 0;
};

}  // namespace text3d_renderer

using namespace text3d_renderer;

void NormalizeVector3(Vector3f& v) {
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    // A zero vector is left unchanged instead of being divided by zero.
    if (q == 0.0f) return;
    const float l = std::sqrt(q);
    v.x /= l;
    v.y /= l;
    v.z /= l;
}

Tool3DString::Tool3DString() = default;
Tool3DString::~Tool3DString() = default;

void Tool3DString::SetParams(const Text3DRenderParams& params) {
    params_ = params;
    // The work area is 2.5 times the target on each side; 400 x 300 gives 1000 x 750, centred at
    // (500, 375).
    workWidth_ = static_cast<int>(params.targetWidth * 2.5);
    workHeight_ = static_cast<int>(params.targetHeight * 2.5);
    cx_ = static_cast<float>(workWidth_) / 2.0f;
    cy_ = static_cast<float>(workHeight_) / 2.0f;
    Vector3f dir{params_.light[0], params_.light[1], params_.light[2]};
    NormalizeVector3(dir);
    // The normalized direction goes into light[3..5], where PrepareAngles reads it back;
    // light[0..2] keep the raw vector.
    params_.light[3] = dir.x;
    params_.light[4] = dir.y;
    params_.light[5] = dir.z;
}

// Only the pointers are kept. From the indexing in ShadePixel, colour rows are stride bytes apart
// with three bytes per pixel, while coverage and depth hold n entries per row.
void Tool3DString::SetBuffers(std::uint8_t* colour, int stride, std::uint8_t* coverage, float* depth, int n) {
    colour_ = colour;
    stride_ = stride;
    coverage_ = coverage;
    depthBuffer_ = depth;
    n_ = n;
}

void Tool3DString::PrepareAngles() {
    const float tilt = params_.tilt * kRadians, turn = params_.turn * kRadians, roll = params_.roll * kRadians;
    sinTilt_ = std::sin(tilt), cosTilt_ = std::cos(tilt);
    sinTurn_ = std::sin(turn), cosTurn_ = std::cos(turn);
    sinRoll_ = std::sin(roll), cosRoll_ = std::cos(roll);
    // The negated angles serve Unrotate.
    sinTiltN_ = std::sin(-tilt), cosTiltN_ = std::cos(-tilt);
    sinTurnN_ = std::sin(-turn), cosTurnN_ = std::cos(-turn);
    sinRollN_ = std::sin(-roll), cosRollN_ = std::cos(-roll);
    lightDir_ = {params_.light[3], params_.light[4], params_.light[5]};
    NormalizeVector3(lightDir_);
}

Vector3f Tool3DString::Rotate(Vector3f p) const {
    // The point is rotated about (0, 0, distance_): shifted in z, turned about y, tilted about x,
    // rolled about z, and shifted back.
    const float px = p.x, py = p.y, pz = p.z - distance_;
    const float x1 = px * cosTurn_ - pz * sinTurn_;
    const float z1 = px * sinTurn_ + pz * cosTurn_;
    const float y2 = py * cosTilt_ + z1 * sinTilt_;
    const float z2 = z1 * cosTilt_ - py * sinTilt_;
    const float x3 = x1 * cosRoll_ + y2 * sinRoll_;
    const float y3 = y2 * cosRoll_ - x1 * sinRoll_;
    return {x3, y3, z2 + distance_};
}

Vector3f Tool3DString::Unrotate(Vector3f p) const {
    // The negated roll, tilt and turn are applied in reverse order, carrying a point on a face
    // back into unrotated text space for the texture lookup.
    const float px = p.x, py = p.y, pz = p.z - distance_;
    const float x1 = px * cosRollN_ + py * sinRollN_;
    const float y1 = py * cosRollN_ - px * sinRollN_;
    const float y2 = y1 * cosTiltN_ + pz * sinTiltN_;
    const float z2 = pz * cosTiltN_ - y1 * sinTiltN_;
    const float x3 = x1 * cosTurnN_ - z2 * sinTurnN_;
    const float z3 = x1 * sinTurnN_ + z2 * cosTurnN_;
    return {x3, y2, z3 + distance_};
}

TmpPoint<float> Tool3DString::Project(Vector3f p) const {
    // Perspective divide with the eye at the origin, then a shift to the work-area centre; a point
    // at z = distance_ keeps its x and y.
    return {p.x * distance_ / p.z + cx_, p.y * distance_ / p.z + cy_};
}

void Tool3DString::BuildCharacterTable() {
    chars_.clear();
    const std::string& t = params_.text;
    // At most kMaxChars characters are read. A lead byte that is the last byte stays a single-byte
    // code.
    for (std::size_t i = 0; i < t.size() && chars_.size() < kMaxChars;) {
        const auto b = static_cast<unsigned char>(t[i]);
        Text3DChar c;
        if (IsLeadByte(b) && i + 1 < t.size()) {
            c.code = static_cast<std::uint16_t>((b << 8) | static_cast<unsigned char>(t[i + 1]));
            i += 2;
        } else {
            c.code = b;
            i += 1;
        }
        chars_.push_back(c);
    }
}

void Tool3DString::MeasureCharacters(platform::FontFace& font) {
    totalWidth_ = 0;
    cellHeight_ = 0;
    for (Text3DChar& c : chars_) {
        std::string bytes;
        if (c.code > 0xFF) bytes.push_back(static_cast<char>(c.code >> 8));
        bytes.push_back(static_cast<char>(c.code & 0xFF));
        std::int32_t w = 0, h = 0;
        font.MeasureText(bytes, w, h);
        // Characters are laid out left to right: each x is the sum of the widths before it, and
        // the cell height is that of the tallest character.
        c.x = totalWidth_;
        c.width = w;
        totalWidth_ += w;
        cellHeight_ = std::max(cellHeight_, static_cast<int>(h));
    }
}

void Tool3DString::Render() {
    PrepareAngles();
    BuildCharacterTable();
    // The angles and the character table are prepared before this check; with no characters or no
    // buffers, nothing is drawn.
    if (chars_.empty() || !coverage_ || !colour_ || !depthBuffer_ || n_ <= 0) return;
    const auto metricsFont = platform::FontFace::Create(params_.faceName, kFontHeight, false, false);
    if (!metricsFont) return;
    MeasureCharacters(*metricsFont);
    if (totalWidth_ <= 0) return;
    // The whole string spans 0.4 of the larger work side. A work area of 1000 x 750 with a total
    // width of 200 gives scale 2.
    scale_ = 0.4f * static_cast<float>(std::max(workWidth_, workHeight_)) / static_cast<float>(totalWidth_);
    // The extrusion is thickness percent of 0.5714286 times the cell height, truncated, then
    // scaled. Cell 70, thickness 100 and scale 2 give 40 * 2 = 80.
    depth_ = static_cast<int>(static_cast<float>(static_cast<int>(cellHeight_ * 0.5714286f * params_.thickness * 0.01f)) *
                              scale_);
    // This is the tile's long side: mapping 1 gives (21 - 1) * 0.05 = 1 times the scaled larger of
    // text width and cell height, and larger mapping values shrink it.
    const int size = static_cast<int>((21 - params_.mapping) * 0.05f * scale_ *
                                      static_cast<float>(std::max(totalWidth_, cellHeight_)));
    const int tw = params_.textureWidth, th = params_.textureHeight;
    // The tile keeps the texture's aspect: a 256 x 128 texture with size 400 gives a 400 x 200
    // tile. A zero texture side leaves at least one tile side at 0.
    if (tw >= th) {
        tileWidth_ = size;
        tileHeight_ = tw > 0 ? static_cast<int>(static_cast<std::int64_t>(size) * th / tw) : 0;
    } else {
        tileHeight_ = size;
        tileWidth_ = static_cast<int>(static_cast<std::int64_t>(size) * tw / th);
    }
    // The tile is centred on the object origin, so u and v start half a tile back.
    tileOriginX_ = -(tileWidth_ / 2);
    tileOriginY_ = -(tileHeight_ / 2);
    // Only the glyph outlines come from the italic font; measuring uses the upright one.
    const auto glyphFont =
        params_.italic ? platform::FontFace::Create(params_.faceName, kFontHeight, true, false) : nullptr;
    platform::FontFace& font = glyphFont ? *glyphFont : *metricsFont;
    if (params_.turn >= 0) {
        for (const Text3DChar& c : chars_) DrawCharacter(font, c);
    } else {
        for (auto it = chars_.rbegin(); it != chars_.rend(); ++it) DrawCharacter(font, *it);
    }
}

void Tool3DString::AddBezierPoints(const TmpPoint<float>* seg, std::vector<TmpPoint<float>>& out) const {
    // smooth samples seven interior points at eighths; otherwise two points near the thirds are
    // sampled.
    if (smooth) {
        for (int k = 1; k <= 7; ++k) out.push_back(Bezier(seg, static_cast<float>(k) * 0.125f));
    } else {
        out.push_back(Bezier(seg, 0.333f));
        out.push_back(Bezier(seg, 0.666f));
    }
}

void Tool3DString::DrawCharacter(platform::FontFace& font, const Text3DChar& ch) {
    FontGlyph glyph;
    GlyphCell cell;
    if (!GetGlyphPolygons(font, ch.code, glyph, cell) || glyph.contours.empty()) return;
    std::vector<std::vector<Point>> controls, flat;
    for (const CPOINTS& contour : glyph.contours) {
        std::vector<Point>& control = controls.emplace_back();
        // Contour points arrive in 16.16 fixed point and are converted to font pixels.
        for (const CPOINT& p : contour)
            control.push_back({static_cast<float>(p.x) / 65536.0f, static_cast<float>(p.y) / 65536.0f});
        std::vector<Point>& f = flat.emplace_back();
        // A contour of 1 + 3k points holds k segments. (size + 1) / 3 can count one more, and the
        // bound check below stops that extra one.
        const int segments = static_cast<int>((control.size() + 1) / 3);
        for (int s = 0; s < segments; ++s) {
            const std::size_t first = static_cast<std::size_t>(s) * 3;
            if (first + 3 >= control.size()) break;
            const Point* seg = control.data() + first;
            // Straight segments push each end twice, so the flattened ring keeps both corners of
            // every line piece.
            f.push_back(seg[0]);
            if (Straight(seg)) {
                f.push_back(seg[0]);
            } else {
                AddBezierPoints(seg, f);
            }
            f.push_back(seg[3]);
            if (Straight(seg)) f.push_back(seg[3]);
        }
    }
    // The string is centred horizontally and the cell vertically on the object origin; total width
    // 200 with a character at x 50 gives offX -50.
    const int offX = static_cast<int>(static_cast<float>(ch.x) - static_cast<float>(totalWidth_) * 0.5f);
    const int offY = static_cast<int>(-(static_cast<float>(cellHeight_) * 0.5f));
    for (auto& polygon : flat)
        for (Point& p : polygon) {
            // Front-face points lie at z = distance_ before rotation.
            const Vector3f o = ObjectPoint(p, offX, offY, false);
            p = Project(Rotate(o));
        }
    DrawFrontFace(flat);
    DrawSideWalls(controls, offX, offY);
}

Vector3f Tool3DString::ObjectPoint(TmpPoint<float> p, int offX, int offY, bool back) const {
    return {(p.x + static_cast<float>(offX)) * scale_, (p.y + static_cast<float>(offY)) * scale_,
            distance_ + (back ? static_cast<float>(depth_) : 0.0f)};
}

void Tool3DString::SetFace(Vector3f normal, float d, bool front, float zLow, float zHigh) {
    normal_ = normal;
    faceD_ = d;
    front_ = front;
    zLow_ = zLow;
    zHigh_ = zHigh;
    lightTerm_ = Dot(normal_, lightDir_);
}

void Tool3DString::DrawFrontFace(std::vector<std::vector<TmpPoint<float>>>& polygons) {
    if (polygons.empty()) return;
    // The face z = D turned with the text: its normal is (0, 0, -1) turned.
    Vector3f n = Sub(Rotate({0, 0, distance_ - 1.0f}), Rotate({0, 0, distance_}));
    NormalizeVector3(n);
    // The plane passes through (0, 0, distance_), the fixed point of Rotate, so its d reduces to
    // -n.z * distance_.
    SetFace(n, -(n.z * distance_), true, 0, 0);
    std::vector<RasterContour> contours;
    for (const auto& p : polygons) contours.push_back({p.data(), static_cast<int>(p.size())});
    RasterizeContours(contours.data(), static_cast<int>(contours.size()), ShadeEdgePixel, ShadeSpan, this, 65535, 1,
                      nullptr);
    // Reset so that later pixels take the wall path in ShadePixel.
    front_ = false;
}

void Tool3DString::DrawSideWalls(const std::vector<std::vector<TmpPoint<float>>>& controls, int offX, int offY) {
    std::vector<WallRecord> records;
    auto keyOf = [&](Point p) {
        // The key is the rotated z of the unscaled front point at distance_, not of the scaled
        // points drawn.
        return Rotate({p.x + static_cast<float>(offX), p.y + static_cast<float>(offY), distance_}).z;
    };
    for (const auto& control : controls) {
        const int segments = static_cast<int>((control.size() + 1) / 3);
        for (int s = 0; s < segments; ++s) {
            const std::size_t first = static_cast<std::size_t>(s) * 3;
            if (first + 3 >= control.size()) break;
            WallRecord r;
            std::copy_n(control.data() + first, 4, r.p);
            r.key = std::min(keyOf(r.p[0]), keyOf(r.p[3]));
            records.push_back(r);
        }
        // A closing wall runs from the last point back to the start when they differ, since the
        // contours leave that piece implied.
        if (control.size() > 1) {
            const Point last = control.back(), start = control.front();
            if (last.x != start.x || last.y != start.y) {
                WallRecord r;
                r.p[0] = r.p[1] = last;
                r.p[2] = r.p[3] = start;
                r.key = std::min(keyOf(last), keyOf(start));
                records.push_back(r);
            }
        }
    }
    // Walls are drawn in ascending order of their lower end z.
    std::sort(records.begin(), records.end(), [](const WallRecord& a, const WallRecord& b) { return a.key < b.key; });
    for (const WallRecord& r : records) {
        // This is checked between walls, so a stop request ends the character early.
        if (runMode == kStop) return;
        if (Straight(r.p)) {
            DrawWallQuad(r.p[0], r.p[3], offX, offY);
            continue;
        }
        std::vector<Point> chain{r.p[0]};
        AddBezierPoints(r.p, chain);
        chain.push_back(r.p[3]);
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) DrawWallQuad(chain[i], chain[i + 1], offX, offY);
    }
}

void Tool3DString::DrawWallQuad(TmpPoint<float> a, TmpPoint<float> b, int offX, int offY) {
    if (runMode == kStop) return;
    const Vector3f af = Rotate(ObjectPoint(a, offX, offY, false));
    const Vector3f bf = Rotate(ObjectPoint(b, offX, offY, false));
    const Vector3f bb = Rotate(ObjectPoint(b, offX, offY, true));
    const Vector3f ab = Rotate(ObjectPoint(a, offX, offY, true));
    // The normal comes from two edges of the quad, and v points from the centroid of three corners
    // toward the eye at the origin.
    Vector3f n = Cross(Sub(bf, af), Sub(bb, bf));
    NormalizeVector3(n);
    Vector3f v{(af.x + bf.x + bb.x) * -0.33333334f, (af.y + bf.y + bb.y) * -0.33333334f,
               (af.z + bf.z + bb.z) * -0.33333334f};
    NormalizeVector3(v);
    // Back-facing and edge-on quads are culled; the negated test also drops a NaN dot product.
    if (!(Dot(n, v) > 0.00001f)) return;
    // This z range later bounds the depth that ShadePixel derives from the plane hit.
    const float zLow = std::min({af.z, bf.z, bb.z, ab.z});
    const float zHigh = std::max({af.z, bf.z, bb.z, ab.z});
    SetFace(n, -Dot(n, af), false, zLow, zHigh);
    const Point quad[4] = {Project(af), Project(bf), Project(bb), Project(ab)};
    const RasterContour contour{quad, 4};
    RasterizeContours(&contour, 1, ShadeEdgePixel, ShadeSpan, this, 65535, 1, nullptr);
}

void Tool3DString::ShadePixel(int x, int y, int coverage) {
    if (coverage <= 0) return;
    // After a stop, only front-face pixels are still drawn.
    if (runMode == kStop && !front_) return;
    if (x < 0 || y < 0 || x >= n_ || y >= n_) return;
    // Rows are stored bottom up: image row y goes to buffer row n - 1 - y.
    const int r = n_ - 1 - y;
    // e is the view ray through the pixel, and t = -d / (n·e) puts the hit on the face plane. An
    // edge-on ray keeps the far point instead.
    const Vector3f e{static_cast<float>(x) - cx_, static_cast<float>(y) - cy_, distance_};
    const float ne = Dot(normal_, e);
    Vector3f p{0, 0, 100000.0f};
    if (ne != 0.0f) {
        const float t = -faceD_ / ne;
        p = {t * e.x, t * e.y, t * e.z};
    }
    if (!front_) p.z = std::clamp(p.z, zLow_, zHigh_);
    const std::size_t at = static_cast<std::size_t>(r) * n_ + x;
    const int a = coverage_[at];
    float& z = depthBuffer_[at];
    bool under = false;
    // An empty pixel takes the new depth, and a front pixel pins kFrontDepth. A wall nearer than
    // the stored depth, or within 1 of it, draws over. A farther wall is hidden by full coverage
    // and otherwise blended beneath.
    if (a == 0) {
        z = front_ ? kFrontDepth : p.z;
    } else if (front_) {
        z = kFrontDepth;
    } else if (p.z <= z) {
        z = p.z;
    } else if (p.z - z <= 1.0f) {
        // near enough: drawn over, the depth kept
    } else if (a == 255) {
        return;
    } else {
        under = true;
    }
    // The touched rows are tracked so that PremultiplyCoverage walks only those.
    dirtyLow = std::min(dirtyLow, r);
    dirtyHigh = std::max(dirtyHigh, r);
    const Vector3f o = Unrotate(p);
    float u = o.x - static_cast<float>(tileOriginX_);
    float v = o.y - static_cast<float>(tileOriginY_);
    // Tiling wraps u and v into [0, tile size), adding one tile to negatives; u -30 with a tile of
    // 200 becomes 170.
    if (params_.tile && tileWidth_ > 0 && tileHeight_ > 0) {
        u = std::fmod(u, static_cast<float>(tileWidth_));
        if (u < 0) u += static_cast<float>(tileWidth_);
        v = std::fmod(v, static_cast<float>(tileHeight_));
        if (v < 0) v += static_cast<float>(tileHeight_);
    }
    std::uint8_t lit[3];
    // The tile position is scaled to texel units. Without a tile side, -1e9 makes SampleTexture
    // fall back to the base colour.
    const float tu = tileWidth_ > 0 ? static_cast<float>(params_.textureWidth) * u / static_cast<float>(tileWidth_) : -1e9f;
    const float tv = tileHeight_ > 0 ? static_cast<float>(params_.textureHeight) * v / static_cast<float>(tileHeight_) : -1e9f;
    ShadeColor(tu, tv, lit);
    // 16-bit coverage maps to 0..255 plus one: 65535 gives 256, clamped to 255, and 1 gives 1.
    int add = coverage * 255 / 65535 + 1;
    if (add > 255) add = 255;
    std::uint8_t* px = colour_ + static_cast<std::size_t>(r) * stride_ + static_cast<std::size_t>(x) * 3;
    // An empty pixel, or full coverage that is not beneath, replaces colour and coverage outright.
    // lit is R, G, B, while the buffer stores blue first.
    if (a == 0 || (coverage == 65535 && !under)) {
        coverage_[at] = static_cast<std::uint8_t>(add);
        px[0] = lit[2];
        px[1] = lit[1];
        px[2] = lit[0];
        return;
    }
    // Beneath, the added coverage only fills what remains. Coverage 200 with add 100 becomes add
    // 55, total 255, and the new colour takes 55/255 of the mix.
    if (under && a + add > 255) add = 255 - a;
    const int total = std::min(a + add, 255);
    const float f = static_cast<float>(add) / static_cast<float>(total);
    for (int c = 0; c < 3; ++c) {
        const float old = px[c];
        px[c] = static_cast<std::uint8_t>(old + f * (static_cast<float>(lit[2 - c]) - old));
    }
    coverage_[at] = static_cast<std::uint8_t>(total);
}

void Tool3DString::ShadeColor(float u, float v, std::uint8_t rgb[3]) const {
    float s[4];
    SampleTexture(u, v, s);
    // Texture alpha below 255 mixes toward the base colour, whose 16-bit channels are cut to 8
    // bits.
    if (s[3] < 255.0f) {
        const float k = s[3] / 255.0f;
        for (int c = 0; c < 3; ++c) {
            const float base = static_cast<float>(params_.baseColor[c] >> 8);
            s[c] = static_cast<float>(static_cast<int>((1.0f - k) * base + k * s[c]));
        }
    }
    // The diffuse term is scaled by 1.25 and clamped at 0. light[6..8] are the light colour and
    // light[9..11] the ambient, and 0.1 of the light colour is added whatever the texture.
    float l = 1.25f * lightTerm_;
    if (l < 0) l = 0;
    for (int c = 0; c < 3; ++c) {
        const float lc = params_.light[6 + c], amb = params_.light[9 + c];
        const float value = std::min(1.0f, (l * lc + amb) * s[c] / 255.0f + 0.1f * lc);
        rgb[c] = static_cast<std::uint8_t>(std::max(0.0f, value) * 255.0f);
    }
}

void Tool3DString::Fetch(int c, int k, float out[4]) const {
    const int w = params_.textureWidth, h = params_.textureHeight;
    auto base = [&] {
        for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(params_.baseColor[i] >> 8);
        out[3] = 255.0f;
    };
    if (!params_.texels || w <= 0 || h <= 0) return base();
    // Indices from w - 1 and h - 1 upward count as outside. With tiling they wrap once by w - 1 or
    // h - 1 and are then clamped.
    if (c < 0 || c >= w - 1 || k < 0 || k >= h - 1) {
        if (!params_.tile) return base();
        if (c < 0) c += w - 1;
        else if (c >= w - 1) c -= w - 1;
        if (k < 0) k += h - 1;
        else if (k >= h - 1) k -= h - 1;
        // a far-off position wraps only once; keep the fetch inside
        c = std::clamp(c, 0, w - 1);
        k = std::clamp(k, 0, h - 1);
    }
    // Texels are four bytes each, in rows of w, with alpha as the fourth byte.
    const std::uint8_t* t = params_.texels + (static_cast<std::size_t>(k) * w + c) * 4;
    for (int i = 0; i < 4; ++i) out[i] = t[i];
}

void Tool3DString::SampleTexture(float u, float v, float out[4]) const {
    // Without a tile to map onto (a texture or tile of no size) the
    // position is far off or not a number: the base colour, opaque.
    if (!(u > -1e8f && u < 1e8f && v > -1e8f && v < 1e8f)) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(params_.baseColor[c] >> 8);
        out[3] = 255.0f;
        return;
    }
    // Bilinear sampling of the four texels around (u, v), weighted by the fractional parts; u 2.25
    // gives i 2 and fx 0.25, so the weights are 0.75 and 0.25 across.
    const float fi = std::floor(u), fj = std::floor(v);
    const int i = static_cast<int>(fi), j = static_cast<int>(fj);
    const float fx = u - fi, fy = v - fj;
    float t[4][4];
    Fetch(i, j, t[0]);
    Fetch(i + 1, j, t[1]);
    Fetch(i, j + 1, t[2]);
    Fetch(i + 1, j + 1, t[3]);
    const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    // If all four texels are transparent, the result is transparent black, which ShadeColor then
    // replaces with the base colour.
    if (t[0][3] == 0 && t[1][3] == 0 && t[2][3] == 0 && t[3][3] == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    float alpha = 0, sum = 0, channel[3] = {0, 0, 0};
    // Colours are weighted by both position and alpha, so transparent texels do not darken the
    // result; alpha itself is weighted by position only.
    for (int q = 0; q < 4; ++q) {
        alpha += w[q] * t[q][3];
        const float wa = w[q] * t[q][3] / 255.0f;
        sum += wa;
        for (int c = 0; c < 3; ++c) channel[c] += wa * t[q][c];
    }
    out[3] = static_cast<float>(static_cast<int>(alpha));
    for (int c = 0; c < 3; ++c)
        out[c] = sum == 0 ? 0.0f : std::clamp(static_cast<float>(static_cast<int>(channel[c] / sum)), 0.0f, 255.0f);
}

void Tool3DString::PremultiplyCoverage() {
    // An empty range, with low above high, means no pixel was drawn.
    if (dirtyLow > dirtyHigh) return;
    const int low = std::max(dirtyLow, 0), high = std::min(dirtyHigh, n_ - 1);
    for (int r = low; r <= high; ++r) {
        std::uint8_t* row = colour_ + static_cast<std::size_t>(r) * stride_;
        const std::uint8_t* cov = coverage_ + static_cast<std::size_t>(r) * n_;
        for (int x = 0; x < n_; ++x) {
            const int a = cov[x];
            // a + (a >> 7) maps 255 to 256, so full coverage keeps the colour exactly; a 128 gives
            // 129, about half.
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<std::uint8_t>((row[x * 3 + c] * (a + (a >> 7))) >> 8);
        }
    }
}

}  // namespace VQ

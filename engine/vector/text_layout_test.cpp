/*
 * Tests the text layout against a font host with fixed metrics, so every advance, ascent and
 * baseline can be checked by exact numbers, and a receiver that records lines, glyph bounds and
 * style events. Each LayoutTest makes its FixedFontHost the global environment in SetUp and clears
 * it in TearDown. Tests that call InstallTextLayout set InstalledTextSizeLayout() back to null at
 * their end, so later tests start without a sizer. The cases cover line breaks, spacing,
 * justification, alignment, vertical columns, style event order, measuring, mesh mapping, mesh
 * units with alternate text (including a layout that throws) and text along a path.
 */
#include "engine/vector/text_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/mesh_patch.h"
#include "engine/vector/path_render.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

// Fixed metrics: ascent 0.8 and descent 0.2 of the height; single-byte
// glyphs are half the height wide, others the whole height. A glyph is a
// box on the baseline from 0 to its advance, one ascent high.
class FixedFontHost : public VQGlobal::Env {
public:
    // Remembers each requested face so a test can check which form was asked for. The height sets
    // every metric that follows; the unnamed parameters are ignored.
    void SelectFont(const char* face, std::int32_t h, bool, std::int32_t, bool) override {
        height = h;
        selected.push_back(face ? face : "");
    }
    bool GetTextMetrics(TextMetrics* m) override {
        m->height = height;
        // Integer arithmetic: height 20 gives ascent 16 and descent 4, and height 30 gives 24 and
        // 6.
        m->ascent = height * 8 / 10;
        m->descent = height * 2 / 10;
        return true;
    }
    // Codes above 255 advance the full height and the rest half of it, so at size 20 an 'A'
    // advances 10. With null contours only the advance is reported. With failOutlines set it
    // throws before writing anything.
    void GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance, bool) override {
        if (failOutlines) VQGlobal::Throw(ErrNoMemory);
        const float a = code > 255 ? static_cast<float>(height) : static_cast<float>(height) / 2;
        if (advance) *advance = a;
        if (!contours) return;
        // The box spans y from minus the ascent to 0. Its bounds therefore give the pen position
        // as x1, the advance end as x2 and the baseline as y2, which is how the tests read glyphs.
        TmpPolygon<float> box(4, 4);
        const float up = static_cast<float>(height * 8 / 10);
        box.Add({0, -up});
        box.Add({a, -up});
        box.Add({a, 0});
        box.Add({0, 0});
        contours->Add(box);
    }
    std::int32_t height = 0;
    std::vector<std::string> selected;
    bool failOutlines = false;  // the outline service runs out of memory
};

// One record per BeginLine call, with the same values in the same order.
struct Line {
    std::int32_t index;
    float length, size, leading, ascent, descent;
};

// Records lines, glyph bounds and the style events by name.
class Recorder : public RenderStroke {
public:
    void BeginLine(RenderContext, std::int32_t line, const TmpRect<float>&, float length, float size, float leading,
                   float ascent, float descent) override {
        lines.push_back({line, length, size, leading, ascent, descent});
    }
    // Only the bounds of each glyph are kept; the glyph code is dropped.
    void AddGlyph(RenderContext, const TmpPolyPolygon<float>& contours, std::uint16_t) override {
        TmpRect<float> r;
        contours.GetBounds(r);
        glyphs.push_back(r);
    }
    void SetFontName(RenderContext, const char* face) override { events.push_back(std::string("face:") + face); }
    void SetCharSpace(RenderContext, float) override { events.push_back("space"); }
    // The size is truncated to an int, so 20.0 is recorded as "size:20".
    void SetFontSize(RenderContext, float s) override { events.push_back("size:" + std::to_string(int(s))); }
    // Only the first colour channel is recorded.
    void SetColor(RenderContext, const std::uint16_t (&c)[4], const PaintValue*) override {
        events.push_back("color:" + std::to_string(c[0]));
    }
    void SetOpacity(RenderContext, std::uint16_t) override { events.push_back("opacity"); }
    void SetItalic(RenderContext, bool) override { events.push_back("italic"); }
    void SetFontBody(RenderContext, bool) override { events.push_back("body"); }
    void SetBold(RenderContext, bool on, float) override { events.push_back(on ? "bold:1" : "bold:0"); }
    void SetUnderline(RenderContext, bool on, float, std::int32_t) override {
        events.push_back(on ? "underline:1" : "underline:0");
    }
    void SetEdge(RenderContext, bool, float) override { events.push_back("edge"); }
    void SetShadow(RenderContext, bool, float, float, std::int32_t) override { events.push_back("shadow"); }
    void SetEdgeColor(RenderContext, const std::uint16_t (&)[4], const PaintValue*) override {
        events.push_back("edgecolor");
    }
    void SetShadowColor(RenderContext, const std::uint16_t (&)[4], const PaintValue*) override {
        events.push_back("shadowcolor");
    }
    void SetUnderlineColor(RenderContext, const std::uint16_t (&)[4], const PaintValue*) override {
        events.push_back("underlinecolor");
    }

    std::vector<Line> lines;
    std::vector<TmpRect<float>> glyphs;
    std::vector<std::string> events;
};

std::vector<std::uint16_t> Codes(const char* ascii) {
    std::vector<std::uint16_t> out;
    // Each byte goes through unsigned char, so bytes above 127 become codes 128–255 rather than
    // wrapping to large values.
    for (const char* p = ascii; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

FatString* Str(const char* ascii) {
    const std::vector<std::uint16_t> c = Codes(ascii);
    // The length is the byte count, without the terminator.
    return new FatString(c.data(), static_cast<std::int32_t>(c.size()));
}

class LayoutTest : public ::testing::Test {
protected:
    // Layout calls reach the font service through this global. TearDown clears it so nothing
    // points at the member host after the fixture is gone.
    void SetUp() override { VQGlobal::Init(&host, 0); }
    void TearDown() override { VQGlobal::Init(nullptr, 0); }

    // A text of size 20 (glyphs 10 wide) with the given runs.
    std::unique_ptr<AttrString> Text(std::vector<Fat*> records, std::int32_t alignment = AttrString::AlignLeft,
                                     std::int32_t direction = AttrString::DirectionHorizontal) {
        auto t = std::make_unique<AttrString>(alignment, direction);
        // The size record comes first, so every run starts at size 20: glyphs are 10 wide, ascent
        // is 16 and descent is 4.
        t->records.Add(new FatFontSize(20));
        for (Fat* f : records) t->records.Add(f);
        return t;
    }

    FixedFontHost host;
};

TEST_F(LayoutTest, LinesBreakAtCrLfAndCrLf) {
    struct Case {
        const char* text;
        std::size_t lines;
    } cases[] = {{"A\rB", 2}, {"A\nB", 2}, {"A\r\nB", 2}, {"A\r\rB", 3}, {"A\n\nB", 3}, {"AB\r", 2}, {"", 1}};
    for (const Case& c : cases) {
        auto t = Text({Str(c.text)});
        Recorder r;
        // With a zero box and draw off, only lines reach the receiver.
        LayoutText(r, TmpRect<float>(0, 0, 0, 0), *t, 0, nullptr, false, false);
        ASSERT_EQ(r.lines.size(), c.lines) << c.text;
        for (std::size_t i = 0; i < r.lines.size(); ++i) EXPECT_EQ(r.lines[i].index, static_cast<int>(i));
    }
    // An empty text selected no font: zero metrics.
    {
        // A default text has no records, so no font is ever selected.
        auto t = std::make_unique<AttrString>();
        Recorder r;
        LayoutText(r, TmpRect<float>(0, 0, 0, 0), *t, 0, nullptr, false, false);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].size, 0.0f);
        EXPECT_EQ(r.lines[0].ascent, 0.0f);
    }
    // A break at the end leaves an empty last line with the font in force.
    auto t = Text({Str("AB\n")});
    Recorder r;
    LayoutText(r, TmpRect<float>(0, 0, 0, 0), *t, 0, nullptr, false, false);
    ASSERT_EQ(r.lines.size(), 2u);
    // "AB" is two advances of 10.
    EXPECT_EQ(r.lines[0].length, 20.0f);
    EXPECT_EQ(r.lines[1].length, 0.0f);
    EXPECT_EQ(r.lines[1].size, 20.0f);
    EXPECT_EQ(r.lines[1].ascent, 16.0f);
}

TEST_F(LayoutTest, ControlCodesTakeNoRoomAndNegativeSpacingNeverMovesBack) {
    auto t = Text({Str("A\tB")});
    Recorder r;
    // The tab gets no glyph and no advance, so B starts at 10 right after A.
    LayoutText(r, TmpRect<float>(0, 0, 100, 30), *t, 0, nullptr, false, true);
    ASSERT_EQ(r.glyphs.size(), 2u);
    EXPECT_EQ(r.lines[0].length, 20.0f);
    EXPECT_EQ(r.glyphs[1].x1, 10.0f);

    // A spacing of -15 against an advance of 10 would move the pen backwards; the expectations
    // show it stays at 0.
    auto n = Text({new FatCharSpace(-15), Str("ABC")});
    Recorder q;
    LayoutText(q, TmpRect<float>(0, 0, 100, 30), *n, 0, nullptr, false, true);
    ASSERT_EQ(q.glyphs.size(), 3u);
    EXPECT_EQ(q.glyphs[1].x1, 0.0f);
    EXPECT_EQ(q.glyphs[2].x1, 0.0f);
    // Never shorter than the widest glyph.
    EXPECT_EQ(q.lines[0].length, 10.0f);
}

TEST_F(LayoutTest, JustificationCentresOneCharacterAndSpreadsSeveral) {
    auto one = Text({Str("A")}, AttrString::AlignJustified);
    Recorder r;
    // One justified character is centred: (100 − 10) / 2 = 45.
    LayoutText(r, TmpRect<float>(0, 0, 100, 30), *one, 0, nullptr, false, true);
    ASSERT_EQ(r.glyphs.size(), 1u);
    EXPECT_EQ(r.glyphs[0].x1, 45.0f);

    // Spacing records are ignored in justified text.
    auto three = Text({new FatCharSpace(7), Str("ABC")}, AttrString::AlignJustified);
    Recorder q;
    // With the spacing record ignored, the free room is 100.7 − 30 over two gaps, or 35.35 each.
    // The expectations of 45 and 100 show positions land on whole units.
    LayoutText(q, TmpRect<float>(0, 0, 100.7f, 30), *three, 0, nullptr, false, true);
    ASSERT_EQ(q.glyphs.size(), 3u);
    EXPECT_EQ(q.glyphs[0].x1, 0.0f);
    EXPECT_EQ(q.glyphs[1].x1, 45.0f);
    EXPECT_EQ(q.glyphs[2].x2, 100.0f);
}

TEST_F(LayoutTest, AlignmentAndBaselines) {
    auto t = Text({new FatLeading(4), Str("AB\rA")}, AttrString::AlignRight);
    Recorder r;
    // Right alignment in x 10..110: "AB" ends at 110, and the lone "A" on the next line spans
    // 100..110.
    LayoutText(r, TmpRect<float>(10, 5, 110, 100), *t, 0, nullptr, false, true);
    ASSERT_EQ(r.glyphs.size(), 3u);
    EXPECT_EQ(r.glyphs[1].x2, 110.0f);
    EXPECT_EQ(r.glyphs[0].y2, 5.0f + 16.0f) << "first baseline one ascent below the top";
    EXPECT_EQ(r.glyphs[2].y2, 5.0f + 16.0f + 16.0f + 4.0f) << "next line by ascent + leading";
    EXPECT_EQ(r.glyphs[2].x1, 100.0f);
}

TEST_F(LayoutTest, VerticalColumnsRunRightToLeftFromOneAscentInside) {
    // Direction 4 lays out vertical columns. The first baseline sits one ascent (16) in from the
    // right edge at 84, and the next column is 16 further left at 68, starting again at y 0.
    auto t = Text({Str("AB\rA")}, AttrString::AlignLeft, 4);
    Recorder r;
    LayoutText(r, TmpRect<float>(0, 0, 100, 200), *t, 0, nullptr, false, true);
    ASSERT_EQ(r.glyphs.size(), 3u);
    // The box (0..10, -16..0) turned by (x, y) -> (-y, x) spans x 0..16 left of the baseline.
    EXPECT_EQ(r.glyphs[0].x2, 100.0f - 16.0f + 16.0f);
    EXPECT_EQ(r.glyphs[0].x1, 100.0f - 16.0f);
    EXPECT_EQ(r.glyphs[1].y1, 10.0f);
    EXPECT_EQ(r.glyphs[2].x1, 100.0f - 32.0f);
    EXPECT_EQ(r.glyphs[2].y1, 0.0f);
    // The host was asked for the vertical forms of the face.
    ASSERT_FALSE(host.selected.empty());
    // The vertical form is requested with a leading '@' on the face name.
    EXPECT_EQ(host.selected.back()[0], '@');
}

TEST_F(LayoutTest, StyleEventsOnlyOnChangeInOrder) {
    // The first glyph sends the whole initial style in a fixed order. After that only changes are
    // sent: bold before B, nothing before C (same style), underline before D and size 30 before E.
    auto t = Text({Str("A"), new FatBold(1, 0.1f), Str("B"), Str("C"), new FatUnderLine(1, 2.0f, 0), Str("D"),
                   new FatFontSize(30), Str("E")});
    Recorder r;
    LayoutText(r, TmpRect<float>(0, 0, 500, 50), *t, 0, nullptr, false, true);
    const std::vector<std::string> expected = {
        "face:" + std::string(host.selected.front()), "space", "size:20", "color:0", "opacity", "italic", "body",
        "bold:0", "edge", "shadow", "underline:0", "edgecolor", "shadowcolor", "underlinecolor",
        "bold:1",  // B
        "underline:1",  // D
        "size:30",  // E
        "underline:0",  // the open run closes at the line's end
    };
    EXPECT_EQ(r.events, expected);
}

TEST_F(LayoutTest, MeasuringThroughTheInstalledLayout) {
    // After this, Extent on a text measures through this layout.
    InstallTextLayout();
    auto h = Text({new FatLeading(4), Str("ABC\rA")});
    float w = 0;
    float ht = 0;
    ASSERT_TRUE(h->Extent(w, ht));
    // The width is that of the longest line, "ABC" at 3 × 10.
    EXPECT_EQ(w, 30.0f);
    // Two lines of ascent 16 and leading 4, less the last leading, plus its descent 4.
    EXPECT_EQ(ht, 16.0f + 4.0f + 16.0f + 4.0f);
    // Vertical text swaps the axes. The width, 40, matches the horizontal height, and the height,
    // 30, is the longest column.
    auto v = Text({new FatLeading(4), Str("ABC\rA")}, AttrString::AlignLeft, 4);
    ASSERT_TRUE(v->Extent(w, ht));
    EXPECT_EQ(w, 40.0f);
    EXPECT_EQ(ht, 30.0f);
    InstalledTextSizeLayout() = nullptr;
}

TEST(MeshMapping, SourceDirectionsAndPlainQuad) {
    // One plain patch over (0, 0) - (300, 300).
    MeshPatch p;
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 4; ++m) p.points[4 * k + m] = {100.0f * k, 100.0f * m};
    RenderStroke r;
    r.meshGrid = &p;
    r.meshCols = r.meshRows = 1;
    struct Case {
        std::uint8_t direction;
        FPoint expected;
    } cases[] = {{0, {30, 60}}, {1, {240, 30}}, {2, {270, 240}}, {3, {60, 270}}, {7, {60, 270}}};
    for (const Case& c : cases) {
        r.sourceDirection = c.direction;
        const FPoint q = r.MapUnitPoint(0.1f, 0.2f);
        EXPECT_NEAR(q.x, c.expected.x, 1e-3f) << int(c.direction);
        EXPECT_NEAR(q.y, c.expected.y, 1e-3f) << int(c.direction);
    }
    // Far off the grid the edge patch extrapolates to finite points.
    r.sourceDirection = 0;
    // −40 × 300 = −12000, so points far off the unit square extend the edge patch linearly.
    const FPoint far = r.MapUnitPoint(-40.0f, 55.0f);
    EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y));
    EXPECT_NEAR(far.x, -12000.0f, 1.0f);

    TmpPolygon<float> quad(4, 4);
    quad.Add({0, 0});
    quad.Add({100, 0});
    quad.Add({100, 50});
    quad.Add({0, 50});
    RenderStroke s;
    // With only a quad and no grid, the unit centre (0.5, 0.5) maps to the quad's centre, (50,
    // 25).
    s.meshQuad = &quad;
    const FPoint q = s.MapUnitPoint(0.5f, 0.5f);
    EXPECT_NEAR(q.x, 50.0f, 1e-3f);
    EXPECT_NEAR(q.y, 25.0f, 1e-3f);
}

// A keep-shape text mesh fitted to "AB", in the layer; its text is slot 0.
UnitMesh* FittedTextMesh(Basis& layer, std::unique_ptr<AttrString> text) {
    // A mesh of one cell. Its first four points are the corners, and the rest come in groups of
    // five per node.
    auto* mesh = new UnitMesh(1, 1, &layer);
    layer.Insert(mesh);
    for (int i = 0; i < mesh->PointCount(); ++i) {
        const int node = i < 4 ? -1 : (i - 4) / 5;
        const int part = i < 4 ? 0 : (i - 4) % 5;
        // Corners and part 0 of every node always get a point. Parts 1 to 4 get one only where the
        // node index matches the listed pattern; the others keep what the mesh was built with.
        if (node >= 0 && part != 0 && !((node < 2 && part == 3) || (node >= 2 && part == 1) ||
                                        (node % 2 == 0 && part == 2) || (node % 2 == 1 && part == 4)))
            continue;
        auto* p = new Pt(&layer, {50, 50});
        layer.Insert(p);
        // Whatever SetPoint returns is deleted, as is FitToText's result below.
        delete mesh->SetPoint(i, p, false);
    }
    // Released from the unique_ptr because the layer and slot 0 of the mesh refer to it from here
    // on.
    AttrString* t = text.release();
    layer.Insert(t);
    mesh->SetAttr(t, 0);
    mesh->crct = 1;
    delete mesh->FitToText(false, 0, false, 0, 0);
    return mesh;
}

TEST_F(LayoutTest, MeshUnitDrawsItsAlternateTextAndPutsEverythingBack) {
    InstallTextLayout();
    Basis layer;
    UnitMesh* mesh = FittedTextMesh(layer, Text({Str("AB")}));
    auto* t = static_cast<AttrString*>(mesh->GetAttribute(0));
    const FPoint corner = mesh->GetPoint(2)->position;
    // The alternate text has four characters and "AB" has two, so the glyph count shows which one
    // was drawn.
    t->SetAlternateText("WXYZ");
    Recorder r;
    // Afterwards slot 0 must hold the original text again, the fitted corner must not have moved,
    // and the receiver's mesh grid and quad must be cleared.
    RenderMeshUnit(r, *mesh, t, 0, nullptr, false);
    EXPECT_EQ(r.glyphs.size(), 4u);
    EXPECT_EQ(mesh->GetAttribute(0), t);
    EXPECT_EQ(mesh->GetPoint(2)->position.x, corner.x);
    EXPECT_EQ(mesh->GetPoint(2)->position.y, corner.y);
    EXPECT_EQ(r.meshGrid, nullptr);
    EXPECT_EQ(r.meshQuad, nullptr);
    InstalledTextSizeLayout() = nullptr;
}

TEST_F(LayoutTest, AlternateTextLayoutThatThrowsPutsEverythingBack) {
    InstallTextLayout();
    Basis layer;
    UnitMesh* mesh = FittedTextMesh(layer, Text({Str("AB")}));
    auto* t = static_cast<AttrString*>(mesh->GetAttribute(0));
    const FPoint corner = mesh->GetPoint(2)->position;
    t->SetAlternateText("WXYZ");
    // The outline call now throws ErrNoMemory during the alternate-text layout. The same
    // restorations are expected as on success, plus one notification on the layer.
    host.failOutlines = true;
    Recorder failing;
    EXPECT_THROW(RenderMeshUnit(failing, *mesh, t, 0, nullptr, false), Err);
    host.failOutlines = false;
    // The clone is gone, so slot 0 must hold the text again (AddressSanitizer
    // reports any use of the freed clone below).
    EXPECT_EQ(mesh->GetAttribute(0), t);
    EXPECT_EQ(mesh->GetPoint(2)->position.x, corner.x);
    EXPECT_EQ(mesh->GetPoint(2)->position.y, corner.y);
    EXPECT_EQ(layer.notifyObjects, 1);
    EXPECT_EQ(failing.meshGrid, nullptr);
    EXPECT_EQ(failing.meshQuad, nullptr);
    Recorder again;
    // A second draw with the failure off must still produce four glyphs, showing the mesh was left
    // usable.
    RenderMeshUnit(again, *mesh, mesh->GetAttribute(0), 0, nullptr, false);
    EXPECT_EQ(again.glyphs.size(), 4u);
    InstalledTextSizeLayout() = nullptr;
}

// A straight path from (0, 0) to (100, 0) as one Bezier segment.
TmpPolyPolygon<float> StraightPath(float length) {
    // Control points equal to the end points make the cubic a straight segment from (0, 0) to
    // (length, 0).
    TmpPolygon<float> p(4, 4);
    p.Add({0, 0});
    p.Add({0, 0});
    p.Add({length, 0});
    p.Add({length, 0});
    TmpPolyPolygon<float> out(1, 1);
    out.Add(p);
    return out;
}

TEST_F(LayoutTest, TextAlongAPathByArcLength) {
    // Glyphs stand on the flattened path's vertices, at most a pixel apart.
    // Left aligned: glyphs 10 wide one after the other; a CR is placed like
    // any character; bold and underline records change nothing.
    auto t = Text({new FatBold(1, 0.5f), new FatUnderLine(1, 3, 0), Str("AB\rC")});
    Recorder r;
    // On a straight path the glyph origins follow arc length. The CR counts as a character, so C
    // is the fourth glyph at 30.
    RenderPathAttribute(r, StraightPath(100), t.get(), 0, false);
    ASSERT_EQ(r.glyphs.size(), 4u);
    EXPECT_NEAR(r.glyphs[0].x1, 0.0f, 1e-3f);
    EXPECT_NEAR(r.glyphs[1].x1, 10.0f, 1.0f);
    EXPECT_NEAR(r.glyphs[3].x1, 30.0f, 1.0f);
    EXPECT_NEAR(r.glyphs[0].y2, 0.0f, 1e-3f) << "standing on the path";
    for (const std::string& e : r.events) {
        EXPECT_NE(e.rfind("bold", 0), 0u);
        EXPECT_NE(e.rfind("underline", 0), 0u);
    }

    // Centred text longer than the path runs off both ends along the line.
    auto c = Text({Str("ABCDEFGHIJKL")}, AttrString::AlignCentre);
    Recorder q;
    // Twelve glyphs are 120 long on a path of 60, so centring starts at (60 − 120) / 2 = −30 and
    // ends at 90.
    RenderPathAttribute(q, StraightPath(60), c.get(), 0, false);
    ASSERT_EQ(q.glyphs.size(), 12u);
    EXPECT_NEAR(q.glyphs.front().x1, -30.0f, 1e-2f);
    EXPECT_NEAR(q.glyphs.back().x2, 90.0f, 1e-2f);
    EXPECT_NEAR(q.glyphs.back().y2, 0.0f, 1e-3f);

    // Justified: the spacing spreads the rest of the path.
    auto j = Text({Str("ABC")}, AttrString::AlignJustified);
    Recorder u;
    // Three glyphs of 10 on a path of 100: the rest of the path, 70, goes into the gaps, so C ends
    // near 100.
    RenderPathAttribute(u, StraightPath(100), j.get(), 0, false);
    ASSERT_EQ(u.glyphs.size(), 3u);
    EXPECT_NEAR(u.glyphs[2].x2, 100.0f, 1.0f);

    // A negative spacing pulls back at most 0.8 of an advance.
    auto n = Text({new FatCharSpace(-50), Str("AB")});
    Recorder v;
    // −50 is capped at 0.8 of the advance of 10, which is 8, so B starts at 10 − 8 = 2.
    RenderPathAttribute(v, StraightPath(100), n.get(), 0, false);
    ASSERT_EQ(v.glyphs.size(), 2u);
    EXPECT_NEAR(v.glyphs[1].x1, 2.0f, 1.0f);
}

}  // namespace
}  // namespace VQ::FStroke

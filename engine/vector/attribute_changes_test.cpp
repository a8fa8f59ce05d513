// Text settings, attribute summaries and changes, inserting texts and
// pictures, and pasting pictures and texts: each with its undo.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/text_layout.h"

namespace VQ::FStroke {
namespace attribute_changes_test {

using FPoint = TmpPoint<float>;

// Fixed metrics (ascent 0.8, descent 0.2 of the height; single-byte glyphs
// half the height wide) and a clipboard that may hold a picture or a text.
class TextHost : public Testing::RecordingHost {
public:
    // The base records the call, and the height is kept so that the metrics and outlines below
    // scale with the last font selected.
    void SelectFont(const char* face, std::int32_t h, bool italic, std::int32_t step, bool bold) override {
        RecordingHost::SelectFont(face, h, italic, step, bold);
        height = h;
    }
    // For height 30 this gives ascent 24 and descent 6. The division is integer division, so
    // height 7 gives 5 and 1.
    bool GetTextMetrics(TextMetrics* m) override {
        m->height = height;
        m->ascent = height * 8 / 10;
        m->descent = height * 2 / 10;
        return true;
    }
    // Codes above 255 are full width and the rest half width. With height 30, 'A' advances 15.
    // Each glyph's contour is one box from the ascent down to the baseline.
    void GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance, bool) override {
        const float a = code > 255 ? static_cast<float>(height) : static_cast<float>(height) / 2;
        if (advance) *advance = a;
        // A caller asking only for the advance passes no contour list.
        if (!contours) return;
        TmpPolygon<float> box(4, 4);
        box.Add({0, -static_cast<float>(height) * 0.8f});
        box.Add({a, -static_cast<float>(height) * 0.8f});
        box.Add({a, 0});
        box.Add({0, 0});
        contours->Add(box);
    }
    // The stored picture is handed over to the caller and the member is left empty, so a later
    // paste gets null unless the test loads another picture.
    FBitmap* PasteBitmap(WindowHandle window, bool force) override {
        RecordingHost::PasteBitmap(window, force);
        return picture.release();
    }
    // Hands back a fresh new[] copy including the terminating zero. An empty text reports that
    // there is no text.
    char* GetClipboardText(WindowHandle window) override {
        RecordingHost::GetClipboardText(window);
        if (text.empty()) return nullptr;
        char* copy = new char[text.size() + 1];
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }
    std::int32_t height = 0;
    std::unique_ptr<FBitmap> picture;
    std::string text;
};

// Keeps every undo group it is given, owning it, so tests can count the groups and flip them.
class RecordingDrafter : public Drafter {
public:
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    std::vector<std::unique_ptr<UndoAry>> groups;
};

// Whether the records (nested arrays included) hold one of type T.
template <class T>
int CountRecords(const UndoAry* records) {
    // A null array counts nothing. Nested arrays are searched recursively, so records in
    // sub-groups count too.
    if (!records) return 0;
    int n = 0;
    for (Undo* r : *records) {
        if (dynamic_cast<T*>(r)) ++n;
        if (auto* inner = dynamic_cast<UndoAry*>(r)) n += CountRecords<T>(inner);
    }
    return n;
}

class TextSettingsTest : public ::testing::Test {
protected:
    // Bitmaps are made as tiled layers while the test runs. The previous maker is kept so that
    // TearDown can put it back for other tests.
    void SetUp() override {
        InstallBlendKernels();
        previousMaker_ = FBitmap::SetNBitMaker(MakeTiledLayer);
        VQGlobal::Init(&host, 0);
        InstallTextLayout();
        host.japaneseFont = true;
    }
    void TearDown() override {
        // The recorded groups are freed first, while the text layout, the host and the tiled maker
        // are still installed, and only then is each setting undone in reverse order.
        drafter.groups.clear();
        InstalledTextSizeLayout() = nullptr;
        VQGlobal::Init(nullptr, 0);
        FBitmap::SetNBitMaker(previousMaker_);
    }
    // A selected keep-shape text mesh at the position.
    UnitMesh* NewText(FPoint at, const char* text, const AttributeSummary* summary = nullptr) {
        // The insertion's undo group is not wanted here and is freed at once. The loop leaves
        // `last` on the final object of the layer.
        delete layer.InsertString(at, text, summary, nullptr, true, false);
        for (Base* b = layer.First(); b; b = layer.After(b)) last = b;
        return static_cast<UnitMesh*>(Newest(KindUnitMesh));
    }
    // Scans the whole chain and returns the last object of that kind, or null when there is none.
    Base* Newest(std::int32_t kind) {
        Base* found = nullptr;
        for (Base* b = layer.First(); b; b = layer.After(b))
            if (b->Kind() == kind) found = b;
        return found;
    }
    static AttrString* TextOf(const Unit* u) { return static_cast<AttrString*>(u->GetAttribute(0)); }
    // The corners go round the frame: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    static FPoint Corner(const UnitMesh* m, int i) { return m->GetPoint(i)->GetPosition(0); }
    static float FrameWidth(const UnitMesh* m) { return Corner(m, 1).x - Corner(m, 0).x; }
    static float FrameHeight(const UnitMesh* m) { return Corner(m, 3).y - Corner(m, 0).y; }
    // The reference point at position 0. Tests expect it to stay on the point where the text was
    // placed.
    static FPoint AlignPoint(const UnitMesh* m) {
        FPoint p;
        m->GetReferencePoint(p, 0, true, 0, 0);
        return p;
    }
    static void ExpectNear(FPoint a, FPoint b, float tol = 1e-3f) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
    }
    // A summary whose mask holds only these bits, so an apply touches nothing else. Only(0)
    // changes no setting, which leaves just a text argument to apply.
    static AttributeSummary Only(std::int32_t mask) {
        AttributeSummary s;
        s.style.setMask = mask;
        return s;
    }

    TextHost host;
    Basis layer{nullptr, -1};
    RecordingDrafter drafter;
    Base* last = nullptr;
    int window = 0;

private:
    FBitmap::NBitMaker previousMaker_ = nullptr;
};

// ---- inserting -------------------------------------------------------------

TEST_F(TextSettingsTest, InsertStringMakesAFittedKeepShapeMeshAndUndoes) {
    // The new mesh is a single cell centred on the insert point (both fractions 0.5), and its
    // frame is the text's extent.
    std::unique_ptr<UndoAry> undo(layer.InsertString({100, 100}, "ABCD", nullptr, "-insField", true, true));
    ASSERT_NE(undo, nullptr);
    auto* mesh = static_cast<UnitMesh*>(Newest(KindUnitMesh));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->columns, 1);
    EXPECT_EQ(mesh->rows, 1);
    EXPECT_TRUE(mesh->GetCrct());
    EXPECT_STREQ(mesh->name, "-insField");
    EXPECT_FLOAT_EQ(mesh->alignU, 0.5f);
    EXPECT_FLOAT_EQ(mesh->alignV, 0.5f);
    float w = 0, h = 0;
    ASSERT_TRUE(TextOf(mesh)->Extent(w, h));
    EXPECT_GT(w, 0.0f);
    EXPECT_NEAR(FrameWidth(mesh), w, 1e-3f);
    EXPECT_NEAR(FrameHeight(mesh), h, 1e-3f);
    ExpectNear(AlignPoint(mesh), {100, 100});
    EXPECT_EQ(layer.ActiveObjects().Count(), 1);
    EXPECT_NE(mesh->NodePoint(1, 1, UnitMesh::Anchor), nullptr);
    EXPECT_EQ(mesh->NodePoint(0, 0, UnitMesh::RightHandle), nullptr) << "a new text mesh has no handles";

    const int objects = layer.ObjectCount();
    // Each Flip switches the group's state: this one undoes, the next redoes, and the third undoes
    // again.
    undo->Flip();
    EXPECT_EQ(layer.ObjectCount(), 0);
    EXPECT_EQ(layer.ActiveObjects().Count(), 0);
    undo->Flip();
    EXPECT_EQ(layer.ObjectCount(), objects);
    undo->Flip();
    undo.reset();  // dropping the undone insertion frees what it made

    // A null text still gives a group, but an empty one, and nothing is added to the layer.
    std::unique_ptr<UndoAry> none(layer.InsertString({0, 0}, nullptr, nullptr, nullptr, true, true));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_EQ(layer.ObjectCount(), 0);
}

// Each picture is centred on (50, 50) at its own dots-per-inch relative to the layer's, with
// halves taken by integer division. In the first case, 100 x 51 gives a top of 50 - 51/2 = 25 and
// a bottom of 76.
TEST_F(TextSettingsTest, InsertBitmapPlacesAndScalesThePicture) {
    struct Case {
        float layerDpi, pictureDpi;
        int width, height;
        TmpRect<float> frame;
    } cases[] = {
        {0, 0, 100, 51, {0, 25, 100, 76}},
        {150, 300, 100, 50, {25, 38, 75, 63}},  // half size: 50 x 25 about (50, 50)
        {1, 300, 100, 50, {50, 50, 51, 51}},    // a factor below one pixel gives 1
    };
    for (const Case& c : cases) {
        // Each case gets its own picture layer; the second constructor argument is passed through
        // unexplained.
        Basis pictures(nullptr, 2);
        pictures.resolution = c.layerDpi;
        std::unique_ptr<FBitmap> picture(NewRGBLayer(c.width, c.height, true, false, 8));
        picture->scale = c.pictureDpi;
        std::unique_ptr<UndoAry> undo(pictures.InsertBitmap({50, 50}, picture.get(), true, true));
        ASSERT_NE(undo, nullptr);
        UnitMesh* mesh = nullptr;
        Bitmap* object = nullptr;
        for (Base* b = pictures.First(); b; b = pictures.After(b)) {
            if (b->Kind() == KindUnitMesh) mesh = static_cast<UnitMesh*>(b);
            if (b->Kind() == KindBitmap) object = static_cast<Bitmap*>(b);
        }
        ASSERT_TRUE(mesh && object);
        EXPECT_NE(object->Picture(), picture.get()) << "the layer keeps its own copy";
        EXPECT_FALSE(mesh->GetCrct());
        ExpectNear(Corner(mesh, 0), {c.frame.x1, c.frame.y1});
        ExpectNear(Corner(mesh, 2), {c.frame.x2, c.frame.y2});
        // Node (0, 1) is the top-right anchor, which puts it at the frame's right edge and top.
        ExpectNear(mesh->NodePoint(0, 1, UnitMesh::Anchor)->GetPosition(0), {c.frame.x2, c.frame.y1});
        EXPECT_EQ(mesh->GetAttribute(0)->Kind(), KindAttrBitmap);
        undo->Flip();
        EXPECT_EQ(pictures.ObjectCount(), 0);
    }
    // Without a picture nothing is inserted and no group is returned.
    EXPECT_EQ(layer.InsertBitmap({0, 0}, nullptr, true, true), nullptr);
}

// ---- text settings ---------------------------------------------------------

TEST_F(TextSettingsTest, AlignmentsMoveTheFractionsAndOnlyTheVerticalRefits) {
    UnitMesh* mesh = NewText({100, 100}, "ABCD");
    AttributeSummary h = Only(AttributeSummary::MaskHorizontalAlign);
    h.horizontalAlign = 2;
    // A horizontal alignment only moves the horizontal fraction (1 becomes 0.5, 2 becomes 1.0) and
    // swaps the text attribute once. No point is moved.
    std::unique_ptr<UndoAry> undo(Unit::ApplyTextStyle(mesh, h, nullptr, true, nullptr, true));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(TextOf(mesh)->alignment, 2);
    EXPECT_FLOAT_EQ(mesh->alignU, 1.0f);
    EXPECT_FLOAT_EQ(mesh->alignV, 0.5f);
    EXPECT_EQ(CountRecords<UndoPtModify>(undo.get()), 0) << "no refit";
    EXPECT_EQ(CountRecords<UndoSetAttr>(undo.get()), 1);
    undo->Flip();
    EXPECT_EQ(TextOf(mesh)->alignment, 1);
    EXPECT_FLOAT_EQ(mesh->alignU, 0.5f);

    AttributeSummary v = Only(AttributeSummary::MaskVerticalAlign);
    v.verticalAlign = 0;
    // Replacing the pointer frees the earlier group, which is in its undone state at this point.
    undo.reset(Unit::ApplyTextStyle(mesh, v, nullptr, true, nullptr, true));
    EXPECT_FLOAT_EQ(mesh->alignV, 0.0f);
    EXPECT_GE(CountRecords<UndoPtModify>(undo.get()), 1) << "refitted";
}

TEST_F(TextSettingsTest, ANewTextRefitsAroundTheAlignmentPoint) {
    UnitMesh* mesh = NewText({100, 100}, "AB");
    AttrString* before = TextOf(mesh);
    const float oldWidth = FrameWidth(mesh);
    // With no mask bits set, only the new text is applied. Six half-width glyphs against two make
    // the frame three times as wide, 90 against 30 at height 30, while the alignment point stays
    // at (100, 100).
    std::unique_ptr<UndoAry> undo(Unit::ApplyTextStyle(mesh, Only(0), "ABCDEF", true, nullptr, true));
    ASSERT_NE(undo, nullptr);
    EXPECT_NE(TextOf(mesh), before) << "a copy is swapped in";
    EXPECT_EQ(CountRecords<UndoSetAttr>(undo.get()), 1);
    String plain;
    TextOf(mesh)->GetText(plain);
    EXPECT_STREQ(plain.Data(), "ABCDEF");
    EXPECT_NEAR(FrameWidth(mesh), oldWidth * 3, 1e-2f);
    ExpectNear(AlignPoint(mesh), {100, 100});
    undo->Flip();
    EXPECT_EQ(TextOf(mesh), before);
    EXPECT_NEAR(FrameWidth(mesh), oldWidth, 1e-3f);
    undo->Flip();
    undo.reset();  // the old text goes with the record that took it out

    // A unit without a text is left alone.
    Basis other;
    UnitMesh bare(1, 1, &other);
    // A mesh with no text attribute yields no group, even with every mask bit set.
    EXPECT_EQ(Unit::ApplyTextStyle(&bare, Only(-1), "x", true, nullptr, true), nullptr);
}

TEST_F(TextSettingsTest, ShapeModesRebuildTheGrid) {
    // The layer gets a centre 200 units below the text before the text is bent along a path. Along
    // a path, "ABCD" becomes four columns with handles.
    layer.hasCentre = 1;
    layer.centre = {100, 300};
    UnitMesh* mesh = NewText({100, 100}, "ABCD");
    AttributeSummary path = Only(AttributeSummary::MaskShapeMode);
    path.shapeMode = AttributeSummary::ShapeAlongPath;
    std::unique_ptr<UndoAry> undo(Unit::ApplyTextStyle(mesh, path, nullptr, true, nullptr, true));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(mesh->columns, 4);
    EXPECT_EQ(mesh->rows, 1);
    EXPECT_EQ(mesh->pathMode, 1);
    ASSERT_NE(mesh->NodePoint(0, 1, UnitMesh::LeftHandle), nullptr) << "handles along a path";
    EXPECT_GT(FrameWidth(mesh), 1.0f) << "fitted on the arc";

    undo->Flip();
    EXPECT_EQ(mesh->columns, 1);
    EXPECT_EQ(mesh->pathMode, 0);
    undo->Flip();

    AttributeSummary free = Only(AttributeSummary::MaskShapeMode);
    free.shapeMode = AttributeSummary::ShapeFree;
    // Switching to the free shape turns the mesh's keep-shape flag off.
    delete Unit::ApplyTextStyle(mesh, free, nullptr, true, nullptr, false);
    EXPECT_FALSE(mesh->GetCrct());
}

TEST_F(TextSettingsTest, TurningToVerticalExchangesTheFrameAndKeepsTheAnchor) {
    UnitMesh* mesh = NewText({100, 100}, "ABCD");
    const float w = FrameWidth(mesh);
    const float h = FrameHeight(mesh);
    AttributeSummary vertical = Only(AttributeSummary::MaskDirection);
    // Direction 3 is the value that this test expects to read as vertical.
    vertical.direction = 3;
    std::unique_ptr<UndoAry> undo(Unit::ApplyTextStyle(mesh, vertical, nullptr, true, nullptr, true));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(TextOf(mesh)->IsVertical());
    float tw = 0, th = 0;
    ASSERT_TRUE(TextOf(mesh)->Extent(tw, th));
    EXPECT_NEAR(FrameWidth(mesh), tw, 1e-2f);
    EXPECT_NEAR(FrameHeight(mesh), th, 1e-2f);
    EXPECT_LT(FrameWidth(mesh), FrameHeight(mesh)) << "a column";
    ExpectNear(AlignPoint(mesh), {100, 100}, 1e-2f);
    undo->Flip();
    EXPECT_FALSE(TextOf(mesh)->IsVertical());
    EXPECT_NEAR(FrameWidth(mesh), w, 1e-3f);
    EXPECT_NEAR(FrameHeight(mesh), h, 1e-3f);
}

TEST_F(TextSettingsTest, ASegmentTakesTheShapeModeAsItsArcFlag) {
    // Makes a point on the layer, for the segment's four control points.
    auto pt = [&](FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    };
    // A straight segment that carries a plain text attribute in slot 0.
    auto* segment = new UnitBez(pt({0, 0}), pt({10, 0}), pt({20, 0}), pt({30, 0}), &layer);
    layer.Insert(segment);
    auto* text = new AttrString;
    layer.Insert(text);
    segment->SetAttr(text, 0);
    AttributeSummary arc = Only(AttributeSummary::MaskShapeMode);
    arc.shapeMode = AttributeSummary::ShapeAlongPath;
    std::unique_ptr<UndoAry> undo(Unit::ApplyTextStyle(segment, arc, nullptr, true, nullptr, true));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(segment->arcLayout, 1);
    EXPECT_NE(segment->GetAttribute(0), text) << "a copy is swapped in";
    undo->Flip();
    EXPECT_EQ(segment->arcLayout, 0);
    EXPECT_EQ(segment->GetAttribute(0), text);
    undo->Flip();
    arc.shapeMode = AttributeSummary::ShapeFree;
    delete Unit::ApplyTextStyle(segment, arc, nullptr, true, nullptr, false);
    // For a segment, the shape mode only ever sets its arc flag; the free shape does not clear it.
    EXPECT_EQ(segment->arcLayout, 1) << "a free shape leaves the segment's flag";
}

// ---- summaries and attribute changes ---------------------------------------

TEST_F(TextSettingsTest, SummaryOfMixedSelections) {
    // Two texts that differ only in size. Their summary keeps the font name but loses the size
    // bit.
    AttributeSummary twelve = Only(CharStyle::MaskSize);
    twelve.style.size = 12;
    AttributeSummary fourteen = twelve;
    fourteen.style.size = 14;
    UnitMesh* a = NewText({0, 0}, "AB", &twelve);
    UnitMesh* b = NewText({0, 100}, "CD", &fourteen);
    // Both texts end up selected together, so the summary covers a and b.
    delete layer.SetActive(a, false, true);
    delete layer.SetActive(b, false, false);
    std::unique_ptr<AttributeSummary> s(layer.GetActiveAttributes());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->Has(CharStyle::MaskSize));
    EXPECT_TRUE(s->Has(CharStyle::MaskFontName));
    EXPECT_TRUE(s->Has(AttributeSummary::MaskVerticalAlign));
    EXPECT_FALSE(s->Has(AttributeSummary::MaskDataBlocks));

    // A text on a segment: no vertical alignment in common.
    auto pt = [&](FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    };
    auto* segment = new UnitBez(pt({0, 0}), pt({10, 0}), pt({20, 0}), pt({30, 0}), &layer);
    layer.Insert(segment);
    auto* text = new AttrString;
    layer.Insert(text);
    segment->SetAttr(text, 0);
    // The segment's text joins the selection, and the vertical alignment bit drops out.
    delete layer.SetActive(segment, false, false);
    s.reset(layer.GetActiveAttributes());
    EXPECT_FALSE(s->Has(AttributeSummary::MaskVerticalAlign));

    // Keep-shape off reads as the free shape.
    b->SetCrct(false);
    delete layer.DeactivateAll(false);
    delete layer.SetActive(b, false, false);
    s.reset(layer.GetActiveAttributes());
    EXPECT_EQ(s->shapeMode, AttributeSummary::ShapeFree);

    delete layer.DeactivateAll(false);
    // With nothing selected, neither a summary nor a colour is returned.
    EXPECT_EQ(layer.GetActiveAttributes(), nullptr);
    EXPECT_EQ(layer.GetActiveColor(0), nullptr);
}

TEST_F(TextSettingsTest, SetActiveAttributesClearsFieldNamesWithUndo) {
    delete layer.InsertString({50, 50}, "AB", nullptr, "-insField", true, false);
    auto* mesh = static_cast<UnitMesh*>(Newest(KindUnitMesh));
    AttributeSummary size = Only(CharStyle::MaskSize);
    size.style.size = 60;
    bool substituted = true;
    // The flag passed in is reset to false by the call. Changing the field's attributes also
    // clears its name, and undoing the change brings the name back.
    std::unique_ptr<UndoAry> undo(layer.SetActiveAttributes(&size, true, true, &substituted, true));
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(substituted);
    EXPECT_EQ(mesh->name, nullptr);
    std::unique_ptr<AttributeSummary> s(layer.GetActiveAttributes());
    EXPECT_FLOAT_EQ(s->style.size, 60.0f);
    undo->Flip();
    EXPECT_STREQ(mesh->name, "-insField");
    s.reset(layer.GetActiveAttributes());
    EXPECT_NE(s->style.size, 60.0f);
    undo->Flip();
    EXPECT_EQ(mesh->name, nullptr);

    // By name: no unit of that name, no change.
    EXPECT_EQ(layer.SetUnitAttributes("nobody", "x", nullptr, false, true, nullptr, true), nullptr);
    EXPECT_EQ(layer.SetUnitAttributes(nullptr, nullptr, nullptr, false, true, nullptr, true), nullptr);
}

TEST_F(TextSettingsTest, UndoingAFieldChangePutsTheLayerBackInOrder) {
    // Two fields of one name, then an ordinary text after them.
    delete layer.InsertString({50, 50}, "AB", nullptr, "-insField", true, false);
    delete layer.InsertString({50, 90}, "CD", nullptr, "-insField", true, false);
    delete layer.InsertString({50, 130}, "EF", nullptr, nullptr, true, false);
    auto order = [this] {
        std::vector<Base*> chain;
        for (Base* b = layer.First(); b; b = layer.After(b)) chain.push_back(b);
        return chain;
    };
    const std::vector<Base*> before = order();
    // Changing the fields moves objects in the layer's chain. The undo must restore the exact
    // original order, also after a redo.
    std::unique_ptr<UndoAry> undo(layer.SetUnitAttributes("-insField", "XYZ", nullptr, false, true, nullptr, true));
    ASSERT_NE(undo, nullptr);
    EXPECT_NE(order(), before);
    undo->Flip();
    EXPECT_EQ(order(), before);
    undo->Flip();  // redo, and undo again
    undo->Flip();
    EXPECT_EQ(order(), before);
}

// Units over four points of a closed square path, each its own segment.
class PathFixture : public TextSettingsTest {
protected:
    // Each side gets its own handle points placed on its end corners, so all four segments are
    // straight. The segments are linked as a path in order, and the ring is closed after the loop.
    std::vector<UnitBez*> Square() {
        std::vector<Pt*> corners;
        for (FPoint c : {FPoint{0, 0}, FPoint{10, 0}, FPoint{10, 10}, FPoint{0, 10}}) {
            corners.push_back(new Pt(&layer, c));
            layer.Insert(corners.back());
        }
        std::vector<UnitBez*> units;
        for (int i = 0; i < 4; ++i) {
            Pt* a = corners[static_cast<std::size_t>(i)];
            Pt* d = corners[static_cast<std::size_t>((i + 1) % 4)];
            auto* h1 = new Pt(&layer, a->position);
            auto* h2 = new Pt(&layer, d->position);
            layer.Insert(h1);
            layer.Insert(h2);
            units.push_back(new UnitBez(a, h1, h2, d, &layer));
            layer.Insert(units.back());
            if (i > 0) units[static_cast<std::size_t>(i - 1)]->InsertInPathAfter(units.back());
        }
        // Closes the ring by hand, last to first, so the four segments form one closed path.
        units.back()->pathNext = units.front();
        units.front()->pathPrev = units.back();
        return units;
    }
};

TEST_F(PathFixture, SetActiveColorReplacesTheSlotThatHeldIt) {
    std::vector<UnitBez*> path = Square();
    auto* text = new AttrString;
    layer.Insert(text);
    auto* colour = new AttrColor;
    colour->SetLine(new CatColor(FColor(WRGBColor(0xFFFF, 0, 0))));
    layer.Insert(colour);
    path[0]->SetAttr(text, 0);
    path[0]->SetAttr(colour, 1);
    delete layer.SetActive(path[0], false, true);

    AttrColor blue;
    blue.SetLine(new CatColor(FColor(WRGBColor(0, 0, 0xFFFF))));
    blue.changeMask = AttrColor::MaskLine;
    // The new line colour goes into a fresh attribute in the slot that held the red one, while the
    // text in slot 0 keeps its place.
    std::unique_ptr<UndoAry> undo(layer.SetActiveColor(&blue, 0, true));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(path[0]->GetAttribute(0), text);
    ASSERT_NE(path[0]->GetAttribute(1), colour);
    std::unique_ptr<AttrColor> now(layer.GetActiveColor(0));
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->line->Equals(blue.line));
    undo->Flip();
    EXPECT_EQ(path[0]->GetAttribute(1), colour);
    undo->Flip();
    undo.reset();
    // Without a colour, nothing changes and no group is returned.
    EXPECT_EQ(layer.SetActiveColor(nullptr, 0, true), nullptr);
}

TEST_F(PathFixture, ReplaceAttrAndSetBitmapFrameGoPathWise) {
    std::vector<UnitBez*> path = Square();
    auto* colour = new AttrColor;
    layer.Insert(colour);
    path[0]->SetAttr(colour, 0);
    for (UnitBez* u : path) delete layer.SetActive(u, false, false);

    AttrColor templ;
    // All four units are selected, but only the first one, which held a colour, gets a
    // replacement; the others stay empty.
    std::unique_ptr<UndoAry> undo(layer.ReplaceAttr(nullptr, &templ, 512, false, true));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(path[0]->GetAttribute(0), nullptr);
    EXPECT_NE(path[0]->GetAttribute(0), colour);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(path[static_cast<std::size_t>(i)]->GetAttribute(0), nullptr);
    undo->Flip();
    EXPECT_EQ(path[0]->GetAttribute(0), colour);
    undo->Flip();

    // A frame by unit name, over a flattened copy of the picture.
    path[2]->SetName("-frame");
    std::unique_ptr<FBitmap> picture(NewRGBLayer(8, 6, true, false, 8));
    picture->offset = {5, 7};
    // The frame's copy ends up with a whole-number scale of 299, while the caller's picture keeps
    // its own offset.
    picture->scale = 299.5f;
    AttrBitmapFrame settings;
    settings.gap = 3;
    // Applying the frame by unit name clears that name; undoing it restores the name and takes the
    // picture and the frame out of the layer again.
    std::unique_ptr<UndoAry> frameUndo(layer.SetBitmapFrame("-frame", picture.get(), &settings, "src", true, true));
    ASSERT_NE(frameUndo, nullptr);
    Attr* given = path[2]->GetAttribute(0);
    ASSERT_NE(given, nullptr);
    ASSERT_EQ(given->Kind(), KindAttrBitmapFrame);
    EXPECT_FLOAT_EQ(static_cast<AttrBitmapFrame*>(given)->gap, 3.0f);
    auto* object = static_cast<Bitmap*>(given->Picture());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Picture()->width, 8);
    EXPECT_EQ(object->Picture()->scale, 299.0f);
    EXPECT_EQ(picture->offset.x, 5) << "the picture keeps its offset";
    EXPECT_EQ(path[2]->name, nullptr);
    const int objects = layer.ObjectCount();
    frameUndo->Flip();
    EXPECT_EQ(path[2]->GetAttribute(0), nullptr);
    EXPECT_STREQ(path[2]->name, "-frame");
    EXPECT_EQ(layer.ObjectCount(), objects - 2) << "picture and frame leave the layer";
    frameUndo.reset();
}

// ---- pasting pictures and texts --------------------------------------------

TEST_F(TextSettingsTest, PastePicturesAndTextsAsNewUnits) {
    // A 20 x 10 picture pasted at (40, 40) is centred there, which puts its top-left corner at
    // (30, 35).
    drafter.layer = &layer;
    host.clipboardDIB = true;
    host.picture.reset(NewRGBLayer(20, 10, true, false, 8));
    const FPoint at{40, 40};
    drafter.Paste(nullptr, &at, &window, nullptr, true);
    ASSERT_EQ(drafter.groups.size(), 1u);
    auto* mesh = static_cast<UnitMesh*>(Newest(KindUnitMesh));
    ASSERT_NE(mesh, nullptr);
    ExpectNear(Corner(mesh, 0), {30, 35});
    EXPECT_EQ(layer.ActiveObjects().Count(), 1);
    // Undoing the paste's single group leaves the layer empty.
    drafter.groups[0]->Flip();
    EXPECT_EQ(layer.ObjectCount(), 0);

    // No picture: the text comes in.
    host.clipboardDIB = false;
    host.clipboardText = true;
    host.text = "AB";
    // With no picture on the clipboard, the text is pasted as a text mesh aligned on the paste
    // point.
    drafter.Paste(nullptr, &at, &window, nullptr, true);
    ASSERT_EQ(drafter.groups.size(), 2u);
    mesh = static_cast<UnitMesh*>(Newest(KindUnitMesh));
    ASSERT_NE(mesh, nullptr);
    String plain;
    TextOf(mesh)->GetText(plain);
    EXPECT_STREQ(plain.Data(), "AB");
    ExpectNear(AlignPoint(mesh), at);

    // Nothing came: no group.
    host.text.clear();
    // An empty clipboard makes nothing and pushes no group.
    drafter.Paste(nullptr, &at, &window, nullptr, true);
    EXPECT_EQ(drafter.groups.size(), 2u);
    // A picture layer does not take text.
    Basis pictures(nullptr, 2);
    // The picture layer refuses text. The drafter is pointed back at the text layer afterwards.
    drafter.layer = &pictures;
    host.text = "AB";
    EXPECT_FALSE(drafter.CanPaste());
    drafter.layer = &layer;
}

}  // namespace attribute_changes_test
}  // namespace VQ::FStroke

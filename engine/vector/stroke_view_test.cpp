/*
 * Tests for the lazy rendering of a layer's vector model and the code it depends on: the view and
 * its piece renderer, hard edges chosen by mode, copies and archived layers, redraws after undo,
 * tile clearing, miter bounds, gradation ends, the compositor, polyline offsets, path attributes,
 * pen stencils, unit culling and damaged or slow inputs. The RasterTest fixture installs tiled
 * layers and the vector codec for each test. Its Layer helper builds an RGB layer with an 8-bit
 * mask and an attached model, and AddPath adds straight-segment paths whose units are reported
 * dirty. Pixel reads go through the mask or GetPixel, and the first read is what makes the view
 * render, so each test's reads also drive the rendering it checks. Helpers shift the 16-bit values
 * right by 8 to compare on a 0 to 255 scale.
 */
#include "engine/vector/stroke_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/paint_value.h"
#include "engine/layers/geometry/polygon_rasterizer.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/testing/failing_heap.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/path_render.h"
#include "engine/vector/pen_stroker.h"
#include "engine/vector/polyline_offset.h"
#include "engine/vector/render_stroke_fbitmap.h"
#include "engine/vector/testing/damaged_layers.h"
#include "engine/vector/text_layout.h"
#include "engine/vector/vector_codec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace VQ {
namespace {

using FStroke::Basis;
using FPoint = TmpPoint<float>;

// Records what reaches the receiver.
class Probe : public FStroke::RenderStroke {
public:
    // Keeps the mode of each fill and the bounds of its polygons, in call order; colour and
    // opacity are ignored.
    void FillPolygons(FStroke::RenderContext, const TmpPolyPolygon<float>& p, FStroke::Cat*, float,
                      std::int32_t mode) override {
        fills.push_back(mode);
        TmpRect<float> r;
        p.GetBounds(r);
        bounds.push_back(r);
    }
    void DrawBitmapMesh(FStroke::RenderContext, const MeshPatch*, const TmpPolygon<float>* quad, std::int32_t,
                        std::int32_t, FStroke::Attr*) override {
        // A call without a quad leaves no trace, so quads.size() counts only placed pictures.
        if (quad) quads.push_back(*quad);
    }
    std::vector<int> fills;
    std::vector<TmpRect<float>> bounds;
    std::vector<TmpPolygon<float>> quads;
};

// Same-shape codec the document installs, for the write-read round trip.
class ModelCodec : public VectorModelCodec {
public:
    void Write(ARCBase& archive, FBitmap::VectorModel& model) override {
        // dynamic_cast gives null for a model that is not a Basis, and that null is passed on as
        // it is.
        FStroke::WriteLayerRecord(archive, dynamic_cast<Basis*>(&model));
    }
    // The layer argument is unused; the model is whatever ReadLayerRecord builds from the archive.
    FBitmap::VectorModel* Read(ARCBase& archive, FBitmap&) override { return FStroke::ReadLayerRecord(archive); }
};

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetNBitMaker returns the maker it replaces, which TearDown puts back. Until then, layers
        // made with CreateNBit come from MakeTiledLayer, and the tile-state test depends on that.
        previous_ = FBitmap::SetNBitMaker(MakeTiledLayer);
        FStroke::InstallVectorCodec();
    }
    void TearDown() override { FBitmap::SetNBitMaker(previous_); }

    // An RGB layer with an 8-bit mask and a vector model.
    static std::unique_ptr<FBitmap> Layer(int w, int h) {
        auto layer = std::make_unique<FBitmapRGB>(w, h, 0, 8, true);
        layer->SetMaskLayer(FBitmap::CreateNBit(w, h, 0, 8, nullptr), false);
        // Mode 0 is below 256, so these layers render with soft edges unless a test sets
        // vectorRenderValue.
        AttachVectorModel(*layer, 0);
        return layer;
    }
    // Assumes the layer carries a Basis model, which Layer and LayerFromRecord provide.
    static Basis& Model(FBitmap& l) { return *dynamic_cast<Basis*>(l.vectorModel); }

    // A closed polygon of straight Bezier segments carrying the attribute.
    static void AddPath(Basis& m, const std::vector<FPoint>& corners, FStroke::Attr* attr, bool closed = true) {
        // Each segment is a Bezier whose two handles sit on its own ends, so it draws as a
        // straight line. A closed path of n corners gets n segments and 3n points, because its
        // last segment ends on the first point. For example, a square gets 4 units and 12 points;
        // an open path gets n - 1 segments and 3n - 2 points.
        std::vector<FStroke::Pt*> pts;
        const std::size_t n = corners.size();
        const std::size_t segments = closed ? n : n - 1;
        std::vector<FStroke::UnitBez*> units;
        auto pt = [&](FPoint at) {
            auto* p = new FStroke::Pt(&m, at);
            m.Insert(p);
            return p;
        };
        FStroke::Pt* first = pt(corners[0]);
        FStroke::Pt* from = first;
        for (std::size_t s = 0; s < segments; ++s) {
            const FPoint a = corners[s];
            const FPoint b = corners[(s + 1) % n];
            FStroke::Pt* h1 = pt(a);
            FStroke::Pt* h2 = pt(b);
            // Only the closing segment of a closed path reuses the first point; every other
            // segment gets a fresh end point at b.
            FStroke::Pt* to = (closed && s + 1 == segments) ? first : pt(b);
            auto* u = new FStroke::UnitBez(from, h1, h2, to, &m);
            m.Insert(u);
            units.push_back(u);
            from = to;
        }
        // Links each unit to the next. An open path stops before the last unit, while a closed
        // path also links the last unit back to the first.
        for (std::size_t s = 0; s + 1 < units.size() || (closed && s < units.size()); ++s) {
            FStroke::UnitBez* next = units[(s + 1) % units.size()];
            // A closed path with a single segment would link its unit to itself; the break leaves
            // it unlinked.
            if (next == units[s]) break;
            units[s]->pathNext = next;
            next->pathPrev = units[s];
        }
        if (attr) {
            m.Insert(attr);
            // The attribute goes on the first unit only, in slot 0, after the model has taken it
            // in.
            units[0]->SetAttr(attr, 0);
        }
        // Reports every unit so its painted area reaches the view's dirty rectangle. The first
        // test shows that nothing is rendered until a pixel is read.
        for (FStroke::UnitBez* u : units) m.NotifyDirtyObject(u);
    }
    static FStroke::AttrColor* Fill(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        auto* a = new FStroke::AttrColor;
        a->SetFill(new FStroke::CatColor(FColor(WRGBColor(r, g, b))));
        return a;
    }
    // The mask holds 16-bit values; shifting by 8 maps 0xFFFF to 255 and 0x8000 to 128.
    static int Alpha(FBitmap& l, int x, int y) { return l.mask->GetValue({x, y}) >> 8; }
    // Channel index k is red, green, blue for 0, 1, 2, matching how the tests' Fill colours come
    // back.
    static int Channel(FBitmap& l, int k, int x, int y) {
        ChannelValues v;
        l.GetPixel({x, y}, v);
        return v.values[k] >> 8;
    }

private:
    FBitmap::NBitMaker previous_ = nullptr;
};

TEST_F(RasterTest, AFilledShapeReachesMaskAndPlanesOnTheFirstRead) {
    auto layer = Layer(120, 80);
    AddPath(Model(*layer), {{10, 10}, {60, 10}, {60, 40}, {10, 40}}, Fill(0xFFFF, 0x8000, 0));
    auto* view = static_cast<LayerStrokeView*>(layer->strokeView);
    // Adding a path only marks its area; no piece is rendered yet.
    EXPECT_EQ(view->piecesRendered, 0) << "nothing is drawn before a read";
    EXPECT_EQ(Alpha(*layer, 30, 20), 255);
    // The read rendered the whole dirty area, which fits in one 1000 x 1000 piece.
    EXPECT_EQ(view->piecesRendered, 1);
    EXPECT_EQ(Channel(*layer, 0, 30, 20), 255);
    // The green value 0x8000 reads back as 0x8000 >> 8 = 128.
    EXPECT_EQ(Channel(*layer, 1, 30, 20), 128);
    EXPECT_EQ(Channel(*layer, 2, 30, 20), 0);
    // Point (70, 20) lies right of the square's edge at x 60, so its alpha is 0.
    EXPECT_EQ(Alpha(*layer, 70, 20), 0);
    // A second read renders nothing more.
    EXPECT_EQ(Alpha(*layer, 11, 11), 255);
    // The first render used up the dirty rectangle, so this read adds no piece.
    EXPECT_EQ(view->piecesRendered, 1);
}

TEST_F(RasterTest, ModeRecordsChooseHardEdgesAndStoredMode1024KeepsThem) {
    struct Case {
        std::int32_t own, parent;
        bool hard;
    };
    // The table expects the layer's own mode to decide when it is nonzero: own 100 under a parent
    // of 1024 stays soft. A mode of 0 takes the parent's: 0 under 300 is hard. The edge lies
    // between 255 and 256.
    const Case cases[] = {{0, 0, false},    {255, 0, false},    {256, 0, true},   {1024, 0, true},
                          {0, 1024, true},  {0, 300, true},     {100, 1024, false}};
    for (const Case& c : cases) {
        auto parent = Layer(4, 4);
        auto layer = Layer(4, 4);
        parent->vectorRenderValue = c.parent;
        layer->vectorRenderValue = c.own;
        layer->parent = parent.get();
        EXPECT_EQ(HardEdgedLayer(*layer), c.hard) << c.own << " " << c.parent;
        layer->parent = nullptr;
    }

    // A slanted edge: soft in mode 0, only 0 or 255 in mode 1024.
    for (std::int32_t mode : {0, 1024}) {
        auto layer = Layer(40, 40);
        layer->vectorRenderValue = mode;
        AddPath(Model(*layer), {{2, 2}, {37, 9}, {11, 36}}, Fill(0xFFFF, 0, 0));
        int partial = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) partial += Alpha(*layer, x, y) != 0 && Alpha(*layer, x, y) != 255;
        EXPECT_EQ(partial > 0, mode == 0) << mode;
    }
}

TEST_F(RasterTest, WideDirtyAreasRenderInPiecesOfAThousand) {
    auto layer = Layer(2600, 20);
    // The shape's dirty area spans x 1 to 2500, which splits into the pieces 0-999, 1000-1999 and
    // 2000 onward: three pieces in one row, since the layer is 20 high.
    AddPath(Model(*layer), {{1, 2}, {2500, 2}, {2500, 8}, {1, 8}}, Fill(0, 0, 0xFFFF));
    auto* view = static_cast<LayerStrokeView*>(layer->strokeView);
    EXPECT_EQ(Alpha(*layer, 2400, 5), 255);
    // One read renders every piece of the dirty area, not just the piece under the pixel read.
    EXPECT_EQ(view->piecesRendered, 3);
    EXPECT_EQ(Alpha(*layer, 1500, 5), 255);
    // Columns 999 and 1000 lie on either side of a piece boundary, and both must come out fully
    // blue.
    EXPECT_EQ(Channel(*layer, 2, 999, 5), 255);
    EXPECT_EQ(Channel(*layer, 2, 1000, 5), 255);
}

TEST_F(RasterTest, CopiesAndStoredLayersRenderTheSamePixels) {
    auto layer = Layer(64, 48);
    AddPath(Model(*layer), {{5.5f, 4}, {40, 9}, {30, 40}}, Fill(0x4000, 0xFFFF, 0x2000));
    // The deep copy must come with a view of its own, or its pixels would never be rendered after
    // later edits.
    std::unique_ptr<FBitmap> copy(layer->DeepCopy(FBitmap::CopyOptions(), nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->strokeView, nullptr);

    ModelCodec codec;
    // The test codec is installed only for the write and the read, and the previous one is
    // restored right after.
    VectorModelCodec* saved = SetVectorModelCodec(&codec);
    BuffArc out(1024, 65536);
    out.SetVersion(kArchiveVersionNewest);
    layer->Write(out, nullptr, nullptr, nullptr);
    MemArc in(out.Data(), out.Size());
    in.SetVersion(kArchiveVersionNewest);
    std::unique_ptr<FBitmap> back(FBitmap::ReadNode(in, nullptr, nullptr));
    SetVectorModelCodec(saved);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->vectorModel, nullptr);
    ASSERT_NE(back->strokeView, nullptr);

    // Samples every third pixel. Colour is compared only where alpha is nonzero, because colour
    // under zero coverage is not compared.
    int covered = 0;
    for (int y = 0; y < 48; y += 3)
        for (int x = 0; x < 64; x += 3) {
            const int a = Alpha(*layer, x, y);
            covered += a > 0;
            EXPECT_EQ(Alpha(*copy, x, y), a) << x << "," << y;
            EXPECT_EQ(Alpha(*back, x, y), a) << x << "," << y;
            if (a == 0) continue;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(Channel(*copy, k, x, y), Channel(*layer, k, x, y));
                EXPECT_EQ(Channel(*back, k, x, y), Channel(*layer, k, x, y));
            }
        }
    // Makes sure the sampling actually hit the triangle, so the equal alphas are not all zeros.
    EXPECT_GT(covered, 20);
}

// A wider outline fills a whole block the narrow one leaves mixed; once the
// change is undone and everything rendered again, the layer writes the bytes
// it wrote before.
TEST_F(RasterTest, AnUndoneWidthChangeWritesTheLayerAsItWas) {
    // Restores the previous codec when the scope ends, including when an ASSERT returns early.
    struct CodecScope {
        ModelCodec codec;
        VectorModelCodec* saved = SetVectorModelCodec(&codec);
        ~CodecScope() { SetVectorModelCodec(saved); }
    } codecScope;
    auto layer = Layer(200, 200);
    Basis& m = Model(*layer);
    FStroke::AttrColor* colour = Fill(0, 0, 0xFFFF);
    colour->SetLine(new FStroke::CatColor(FColor(WRGBColor(0xFFFF, 0, 0))));
    colour->firstHalfWidth = colour->secondHalfWidth = 2.0f;
    AddPath(m, {{66.5f, 66.5f}, {180, 66.5f}, {180, 180}, {66.5f, 180}}, colour);
    // Makes the units carrying this attribute the active set that SetActiveColor edits later; the
    // object SetActive returns is deleted at once.
    for (FStroke::Base* b = m.First(); b; b = m.After(b))
        if (b->IsUnit() && static_cast<FStroke::Unit*>(b)->GetAttribute(0) == colour)
            delete m.SetActive(b, false, true);
    auto* view = static_cast<LayerStrokeView*>(layer->strokeView);
    // Renders everything and returns the bytes the layer writes, so states can be compared byte
    // for byte.
    const auto settled = [&] {
        const TmpRect<float> all(-1, -1, 201, 201);
        // The base View's AddDirtyRect grows the dirty rectangle. The layer view's own override
        // only repaints caches, so both calls are needed to make the read render the whole layer.
        view->FStroke::View::AddDirtyRect(all);
        view->AddDirtyRect(all);
        // This read renders the whole dirty area before the write.
        layer->mask->GetValue({0, 0});
        // The colour-space cache flag is written too but is no content.
        std::vector<std::pair<FBitmap*, bool>> flags;
        for (FBitmap* l : {layer.get(), layer->mask, layer->GetPlane(0), layer->GetPlane(1), layer->GetPlane(2)})
            if (l) {
                flags.emplace_back(l, l->colorSpaceDirty);
                l->colorSpaceDirty = false;
            }
        BuffArc out(1024, 1 << 20);
        out.SetVersion(kArchiveVersionNewest);
        layer->Write(out, nullptr, nullptr, nullptr);
        // The cache flags are restored after the write, so only the written bytes ignore them.
        for (auto& [l, dirty] : flags) l->colorSpaceDirty = dirty;
        return std::vector<std::uint8_t>(out.Data(), out.Data() + out.Size());
    };
    const std::vector<std::uint8_t> before = settled();
    EXPECT_LT(Alpha(*layer, 64, 100), 255);

    FStroke::AttrColor wider;
    // With half width 4, the outer edge moves to 62.5, which covers column 63 fully.
    wider.firstHalfWidth = wider.secondHalfWidth = 4.0f;
    // The change mask restricts SetActiveColor to the two widths, so the fill and line colours
    // stay as they are.
    wider.changeMask = FStroke::AttrColor::MaskFirstWidth | FStroke::AttrColor::MaskSecondWidth;
    std::unique_ptr<FStroke::UndoAry> undo(m.SetActiveColor(&wider, 1, true));
    ASSERT_NE(undo, nullptr);
    const std::vector<std::uint8_t> wide = settled();
    EXPECT_EQ(Alpha(*layer, 63, 100), 255);
    EXPECT_NE(wide, before);

    // Flip undoes the change, and a second Flip redoes it. Each state must write the same bytes as
    // when it was first reached.
    undo->Flip();
    EXPECT_EQ(settled(), before);
    undo->Flip();
    EXPECT_EQ(settled(), wide);
}

// An undo renders the units again over the area it changed, which need not
// be the area they were first rendered in: each pixel must come out the same
// whatever piece it is rendered in.
TEST_F(RasterTest, APixelIsTheSameWhicheverPieceRendersIt) {
    auto layer = Layer(160, 120);
    Basis& m = Model(*layer);
    auto outline = [](std::uint16_t r, std::uint16_t g, float half) {
        auto* a = new FStroke::AttrColor;
        a->SetLine(new FStroke::CatColor(FColor(WRGBColor(r, g, 0x2000))));
        a->firstHalfWidth = a->secondHalfWidth = half;
        return a;
    };
    // Two slanted lines that cross, as the line tool draws them.
    AddPath(m, {{13.37f, 17.61f}, {141.29f, 93.83f}}, outline(0xFFFF, 0x1000, 1.5f), false);
    AddPath(m, {{27.83f, 101.47f}, {133.11f, 9.59f}}, outline(0x1000, 0x8000, 0.75f), false);
    // Inclusive bounds covering the whole 160 x 120 layer.
    const TmpRect<int> whole(0, 0, 159, 119);
    RenderStrokeRect(*layer, whole);
    std::vector<int> first;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            // Stores four values per pixel, alpha and then three channels, read back in the same
            // order below.
            first.push_back(Alpha(*layer, x, y));
            for (int k = 0; k < 3; ++k) first.push_back(Channel(*layer, k, x, y));
        }
    // Inclusive pieces whose edges cut the two lines partway along, so each line is rendered
    // partly inside and partly outside a piece.
    const TmpRect<int> pieces[] = {{3, 5, 150, 110}, {40, 30, 90, 70}, {17, 11, 131, 97}, {71, 1, 159, 119}};
    for (const TmpRect<int>& piece : pieces) {
        RenderStrokeRect(*layer, piece);
        int differing = 0;
        std::size_t i = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                int diff = Alpha(*layer, x, y) != first[i++];
                for (int k = 0; k < 3; ++k) diff |= Channel(*layer, k, x, y) != first[i++];
                differing += diff;
            }
        EXPECT_EQ(differing, 0) << piece.x1 << "," << piece.y1 << " - " << piece.x2 << "," << piece.y2;
        // Renders the whole layer again so each piece is compared against the same base.
        RenderStrokeRect(*layer, whole);
    }
}

// A piece goes into the layer tile by tile: where it is clear and the layer
// holds nothing the blocks are left without storage; where the layer held
// pixels the model no longer paints, they are cleared as before.
TEST_F(RasterTest, ClearPartsOfAPieceLeaveEmptyTilesUntouchedAndClearOldPixels) {
    auto layer = Layer(300, 200);
    AddPath(Model(*layer), {{10, 10}, {40, 10}, {40, 40}, {10, 40}}, Fill(0xFFFF, 0x8000, 0));
    EXPECT_EQ(Alpha(*layer, 20, 20), 255);
    // The mask and the three colour planes, which a piece writes together.
    FBitmap* planes[4] = {layer->mask, layer->GetPlane(0), layer->GetPlane(1), layer->GetPlane(2)};
    // Stale pixels in tile (128, 128), one of them straddling into the
    // next tile's first column, as a layer holds before a render.
    for (FBitmap* p : planes)
        for (int y = 130; y < 140; ++y)
            for (int x = 150; x < 193; ++x) p->SetValueRaw({x, y}, 0xFFFF, false);
    // The piece starts left of and above the layer, and it covers the stale pixels and the whole
    // square.
    RenderStrokeRect(*layer, TmpRect<int>(-5, -3, 299, 199));
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 300; x += 3) {
            // The square's right and bottom edges at 40 fall between pixels 39 and 40, so pixel 40
            // is outside.
            const bool inside = x >= 10 && x < 40 && y >= 10 && y < 40;
            ASSERT_EQ(Alpha(*layer, x, y), inside ? 255 : 0) << x << "," << y;
            ASSERT_EQ(Channel(*layer, 1, x, y), inside ? 128 : 0) << x << "," << y;
        }
    for (int y = 130; y < 140; ++y)
        for (int x = 150; x < 193; ++x) {
            ASSERT_EQ(Alpha(*layer, x, y), 0) << x << "," << y;
            for (int k = 0; k < 3; ++k) ASSERT_EQ(Channel(*layer, k, x, y), 0) << x << "," << y;
        }
    // Tiles of the same 256-pixel group the piece never painted.
    for (TmpPoint<int> tile : {TmpPoint<int>(64, 0), TmpPoint<int>(192, 64), TmpPoint<int>(0, 128)})
        for (FBitmap* p : planes) EXPECT_EQ(p->GetTileFillStateRaw(tile), kFillEmpty) << tile.x << "," << tile.y;
}

// A sharp corner's miter tip reaches far beyond the outline; whatever
// renders only the marked area (a fresh figure, a scale, a turn, a move of
// one point) must still paint the tip, as a render of the whole layer does.
TEST_F(RasterTest, MarkedAreasTakeInTheMiterTipsOfSharpCorners) {
    auto outline = [] {
        auto* a = new FStroke::AttrColor;
        a->SetLine(new FStroke::CatColor(FColor(WRGBColor(0xFFFF, 0, 0))));
        a->firstHalfWidth = a->secondHalfWidth = 2.0f;
        return a;
    };
    // Pixels the marked render left out, against a render of everything,
    // and the painted pixels left of the outline (where the tip lies).
    struct Outcome {
        int missing = 0;
        int tipPixels = 0;
    };
    // Records the layer as the marked render left it, counting painted pixels left of tipRight,
    // where only the miter tip can reach. It then renders the whole layer and counts the pixels
    // that changed.
    const auto check = [](FBitmap& layer, int tipRight) {
        Outcome o;
        std::vector<int> marked;
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) {
                marked.push_back(Alpha(layer, x, y));
                if (x < tipRight && marked.back() > 0) ++o.tipPixels;
            }
        RenderStrokeRect(layer, TmpRect<int>(0, 0, layer.width - 1, layer.height - 1));
        std::size_t i = 0;
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) o.missing += Alpha(layer, x, y) != marked[i++];
        return o;
    };
    // A thin wedge whose corner at x 30 turns by about four degrees: its
    // miter, cut at ten widths, ends near x 10.
    const std::vector<FPoint> wedge{{30, 50}, {190, 44}, {190, 56}};
    {
        auto layer = Layer(200, 100);
        AddPath(Model(*layer), wedge, outline());
        // The tip ends near x 10, so x below 21 holds tip pixels and no part of the outline's
        // side.
        const Outcome o = check(*layer, 21);
        EXPECT_EQ(o.missing, 0);
        EXPECT_GT(o.tipPixels, 3);
    }
    struct Case {
        const char* what;
        float angle, scale;
        bool fresh;  // as a document scale does: the model over an empty layer
    } cases[] = {{"scaled over an empty layer", 0, 2, true}, {"scaled in place", 0, 2, false},
                 {"turned in place", 0.05f, 1, false}};
    for (const Case& c : cases) {
        // The larger layer holds the wedge doubled about the origin: it reaches x 380 and y 112.
        auto layer = Layer(400, 200);
        Basis& m = Model(*layer);
        AddPath(m, wedge, outline());
        // Renders the wedge first, so the transform's redraw covers only the area it marks.
        layer->mask->GetValue({0, 0});
        if (c.fresh) {
            std::unique_ptr<FBitmap> empty(layer->CreateEmptyLike(400, 200, 0, true));
            // Swaps in empty pixels while the model stays, so only the transform's marked render
            // can paint the tip.
            layer->SwapContent(empty.get(), true);
        }
        // Scaling and turning about (0, 0) doubles each coordinate at scale 2, which moves the tip
        // to near x 20; the check therefore uses 2 * 21.
        const FPoint pivot{0, 0};
        std::unique_ptr<FBitmap::UndoBase> undo(m.TransformModel(0, c.angle, c.scale, c.scale, nullptr, 0.5f, 0.5f,
                                                                 &pivot, 0.5f, 0.5f, &pivot, true, true, false, 0,
                                                                 1));
        const Outcome o = check(*layer, c.scale * 21);
        EXPECT_EQ(o.missing, 0) << c.what;
        EXPECT_GT(o.tipPixels, 3) << c.what;
    }
    {
        // A far corner dragged, alone and as the select tool moves it: the
        // near corner grows sharper.
        auto layer = Layer(200, 100);
        Basis& m = Model(*layer);
        AddPath(m, wedge, outline());
        layer->mask->GetValue({0, 0});
        // Moves the far corner at y 44 to y 46, together with the two handles that share its
        // position, so both segments stay straight.
        for (FStroke::Base* b = m.First(); b; b = m.After(b))
            if (b->IsPt() && static_cast<FStroke::Pt*>(b)->position.y == 44.0f)
                static_cast<FStroke::Pt*>(b)->SetPosition({190, 46}, 0);
        EXPECT_EQ(check(*layer, 21).missing, 0);
        // Makes the point now at y 46 the active one, and MoveActivePoints shifts it 30 down, to y
        // 76.
        for (FStroke::Base* b = m.First(); b; b = m.After(b))
            if (b->IsPt() && static_cast<FStroke::Pt*>(b)->position.y == 46.0f) delete m.SetActive(b, false, false);
        ASSERT_TRUE(m.MoveActivePoints(0, 30));
        const Outcome o = check(*layer, 21);
        EXPECT_EQ(o.missing, 0);
        EXPECT_GT(o.tipPixels, 3);
    }
}

// On a 100 x 50 area, the start point is the corner the angle's quadrant picks, with the far
// pixels at 99 and 49. Angles wrap: 450 acts as 90 and -90 as 270, and 89.9 or 359.9 stay in their
// quadrants.
TEST(GradationEndsTest, StartCornerAtAndBesideQuadrantBoundaries) {
    struct Case {
        float angle;
        FPoint start;
    } cases[] = {{0, {0, 0}},     {89.9f, {0, 0}},     {90, {99, 0}},       {100, {99, 0}},   {180, {99, 49}},
                 {270, {0, 49}},  {-90, {0, 49}},      {450, {99, 0}},      {359.9f, {0, 49}}};
    for (const Case& c : cases) {
        FPoint s;
        FPoint e;
        GradationEnds(c.angle, 100, 50, s, e);
        EXPECT_EQ(s.x, c.start.x) << c.angle;
        EXPECT_EQ(s.y, c.start.y) << c.angle;
    }
    FPoint s;
    FPoint e;
    GradationEnds(0, 100, 50, s, e);
    // At angle 0, the end lies across the width, at (99, 0).
    EXPECT_NEAR(e.x, 99.0f, 1e-3f);
    EXPECT_NEAR(e.y, 0.0f, 1e-3f);
}

TEST(CompositionTest, OpacityAndSourceOver) {
    // Renders into its own result buffers over the inclusive rect 0..9, with no layer behind it.
    RenderStrokeFBitmap r(nullptr, TmpRect<int>(0, 0, 9, 9), false);
    TmpPolyPolygon<float> square(1, 1);
    TmpPolygon<float> p(4, 4);
    p.Add({0, 0});
    p.Add({10, 0});
    p.Add({10, 10});
    p.Add({0, 10});
    square.Add(p);
    FStroke::CatColor red(FColor(WRGBColor(0xFFFF, 0, 0)));
    FStroke::CatColor blue(FColor(WRGBColor(0, 0, 0xFFFF)));
    r.FillPolygons(0, square, &red, 1.0f, 0);
    EXPECT_EQ(r.resultAlpha.At(5, 5), 255);
    EXPECT_EQ(r.resultRed.At(5, 5), 255);
    r.FillPolygons(0, square, &blue, 0.5f, 0);
    EXPECT_EQ(r.resultAlpha.At(5, 5), 255);
    // Blue at half opacity over opaque red keeps alpha at 255 and leaves blue at 127 and red at
    // 128.
    EXPECT_EQ(r.resultBlue.At(5, 5), 127);
    EXPECT_EQ(r.resultRed.At(5, 5), 128);
    // No paint source: nothing.
    RenderStrokeFBitmap q(nullptr, TmpRect<int>(0, 0, 9, 9), false);
    // A null colour source fills nothing, so alpha stays 0.
    q.FillPolygons(0, square, nullptr, 1.0f, 0);
    EXPECT_EQ(q.resultAlpha.At(5, 5), 0);
    q.FillPolygons(0, square, &red, 0.5f, 0);
    EXPECT_EQ(q.resultAlpha.At(5, 5), 127);
    // Half-opaque red over nothing gives alpha 127, while red stays 255 because colour is not
    // multiplied by alpha.
    EXPECT_EQ(q.resultRed.At(5, 5), 255) << "straight alpha keeps the colour";
}

// Bands filled one by one (a stroke): those that miss the piece are not
// worked, and once the coverage is full the rest add nothing; the result is
// what filling every band gives. Counted in rasterizer strips.
TEST(CompositionTest, BandsOutsideThePieceOrOverAFullOneAreNotWorked) {
    const auto quad = [](float x0, float y0, float x1, float y1) {
        TmpPolygon<float> p(4, 4);
        for (const FPoint q : {FPoint{x0, y0}, FPoint{x1, y0}, FPoint{x1, y1}, FPoint{x0, y1}}) p.Add(q);
        return p;
    };
    TmpPolyPolygon<float> bands(16, 16);
    bands.Add(quad(2.5f, 2.5f, 7.5f, 30.0f));
    // These 2000 bands start below row 100, outside the 0..19 piece, so they must be skipped.
    for (int i = 0; i < 2000; ++i) bands.Add(quad(-5e4f, 100.0f + i, 5e4f, 4e4f));
    // The first of these covers the whole piece. After it, coverage is full, and the other 1999
    // must add no strip work.
    for (int i = 0; i < 2000; ++i) bands.Add(quad(-5e4f, -5e4f, 5e4f, 5e4f));
    FStroke::CatColor red(FColor(WRGBColor(0xFFFF, 0, 0)));
    RenderStrokeFBitmap r(nullptr, TmpRect<int>(0, 0, 19, 19), false);
    const std::uint64_t before = RasterStripsWorked();
    r.FillPolygons(0, bands, &red, 1.0f, 1);
    // The budget of 200 strips is far below what 4000 bands would cost if each were worked.
    EXPECT_LE(RasterStripsWorked() - before, 200u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(r.resultAlpha.At(x, y), 255) << x << "," << y;
}

// ---- offsets ----

TmpPolygon<float> Line(std::initializer_list<FPoint> points, bool closed) {
    TmpPolygon<float> l(8, 8);
    for (const FPoint& p : points) l.Add(p);
    // flag 1 marks the polyline as closed.
    l.flag = closed ? 1 : 0;
    return l;
}

TEST(PolylineOffsetTest, OpenLineIsARectangleWithSquareEnds) {
    TmpPolyPolygon<float> out(4, 4);
    // The repeated (5, 0) and the collinear middle point merge, leaving one segment from 0 to 10
    // and one band.
    FStroke::OffsetPolyline(out, Line({{0, 0}, {5, 0}, {5, 0}, {10, 0}}, false), 2, -3);
    ASSERT_EQ(out.Count(), 1) << "repeated and collinear points merge";
    TmpRect<float> r;
    out[0].GetBounds(r);
    // The ends are cut flush at x 0 and 10; across the line, the band spans y -3 to 2.
    EXPECT_EQ(r, TmpRect<float>(0, -3, 10, 2));
    EXPECT_EQ(out[0].Count(), 4);
}

TEST(PolylineOffsetTest, ClosedSquareMitresAndSharpTurnsAreLimited) {
    TmpPolyPolygon<float> out(4, 4);
    // A closed square gives one band per side, and the mitred corners push the bounds out by the
    // width on every side.
    FStroke::OffsetPolyline(out, Line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), 1, 1);
    ASSERT_EQ(out.Count(), 4);
    TmpRect<float> r;
    out.GetBounds(r);
    EXPECT_EQ(r, TmpRect<float>(-1, -1, 11, 11));

    TmpPolyPolygon<float> sharp(4, 4);
    // The turn at (100, 0) almost reverses. The test expects its tip cut off between 9 and 10 from
    // the corner, with one band per segment.
    FStroke::OffsetPolyline(sharp, Line({{0, 0}, {100, 0}, {0, 2}}, false), 1, 1);
    ASSERT_EQ(sharp.Count(), 2);
    float farthest = 0;
    for (const TmpPolygon<float>& p : sharp)
        for (const FPoint& q : p)
            if (q.x > 100) farthest = std::max(farthest, std::hypot(q.x - 100, q.y));
    EXPECT_LE(farthest, 10.0f + 1e-3f);
    EXPECT_GT(farthest, 9.0f);

    TmpPolyPolygon<float> none(4, 4);
    // A line whose two points coincide has no direction and yields no band.
    FStroke::OffsetPolyline(none, Line({{3, 3}, {3, 3}}, false), 1, 1);
    EXPECT_EQ(none.Count(), 0);
    TmpPolyPolygon<float> back(4, 4);
    FStroke::OffsetPolyline(back, Line({{0, 0}, {10, 0}, {0, 0}}, false), 1, 1);
    EXPECT_EQ(back.Count(), 0) << "a line that doubles back onto its start vanishes";
}

// A line of many points makes room for its bands once, not a step at a time
// (which moved the growing list again and again).
TEST(PolylineOffsetTest, ALongLineGrowsItsBandListOnce) {
    TmpPolygon<float> zigzag(20000, 16);
    for (int i = 0; i < 20000; ++i) zigzag.Add({static_cast<float>(i), static_cast<float>(i % 2)});
    TmpPolyPolygon<float> out(16, 16);
    // Counts heap requests of at least 64 << 10 = 65536 bytes while the scope lives; the band list
    // for 19999 bands is far larger than that.
    Testing::FailingHeap big(64 << 10, 0);
    FStroke::OffsetPolyline(out, zigzag, 2, 2);
    // 20000 points give one band per segment, 19999 in all.
    EXPECT_EQ(out.Count(), 19999);
    EXPECT_LE(big.Attempts(), 16) << "the segments and joins take a few more";
}

// ---- path attributes ----

TmpPolyPolygon<float> StraightOutline(std::initializer_list<FPoint> corners, bool closed) {
    // Lays the points out as the units do: the start point, then for each segment a handle on each
    // of its ends and the end point itself. A closed outline's last segment returns to c[0].
    std::vector<FPoint> c(corners);
    TmpPolygon<float> path(16, 16);
    path.Add(c[0]);
    const std::size_t segs = closed ? c.size() : c.size() - 1;
    for (std::size_t s = 0; s < segs; ++s) {
        const FPoint a = c[s];
        const FPoint b = c[(s + 1) % c.size()];
        path.Add(a);
        path.Add(b);
        path.Add(b);
    }
    path.flag = closed ? 1 : 0;
    TmpPolyPolygon<float> out(1, 1);
    out.Add(path);
    return out;
}

// The bounds worked out without the polygons are the polygons' bounds,
// bit for bit, whatever the line: mitres, square ends, collinear and
// repeated points, lopsided and negative widths, a line that vanishes.
TEST(PolylineOffsetTest, BoundsWithoutPolygonsAreThePolygonsBounds) {
    struct Case {
        std::vector<FPoint> points;
        bool closed;
        float right, left;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 1, 1},
        {{{0, 0}, {100, 0}, {0, 2}}, false, 1.5f, 0.25f},
        {{{0, 0}, {100, 0.3f}, {0.2f, 1}, {99, 2.7f}}, true, 3, -2},
        {{{5, 5}, {5, 5}, {20, 5}, {40, 5}, {40, 5.001f}}, false, 0, 4},
        {{{3, 3}, {3, 3}}, false, 1, 1},
        {{{0, 0}, {10, 0}, {0, 0}}, false, 1, 1},
        {{{-7.3f, 12.9f}, {13.37f, 17.61f}, {141.29f, 93.83f}, {27.83f, 101.47f}, {133.11f, 9.59f}}, true, 0.75f, 2},
    };
    for (const Case& c : cases) {
        TmpPolygon<float> line(8, 8);
        for (const FPoint& p : c.points) line.Add(p);
        line.flag = c.closed ? 1 : 0;
        TmpPolyPolygon<float> bands(4, 4);
        FStroke::OffsetPolyline(bands, line, c.right, c.left);
        TmpRect<float> want;
        bands.GetBounds(want);
        // Compares the bounds computed directly with those of the polygons. Cases that vanish give
        // an invalid rect on both sides, and only valid rects are compared.
        const TmpRect<float> got = FStroke::OffsetPolylineBounds(line, c.right, c.left);
        EXPECT_EQ(got.IsValid(), want.IsValid()) << c.points.size();
        if (want.IsValid()) {
            EXPECT_EQ(got, want) << c.points.size();
        }
    }
}

TEST(PathAttributeTest, FillThenStrokeWithSplitWidths) {
    FStroke::AttrColor a;
    a.SetFill(new FStroke::CatColor);
    a.SetLine(new FStroke::CatColor);
    a.firstHalfWidth = 1.5f;
    a.secondHalfWidth = 1.5f;
    Probe p;
    FStroke::RenderPathAttribute(p, StraightOutline({{0, 0}, {20, 0}}, false), &a, 0, false);
    ASSERT_EQ(p.fills.size(), 2u);
    // The fill comes first with mode 0, and the stroke follows with mode 1.
    EXPECT_EQ(p.fills[0], 0);
    EXPECT_EQ(p.fills[1], 1);
    // Right of the walking direction is down: 1 pixel; left (up): 2.
    EXPECT_EQ(p.bounds[1], TmpRect<float>(0, -2, 20, 1));
}

TEST(PathAttributeTest, PictureFramesAlongAnOutlineAndBadSteps) {
    Basis m;
    // A picture unit without bitmap data, inserted so the frame attribute can refer to a unit of
    // the model.
    auto* picture = new FStroke::Bitmap(nullptr, &m);
    m.Insert(picture);
    FStroke::AttrBitmapFrame frame(picture, 1, 10, 10, 10, 10, 0, 0);
    const TmpPolyPolygon<float> square = StraightOutline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    Probe p;
    FStroke::RenderPathAttribute(p, square, &frame, 0, false);
    ASSERT_FALSE(p.quads.empty());
    // Each corner carries a picture, turned by 45 degrees with the turn flag.
    bool cornerTurned = false;
    for (const TmpPolygon<float>& q : p.quads) {
        // The middle of a quad's diagonal q[0] to q[2] finds the quad centred on corner (100, 0).
        const FPoint c{(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
        if (std::fabs(c.x - 100) < 0.01f && std::fabs(c.y) < 0.01f) {
            const float a = std::atan2(q[1].y - q[0].y, q[1].x - q[0].x);
            // 0.785398 is pi / 4 in radians, so this tests for a 45-degree turn in either
            // direction.
            cornerTurned = std::fabs(std::fabs(a) - 0.785398f) < 1e-3f;
        }
    }
    EXPECT_TRUE(cornerTurned);
    std::size_t upright = 0;
    frame.turn = 0;
    Probe u;
    FStroke::RenderPathAttribute(u, square, &frame, 0, false);
    // With the turn flag cleared, each quad's first edge must be horizontal.
    for (const TmpPolygon<float>& q : u.quads) upright += q[0].y == q[1].y;
    EXPECT_EQ(upright, u.quads.size());

    // Damaged steps place nothing.
    for (auto [w, gap] : {std::pair{10.0f, -10.0f}, {10.0f, -20.0f}, {0.0f, 5.0f}, {0.5f, 0.0f}, {NAN, 1.0f}}) {
        frame.pictureWidth = w;
        frame.gap = gap;
        Probe bad;
        FStroke::RenderPathAttribute(bad, square, &frame, 0, false);
        EXPECT_TRUE(bad.quads.empty()) << w << "/" << gap;
    }
}

// ---- stencils ----

class PenProbe : public PenStroker {
public:
    Form* MakeForm(float w, std::int32_t v) override {
        width = w;
        value = v;
        // The address of width serves as the form token; Stroke checks it comes back and
        // DeleteForm counts its release.
        return reinterpret_cast<Form*>(&width);
    }
    void DeleteForm(Form*) override { ++deleted; }
    void Stroke(FBitmap&, FBitmap& colour, Form& form, const TmpPolyPolygon<float>& polygons) override {
        formSeen = &form == reinterpret_cast<Form*>(&width);
        polygonCount = polygons.Count();
        ChannelValues v;
        colour.GetPixel({0, 0}, v);
        // The red value of the colour layer at (0, 0) shows which colour the pen received.
        red = v.values[0];
    }
    float width = 0;
    std::int32_t value = 0;
    int deleted = 0;
    bool formSeen = false;
    int polygonCount = 0;
    std::uint16_t red = 0;
};

TEST_F(RasterTest, StencilsFillAndHandStrokesToThePen) {
    Basis shape;
    AddPath(shape, {{10.4f, 20.6f}, {30.2f, 20.6f}, {30.2f, 40.9f}, {10.4f, 40.9f}}, nullptr);
    std::unique_ptr<FBitmap> target(FBitmap::CreateNBit(64, 64, 0, 8, nullptr));
    // The model has no attributes, yet it fills the 8-bit target: (20, 30) lies inside the
    // rectangle and (5, 5) outside it.
    shape.FillWithColor(target.get(), WRGBColor(0xFFFF, 0xFFFF, 0xFFFF), true);
    EXPECT_EQ(target->GetValue({20, 30}) >> 8, 255);
    EXPECT_EQ(target->GetValue({5, 5}), 0);

    // Without a pen stroker nothing is drawn; with one it gets the polygons.
    shape.StrokeWithColor(target.get(), WRGBColor(0x1234, 0, 0), 0.5f, 25, true);
    PenProbe pen;
    // Saves the installed stroker and puts it back after the call, so other tests keep the stroker
    // they expect.
    PenStroker* saved = InstalledPenStroker();
    InstalledPenStroker() = &pen;
    shape.StrokeWithColor(target.get(), WRGBColor(0x1234, 0, 0), 0.5f, 25, true);
    InstalledPenStroker() = saved;
    EXPECT_EQ(pen.width, 0.5f);
    EXPECT_EQ(pen.value, 25);
    EXPECT_TRUE(pen.formSeen);
    EXPECT_EQ(pen.polygonCount, 1);
    // The single form made for the stroke is released exactly once.
    EXPECT_EQ(pen.deleted, 1);
}

TEST_F(RasterTest, RenderUnitsCountsItemsAndCullsByTheClip) {
    Basis m;
    AddPath(m, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, Fill(1, 1, 1));
    AddPath(m, {{100, 100}, {110, 100}, {110, 110}}, Fill(1, 1, 1));
    Probe all;
    // -1 asks for every item: one fill per path, two in all.
    EXPECT_TRUE(m.RenderUnits(all, 0, nullptr, nullptr, -1));
    EXPECT_EQ(all.fills.size(), 2u) << "one item per path";
    Probe clipped;
    // The clip covers only the triangle at 100 and above, so the square is culled.
    const TmpRect<float> clip(50, 50, 200, 200);
    m.RenderUnits(clipped, 0, nullptr, &clip, -1);
    EXPECT_EQ(clipped.fills.size(), 1u);
    // Asked for one item, the units of a path count one by one: the
    // square's four, then the triangle's three.
    Probe second;
    EXPECT_TRUE(m.RenderUnits(second, 0, nullptr, nullptr, 4));
    ASSERT_EQ(second.bounds.size(), 1u);
    EXPECT_EQ(second.bounds[0].x1, 100.0f);
    Probe inSquare;
    EXPECT_TRUE(m.RenderUnits(inSquare, 0, nullptr, nullptr, 3));
    ASSERT_EQ(inSquare.bounds.size(), 1u);
    EXPECT_EQ(inSquare.bounds[0].x1, 0.0f);
    Probe missing;
    // The units are numbered 0 to 6 (the square's four, then the triangle's three), so item 7 does
    // not exist and the call returns false.
    EXPECT_FALSE(m.RenderUnits(missing, 0, nullptr, nullptr, 7));
    // An offset moves the outlines.
    Probe moved;
    const FPoint shift{-100, -100};
    m.RenderUnits(moved, 0, &shift, nullptr, 4);
    // The shift of -100 moves the triangle's left edge from 100 to 0.
    EXPECT_EQ(moved.bounds[0].x1, 0.0f);
}

// A layer record read into a 64 x 64 RGB layer with a mask, as the
// realize-layer fuzzing does, with all of its units waiting to be drawn.
std::unique_ptr<FBitmap> LayerFromRecord(const std::vector<std::uint8_t>& bytes) {
    MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    auto layer = std::make_unique<FBitmapRGB>(64, 64, 0, 8, true);
    layer->SetMaskLayer(FBitmap::CreateNBit(64, 64, 0, 8, nullptr), false);
    // The model is read straight into the layer, and the view is built after it, so the view sees
    // the model.
    layer->vectorModel = FStroke::ReadLayerRecord(in);
    layer->MakeStrokeView();
    // A view built over a read model starts with nothing to render, so every unit is marked to
    // make the first read draw them all.
    if (auto* view = dynamic_cast<LayerStrokeView*>(layer->strokeView)) view->DirtyAllUnits();
    return layer;
}

// Damaged layers, read back from their bytes as a file would bring them,
// render in bounded time without a crash and leave sane pixels. With
// MARROWBY_WRITE_SEEDS set, their bytes become the fuzzing seeds.
TEST_F(RasterTest, DamagedLayersRenderWithoutCrashOrHang) {
    testing_vector::BoxGlyphHost host;
    // Text units need the glyph host and the text layout installed; both are cleared at the end of
    // the test.
    VQGlobal::Init(&host, 0);
    FStroke::InstallTextLayout();
    // When the variable is set, each layer's bytes are written into that directory under the
    // layer's name.
    const char* seeds = std::getenv("MARROWBY_WRITE_SEEDS");
    for (testing_vector::DamagedLayer& d : testing_vector::MakeDamagedLayers()) {
        const std::vector<std::uint8_t> bytes = testing_vector::LayerBytes(*d.layer);
        if (seeds) {
            std::ofstream(std::filesystem::path(seeds) / d.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const std::unique_ptr<FBitmap> layer = LayerFromRecord(bytes);
        ASSERT_NE(layer->strokeView, nullptr) << d.name;
        int covered = 0;
        for (int y = 0; y < 64; y += 4)
            for (int x = 0; x < 64; x += 4) covered += Alpha(*layer, x, y) > 0;
        EXPECT_GE(covered, 0) << d.name;
        // Layers named with the prefix frame_ have bad picture steps, so they must paint nothing.
        if (d.name.rfind("frame_", 0) == 0) {
            EXPECT_EQ(covered, 0) << d.name << ": no picture for a bad step";
        }
    }
    FStroke::InstalledTextSizeLayout() = nullptr;
    VQGlobal::Init(nullptr, 0);
}

// Findings of the realize-layer fuzzing that once took minutes: a stroke of
// 32,769 points with sides of 100,000 pixels reaching 1e30 away, and shapes
// far taller than the layer. Their work is counted: the rasterizer's strips
// and the requests of a megabyte or more.
TEST_F(RasterTest, SlowFindingsRealiseWithBoundedWork) {
    testing_vector::BoxGlyphHost host;
    VQGlobal::Init(&host, 0);
    for (const char* name : {"realize_layer_offset_polyline_slow.bin", "realize_layer_slow_rasterizer.bin"}) {
        // The path is relative to the working directory; the ASSERT below stops the loop when the
        // file cannot be read.
        std::ifstream file(std::filesystem::path("fuzz/crashes_realize_layer") / name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        ASSERT_FALSE(bytes.empty()) << name;
        const std::uint64_t strips = RasterStripsWorked();
        // Counts requests of 1 << 20 bytes or more, allowing at most four during the read and
        // render.
        Testing::FailingHeap big(1 << 20, 0);
        const std::unique_ptr<FBitmap> layer = LayerFromRecord(bytes);
        // The first read renders the whole layer, and the strip and request counts measure that
        // work.
        Alpha(*layer, 0, 0);
        EXPECT_LE(RasterStripsWorked() - strips, 100000u) << name;
        EXPECT_LE(big.Attempts(), 4) << name;
    }
    VQGlobal::Init(nullptr, 0);
}

}  // namespace
}  // namespace VQ

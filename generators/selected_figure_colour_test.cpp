// The selected figures' colour, opacity and pen widths changed through the
// real tool engine's vector edit context: each change one undo group that
// gives the attributes back, a filled figure repainted in its fill, and
// nothing without a context, a layer or a selected figure with a colour.

#include "generators/selected_figure_colour.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/drafter.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"

namespace VQ {
namespace selected_figure_colour_test {

using FStroke::AttrColor;
using FStroke::CatColor;

// A 200×100 bitmap layer under a root, with the engine's drafter bound to a vector basis that the
// tests fill with figures and select from.
class SelectedFigureColour : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQGlobal::Init(&host, 0);
        layer = FBitmap::CreateNBit(200, 100, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        // Binding the drafter to vectors is what lets the functions under test reach these
        // figures.
        engine.drafter->layer = &vectors;
    }
    void TearDown() override {
        // The groups hold undo records that point into vectors; vectors is declared after engine
        // and so is destroyed first, which makes the groups go before it.
        engine.groups.clear();
        engine.drafter->layer = nullptr;
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    // A path with a colour attribute: an outline of width 2 (line) or a
    // filled shape (fill), or both; neither: no attribute.
    FStroke::UnitBez* NewFigure(float x, const WRGBColor* line, const WRGBColor* fill) {
        auto pt = [this](float px, float py) {
            auto* p = new FStroke::Pt(&vectors, {px, py});
            vectors.Insert(p);
            return p;
        };
        // The four points run from x to x+15 and from y 10 to 40, so figures made at 10, 60 and
        // 110 do not overlap.
        auto* u = new FStroke::UnitBez(pt(x, 10), pt(x + 5, 20), pt(x + 10, 30), pt(x + 15, 40), &vectors);
        vectors.Insert(u);
        if (!line && !fill) return u;
        auto* colour = new AttrColor;
        if (line) colour->SetLine(new CatColor(FColor(*line)));
        if (fill) colour->SetFill(new CatColor(FColor(*fill)));
        // A half-width of 1 on each side gives the outline its width of 2; a fill alone gets 0.
        colour->firstHalfWidth = colour->secondHalfWidth = line ? 1.0f : 0.0f;
        vectors.Insert(colour);
        // Slot 0, which Colour reads back.
        u->SetAttr(colour, 0);
        return u;
    }
    void Select(std::initializer_list<FStroke::Base*> units) {
        // Selecting returns objects the test keeps no undo for, so they are deleted at once.
        delete vectors.DeactivateAll(false);
        for (FStroke::Base* b : units) delete vectors.SetActive(b, false, false);
    }
    static AttrColor& Colour(FStroke::UnitBez* u) { return static_cast<AttrColor&>(*u->GetAttribute(0)); }
    // Only red, green and blue are compared; a null paint or one that is not a plain colour gives
    // false.
    static bool Paints(const FStroke::Cat* paint, const WRGBColor& c) {
        const auto* colour = dynamic_cast<const CatColor*>(paint);
        return colour && colour->rgb.red == c.red && colour->rgb.green == c.green && colour->rgb.blue == c.blue;
    }

    Testing::RecordingHost host;
    FBitmapRoot root{200, 100};
    FBitmap* layer = nullptr;
    testing_tools::HostEngine engine;
    FStroke::Basis vectors{nullptr, -1};
    // Any distinct pointer serves as the label; the root's address is checked against
    // engine.owners.
    Pinsel::Owner label = &root;
};

const WRGBColor kRed(0xFFFF, 0, 0), kBlue(0, 0, 0xFFFF), kGreen(0, 0xFFFF, 0);

// The figure named left is not selected and must keep red, opacity 1 and half-width 1 through
// every case.
TEST_F(SelectedFigureColour, EachChangeIsOneUndoGroupOnTheSelectedFigures) {
    FStroke::UnitBez* outline = NewFigure(10, &kRed, nullptr);
    FStroke::UnitBez* filled = NewFigure(60, nullptr, &kBlue);
    FStroke::UnitBez* left = NewFigure(110, &kRed, nullptr);  // not selected
    Select({outline, filled});
    struct Case {
        const char* name;
        std::function<bool()> run;
        std::function<void(FStroke::UnitBez*)> check;
    } const cases[] = {
        {"colour", [&] { return selected_figure::SetSelectedFigureColour(engine, label, kGreen); },
         [](FStroke::UnitBez* u) {
             // One colour repaints what the figure has, and adds nothing.
             AttrColor& a = Colour(u);
             // The outline has only a line, so its line turns green; the filled figure has only a
             // fill, so its fill does.
             EXPECT_TRUE(a.line ? Paints(a.line, kGreen) : Paints(a.fill, kGreen));
             EXPECT_TRUE(a.line == nullptr || a.fill == nullptr);
         }},
        {"opacity", [&] { return selected_figure::SetSelectedFigureOpacity(engine, label, 0.4f); },
         [](FStroke::UnitBez* u) { EXPECT_FLOAT_EQ(Colour(u).opacity, 0.4f); }},
        {"width", [&] { return selected_figure::SetSelectedFigureWidth(engine, label, 8.0f); },
         [](FStroke::UnitBez* u) {
             // A width of 8 gives 4 to each half-width.
             EXPECT_FLOAT_EQ(Colour(u).firstHalfWidth, 4.0f);
             EXPECT_FLOAT_EQ(Colour(u).secondHalfWidth, 4.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the groups first lets the size check count only this case's group.
        engine.groups.clear();
        ASSERT_TRUE(c.run());
        ASSERT_EQ(engine.groups.size(), 1u);
        EXPECT_EQ(engine.owners.back(), label);
        for (FStroke::UnitBez* u : {outline, filled}) c.check(u);
        EXPECT_TRUE(Paints(Colour(left).line, kRed));
        EXPECT_FLOAT_EQ(Colour(left).opacity, 1.0f);
        EXPECT_FLOAT_EQ(Colour(left).firstHalfWidth, 1.0f);
        // Undo gives the old attributes back; redo the new ones.
        engine.groups[0]->Undo(true);
        // These checks cover colour, opacity and width in every case, so one case cannot disturb
        // another field unseen.
        EXPECT_TRUE(Paints(Colour(outline).line, kRed));
        EXPECT_TRUE(Paints(Colour(filled).fill, kBlue));
        EXPECT_EQ(Colour(filled).line, nullptr);
        EXPECT_FLOAT_EQ(Colour(outline).opacity, 1.0f);
        EXPECT_FLOAT_EQ(Colour(outline).firstHalfWidth, 1.0f);
        engine.groups[0]->Undo(false);
        for (FStroke::UnitBez* u : {outline, filled}) c.check(u);
        // Undoing again returns both figures to red or blue, opacity 1 and half-width 1, the
        // starting state the next case assumes.
        engine.groups[0]->Undo(true);
    }
}

TEST_F(SelectedFigureColour, ReadsWhatTheSelectionShares) {
    FStroke::UnitBez* both = NewFigure(10, &kRed, &kBlue);
    FStroke::UnitBez* other = NewFigure(60, &kGreen, &kBlue);
    Select({both});
    std::unique_ptr<AttrColor> read = selected_figure::ReadSelectedFigureColour(engine);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(Paints(read->line, kRed));
    EXPECT_TRUE(Paints(read->fill, kBlue));
    // With one figure, every field is shared and keeps its bit.
    EXPECT_TRUE(read->changeMask & AttrColor::MaskOpacity);
    // Two figures: the line they do not share leaves its bit; the fill keeps it.
    Select({both, other});
    read = selected_figure::ReadSelectedFigureColour(engine);
    ASSERT_NE(read, nullptr);
    // The lines differ (red and green), so MaskLine is cleared; both fills are blue, so MaskFill
    // stays.
    EXPECT_FALSE(read->changeMask & AttrColor::MaskLine);
    EXPECT_TRUE(read->changeMask & AttrColor::MaskFill);
}

TEST_F(SelectedFigureColour, NothingWithoutALayerOrASelectedFigure) {
    FStroke::UnitBez* bare = NewFigure(10, &kRed, nullptr);
    auto changes = [&] {
        // The || stops at the first true result; when all are false, every function has run and
        // none changed anything.
        return selected_figure::SetSelectedFigureColour(engine, label, kGreen) ||
               selected_figure::SetSelectedFigureOpacity(engine, label, 0.5f) ||
               selected_figure::SetSelectedFigureWidth(engine, label, 3.0f) ||
               selected_figure::ReadSelectedFigureColour(engine) != nullptr;
    };
    // A figure exists, but none is selected.
    EXPECT_FALSE(changes()) << "nothing selected";
    Select({bare});
    engine.drafter->layer = nullptr;
    EXPECT_FALSE(changes()) << "no layer";
    engine.drafter->layer = &vectors;
    // A figure with no attribute, selected alone.
    Select({NewFigure(60, nullptr, nullptr)});
    EXPECT_FALSE(changes()) << "no colour";
    // Opacity outside 0-1 is refused.
    Select({bare});
    EXPECT_FALSE(selected_figure::SetSelectedFigureOpacity(engine, label, 1.5f));
    // No group was added by any earlier call either, since each of them returned false.
    EXPECT_TRUE(engine.groups.empty());
    EXPECT_TRUE(Paints(Colour(bare).line, kRed));
}

}  // namespace selected_figure_colour_test
}  // namespace VQ

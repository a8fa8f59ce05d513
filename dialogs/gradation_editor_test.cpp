// The editors' shared model without widgets: preview rendering only when
// something changed, blocks while dragging, the document frame, the
// registered list's register, delete and select, colours taken from short
// entries, the two-colour parameter ranges and the four-colour arrangements.
#include "dialogs/gradation_editor.h"

#include <gtest/gtest.h>

namespace gradation_editor_test {

using namespace VQ;

// Full-scale 16-bit colours; the arrangement test expects the four-colour defaults to be red,
// yellow, blue and white in stops 0 to 3.
const GradColor16 kRed{65535, 0, 0}, kYellow{65535, 65535, 0}, kBlue{0, 0, 65535}, kWhite{65535, 65535, 65535};

// Both editor states live for the whole run, so each test resets the one it uses before and after;
// the folder pair names paths that do not exist, so no list file can be found there.
void ClearState(GradationEditorState& state) {
    state.list.folders = FolderPair{String("/nonexistent/p/"), String("/nonexistent/d/")};
    state.list.FillEmptyList();
    state.list.selected = 0;
    state.current = GradationRecord();
    state.lastDrawn = GradationRecord();
    state.showDocumentSize = 0;
}

// Opening renders at least once; a second RenderPreview with nothing changed returns false and
// leaves renderCount alone.
TEST(GradationEditorTest, PreviewRendersOnceAndInBlocksWhileDragging) {
    ClearState(TwoColourEditorState());
    Gradation2Model model;
    // 203 is fifty 4-pixel blocks plus 3, so with step 4 the last block covers pixels 200 to 202.
    model.SetPreviewSize(203);
    model.kind = 2;
    model.Open(nullptr);
    const int rendered = model.renderCount;
    EXPECT_GE(rendered, 1);
    EXPECT_FALSE(model.RenderPreview());  // nothing changed
    EXPECT_EQ(model.renderCount, rendered);

    model.SetParam(0, 45, 4);  // dragging
    const QImage& image = model.Preview();
    // The last blocks are 3 pixels wide and repeat one colour.
    EXPECT_EQ(image.pixel(200, 200), image.pixel(202, 202));
    // Pixels (200,0) and (202,3) fall in the same step-4 block at the top right.
    EXPECT_EQ(image.pixel(200, 0), image.pixel(202, 3));
    const int afterDrag = model.renderCount;
    // Same value at step 1: the test expects exactly one more render, so a change of step alone
    // makes the current gradation differ from the one drawn last.
    model.SetParam(0, 45, 1);  // released: same value, full resolution
    EXPECT_EQ(model.renderCount, afterDrag + 1);
}

TEST(GradationEditorTest, DocumentFrameShowsTheLabelsPlace) {
    ClearState(FourColourEditorState());
    Gradation4Model model;
    model.SetPreviewSize(200);
    // The frame is null while showDocumentSize is 0, whatever the document size.
    EXPECT_TRUE(model.DocumentFrame().isNull());
    FourColourEditorState().showDocumentSize = 1;
    model.documentWidth = 1000;
    model.documentHeight = 500;
    // A 1000 x 500 document scales to 200 x 100, centred at top 50; the expected rect starts one
    // pixel inside, at (1,51), and is 199 x 99. The tall case below is the same turned.
    EXPECT_EQ(model.DocumentFrame(), QRect(1, 51, 199, 99));
    model.documentWidth = 500;
    model.documentHeight = 1000;
    EXPECT_EQ(model.DocumentFrame(), QRect(51, 1, 99, 199));
    model.documentWidth = 0;  // no size: no frame rather than a division by zero
    EXPECT_TRUE(model.DocumentFrame().isNull());
    FourColourEditorState().showDocumentSize = 0;
}

TEST(GradationEditorTest, RegisterDeleteAndSelect) {
    GradationEditorState& state = FourColourEditorState();
    ClearState(state);
    Gradation4Model model;
    model.SetPreviewSize(64);
    model.InitWorkingStops();
    model.SetupModel();
    // Red 0, 1000, ..., 4000 fill slots 0 to 4; the sixth, red 6000, lands in slot 5 and becomes
    // the selection.
    for (int i = 0; i < 5; ++i) {
        model.SetStopColour(0, {static_cast<std::uint16_t>(i * 1000), 0, 0});
        EXPECT_TRUE(model.RegisterCurrent());
    }
    model.SetStopColour(0, {6000, 0, 0});
    EXPECT_TRUE(model.RegisterCurrent());
    EXPECT_EQ(state.list.selected, 5);
    EXPECT_EQ(state.list.InUseCount(), 6);
    // Four 32-pixel columns put (32,32) in row 1, column 1: entry 5, the newest, whose thumbnail
    // starts with the preview's top-left colour.
    EXPECT_EQ(model.ListImage().pixel(32, 32), model.Preview().pixel(0, 0));  // top-left corner colour
    // (32,0) is entry 1; red 1000 of 65535 comes to 3 in eight bits.
    EXPECT_EQ(model.ListImage().pixel(32, 0) & 0xFFFFFF, 0x030000u);  // entry 1, red 1000

    state.list.selected = 2;
    // Deleting slot 2 (red 2000) moves later entries up one, empties slot 5 and keeps the
    // selection at 2.
    model.DeleteSelectedEntry();
    EXPECT_EQ(state.list.InUseCount(), 5);
    EXPECT_EQ(state.list.list[2].stops[0].red, 3000);  // former 3 moved up
    EXPECT_EQ(state.list.list[5].inUse, 0);
    EXPECT_EQ(state.list.selected, 2);

    EXPECT_FALSE(model.SelectEntry(7));  // empty slot
    EXPECT_FALSE(model.SelectEntry(100));
    EXPECT_FALSE(model.SelectEntry(-1));
    state.list.list[1].subKind = 3;
    // A four-colour entry's sub-kind becomes the colour model and the renderer's kind.
    EXPECT_TRUE(model.SelectEntry(1));
    EXPECT_EQ(model.Model(), 3);
    EXPECT_EQ(model.renderer.kind, 3);

    // An entry of a file with one colour only: the editor shows four.
    state.list.list[4].stops.RemoveAll();
    state.list.list[4].stops.Add(MakeGradStop(1, 2, 3));
    state.list.list[4].subKind = 42;
    // The one stored stop is padded to four working stops, and the test expects the unknown
    // sub-kind 42 to give model 5.
    EXPECT_TRUE(model.SelectEntry(4));
    EXPECT_EQ(model.working.Count(), 4);
    EXPECT_EQ(model.Model(), 5);

    // With all hundred slots in use registering fails; deleting the last slot clears only slot 99.
    for (int i = 0; i < 100; ++i) state.list.list[i].inUse = 1;
    EXPECT_FALSE(model.RegisterCurrent());  // full
    state.list.selected = 99;
    model.DeleteSelectedEntry();
    EXPECT_EQ(state.list.list[99].inUse, 0);
    EXPECT_EQ(state.list.list[98].inUse, 1);
    ClearState(state);
}

TEST(GradationEditorTest, FourColourArrangements) {
    ClearState(FourColourEditorState());
    Gradation4Model model;
    model.SetPreviewSize(16);
    model.InitWorkingStops();  // red, yellow, blue, white
    model.SetupModel();
    // The expected orders fit stops 0 to 3 as top-left, top-right, bottom-left and bottom-right: a
    // clockwise turn brings blue from bottom-left to top-left.
    auto corners = [&] {
        return std::vector<GradColor16>{model.StopColour(0), model.StopColour(1), model.StopColour(2),
                                        model.StopColour(3)};
    };
    using V = std::vector<GradColor16>;
    EXPECT_EQ(corners(), (V{kRed, kYellow, kBlue, kWhite}));
    model.Rearrange(Gradation4Model::kTurnClockwise);
    EXPECT_EQ(corners(), (V{kBlue, kRed, kWhite, kYellow}));
    model.Rearrange(Gradation4Model::kTurnAnticlockwise);
    model.Rearrange(Gradation4Model::kTurnAnticlockwise);
    EXPECT_EQ(corners(), (V{kYellow, kWhite, kRed, kBlue}));
    model.Rearrange(Gradation4Model::kTurnClockwise);
    model.Rearrange(Gradation4Model::kHalfTurn);
    EXPECT_EQ(corners(), (V{kWhite, kBlue, kYellow, kRed}));
    model.Rearrange(Gradation4Model::kHalfTurn);
    model.Rearrange(Gradation4Model::kFlipHorizontal);
    model.Rearrange(Gradation4Model::kFlipHorizontal);
    EXPECT_EQ(corners(), (V{kRed, kYellow, kBlue, kWhite}));

    // Noise: every preview pixel is one of the corners.
    model.SetModel(5);
    model.SetupModel();
    const QImage& image = model.Preview();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Only the RGB bits are compared; full-scale 16-bit corners appear as 0xFF per
            // channel.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            EXPECT_TRUE(p == 0xFF0000 || p == 0xFFFF00 || p == 0x0000FF || p == 0xFFFFFF) << x << "," << y;
        }
}

TEST(GradationEditorTest, TwoColourParametersClampAndReset) {
    ClearState(TwoColourEditorState());
    Gradation2Model model;
    model.SetPreviewSize(32);
    model.kind = 0;
    model.Open(nullptr);
    EXPECT_EQ(TwoColourEditorState().current.param1, 360);
    // Kind 0's first parameter is capped at 3600, and the renderer takes kind 6 with the clamped
    // value.
    EXPECT_EQ(model.SetParam(0, 5000), 3600);
    EXPECT_EQ(model.renderer.kind, 6);
    EXPECT_EQ(model.renderer.param1, 3600);

    model.kind = 2;
    model.Open(nullptr);
    EXPECT_EQ(model.renderer.kind, 8);
    model.SetParam(0, 10);
    model.SetParam(1, 1);  // below the length's 5
    EXPECT_EQ(TwoColourEditorState().current.param2, 5);
    model.SetStopColour(0, kRed);
    // Resetting gives kind 2's defaults 90 and 20 and leaves the colours alone.
    model.ResetParameters();
    EXPECT_EQ(TwoColourEditorState().current.param1, 90);
    EXPECT_EQ(TwoColourEditorState().current.param2, 20);
    EXPECT_EQ(model.StopColour(0), kRed);  // colours kept
    model.SwapWorking(0, 1);
    EXPECT_EQ(model.StopColour(1), kRed);
    ClearState(TwoColourEditorState());
}

}  // namespace gradation_editor_test

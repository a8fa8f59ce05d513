// The insert-field dialog's insertions through the real tool engine: each
// press puts one named text unit on the label's text layer as one undo step
// of the label, at the cascade's position.
#include <QPushButton>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/commands.h"
#include "engine/tools/drafter.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_basis.h"
#include "files/label_text_dialogs.h"
#include "files/testing/files_test_env.h"
#include "ui/window_placement.h"

namespace ins_field_engine_test {

using namespace VQ;

// An FStroke::Cmd with nothing overridden; the fixture's path command is built on one.
class NoVectorCmd : public FStroke::Cmd {};

class InsFieldEngineTest : public testing_layers::TiledLayerTest {
protected:
    // The base set-up runs first. The recording host and the dialog position store are installed
    // globally. The engine then draws on a 200 x 100 layer under root, and its drafter writes into
    // vectors, the list the test counts.
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQGlobal::Init(&host, 0);
        SetDialogPosStore(&store);
        layer = FBitmap::CreateNBit(200, 100, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        engine.drafter->layer = &vectors;
        engine.command = &pathCommand;
    }
    // Unhooks in the reverse order of SetUp: the aid and the undo groups go first, then the
    // command and the drafter's layer, and the globals are cleared before the base tear-down.
    void TearDown() override {
        engine.RunAid(nullptr, 0);
        engine.groups.clear();
        engine.command = nullptr;
        engine.drafter->layer = nullptr;
        SetDialogPosStore(nullptr);
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    // Walks the basis with First and After and counts only the entries that report IsUnit.
    int Units() {
        int n = 0;
        for (FStroke::Base* b = vectors.First(); b; b = vectors.After(b)) n += b->IsUnit() ? 1 : 0;
        return n;
    }

    Testing::RecordingHost host;
    DialogPosStore store;
    FBitmapRoot root{200, 100};
    FBitmap* layer = nullptr;
    testing_tools::HostEngine engine;
    FStroke::Basis vectors{nullptr, -1};
    Pinsel::CmdPath pathCommand{new NoVectorCmd};
};

TEST_F(InsFieldEngineTest, EachInsertionIsOneNamedUnitAndOneUndoStep) {
    CSystemInfoData system;
    CLabelInfoData label;
    label.title1.Assign("Title");
    CInsFieldDlg dialog;
    dialog.SetSources(&system, &label);
    dialog.SetEngine(&engine, &root);
    files_testing::Open(dialog);
    // Id 1 is the insert button, and a click inserts without closing the dialog.
    auto* insert = files_testing::Control<QPushButton>(dialog, 1);
    insert->click();
    ASSERT_EQ(engine.groups.size(), 1u);
    // Each insertion is one undo group, owned by the label's root.
    EXPECT_EQ(engine.owners[0], &root);
    // The unit's name comes from the label field: title1 gives "-title1".
    EXPECT_TRUE(FStroke::HasUnitNamed(&vectors, "-title1"));
    EXPECT_EQ(Units(), 1);
    insert->click();
    ASSERT_EQ(engine.groups.size(), 2u);
    EXPECT_EQ(Units(), 2);
    EXPECT_TRUE(dialog.isVisible());
    // Undoing only the second group removes only its own unit.
    engine.groups[1]->Undo(true);
    EXPECT_EQ(Units(), 1) << "undo takes back one insertion";
    // Past three quarters of the 100-pixel height: the mirror row, next column.
    EXPECT_EQ(dialog.Model().row, -1);
    EXPECT_EQ(dialog.Model().column, 1);
    dialog.reject();
}

}  // namespace ins_field_engine_test

// The Edit menu's actions: the engine clipboard (copy, cut, clear, paste,
// duplicate, QueryClipboard) on raster and vector layers, select all,
// deselect and invert with their undo, and the enable checks.

#include "engine/tools/edit_actions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/failing_heap.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/commands.h"
#include "engine/tools/aid_makers.h"
#include "engine/tools/drafter.h"
#include "engine/tools/edit_modify.h"
#include "engine/tools/edit_clipboard.h"
#include "engine/tools/edit_texts.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/tools/tool_texts.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"

namespace VQ {
namespace edit_actions_test {

using testing_tools::HostEngine;

class MessageEngine : public HostEngine {
public:
    void ShowMessage(const char* text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

// A host clipboard that can hold one picture.
class ClipboardHost : public Testing::RecordingHost {
public:
    FBitmap* PasteBitmap(WindowHandle window, bool force) override {
        RecordingHost::PasteBitmap(window, force);
        return picture ? picture->Duplicate(true) : nullptr;
    }
    bool GetClipboardDIBSize(WindowHandle window, std::int32_t* w, std::int32_t* h, std::int32_t* r) override {
        RecordingHost::GetClipboardDIBSize(window, w, h, r);
        if (!picture) return false;
        *w = picture->width;
        *h = picture->height;
        *r = 72;
        return true;
    }
    bool IsClipboardDIB() override { return picture != nullptr; }
    std::unique_ptr<FBitmap> picture;
};

class EditActions : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQGlobal::Init(&host, 0);
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
        FillRect(*layer, 0, 0, 127, 63, 0x4000);  // the top half grey
    }
    void TearDown() override {
        engine.groups.clear();
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    void Select(int x1, int y1, int x2, int y2) {
        root.EnsureMask(0);
        root.FillMask(0, 0);
        FillRect(*root.GetPlane(0), x1, y1, x2, y2, 0xFFFF);
    }
    FBitmap* Floating(int i = 0) {
        const Array<FBitmap*>& list = root.ActiveChildren();
        return i < list.Count() ? list[i] : nullptr;
    }
    void Run(Pinsel::Aid* aid) { engine.RunAid(aid, 0); }
    std::vector<std::string> Expected(const char* text) { return {text}; }

    ClipboardHost host;
    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    MessageEngine engine;
    int mainWindow = 0;
    WindowHandle window = &mainWindow;
};

TEST_F(EditActions, CopyCutAndPasteRoundTrip) {
    Select(10, 20, 29, 29);
    // Copy without a window fills only the engine clipboard.
    ASSERT_TRUE(engine.Copy(&root, nullptr));
    ASSERT_EQ(engine.clipboardLayers.Count(), 1);
    EXPECT_EQ(engine.clipboardSource, layer);
    EXPECT_EQ(engine.clipboardLayers[0]->width, 20);
    EXPECT_EQ(engine.clipboardLayers[0]->height, 10);
    EXPECT_TRUE(host.CallsOf("CopyBitmap").empty());

    // Cut through its action: copied, offered to the host, erased, one step.
    Run(new AidEditCut(&root, window));
    EXPECT_EQ(engine.CurrentAid(), nullptr);
    ASSERT_EQ(host.CallsOf("CopyBitmap").size(), 1u);
    EXPECT_EQ(host.CallsOf("CopyBitmap")[0].args[1], reinterpret_cast<std::intptr_t>(window));
    EXPECT_EQ(At(*layer, 15, 25), 0xFFFF);  // the erase background
    EXPECT_EQ(At(*layer, 35, 25), 0x4000);
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(root.GetPlane(0), nullptr);  // cut also deselects

    // Paste with no point, no selection: centred on the target, floating.
    Run(new AidEditPaste(&root, {64, 64}, false, nullptr, window));
    FBitmap* pasted = Floating();
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetParent(), layer);
    EXPECT_EQ(pasted->offset, TmpPoint<int>(54, 59));
    EXPECT_EQ(pasted->GetValueRaw({5, 5}), 0x4000);
    ASSERT_EQ(engine.groups.size(), 2u);
    engine.groups[1]->Undo(true);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    EXPECT_EQ(layer->GetChildCount(), 0);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(At(*layer, 15, 25), 0x4000);
}

// Fails each allocation of a paste in turn; LeakSanitizer checks that the
// picture on its way into the tree is freed whenever a step throws.
TEST_F(EditActions, PasteRunningOutOfMemoryAnywhereLeaksNothing) {
    VQGlobal::Init(nullptr, 0);
    engine.mergeFloatingOnPaste = 0;
    {
        // Use up the reserve retries: from here on one failed request throws.
        Testing::FailingHeap all(0);
        EXPECT_THROW(VQGlobal::Alloc(16), Err);
    }
    std::unique_ptr<FBitmap> picture(FBitmap::CreateNBit(12, 8, 0, 8, nullptr));
    picture->Invert(false);
    int allocations = 0;
    {
        Testing::FailingHeap counting(0, 0);
        engine.Paste(&root, nullptr, nullptr, false, picture.get(), nullptr);
        allocations = counting.Attempts();
    }
    ASSERT_GT(allocations, 0);
    int thrown = 0;
    for (int k = 0; k < allocations; ++k) {
        const int children = layer->GetChildCount();
        bool threw = false;
        {
            Testing::FailingHeap heap(0, 1, SIZE_MAX, k);
            try {
                engine.Paste(&root, nullptr, nullptr, false, picture.get(), nullptr);
            } catch (Err) {
                threw = true;
            }
        }
        thrown += threw ? 1 : 0;
        // One that went through placed one layer; one that threw placed at
        // most that one, which the tree then owns.
        EXPECT_LE(layer->GetChildCount(), children + 1) << k;
        if (!threw) {
            EXPECT_EQ(layer->GetChildCount(), children + 1) << k;
        }
    }
    EXPECT_GT(thrown, 0);
    VQGlobal::Init(nullptr, VQGlobal::kInitReserves);  // the retries back for the tests after this one
}

TEST_F(EditActions, CopyRefusalsLeaveBothClipboards) {
    // Nothing selected: the empty-selection message, and cut does nothing.
    root.EnsureMask(0);
    root.FillMask(0, 0);
    EXPECT_FALSE(engine.Copy(&root, window));
    EXPECT_EQ(engine.messages, Expected(Texts::EmptySelection));
    engine.Cut(&root, window);
    EXPECT_TRUE(engine.groups.empty());
    EXPECT_EQ(At(*layer, 15, 25), 0x4000);

    // Two floating layers: refused with its own message.
    Select(0, 0, 9, 9);
    ASSERT_TRUE(engine.Copy(&root, nullptr));
    for (int k = 0; k < 2; ++k) {
        FBitmap* f = FBitmap::CreateNBit(8, 8, 0, 16, nullptr);
        layer->AddChild(f, false);
        root.AddActiveChild(f, false);
    }
    FBitmap* before = engine.clipboardLayers[0];
    engine.messages.clear();
    EXPECT_FALSE(engine.Copy(&root, window));
    EXPECT_EQ(engine.messages, Expected(Texts::CopyRefusedSkewered));
    ASSERT_EQ(engine.clipboardLayers.Count(), 1);
    EXPECT_EQ(engine.clipboardLayers[0], before);
}

TEST_F(EditActions, ClearWithAndWithoutASelection) {
    Select(0, 0, 9, 9);
    engine.Clear(&root, false);
    EXPECT_EQ(At(*layer, 5, 5), 0xFFFF);
    EXPECT_EQ(At(*layer, 15, 5), 0x4000);
    EXPECT_NE(root.GetPlane(0), nullptr);  // kept without deselect
    engine.Clear(&root, true);
    EXPECT_EQ(root.GetPlane(0), nullptr);  // removed with it
    ASSERT_EQ(engine.groups.size(), 2u);
    engine.groups[1]->Undo(true);
    EXPECT_NE(root.GetPlane(0), nullptr);

    // Floating layers are taken out of the tree; undo puts them back.
    FBitmap* f = FBitmap::CreateNBit(8, 8, 0, 16, nullptr);
    layer->AddChild(f, false);
    root.AddActiveChild(f, false);
    engine.Clear(&root, false);
    EXPECT_EQ(layer->GetChildCount(), 0);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);
    engine.groups.back()->Undo(true);
    EXPECT_EQ(layer->GetChildCount(), 1);
    EXPECT_EQ(Floating(), f);
}

TEST_F(EditActions, PasteFromTheHostIntoTheSelectionConvertsForTheTarget) {
    // An RGB target takes a grey picture as RGB.
    auto* rgb = new FBitmapRGB(128, 128, 0, 16, false);
    root.AddChild(rgb, false);
    engine.target = engine.guideLayer = rgb;
    host.picture.reset(FBitmap::CreateNBit(11, 6, 0, 8, nullptr));
    host.picture->Invert(false);
    Select(40, 40, 59, 49);
    int w = 0, h = 0, r = 0, bits = 0, kind = 0;
    ASSERT_TRUE(engine.QueryClipboard(window, w, h, r, bits, kind));
    EXPECT_EQ(w, 11);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(kind, LayerKindRGB);

    engine.Paste(&root, nullptr, window, true, nullptr, nullptr);
    FBitmap* pasted = Floating();
    ASSERT_NE(pasted, nullptr);
    // Centred on the selection (50, 45); an odd width truncates toward zero.
    EXPECT_EQ(pasted->offset, TmpPoint<int>(44, 42));
    EXPECT_EQ(pasted->GetKind(), LayerKindRGB);
    EXPECT_EQ(pasted->GetParent(), rgb);
    ASSERT_NE(pasted->mask, nullptr);
    ASSERT_NE(pasted->companion, nullptr);  // pasted into the old selection
    EXPECT_EQ(root.GetPlane(0), nullptr);    // which is gone as a selection
    // Without paste-into no companion is set.
    Select(40, 40, 59, 49);
    engine.Paste(&root, nullptr, window, false, nullptr, nullptr);
    ASSERT_NE(Floating(), nullptr);
    EXPECT_EQ(Floating()->companion, nullptr);
}

TEST_F(EditActions, AnIndexedPictureTakesTheTargetsTransparentEntry) {
    // The same colours, but the target keeps entry 2 transparent and the
    // picture entry 1.
    auto palette = [](int transparent) {
        auto* p = new Palette();
        for (int i = 0; i < 256; ++i) p->SetEntry(i, PackedRGB(i, i, 7));
        p->SetTransparent(transparent);
        return p;
    };
    auto* target = new FBitmapIndex(32, 32, 0);
    root.AddChild(target, false);
    target->SetPalette(palette(2));
    FBitmapIndex picture(2, 1, 0);
    picture.SetPalette(palette(1));
    picture.SetValueRaw({0, 0}, 2 * 257, false);  // opaque in the picture, transparent in the target
    picture.SetValueRaw({1, 0}, 5 * 257, false);
    picture.ResetMask(0xFFFF, 8);
    picture.mask->SetValueRaw({1, 0}, 0, false);  // a transparent pixel
    std::unique_ptr<FBitmap> converted(engine.ConvertForTarget(&picture, target, false));
    ASSERT_NE(converted.get(), &picture);
    ASSERT_NE(converted->mask, nullptr);
    EXPECT_EQ(converted->mask->GetValueRaw({0, 0}), 0);
    EXPECT_NE(converted->mask->GetValueRaw({1, 0}), 0);
    EXPECT_EQ(converted->GetValueRaw({1, 0}) >> 8, 1);
    EXPECT_EQ(converted->GetColorSpace().GetPalette(), target->GetColorSpace().GetPalette());
}

TEST_F(EditActions, DuplicateSelectionAndFloatingLayers) {
    Select(0, 0, 9, 9);
    Run(new AidEditDup(&root));
    FBitmap* copy = Floating();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->offset, TmpPoint<int>(0, 0));
    EXPECT_EQ(copy->GetValueRaw({3, 3}), 0x4000);
    EXPECT_EQ(root.GetPlane(0), nullptr);

    // Two floating layers: each copy sits right above its layer and floats.
    delete root.SetActiveChildren(Array<FBitmap*>());
    FBitmap* a = FBitmap::CreateNBit(8, 8, 0, 16, nullptr);
    FBitmap* b = FBitmap::CreateNBit(8, 8, 0, 16, nullptr);
    FBitmap* parent = FBitmap::CreateNBit(64, 64, 0, 16, nullptr);
    root.AddChild(parent, false);
    parent->AddChild(a, false);
    parent->AddChild(b, false);
    Array<FBitmap*> both{0, 2};
    both.Add(a);
    both.Add(b);
    delete root.SetActiveChildren(both);
    const std::size_t groups = engine.groups.size();
    engine.Duplicate(&root);
    ASSERT_EQ(parent->GetChildCount(), 4);
    EXPECT_EQ(parent->GetChild(0), a);
    EXPECT_EQ(parent->GetChild(2), b);
    EXPECT_EQ(root.ActiveChildren().Count(), 2);
    EXPECT_EQ(Floating(0), parent->GetChild(1));
    EXPECT_EQ(Floating(1), parent->GetChild(3));
    ASSERT_EQ(engine.groups.size(), groups + 1);
    engine.groups.back()->Undo(true);
    EXPECT_EQ(parent->GetChildCount(), 2);
    EXPECT_EQ(root.ActiveChildren().Count(), 2);
}

TEST_F(EditActions, QueryClipboardReportsTheEngineCopy) {
    int w = 0, h = 0, r = 0, bits = 0, kind = 0;
    EXPECT_FALSE(engine.QueryClipboard(window, w, h, r, bits, kind));
    Select(0, 0, 4, 2);
    ASSERT_TRUE(engine.Copy(&root, nullptr));
    ASSERT_TRUE(engine.QueryClipboard(window, w, h, r, bits, kind));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(kind, LayerKind16Bit);
    // A resolution that is no number, or far out of range, reads as 0.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f}) {
        engine.clipboardLayers[0]->scale = bad;
        ASSERT_TRUE(engine.QueryClipboard(window, w, h, r, bits, kind));
        EXPECT_EQ(r, 0) << bad;
    }
    engine.clipboardLayers[0]->scale = 72.9f;
    ASSERT_TRUE(engine.QueryClipboard(window, w, h, r, bits, kind));
    EXPECT_EQ(r, 72);
}

TEST_F(EditActions, SelectAllDeselectAndInvertWithUndo) {
    // Select all without a mask: created and filled in one step.
    ASSERT_EQ(root.GetPlaneCount(), 0);
    Run(new AidEditAll(&root));
    ASSERT_NE(root.GetPlane(0), nullptr);
    EXPECT_EQ(root.GetPlane(0)->GetValueRaw({100, 100}), 0xFFFF);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_TRUE(root.GetPlaneCount() == 0 || root.GetPlane(0) == nullptr);

    // Invert of a full selection leaves nothing: rolled back, told, no step.
    engine.groups.clear();
    Select(0, 0, 127, 127);
    Run(new AidSelectionRev(&root));
    EXPECT_TRUE(engine.groups.empty());
    EXPECT_EQ(engine.messages, Expected(Texts::NoValidSelection));
    EXPECT_EQ(root.GetPlane(0)->GetValueRaw({5, 5}), 0xFFFF);

    // Invert of a part works and undoes.
    Select(0, 0, 9, 9);
    Run(new AidSelectionRev(&root));
    EXPECT_EQ(root.GetPlane(0)->GetValueRaw({5, 5}), 0);
    EXPECT_EQ(root.GetPlane(0)->GetValueRaw({50, 50}), 0xFFFF);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(root.GetPlane(0)->GetValueRaw({5, 5}), 0xFFFF);

    // Deselect removes the mask; undo brings it back.
    engine.groups.clear();
    Run(new AidEditOff(&root));
    EXPECT_EQ(root.GetPlane(0), nullptr);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    ASSERT_NE(root.GetPlane(0), nullptr);
    EXPECT_EQ(root.GetPlane(0)->GetValueRaw({5, 5}), 0xFFFF);
}

TEST_F(EditActions, ADisplacedMaskIsBroughtHomeFirst) {
    Select(0, 0, 9, 9);
    FBitmap* mask = root.GetPlane(0);
    mask->SetOffset({20, 30}, false);  // as after a selection drag
    Run(new AidSelectionRev(&root));
    EXPECT_EQ(mask->offset, TmpPoint<int>(0, 0));
    EXPECT_EQ(mask->GetValueRaw({25, 35}), 0);  // the moved square, now inverted
    EXPECT_EQ(mask->GetValueRaw({5, 5}), 0xFFFF);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(mask->offset, TmpPoint<int>(20, 30));
    EXPECT_EQ(mask->GetValueRaw({5, 5}), 0xFFFF);
}

TEST_F(EditActions, EnableChecksOverDocumentStates) {
    enum State { kNoTarget, kPlain, kSelected, kOneFloat, kTwoFloats, kHiddenSelected };
    struct Row {
        const char* name;
        bool (*check)(Pinsel*);
        bool expected[6];
    };
    auto paste = [](Pinsel* e) { return EditChecks::EditPasteAllowed(e, true); };
    const Row rows[] = {
        //                                              none   plain  sel    one    two    hidden
        {"RasterEditAllowed", EditChecks::RasterEditAllowed, {false, true, true, true, true, true}},
        {"MoveDragAllowed", EditChecks::MoveDragAllowed, {false, false, true, true, true, true}},
        {"SelectionInvertAllowed", EditChecks::SelectionInvertAllowed, {false, false, true, true, true, true}},
        {"TransformAllowed", EditChecks::TransformAllowed, {false, false, true, true, true, true}},
        {"ArrangeFlipAllowed", EditChecks::ArrangeFlipAllowed, {false, false, true, true, true, true}},
        {"EditCutCopyBase", EditChecks::EditCutCopyBase, {false, false, true, true, true, false}},
        {"EditClearAllowed", EditChecks::EditClearAllowed, {false, false, true, true, true, false}},
        {"EditCutAllowed", EditChecks::EditCutAllowed, {false, false, true, true, false, false}},
        {"EditCopyAllowed", EditChecks::EditCopyAllowed, {false, false, true, true, false, false}},
        {"EditPasteAllowed", +paste, {false, false, false, false, false, false}},
        {"EditDuplicateAllowed", EditChecks::EditDuplicateAllowed, {false, false, true, false, false, false}},
        {"EditDeselectAllowed", EditChecks::EditDeselectAllowed, {false, false, true, true, true, true}},
        {"EditSelectAllAllowed", EditChecks::EditSelectAllAllowed, {false, true, true, true, true, true}},
    };
    auto dropMask = [&] {
        if (root.GetPlaneCount() == 0) return;
        FBitmap* mask = root.GetPlane(0);
        root.RemovePlane(0);
        delete mask;
    };
    auto enter = [&](State s) {
        delete root.SetActiveChildren(Array<FBitmap*>());
        while (layer->GetChildCount() > 0) {
            FBitmap* child = layer->GetChild(0);
            layer->RemoveChild(0, false);
            delete child;
        }
        dropMask();
        layer->SetVisible(s != kHiddenSelected);
        engine.target = s == kNoTarget ? nullptr : layer;
        if (s == kSelected || s == kHiddenSelected || s == kOneFloat || s == kTwoFloats) Select(0, 0, 9, 9);
        if (s == kOneFloat || s == kTwoFloats) dropMask();
        for (int k = 0; k < (s == kOneFloat ? 1 : s == kTwoFloats ? 2 : 0); ++k) {
            FBitmap* f = FBitmap::CreateNBit(8, 8, 0, 16, nullptr);
            layer->AddChild(f, false);
            root.AddActiveChild(f, false);
        }
    };
    for (int s = kNoTarget; s <= kHiddenSelected; ++s) {
        enter(static_cast<State>(s));
        for (const Row& row : rows) EXPECT_EQ(row.check(&engine), row.expected[s]) << row.name << " state " << s;
    }
    // Paste: a copied layer or a picture on the host clipboard, onto a
    // visible target with pixels.
    enter(kPlain);
    host.picture.reset(FBitmap::CreateNBit(4, 4, 0, 8, nullptr));
    EXPECT_TRUE(EditChecks::EditPasteAllowed(&engine, true));
    layer->SetVisible(false);
    EXPECT_FALSE(EditChecks::EditPasteAllowed(&engine, true));
    EXPECT_TRUE(EditChecks::EditPasteAllowed(&engine, false));
    layer->SetVisible(true);
    host.picture.reset();
    engine.clipboardLayers.Add(FBitmap::CreateNBit(4, 4, 0, 8, nullptr));
    EXPECT_TRUE(EditChecks::EditPasteAllowed(&engine, true));
}

// ---- vector layers --------------------------------------------------------------------------

class NoVectorCmd : public FStroke::Cmd {};

TEST_F(EditActions, UnderAVectorCommandTheVectorLayerIsEdited) {
    FStroke::Basis vectors{nullptr, -1};
    engine.drafter->layer = &vectors;
    Pinsel::CmdPath command(new NoVectorCmd);
    engine.command = &command;
    FStroke::UnitBez* unit = new FStroke::UnitBez(
        new FStroke::Pt(&vectors, {0, 0}), new FStroke::Pt(&vectors, {3, 0}), new FStroke::Pt(&vectors, {6, 0}),
        new FStroke::Pt(&vectors, {9, 0}), &vectors);
    for (int k = 0; k < 4; ++k) vectors.Insert(unit->GetPoint(k));
    vectors.Insert(unit);
    auto units = [&] {
        int n = 0;
        for (FStroke::Base* b = vectors.First(); b; b = vectors.After(b)) n += b->IsUnit();
        return n;
    };

    // The checks under a vector command, with nothing and with the unit
    // selected; the raster-only ones stay off whatever the raster state.
    Select(0, 0, 9, 9);
    struct Row {
        const char* name;
        bool (*check)(Pinsel*);
        bool none, selected;
    };
    const Row rows[] = {
        {"RasterEditAllowed", EditChecks::RasterEditAllowed, false, false},
        {"MoveDragAllowed", EditChecks::MoveDragAllowed, false, false},
        {"SelectionInvertAllowed", EditChecks::SelectionInvertAllowed, false, false},
        {"TransformAllowed", EditChecks::TransformAllowed, false, true},
        {"EditCutAllowed", EditChecks::EditCutAllowed, false, true},
        {"EditCopyAllowed", EditChecks::EditCopyAllowed, false, true},
        {"EditClearAllowed", EditChecks::EditClearAllowed, false, true},
        {"EditDuplicateAllowed", EditChecks::EditDuplicateAllowed, false, true},
        {"EditDeselectAllowed", EditChecks::EditDeselectAllowed, false, true},
        {"EditSelectAllAllowed", EditChecks::EditSelectAllAllowed, true, true},
    };
    for (const Row& row : rows) EXPECT_EQ(row.check(&engine), row.none) << row.name << " none";
    delete vectors.SetActive(unit, false, false);
    for (const Row& row : rows) EXPECT_EQ(row.check(&engine), row.selected) << row.name << " selected";
    delete vectors.DeactivateAll(false);
    root.FillMask(0, 0);

    // Select all and deselect work on the units, not on a raster mask.
    EXPECT_TRUE(EditChecks::EditSelectAllAllowed(&engine));
    EXPECT_FALSE(EditChecks::EditDeselectAllowed(&engine));
    EXPECT_FALSE(EditChecks::MoveDragAllowed(&engine));
    Run(new AidEditAll(&root));
    EXPECT_GT(vectors.ActiveObjects().Count(), 0);
    EXPECT_EQ(root.GetPlane(0)->GetValueRaw({5, 5}), 0);  // the raster mask untouched
    EXPECT_TRUE(EditChecks::EditDeselectAllowed(&engine));
    Run(new AidEditOff(&root));
    EXPECT_EQ(vectors.ActiveObjects().Count(), 0);

    // Cut and paste, each one undo step filed through the engine.
    delete vectors.SetActive(unit, false, false);
    engine.groups.clear();
    EXPECT_TRUE(EditChecks::EditCutAllowed(&engine));
    Run(new AidEditCut(&root, window));
    EXPECT_EQ(units(), 0);
    EXPECT_FALSE(engine.drafter->copyList.IsEmpty());
    host.clipboardStroke = true;
    host.ownClipboard = true;
    EXPECT_TRUE(EditChecks::EditPasteAllowed(&engine, true));
    Run(new AidEditPaste(&root, {40, 40}, false, nullptr, window));
    EXPECT_EQ(units(), 1);
    ASSERT_EQ(engine.groups.size(), 2u);
    engine.groups[1]->Undo(true);
    EXPECT_EQ(units(), 0);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(units(), 1);

    // Duplicate lands 16 pixels right and down; an arrow nudges the
    // selection through the real dispatch; a flip turns it over.
    delete vectors.DeactivateAll(false);
    delete vectors.SetActive(unit, false, false);
    engine.groups.clear();
    Run(new AidEditDup(&root));
    EXPECT_EQ(units(), 2);
    FStroke::Base* copy = vectors.ActiveObjects().Count() ? vectors.ActiveObjects()[0] : nullptr;
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, unit);
    auto* copied = static_cast<FStroke::UnitBez*>(copy);
    EXPECT_EQ(copied->GetPoint(0)->GetPosition(0), (TmpPoint<float>{16, 16}));
    InstallEditActionMakers();
    engine.KeyDown(&root, Pinsel::kKeyRight, 0);
    EXPECT_EQ(copied->GetPoint(0)->GetPosition(0), (TmpPoint<float>{17, 16}));
    InstallAidMakers(AidMakers{});
    Run(new AidModifyRev(&root, true, false));
    EXPECT_EQ(copied->GetPoint(0)->GetPosition(0).x, copied->GetPoint(3)->GetPosition(0).x + 9);
    EXPECT_EQ(root.ActiveChildren().Count(), 0);  // no raster layer was lifted
    EXPECT_EQ(engine.groups.size(), 3u);

    // A raster copy held in the engine is dropped by a vector copy.
    engine.clipboardLayers.Add(FBitmap::CreateNBit(4, 4, 0, 8, nullptr));
    EXPECT_TRUE(engine.Copy(&root, nullptr));
    EXPECT_EQ(engine.clipboardLayers.Count(), 0);
    engine.groups.clear();
    engine.command = nullptr;
    engine.drafter->layer = nullptr;
}


// A layer of figures without a vector command (no tool chosen): a raster
// selection and a floating layer left over from a raster layer enable no
// raster edit there, and a cut neither copies nor removes anything.
TEST_F(EditActions, ALayerOfFiguresTakesNoRasterEdit) {
    FBitmap* figures = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
    root.AddChild(figures, false);
    figures->vectorModel = new FStroke::Basis(nullptr, 2);
    Select(0, 0, 9, 9);
    FBitmap* floating = FBitmap::CreateNBit(8, 8, 0, 16, nullptr);
    layer->AddChild(floating, false);
    root.AddActiveChild(floating, false);
    host.picture.reset(FBitmap::CreateNBit(4, 4, 0, 8, nullptr));
    engine.target = figures;
    ASSERT_FALSE(engine.IsPathCommand());
    auto paste = [](Pinsel* e) { return EditChecks::EditPasteAllowed(e, true); };
    const std::pair<const char*, bool (*)(Pinsel*)> checks[] = {
        {"EditCutCopyBase", EditChecks::EditCutCopyBase},   {"EditClearAllowed", EditChecks::EditClearAllowed},
        {"EditCutAllowed", EditChecks::EditCutAllowed},     {"EditCopyAllowed", EditChecks::EditCopyAllowed},
        {"EditPasteAllowed", +paste},                       {"EditDuplicateAllowed", EditChecks::EditDuplicateAllowed},
        {"SelectionInvertAllowed", EditChecks::SelectionInvertAllowed},
    };
    for (const auto& [name, check] : checks) EXPECT_FALSE(check(&engine)) << name;
    // The same leftovers on the raster layer enable them.
    engine.target = layer;
    EXPECT_TRUE(EditChecks::EditCutAllowed(&engine));
    EXPECT_TRUE(paste(&engine));

    engine.target = figures;
    engine.groups.clear();
    engine.Cut(&root, window);
    EXPECT_EQ(engine.clipboardLayers.Count(), 0);
    EXPECT_TRUE(engine.groups.empty());
    EXPECT_EQ(root.ActiveChildren().Count(), 1);
    EXPECT_TRUE(host.CallsOf("CopyBitmap").empty());
}

}  // namespace edit_actions_test
}  // namespace VQ

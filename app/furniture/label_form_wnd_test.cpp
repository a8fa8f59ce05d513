// The sheet miniature: layout of free, grid and disc sheets, selection by
// click, previous and next, the label clipboard, turn and information.
#include "app/furniture/label_form_wnd.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "app/tests/app_test_support.h"
#include "app/frame/engine_slots.h"
#include "app/tests/furniture_test_support.h"
#include "document/label_form.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/sheet_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/cp932.h"

namespace label_form_wnd_test {

// Builds one label area in millimetres on the paper. The caller hands the new rect to a sheet
// through AddRect.
LabelRect* Area(int shape, float x, float y, float w, float h, float hole = 0) {
    auto* r = new LabelRect;
    r->shape = shape;
    r->shapeIndex = 1;
    r->x = x;
    r->y = y;
    r->width = w;
    r->height = h;
    r->hole = hole;
    return r;
}

// Four free labels on A4. Labels 1 and 2 check the oval and barrel kinds. Label 3 is an outline
// shape only 0.3 mm wide, so its button rounds to zero width.
std::unique_ptr<LFCDData> FreeSheet() {
    auto sheet = std::make_unique<LFCDData>();
    sheet->company.Assign("Acme");
    sheet->sheetNumber.Assign("F-3");
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    sheet->category = 6;
    sheet->AddRect(Area(kShapeRect, 10, 10, 40, 20));
    sheet->AddRect(Area(kShapeOval, 10, 50, 60, 30));
    sheet->AddRect(Area(kShapeBarrel, 100, 50, 80, 30));
    sheet->AddRect(Area(kShapeOther, 101, 10, 0.3f, 30));  // too narrow for a picture
    sheet->labelCount = 4;
    return sheet;
}

std::unique_ptr<LFCDData> DiscSheet() {
    auto sheet = std::make_unique<LFCDData>();
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    // Two discs of the same size, each with a hole. The widget test checks that the hole's centre
    // paints white.
    sheet->AddRect(Area(kShapeCd, 47, 20, 116, 116, 41));
    sheet->AddRect(Area(kShapeCd, 47, 160, 116, 116, 41));
    sheet->labelCount = 2;
    return sheet;
}

// A 3 x 4 grid of rounded rectangles, 12 labels in all. The grid gives no rect list, so the count
// comes from columns times rows.
std::unique_ptr<LFChainData> GridSheet() {
    auto grid = std::make_unique<LFChainData>();
    grid->paperWidth = 210;
    grid->paperHeight = 297;
    grid->columns = 3;
    grid->rows = 4;
    grid->left = 10;
    grid->top = 10;
    grid->columnGap = 5;
    grid->rowGap = 5;
    grid->rect.shape = kShapeRoundRect;
    grid->rect.width = 60;
    grid->rect.height = 30;
    grid->category = 20;
    return grid;
}

TEST(MiniatureLayout, A4ScaleAndPaperAndDamagedRecords) {
    auto sheet = FreeSheet();
    const miniature::Layout layout = miniature::ComputeLayout(sheet.get());
    // The 297 mm height fills the 160-pixel area height. That gives a scale of about 0.0760. The
    // 210 mm width becomes 113 pixels, centred at 8 + (172 - 113) / 2 = 37.
    EXPECT_FLOAT_EQ(layout.scale, 160 / (297 * 7.086614f));
    EXPECT_EQ(layout.paper.width(), 113);
    EXPECT_EQ(layout.paper.left(), 37);
    EXPECT_EQ(layout.paper.height(), 160);
    ASSERT_EQ(layout.labels.size(), 4u);
    EXPECT_EQ(layout.labels[0].id, 900);
    EXPECT_EQ(layout.labels[1].kind, 4);
    EXPECT_EQ(layout.labels[2].kind, 5);
    // A free-outline shape keeps kind 0 in the layout even when its width rounds to 0.
    EXPECT_EQ(layout.labels[3].kind, 0);
    EXPECT_EQ(layout.labels[3].rect.width(), 0);
    // Shape codes: disc with hole, 8-cm disc, unknown codes as rectangles.
    EXPECT_EQ(miniature::ShapeKind(kShapeCd), 1);
    EXPECT_EQ(miniature::ShapeKind(5 | kShapeCdBit), 6);
    // An unknown shape code falls back to kind 2 (rectangle) rather than failing.
    EXPECT_EQ(miniature::ShapeKind(0x77), 2);
    // A zero or broken paper width: no division by it.
    sheet->paperWidth = 0;
    // The scale still comes from the height, so a zero width alone neither divides by zero nor
    // collapses the layout.
    EXPECT_GT(miniature::ComputeLayout(sheet.get()).scale, 0);
    sheet->paperHeight = 0;
    // With no usable height the sheet counts as damaged, and the layout has no labels.
    EXPECT_TRUE(miniature::ComputeLayout(sheet.get()).labels.empty());
    sheet->paperWidth = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(miniature::ComputeLayout(sheet.get()).labels.empty());
    // A damaged grid cannot make more buttons than the command range holds.
    auto grid = GridSheet();
    grid->columns = 1000;
    grid->rows = 1000;
    // A million grid cells are capped at kMaxLabelButtons, so button ids stay within 900-1900.
    EXPECT_EQ(miniature::ComputeLayout(grid.get()).labels.size(), 1000u);
}

TEST(MiniatureLayout, SheetInformationTexts) {
    auto grid = GridSheet();
    grid->placement = 3;
    auto info = miniature::MakeSheetInfo(*grid, nullptr);
    // For a grid, the label count is columns times rows: 3 x 4 = 12.
    EXPECT_EQ(info.labelCount, 12);
    EXPECT_EQ(platform::Cp932ToUtf8(info.kind), "連続(ﾀｯｸﾗﾍﾞﾙｼｰﾄ)用");
    EXPECT_EQ(platform::Cp932ToUtf8(info.placement), "反転･90度回転");
    EXPECT_EQ(platform::Cp932ToUtf8(info.genre), "定型");
    grid->category = 3;
    // With a folder callback, the genre is the folder name after its underscore: "3_Disc" gives
    // "Disc". With a null callback, as above, a fixed text is used.
    info = miniature::MakeSheetInfo(*grid, [](int) { return std::string("3_Disc"); });
    EXPECT_EQ(info.genre, "Disc");
}

// A shell over a model of its own, with the selection and view calls counted.
class MiniShell : public LabelSheetShell {
public:
    // The pane reads the sheet and the current label from this shell. Relayout and cache
    // invalidation are only counted, so tests can see that clipboard actions refresh the view.
    CLabelFormData* LabelSheet() override { return model; }
    int CurrentLabel() override { return current; }
    void SetCurrentLabelIndex(int index) override { current = index; }
    void Relayout() override { ++relayouts; }
    void InvalidateViewCaches() override { ++invalidations; }
    void SetProgress(int, int) override {}
    void SetNoFramePrint(bool) override {}
    CLabelForm* LabelForm() override { return form; }
    CLabelForm* form = nullptr;
    CLabelFormData* model = nullptr;
    int current = 0, relayouts = 0, invalidations = 0;
};

class MiniatureWidget : public app_testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Installed before any model is made, because label trees hold vector layers.
        VQ::InstallEngineSlots();  // label trees carry vector layers
        model = std::make_unique<CLabelFormData>();
        shell.model = model.get();
        // The shell must be registered before the pane exists, since the pane takes its sheet from
        // the shell.
        SetLabelSheetShell(&shell);
        pane = std::make_unique<CLabelFormWnd>();
        pane->resize(185, 215);
        // Stands in for the frame: it records each request and moves the shell's current label, so
        // the pane's next highlight matches.
        pane->host.selectLabel = [this](int i) {
            selections.push_back(i);
            shell.current = i;
        };
        pane->host.rotateSheet = [this] { ++rotations; };
        pane->host.showSheetInfo = [this](const miniature::SheetInfoTexts& t) { infos.push_back(t); };
        // Records each size asked for and returns null images. This is how a test sees whether an
        // outline label asked for pictures at all.
        pane->host.outlineImages = [this](const LabelRect&, int w, int h) {
            outlineSizes.push_back(QSize(w, h));
            return std::pair<QImage, QImage>{};
        };
        pane->show();
    }
    void TearDown() override {
        // The pane goes first, while the shell and model it refers to still exist. The model goes
        // last.
        pane.reset();
        SetLabelSheetShell(nullptr);
        model.reset();
        ShellTest::TearDown();
    }
    void Use(const LFBaseData& sheet) {
        // Current is reset to 0 before rebuilding, so the first label starts highlighted.
        ASSERT_TRUE(model->SetUpSheet(&sheet, &sheet, true));
        shell.current = 0;
        pane->BuildLabels();
    }

    MiniShell shell;
    std::unique_ptr<CLabelFormData> model;
    std::unique_ptr<CLabelFormWnd> pane;
    std::vector<int> selections;
    std::vector<QSize> outlineSizes;
    std::vector<miniature::SheetInfoTexts> infos;
    int rotations = 0;
};

TEST_F(MiniatureWidget, FreeSheetSelectsByClickAndStepsRound) {
    auto sheet = FreeSheet();
    Use(*sheet);
    ASSERT_EQ(pane->LabelButtonCount(), 4);
    // The only outline label here is 0 pixels wide. It asks for no pictures and is drawn as a
    // rectangle, kind 2.
    EXPECT_TRUE(outlineSizes.empty());  // the zero-width outline label asked for nothing
    EXPECT_EQ(pane->LabelButton(3)->Kind(), 2);
    EXPECT_TRUE(pane->LabelButton(0)->IsSelected());
    EXPECT_TRUE(pane->CommandButton(1058)->isEnabled());
    const QImage grab = furniture_testing::SaveGrab(*pane, "miniature_free");
    const QRect r1 = pane->LabelButton(1)->geometry();
    // An unselected label paints white at its centre, and the current one paints grey 0xC0C0C0.
    EXPECT_EQ(furniture_testing::Pixel(grab, r1.center().x(), r1.center().y()), 0xFFFFFFu);
    const QRect r0 = pane->LabelButton(0)->geometry();
    EXPECT_EQ(furniture_testing::Pixel(grab, r0.center().x(), r0.center().y()), 0xC0C0C0u);
    QTest::mouseClick(pane->LabelButton(1), Qt::LeftButton, {}, pane->LabelButton(1)->rect().center());
    EXPECT_EQ(selections, std::vector<int>{1});
    EXPECT_TRUE(pane->LabelButton(1)->IsSelected());
    EXPECT_FALSE(pane->LabelButton(0)->IsSelected());
    // The selected label again: not re-selected in the frame.
    QTest::mouseClick(pane->LabelButton(1), Qt::LeftButton, {}, pane->LabelButton(1)->rect().center());
    EXPECT_EQ(selections.size(), 1u);
    QTest::mouseClick(pane->CommandButton(1057), Qt::LeftButton);
    // From label 1, command 1057 steps back to 0. From 0 it wraps to the last label, 3. NextLabel
    // then wraps from 3 back to 0.
    QTest::mouseClick(pane->CommandButton(1057), Qt::LeftButton);  // from the first to the last
    pane->NextLabel();                                              // from the last to the first
    EXPECT_EQ(selections, (std::vector<int>{1, 0, 3, 0}));
    furniture_testing::SaveGrab(*pane, "miniature_free_next");
}

TEST_F(MiniatureWidget, DiscSheetShowsHolesAndOneLabelDisablesStepping) {
    auto disc = DiscSheet();
    Use(*disc);
    ASSERT_EQ(pane->LabelButtonCount(), 2);
    EXPECT_EQ(pane->LabelButton(0)->Kind(), 1);
    EXPECT_GT(pane->LabelButton(0)->Hole(), 0);
    const QImage grab = furniture_testing::SaveGrab(*pane, "miniature_disc");
    const QRect r = pane->LabelButton(1)->geometry();
    EXPECT_EQ(furniture_testing::Pixel(grab, r.center().x(), r.center().y()), 0xFFFFFFu);         // the hole
    // One sixth of the way down lies on the disc's ring, not in its hole. It is white because this
    // label is not current.
    EXPECT_EQ(furniture_testing::Pixel(grab, r.center().x(), r.top() + r.height() / 6), 0xFFFFFFu);  // unselected
    EXPECT_EQ(furniture_testing::Pixel(grab, r.left() + 1, r.top() + 1), 0xFFFFFFu);              // outside the disc
    // The rect is freed here, then removed from the list, so the sheet keeps one label.
    delete disc->rects[1];  // one label left
    disc->rects.RemoveAt(1);
    disc->labelCount = 1;
    Use(*disc);
    // With a single label there is nowhere to step, so both stepping buttons are disabled.
    EXPECT_FALSE(pane->CommandButton(1057)->isEnabled());
    EXPECT_FALSE(pane->CommandButton(1058)->isEnabled());
}

TEST_F(MiniatureWidget, GridSheetSelectsEverythingAndIgnoresClicks) {
    auto grid = GridSheet();
    Use(*grid);
    ASSERT_EQ(pane->LabelButtonCount(), 12);
    // On a grid sheet the design is shared, so every cell shows as current. Only the first button
    // takes clicks.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(pane->LabelButton(i)->IsSelected());
    EXPECT_TRUE(pane->LabelButton(0)->isEnabled());
    EXPECT_FALSE(pane->LabelButton(1)->isEnabled());
    EXPECT_FALSE(pane->CommandButton(1058)->isEnabled());
    // Neither a label command nor stepping asks the frame to select anything on a grid.
    pane->OnSelectLabel(905);
    pane->NextLabel();
    EXPECT_TRUE(selections.empty());
    furniture_testing::SaveGrab(*pane, "miniature_grid");
    // Commands 1059 and 1060 each call through the host exactly once. One shows the information
    // and one turns the sheet.
    QTest::mouseClick(pane->CommandButton(1059), Qt::LeftButton);
    QTest::mouseClick(pane->CommandButton(1060), Qt::LeftButton);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].labelCount, 12);
    EXPECT_EQ(rotations, 1);
}

TEST_F(MiniatureWidget, FreeOutlinesComeFromTheShapeStore) {
    // A real shape store, reached through shell.form. Clearing outlineImages makes the pane fall
    // back to it.
    CLabelForm form;  // the shipped outline shapes
    ASSERT_GT(form.Count(), 0);
    shell.form = &form;
    pane->host.outlineImages = nullptr;
    auto sheet = std::make_unique<LFCDData>();
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    sheet->AddRect(Area(kShapeOther, 20, 20, 120, 100));
    sheet->AddRect(Area(kShapeOther, 20, 150, 120, 100));
    sheet->labelCount = 2;
    Use(*sheet);
    ASSERT_EQ(pane->LabelButtonCount(), 2);
    EXPECT_EQ(pane->LabelButton(0)->Kind(), 0);
    const QImage grab = furniture_testing::SaveGrab(*pane, "miniature_outlines");
    // The selected label shows the grey fill, the other white, both a dark outline.
    auto count = [&grab](const QRect& r, QRgb colour) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += furniture_testing::Pixel(grab, x, y) == colour;
        return n;
    };
    EXPECT_GT(count(pane->LabelButton(0)->geometry(), 0xC0C0C0u), 100);
    // A few grey pixels can appear where the dark outline is blended into the white fill.
    EXPECT_LT(count(pane->LabelButton(1)->geometry(), 0xC0C0C0u), 10);  // only where the line blends
    EXPECT_GT(count(pane->LabelButton(1)->geometry(), 0u), 10);
    // Cleared before form goes out of scope, so the shell never points at a destroyed store.
    shell.form = nullptr;
}

TEST_F(MiniatureWidget, LabelClipboardCopiesPastesCentredAndClears) {
    auto sheet = FreeSheet();
    Use(*sheet);
    CLabelBitmap* small = model->GetLabel(0);
    CLabelBitmap* large = model->GetLabel(1);
    ASSERT_TRUE(small && small->tree && large && large->tree);
    // Pasting with nothing held changes nothing, so no undo step appears on the target.
    pane->PasteLabel();  // nothing held yet
    EXPECT_FALSE(large->undo.CanUndo());
    QTest::mouseClick(pane->CommandButton(1054), Qt::LeftButton);
    ASSERT_TRUE(pane->HoldsLabel());
    // Copy (1054) holds a copy of label 0's tree, which keeps that label's width.
    EXPECT_EQ(pane->HeldLabel()->width, small->tree->width);
    shell.current = 1;
    const int w = large->tree->width, h = large->tree->height;
    QTest::mouseClick(pane->CommandButton(1055), Qt::LeftButton);
    // Pasting (1055) into a larger label keeps the target's own size. It adds one undo step and a
    // relayout.
    EXPECT_EQ(large->tree->width, w);
    EXPECT_EQ(large->tree->height, h);
    EXPECT_TRUE(large->undo.CanUndo());
    EXPECT_TRUE(pane->HoldsLabel());  // kept for further pastes
    EXPECT_GE(shell.relayouts, 1);
    // Cut through the context menu: a copy held and the label cleared with undo.
    shell.current = 0;
    // The context menu has seven actions, and the first is cut. Cut holds a copy, then clears the
    // current label with undo.
    pane->OpenContextMenu(pane->mapToGlobal(QPoint(50, 50)));
    ASSERT_NE(pane->ContextMenu(), nullptr);
    QList<QAction*> actions = pane->ContextMenu()->actions();
    ASSERT_EQ(actions.size(), 7);
    actions[0]->trigger();
    pane->ContextMenu()->close();
    EXPECT_TRUE(small->undo.CanUndo());
    EXPECT_TRUE(small->IsBlank());
    // Between them, the paste and the cut invalidated the view caches at least twice.
    EXPECT_GE(shell.invalidations, 2);
}

}  // namespace label_form_wnd_test

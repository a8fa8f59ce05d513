// The Insert menu's fractal and two- and four-colour gradation commands on
// the real frame: their place in the menu, their shared enable rule, the
// dialog each runs, one floating layer of the label's larger side inserted
// on OK as one undo step that gives the label back exactly, and nothing on
// Cancel.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/generated_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "artfilters/fractal/fractal_dlg.h"
#include "dialogs/gradation_dlgs.h"
#include "document/label_sheet_model.h"
#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap_root.h"

#ifndef APP_TEST_OUTPUT_DIR
// Grabs of dialogs and of the view are saved as PNG under this folder, the working folder unless
// the build defines another.
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace generated_commands_test {

using namespace app_testing;

// Every command of the group, used to check that they share one enable rule and are never checked.
constexpr int kCommands[] = {cmd::kInsertFractal,          cmd::kInsertFourColorGradation,
                             cmd::kInsertGradationSpiral,  cmd::kInsertGradationReverseSpiral,
                             cmd::kInsertGradationCircle,  cmd::kInsertGradationSineCurve};

// The stored form of the label's layers and the root's active and non-empty
// planes. Each layer is written twice, since the first write settles the
// colour spaces, whose rebuild flags are stored. The root itself is left
// out: clearing a selection that never existed gives the root an empty
// selection slot that undo keeps (it stores as one more absent plane).
std::vector<std::uint8_t> LayerBytes(VQ::FBitmap& layer) {
    std::vector<std::uint8_t> bytes;
    // Only the second pass is kept, because assign replaces what the first pass stored.
    for (int pass = 0; pass < 2; ++pass) {
        VQ::BuffArc arc(4096, 1 << 20);
        arc.SetVersion(3);
        layer.Write(arc, nullptr, nullptr, nullptr);
        bytes.assign(arc.Data(), arc.Data() + arc.Size());
    }
    return bytes;
}

// Lists each child layer's bytes, then a one-byte entry holding the count of active children, then
// the bytes of each plane the root returns as non-null; comparing two such lists checks that undo
// gave the tree back exactly.
std::vector<std::vector<std::uint8_t>> TreeBytes(VQ::FBitmap& tree) {
    std::vector<std::vector<std::uint8_t>> out;
    for (VQ::FBitmap* child : tree) out.push_back(LayerBytes(*child));
    auto& root = static_cast<VQ::FBitmapRoot&>(tree);
    out.push_back({static_cast<std::uint8_t>(root.ActiveChildren().Count())});
    for (int i = 0; i < root.GetPlaneCount(); ++i)
        if (VQ::FBitmap* plane = root.GetPlane(i)) out.push_back(LayerBytes(*plane));
    return out;
}

class GeneratedCommands : public ShellTest {
protected:
    // Each test starts the shell and makes a new sheet; a missing label or label tree stops the
    // test here.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
    }
    // Runs the command; the dialog it opens gets act (its answer: OK or not).
    bool RunWithDialog(int id, const std::function<bool(QDialog&)>& act) {
        bool seen = false;
        QObject scope;  // drops the check when no dialog runs it
        // RunCommand blocks in the dialog's exec, so this zero-delay timer fires inside that modal
        // loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, &scope, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            const bool ok = act(*dialog);
            // The dialog's buttons are looked up by the object names "1" for OK and "2" otherwise;
            // without such a button, done() closes the dialog with the same answer.
            auto* button = dialog->findChild<QPushButton*>(QString::number(ok ? 1 : 2));
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
            else
                dialog->done(ok ? QDialog::Accepted : QDialog::Rejected);
        });
        const bool ran = Frame().RunCommand(id);
        // Fails when no modal dialog was found, so a command that silently does nothing is caught;
        // the returned value is RunCommand's, which is true after Cancel as well.
        EXPECT_TRUE(seen) << id;
        return ran;
    }
    // A failed save is an expectation failure naming the path, not a stopped test.
    void SaveGrab(QWidget& w, const std::string& name) {
        const std::string out = std::string(APP_TEST_OUTPUT_DIR) + "/" + name;
        EXPECT_TRUE(w.grab().save(QString::fromStdString(out), "PNG")) << out;
    }

    // Set in SetUp to the new sheet's current label record.
    CLabelBitmap* label = nullptr;
};

TEST_F(GeneratedCommands, MenuPlacementAndEnableRule) {
    // The Insert menu is found as whichever menu-bar menu holds the fractal action.
    QMenu* insert = nullptr;
    for (QAction* a : Frame().menuBar()->actions())
        if (a->menu() && a->menu()->actions().contains(Frame().Action(cmd::kInsertFractal))) insert = a->menu();
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(Frame().Action(cmd::kInsertFractal)->text(), QString::fromUtf8("ﾌﾗｸﾀﾙ(&F)..."));
    EXPECT_EQ(Frame().Action(cmd::kInsertFourColorGradation)->text(), QString::fromUtf8("4色ｸﾞﾗﾃﾞｰｼｮﾝ(&Q)..."));
    QMenu* two = nullptr;
    // The two-colour submenu is found by its exact title, then its items are compared in order.
    for (QAction* a : insert->actions())
        if (a->menu() && a->text() == QString::fromUtf8("2色ｸﾞﾗﾃﾞｰｼｮﾝ(&T)")) two = a->menu();
    ASSERT_NE(two, nullptr);
    QStringList items;
    for (QAction* a : two->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({QString::fromUtf8("渦巻き(&E)..."), QString::fromUtf8("反転渦巻き(&R)..."),
                                  QString::fromUtf8("円(&S)..."), QString::fromUtf8("ｻｲﾝｶｰﾌﾞ(&C)...")}));

    // Checks the enable state of all six commands against one expected value, and that none of
    // them is ever checked.
    auto allEnabled = [&](bool expected, const char* why) {
        for (int id : kCommands) EXPECT_EQ(Frame().IsCommandEnabled(id), expected) << why << " " << id;
        for (int id : kCommands) EXPECT_FALSE(Frame().IsCommandChecked(id));
    };
    allEnabled(true, "background layer");
    Frame().SetEditMode(1591);
    allEnabled(true, "frame layer");
    Frame().SetEditMode(1592);
    allEnabled(false, "figure layer");
    Frame().SetEditMode(1593);
    allEnabled(false, "text layer");
    Frame().SetEditMode(1590);
    ASSERT_TRUE(Frame().Pinsel().target);
    Frame().Pinsel().target->visible = false;
    allEnabled(false, "hidden target");
    EXPECT_FALSE(Frame().RunCommand(cmd::kInsertFractal));  // a disabled command does nothing
    Frame().Pinsel().target->visible = true;
    // Whole-sheet display is toggled on here and off again by the second call, after which the
    // commands are enabled as at the start.
    Frame().OnWholeSheetDisplay();
    allEnabled(false, "whole sheet");
    Frame().OnWholeSheetDisplay();
    allEnabled(true, "back");
}

TEST_F(GeneratedCommands, FractalInsertsOneFloatingLayerAndUndoes) {
    VQ::FBitmap* target = Frame().Pinsel().target;
    ASSERT_TRUE(target);
    // side is the label's larger dimension: a 300 by 200 label gives side 300, and the expected
    // offset below is (0, -50), which centres the square picture.
    const int W = target->width, H = target->height, side = std::max(W, H);
    const int children = target->GetChildCount();
    // The snapshot is taken before any run, so undo can be checked byte for byte.
    const auto before = TreeBytes(*label->tree);

    // Cancel changes nothing.
    EXPECT_TRUE(RunWithDialog(cmd::kInsertFractal, [](QDialog& d) {
        EXPECT_NE(dynamic_cast<FilterFractalDlg*>(&d), nullptr);
        return false;
    }));
    EXPECT_EQ(target->GetChildCount(), children);
    // Cancel must leave no undo step either.
    EXPECT_FALSE(label->undo.CanUndo());
    // OK: the picture at the label's larger side, centred, floating.
    EXPECT_TRUE(RunWithDialog(cmd::kInsertFractal, [&](QDialog& d) {
        auto* fractal = dynamic_cast<FilterFractalDlg*>(&d);
        EXPECT_NE(fractal, nullptr);
        if (!fractal) return false;
        EXPECT_EQ(fractal->Preview().labelWidth, W);
        // The preview is rendered to the end before OK, so the saved grab shows the finished
        // picture.
        fractal->Preview().RenderToEnd();
        SaveGrab(d, "generated_fractal_dialog.png");
        return true;
    }));
    ASSERT_EQ(target->GetChildCount(), children + 1);
    // The new picture is expected as the target's first child.
    VQ::FBitmap* picture = target->GetChild(0);
    EXPECT_EQ(picture->width, side);
    EXPECT_EQ(picture->height, side);
    EXPECT_EQ(picture->offset, (VQ::TmpPoint<int>{(W - side) / 2, (H - side) / 2}));
    // The mask at the picture's centre is expected at 0xFFFF.
    EXPECT_EQ(picture->GetMaskValue({side / 2, side / 2}), 0xFFFF);
    EXPECT_TRUE(label->undo.CanUndo());
    // Exactly one undo step for the whole insertion.
    EXPECT_EQ(label->undo.UndoCount(), 1);
    EXPECT_TRUE(Frame().Document().IsModified());
    Render();
    SaveGrab(*Frame().View(), "generated_fractal_inserted.png");

    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(target->GetChildCount(), children);
    // Undo must restore every layer and plane byte for byte, not just the child count.
    EXPECT_EQ(TreeBytes(*label->tree), before);
}

TEST_F(GeneratedCommands, GradationsInsertOneFloatingLayerAndUndo) {
    VQ::FBitmap* target = Frame().Pinsel().target;
    ASSERT_TRUE(target);
    const int W = target->width, H = target->height, side = std::max(W, H);
    const int children = target->GetChildCount();
    const auto before = TreeBytes(*label->tree);
    struct Case {
        int id;
        int kind;  // the two-colour dialog's kind, -1 for the four-colour one
    } const cases[] = {{cmd::kInsertFourColorGradation, -1},
                       {cmd::kInsertGradationSpiral, 0},
                       {cmd::kInsertGradationReverseSpiral, 1},
                       {cmd::kInsertGradationCircle, 2},
                       {cmd::kInsertGradationSineCurve, 3}};
    // Each case is undone at the end of its turn, so every case starts from the same tree, has
    // exactly one undo step and is compared with the same snapshot.
    for (const Case& c : cases) {
        EXPECT_TRUE(RunWithDialog(c.id, [&](QDialog& d) {
            if (c.kind < 0) {
                EXPECT_NE(dynamic_cast<ToolGradation4Dlg*>(&d), nullptr);
            } else {
                auto* two = dynamic_cast<ToolGradation2Dlg*>(&d);
                EXPECT_TRUE(two && two->kind == c.kind) << c.id;
            }
            auto* base = dynamic_cast<GradationDlgBase*>(&d);
            // The dialogs get the label's own width and height, while the inserted picture is the
            // larger-side square checked below.
            EXPECT_TRUE(base && base->documentWidth == W && base->documentHeight == H) << c.id;
            if (c.id == cmd::kInsertGradationCircle) SaveGrab(d, "generated_gradation_circle_dialog.png");
            return true;
        }));
        ASSERT_EQ(target->GetChildCount(), children + 1) << c.id;
        VQ::FBitmap* picture = target->GetChild(0);
        EXPECT_EQ(picture->width, side) << c.id;
        EXPECT_EQ(picture->offset, (VQ::TmpPoint<int>{(W - side) / 2, (H - side) / 2})) << c.id;
        EXPECT_EQ(label->undo.UndoCount(), 1) << c.id;
        if (c.id == cmd::kInsertGradationCircle) {
            Render();
            SaveGrab(*Frame().View(), "generated_gradation_circle_inserted.png");
        }
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo)) << c.id;
        EXPECT_EQ(TreeBytes(*label->tree), before) << c.id;
        EXPECT_FALSE(label->undo.CanUndo());
    }
    // Cancel in a gradation dialog leaves the label alone.
    EXPECT_TRUE(RunWithDialog(cmd::kInsertGradationCircle, [](QDialog&) { return false; }));
    EXPECT_EQ(target->GetChildCount(), children);
    EXPECT_EQ(TreeBytes(*label->tree), before);
}

}  // namespace generated_commands_test

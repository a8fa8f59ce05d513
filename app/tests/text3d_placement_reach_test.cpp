// New 3D text lands where the label is seen (on a disc, not in its hole)
// and is dragged into place by a press on it, through the real window: the
// background under it keeps its pixels, and the drag is one undo step.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <cmath>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "dialogs/text3d_dlg.h"
#include "document/label_sheet_model.h"
#include "document/sheet_records.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace text3d_placement_reach_test {

using namespace app_testing;

class Text3DPlacement : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        // A disc label with its centre hole.
        const std::unique_ptr<LFBaseData> sheet = ShippedSheet(0, "MW-CD01");
        ASSERT_NE(sheet, nullptr);
        PlaceSheet(*sheet);
        Frame().resize(900, 700);
        Frame().show();
        ASSERT_EQ(Frame().State().editMode, mode::kBackground);
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree && label->tree->GetChildCount() > 4);
        Render();
    }
    QPoint At(int lx, int ly) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(std::lround(layout.OriginX() + (lx + 0.5) * layout.appliedZoom)),
                      static_cast<int>(std::lround(layout.OriginY() + (ly + 0.5) * layout.appliedZoom)));
    }
    // The clip layer covers what is not seen: outside the label, the hole.
    bool Covered(int x, int y) {
        VQ::FBitmap* clip = label->tree->GetChild(4);
        if (!clip->mask) return false;
        VQ::ChannelValues c;
        clip->mask->GetPixel({x, y}, c);
        return c.values[0] != 0;
    }
    // The floating layer's opaque pixels, in label coordinates.
    std::vector<QPoint> OpaquePixels(VQ::FBitmap* picture) {
        std::vector<QPoint> out;
        std::vector<std::uint16_t> row(static_cast<std::size_t>(picture->width));
        for (int y = 0; y < picture->height; y += 2) {
            picture->GetMaskRow({0, y}, picture->width, row.data());
            for (int x = 0; x < picture->width; x += 2)
                if (row[static_cast<std::size_t>(x)] > 0xC000)
                    out.emplace_back(x + picture->offset.x, y + picture->offset.y);
        }
        return out;
    }
    void Shot(const char* name) {
        Render();
        GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/text3d_" + name + ".png");
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) { ViewMouse(type, at, held); }

    CLabelBitmap* label = nullptr;
};

TEST_F(Text3DPlacement, LandsWhereTheDiscIsSeenAndIsDraggedByAPressOnIt) {
    // A background of one colour, to see what a move does to it.
    VQ::FBitmap* background = label->tree->GetChild(0);
    VQ::ChannelValues green;
    green.SetRGB(VQ::WRGBColor(0x2000, 0xB000, 0x4000, 0xFFFF));
    background->Fill(green, true);
    const int W = label->tree->width, H = label->tree->height;
    ASSERT_TRUE(Covered(W / 2, H / 2)) << "the sheet's first label is a disc with a hole";

    VQ::FBitmap* target = Frame().Pinsel().target;
    ASSERT_TRUE(Frame().OnInsert3DText([](Tool3DStringDlg& dialog) {
        dialog.show();
        QPushButton* next = dialog.findChild<QPushButton*>(QString::number(Tool3DStringDlg::kNext));
        next->click();
        next->click();
        return dialog.result();
    }));
    ASSERT_GE(target->GetChildCount(), 1);
    VQ::FBitmap* picture = target->GetChild(target->GetChildCount() - 1);
    ASSERT_TRUE(picture->isActiveChild);
    Shot("placed");
    // Seen: its opaque pixels lie on the disc, none in the hole or outside.
    const std::vector<QPoint> opaque = OpaquePixels(picture);
    ASSERT_FALSE(opaque.empty());
    int hidden = 0;
    for (const QPoint& p : opaque) hidden += Covered(p.x(), p.y()) ? 1 : 0;
    EXPECT_EQ(hidden, 0) << "of " << opaque.size();

    // With the selection tool, a press on an opaque pixel drags the layer;
    // the background stays.
    QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1004), Qt::LeftButton);
    ASSERT_TRUE(picture->isActiveChild);
    std::vector<std::uint16_t> under;
    VQ::ChannelValues c;
    for (const QPoint& p : opaque) {
        background->GetPixel({p.x(), p.y()}, c);
        under.push_back(c.values[1]);
    }
    const int steps = label->undo.UndoCount();
    const QPoint grip = opaque[opaque.size() / 2];
    const VQ::TmpPoint<int> before = picture->offset;
    const QPoint from = At(grip.x(), grip.y()), to = At(grip.x() + 40, grip.y() + 30);
    Mouse(QEvent::MouseMove, from, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i) Mouse(QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    Shot("dragged");
    EXPECT_TRUE(picture->isActiveChild);
    EXPECT_NEAR(picture->offset.x - before.x, 40, 2);
    EXPECT_NEAR(picture->offset.y - before.y, 30, 2);
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    // The layer below kept every pixel: no hole cut where the text was.
    for (std::size_t i = 0; i < opaque.size(); ++i) {
        background->GetPixel({opaque[i].x(), opaque[i].y()}, c);
        ASSERT_EQ(c.values[1], under[i]) << opaque[i].x() << "," << opaque[i].y();
    }
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(picture->offset.x, before.x);
    EXPECT_EQ(picture->offset.y, before.y);
    Shot("drag_undone");
}

}  // namespace text3d_placement_reach_test

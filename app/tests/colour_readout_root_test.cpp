// The status bar's colour readout reads the label as the user sees it: the
// layers composed, whichever layer is being edited.
#include <QLabel>
#include <array>
#include <QRegularExpression>
#include <QTest>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace colour_readout_root_test {

using namespace app_testing;

class ColourReadoutRoot : public ShellTest {
protected:
    // The colour the status bar reads, or (-1, -1, -1) when none is shown.
    std::array<int, 3> ShownColour() {
        const QRegularExpression rgb(R"(R:\s*(\d+),G:\s*(\d+),B:\s*(\d+))");
        for (int i = 0; i < 4; ++i) {
            const QRegularExpressionMatch m = rgb.match(Frame().StatusBar()->Pane(i)->text());
            if (m.hasMatch()) return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
        }
        return {-1, -1, -1};
    }
};

// A background painted (30, 160, 220) under a frame layer painted
// (200, 40, 60): whichever layer is edited, the pointer over the label reads
// the frame's colour, the one on the screen.
TEST_F(ColourReadoutRoot, PointerOverTheLabelShowsTheComposedColour) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().resize(1200, 800);
    Frame().show();
    VQ::FBitmap* tree = Frame().CurrentLabelRecord()->tree;
    VQ::ChannelValues v;
    v.count = 3;
    v.values[0] = 30 * 257;
    v.values[1] = 160 * 257;
    v.values[2] = 220 * 257;
    Frame().SetEditMode(mode::kBackground);
    for (int y = 0; y < tree->height; ++y) tree->GetChild(0)->FillRow({0, y}, tree->width, v, true);
    // Each layer takes paint while it is the one edited.
    Frame().SetEditMode(mode::kFrame);
    v.values[0] = 200 * 257;
    v.values[1] = 40 * 257;
    v.values[2] = 60 * 257;
    // The frame layer's pixels show through its mask: opaque there.
    VQ::FBitmap* frameLayer = tree->GetChild(1);
    for (int y = 0; y < tree->height; ++y) {
        frameLayer->FillRow({0, y}, tree->width, v, true);
        for (int x = 0; x < tree->width; ++x) frameLayer->SetMaskValue({x, y}, 0xFFFF, true);
    }
    Frame().View()->RepaintAll();
    for (int mode : {mode::kBackground, mode::kShape, mode::kText}) {
        Frame().SetEditMode(mode);
        Render();
        QWidget* port = Frame().View();
        const QPoint middle = port->rect().center();
        QTest::mouseMove(port, middle - QPoint(20, 10));
        QTest::mouseMove(port, middle);
        QTRY_VERIFY(ShownColour()[0] >= 0);
        EXPECT_EQ(ShownColour(), (std::array<int, 3>{200, 40, 60})) << "mode " << mode;
        EXPECT_EQ(Frame().Pinsel().guideLayer, Frame().Pinsel().target) << "the tools' guides stay on the edited layer";
    }
    GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/colour_readout_view.png");
    Frame().StatusBar()->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/colour_readout_root.png");
}

}  // namespace colour_readout_root_test

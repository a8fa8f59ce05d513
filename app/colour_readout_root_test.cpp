// The status bar's colour readout reads the label as the user sees it: the
// layers composed, whichever layer is being edited.
#include <QLabel>
#include <array>
#include <QRegularExpression>
#include <QTest>

#include "app/app_test_support.h"
#include "app/command_ids.h"
#include "app/label_maker_view.h"
#include "app/main_frame.h"
#include "app/status_bar.h"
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
        static const QRegularExpression rgb(R"(R:\s*(\d+),G:\s*(\d+),B:\s*(\d+))");
        for (int i = 0; i < 4; ++i) {
            const QRegularExpressionMatch m = rgb.match(Frame().StatusBar()->Pane(i)->text());
            if (m.hasMatch()) return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
        }
        return {-1, -1, -1};
    }
};

// A background painted (30, 160, 220): moving the pointer over the label in
// the shape and text modes, whose layers are empty there, reads that colour,
// as it does in the background mode.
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
    for (int y = 0; y < tree->height; ++y) tree->GetChild(0)->FillRow({0, y}, tree->width, v, true);
    Frame().View()->RepaintAll();
    for (int mode : {mode::kShape, mode::kText, mode::kBackground}) {
        Frame().SetEditMode(mode);
        Render();
        QWidget* port = Frame().View();
        const QPoint middle = port->rect().center();
        QTest::mouseMove(port, middle - QPoint(20, 10));
        QTest::mouseMove(port, middle);
        QTRY_VERIFY(ShownColour()[0] >= 0);
        EXPECT_EQ(ShownColour(), (std::array<int, 3>{30, 160, 220})) << "mode " << mode;
        EXPECT_EQ(Frame().Pinsel().guideLayer, Frame().Pinsel().target) << "the tools' guides stay on the edited layer";
    }
    Frame().StatusBar()->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/colour_readout_root.png");
}

}  // namespace colour_readout_root_test

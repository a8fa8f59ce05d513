// The mesh pattern dialog: the list's cells, scrolling and clicks headless,
// then the real dialog driven by clicks on its list and radios with its
// preview's pixels checked, the result for no deformation, the record, and
// damaged records.
#include "dialogs/mesh_pattern_dlg.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <cstring>

#include "dialogs/testing/dialogs_test_env.h"
#include "ui/controls/custom_slider.h"

namespace mesh_pattern_dlg_test {

using namespace dialogs_testing;

class MeshPatternDlgTest : public DialogTest {};

TEST(MeshListGeometry, CellsScrollingAndClicks) {
    MeshListGeometry g;
    g.Layout(240, 240);
    EXPECT_EQ(g.cellWidth, 60);
    EXPECT_EQ(g.cellHeight, 40);
    EXPECT_EQ(g.BitmapHeight(), 800);
    EXPECT_EQ(g.MaxScroll(), 560);
    g.ScrollTo(79);  // the last row ends at the bottom edge
    EXPECT_EQ(g.scroll, 560);
    g.ScrollTo(0);
    EXPECT_EQ(g.scroll, 0);
    g.ScrollTo(22);  // row 5 at 200..240 lies below 240 - 20: scrolled to end at the bottom
    EXPECT_EQ(g.scroll, 0);
    g.ScrollTo(24);  // row 6 starts at 240
    EXPECT_EQ(g.scroll, 40);
    // Clicks beyond the last column or row take the nearest cell.
    EXPECT_EQ(g.IndexAt(500, 10), 7);  // scrolled by 40: row 1
    EXPECT_EQ(g.IndexAt(-5, 10000), 76);
    EXPECT_EQ(g.IndexAt(70, 15), 5);
    g.ScrollPages(1);
    EXPECT_EQ(g.scroll, 280);
    g.ScrollLines(-100);
    EXPECT_EQ(g.scroll, 0);
    MeshListGeometry empty;
    empty.Layout(0, 0);
    EXPECT_EQ(empty.IndexAt(10, 10), 0);
    empty.ScrollTo(79);
    EXPECT_EQ(empty.scroll, 0);
}

TEST(MeshOutline, AmountZeroIsTheSquareForEveryPattern) {
    for (int entry = -1; entry < 80; ++entry) {
        const std::vector<MeshPoint> points = MeshOutline(entry, 0.0f, 100, 10, 100, 10);
        ASSERT_GE(points.size(), 5u) << entry;
        for (const MeshPoint& p : points) {
            const bool onEdge = std::abs(p.x - 10) <= 1 || std::abs(p.x - 110) <= 1 || std::abs(p.y - 10) <= 1 ||
                                std::abs(p.y - 110) <= 1;
            EXPECT_TRUE(onEdge) << entry << " " << p.x << "," << p.y;
        }
    }
    EXPECT_TRUE(MeshOutline(80, 1.0f, 1, 0, 1, 0).empty());
}

// The preview's pixel at a client point, as grabbed.
unsigned PreviewPixel(MeshPtnDlg& dialog, QPoint at) {
    QWidget* preview = Control<QWidget>(dialog, MeshPtnDlg::kPreview);
    return PixelAt(preview->grab().toImage(), at);
}

int GreenPixels(MeshPtnDlg& dialog) {
    const QImage image = Control<QWidget>(dialog, MeshPtnDlg::kPreview)->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += PixelAt(image, QPoint(x, y)) == 0x00FF80u;
    return n;
}

TEST_F(MeshPatternDlgTest, ChoosingAPatternAndNoDeformation) {
    MeshPtnDlg dialog;
    Open(dialog);
    auto* list = Control<MeshPtnList>(dialog, MeshPtnDlg::kList);
    EXPECT_EQ(list->Selected(), 0);
    EXPECT_TRUE(Control<QRadioButton>(dialog, MeshPtnDlg::kDeform)->isChecked());
    EXPECT_EQ(Control<FCustomSimpleSlider>(dialog, MeshPtnDlg::kAmount)->value[0], 100);
    const QImage first = GrabAndSave(dialog, "dialogs_mesh_first");
    const int pattern0 = GreenPixels(dialog);
    // Thumbnails in orange, the selected cell framed in black.
    const MeshListGeometry& g = list->Geometry();
    const QPoint listAt = list->viewport()->mapTo(&dialog, QPoint(0, 0));
    EXPECT_EQ(PixelAt(first, listAt), 0x000000u);
    EXPECT_EQ(PixelAt(first, listAt + QPoint(g.cellWidth / 2, g.cellHeight / 2)), 0xFF8000u);
    // A click on the second row's third cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(g.cellWidth * 2 + 5, g.cellHeight + 5));
    EXPECT_EQ(list->Selected(), 6);
    EXPECT_EQ(dialog.settings.pattern, 6);
    QApplication::processEvents();
    GrabAndSave(dialog, "dialogs_mesh_pattern6");
    // Amount 0: the preview is the flat square whatever the pattern.
    QTest::keyClick(Control<FCustomSimpleSlider>(dialog, MeshPtnDlg::kAmount), Qt::Key_Home);
    EXPECT_FLOAT_EQ(dialog.settings.amount, 0.0f);
    EXPECT_EQ(PreviewPixel(dialog, QPoint(11, 11)), 0x000000u);  // the outline's corner inside the frame
    EXPECT_EQ(PreviewPixel(dialog, QPoint(13, 13)), 0x00FF80u);
    const int square = GreenPixels(dialog);
    QTest::keyClick(Control<FCustomSimpleSlider>(dialog, MeshPtnDlg::kAmount), Qt::Key_End);
    EXPECT_NE(GreenPixels(dialog), square);
    EXPECT_NE(pattern0, square);
    // No deformation: the list pales and ignores clicks, the preview is the square, OK gives -1.
    QTest::mouseClick(Control<QRadioButton>(dialog, MeshPtnDlg::kNoDeform), Qt::LeftButton);
    EXPECT_FALSE(list->ListEnabled());
    EXPECT_EQ(GreenPixels(dialog), square);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(list->Selected(), 6);
    const QImage pale = GrabAndSave(dialog, "dialogs_mesh_off");
    EXPECT_EQ(PixelAt(pale, listAt + QPoint(g.cellWidth / 2, g.cellHeight / 2)), 0xFFDFBFu);
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.ResultPattern(), -1);
    EXPECT_FLOAT_EQ(dialog.ResultAmount(), 1.0f);

    // The record came back: no deformation, pattern 6.
    MeshPtnDlg again;
    again.UseStoredSettings(true, true);
    EXPECT_FALSE(again.settings.deform);
    EXPECT_EQ(again.settings.pattern, 6);
}

TEST_F(MeshPatternDlgTest, TheLastPatternIsScrolledIntoView) {
    MeshPtnDlg dialog;
    dialog.settings.pattern = 79;
    dialog.settings.amount = 0.5f;
    Open(dialog);
    auto* list = Control<MeshPtnList>(dialog, MeshPtnDlg::kList);
    EXPECT_EQ(list->Geometry().scroll, list->Geometry().MaxScroll());
    EXPECT_EQ(list->verticalScrollBar()->value(), list->Geometry().MaxScroll());
    EXPECT_EQ(Control<FCustomSimpleSlider>(dialog, MeshPtnDlg::kAmount)->value[0], 50);
    GrabAndSave(dialog, "dialogs_mesh_last");
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.ResultPattern(), 79);
    EXPECT_FLOAT_EQ(dialog.ResultAmount(), 0.5f);
}

TEST_F(MeshPatternDlgTest, DamagedRecords) {
    MeshPtnSettings s;
    std::uint8_t record[44] = {};
    const std::int32_t pattern = 1000;
    const float amount = NAN;
    std::memcpy(record, &pattern, 4);
    record[4] = 7;
    std::memcpy(record + 8, &amount, 4);
    EXPECT_FALSE(s.Restore(record, 43));
    ASSERT_TRUE(s.Restore(record, 44));
    EXPECT_EQ(s.pattern, 0);
    EXPECT_TRUE(s.deform);
    EXPECT_FLOAT_EQ(s.amount, 1.0f);
    const float big = 7.0f;
    std::memcpy(record + 8, &big, 4);
    ASSERT_TRUE(s.Restore(record, 44));
    EXPECT_FLOAT_EQ(s.amount, 1.0f);
    std::uint8_t out[44];
    std::memset(out, 0xAA, sizeof out);
    ASSERT_TRUE(s.Store(out, 44));
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[43], 0);
}

}  // namespace mesh_pattern_dlg_test

// Picture tiling: what is sampled at each ratio, the centred and turned
// grid, and the dialog's dial.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QPushButton>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_spread.h"
#include "artfilters/filters/filter_spread_dlg.h"

namespace filter_spread_test {

using namespace cell_filter_test_support;

FilterSpreadWithData* Spread(int ratio, int direction) {
    const std::int32_t record[kSpreadRecordFields] = {kSpreadRecordId, ratio, direction};
    return MakeSpreadFilter(record);
}

Pixel Ramp(int x, int y) {
    return {static_cast<std::uint16_t>(1000 * x), static_cast<std::uint16_t>(1000 * y), 500, 0xFFFF};
}

TEST(Spread, RecordsAndWorkingAngles) {
    for (const auto& [direction, angle] : {std::pair{0, 0}, std::pair{90, 270}, std::pair{-90, 90}, std::pair{270, 90},
                                           std::pair{269, 91}, std::pair{-450, 90}, std::pair{720, 0}})
        EXPECT_EQ(FilterSpreadWithData::WorkingAngle(direction), angle) << direction;
    std::int32_t record[kSpreadRecordFields] = {kSpreadRecordId, -4, 630};
    ClampSpreadRecord(record);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[2], -90);
    const std::int32_t other[kSpreadRecordFields] = {3561, 75, 0};
    EXPECT_EQ(MakeSpreadFilter(other), nullptr);
    EXPECT_EQ(std::unique_ptr<FilterSpreadWithData>(Spread(400, 0))->ratio, 100);
}

class SpreadRun : public CellFilterRun {};

TEST_F(SpreadRun, RatioFiftySamplesThePictureAtAStepOfTwo) {
    MakeLabel(16, 16, Ramp);
    auto* filter = Spread(50, 0);
    ASSERT_TRUE(Run(filter));
    EXPECT_EQ(filter->tileKind, 1);
    EXPECT_FLOAT_EQ(filter->scale, 2.0f);
    // The centred tile starts at (W - m) / 2 = 4; outside it the grid wraps.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Pixel want = Ramp(((2 * x - 8) % 16 + 16) % 16, ((2 * y - 8) % 16 + 16) % 16);
            ASSERT_EQ(At(x, y), want) << x << "," << y;
        }
}

TEST_F(SpreadRun, SmallRatiosBuildATileOfSamplesOrOfAverages) {
    // Ratio 25 of 40: m = 10, l = 4: single samples at (4j, 4i); the tile
    // at (15, 15) and repeated every 10 pixels.
    MakeLabel(40, 40, Ramp);
    auto* filter = Spread(25, 0);
    ASSERT_TRUE(Run(filter));
    EXPECT_EQ(filter->tileKind, 2);
    for (const auto& [x, y] : {std::pair{15, 15}, std::pair{18, 21}, std::pair{5, 15}, std::pair{38, 2}})
        EXPECT_EQ(At(x, y), Ramp((x - 15 + 40) % 10 * 4, (y - 15 + 40) % 10 * 4)) << x << "," << y;
    // Ratio 49 of 48 (l = 2.09) samples singly, ratio 24 (l = 4.36) averages
    // four: red at tile (0, 0) is (0 + 2181 + 0 + 2181) / 4.
    for (const auto& [ratio, kind, red] : {std::tuple{49, 2, 0}, std::tuple{24, 3, 1090}}) {
        MakeLabel(48, 48, Ramp);
        auto* f = Spread(ratio, 0);
        ASSERT_TRUE(Run(f));
        EXPECT_EQ(f->tileKind, kind) << ratio;
        ASSERT_FALSE(f->Tile().empty());
        EXPECT_EQ(f->Tile()[1], red) << ratio;
        EXPECT_EQ(f->Tile()[0], 0xFFFF);
    }
}

TEST_F(SpreadRun, TurnsAgreeAndTransparencyStays) {
    const auto run = [&](int ratio, int direction) {
        MakeLabel(32, 32, Photo);
        Run(Spread(ratio, direction));
        return Pixels();
    };
    EXPECT_EQ(run(60, -90), run(60, 270));
    EXPECT_NE(run(60, 0), run(60, 90));
    // Ratio 100 without a turn keeps the label.
    MakeLabel(32, 32, Photo);
    const std::vector<Pixel> before = Pixels();
    EXPECT_EQ(run(100, 0), before);
    // The transparent corner of the picture stays transparent in its tiles.
    const std::vector<Pixel> tiled = run(50, 0);
    EXPECT_EQ(tiled[8 * 32 + 8][3], 0);   // the tile's corner at (8, 8)
    EXPECT_EQ(tiled[8 * 32 + 24][3], 0);  // and the next tile's
}

TEST_F(SpreadRun, StopsAtAProgressStepWhenTold) {
    MakeLabel(48, 48, Photo);
    const std::vector<Pixel> before = Pixels();
    Run(Spread(30, 20), true);
    EXPECT_EQ(Pixels(), before);  // stopped while copying: nothing written
}

// Counts the runs the dialog asks for.
class CountingSpreadDlg : public FilterSpreadDlg {
public:
    CountingSpreadDlg() : FilterSpreadDlg(nullptr) {}
    void RunFilter(const std::int32_t* record, int) override { runs += record != nullptr; }
    int runs = 0;
};

TEST(SpreadDialog, DialPicksTheDirectionAndPreviewsOnRelease) {
    const QRect square(0, 0, 101, 101);  // centre (50, 50)
    EXPECT_EQ(FilterSpreadDlg::DirectionAt(square, {50, 10}), 0);
    EXPECT_EQ(FilterSpreadDlg::DirectionAt(square, {90, 50}), 90);
    EXPECT_EQ(FilterSpreadDlg::DirectionAt(square, {50, 90}), 180);
    EXPECT_EQ(FilterSpreadDlg::DirectionAt(square, {10, 50}), -90);
    EXPECT_EQ(FilterSpreadDlg::DirectionAt(QRect(0, 0, 301, 301), {0, 151}), -90);  // g rounds to 360

    std::copy(std::begin(kSpreadDefaults), std::end(kSpreadDefaults), FilterSpreadDlg::SharedRecord());
    CountingSpreadDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.SetPreview(true);
    const int first = dialog.runs;
    EXPECT_EQ(first, 1);
    const QImage grid0 = dialog.GridPicture()->image;
    const QRect sq = dialog.Dial()->Square();
    const QPoint c((2 * sq.left() + sq.width()) / 2, (2 * sq.top() + sq.height()) / 2);
    QTest::mousePress(dialog.Dial(), Qt::LeftButton, {}, {sq.right() - 2, c.y()});
    EXPECT_EQ(FilterSpreadDlg::SharedRecord()[2], 90);
    QTest::mouseMove(dialog.Dial(), {c.x() + 20, c.y() + 20});
    EXPECT_EQ(FilterSpreadDlg::SharedRecord()[2], 135);
    EXPECT_NE(dialog.GridPicture()->image, grid0);  // the grid turns while dragging
    dialog.grab().save(QStringLiteral("spread_dialog_135.png"));
    QTest::mouseMove(dialog.Dial(), {c.x(), sq.bottom() - 2});
    EXPECT_EQ(FilterSpreadDlg::SharedRecord()[2], 180);
    EXPECT_EQ(dialog.runs, first);                   // no preview yet
    QTest::mouseRelease(dialog.Dial(), Qt::LeftButton, {}, {sq.left() + 2, c.y()});
    EXPECT_EQ(FilterSpreadDlg::SharedRecord()[2], -90);
    EXPECT_EQ(dialog.runs, first + 1);
    // The reset goes back to 75 and 0.
    QTest::mouseClick(dialog.DefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(FilterSpreadDlg::SharedRecord()[1], 75);
    EXPECT_EQ(FilterSpreadDlg::SharedRecord()[2], 0);
    EXPECT_EQ(dialog.Edit(0)->text(), QStringLiteral("75"));
    dialog.GridPicture()->grab().save(QStringLiteral("spread_dialog_grid.png"));
    dialog.grab().save(QStringLiteral("spread_dialog.png"));
    dialog.reject();
}

}  // namespace filter_spread_test

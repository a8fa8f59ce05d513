// The glass filter: the displacement of each kind at worked points, the
// record's clamps, a run on a small label, and the dialog's kind switch.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/filter_glass_dlg.h"
#include "ui/controls/custom_slider.h"

namespace filter_glass_test {

using namespace cell_filter_test_support;

// Builds through MakeGlassFilter, so the values are clamped to the kind's ranges first and a wrong
// id gives null; the caller owns the result.
std::unique_ptr<FilterGlassWithData> Glass(std::int32_t kind, std::int32_t v1, std::int32_t v2 = 0,
                                           std::int32_t v3 = 0, std::int32_t v4 = 0) {
    const std::int32_t record[kGlassRecordFields] = {kGlassRecordId, kind, v1, v2, v3, v4};
    return std::unique_ptr<FilterGlassWithData>(MakeGlassFilter(record));
}

// Each case fixes a kind and its four values, a point within a w by h area, and the point it must
// read. Block 2 with size 10, for example, maps the cell's centre (5, 5) to itself and its corner
// (0, 0) to (-5, -5), half a cell outside.
TEST(Glass, EachKindDisplacesAsWorked) {
    struct Case {
        std::int32_t kind, v1, v2, v3, v4;
        int x, y, w, h;
        float ex, ey;
        const char* what;
    };
    const Case cases[] = {
        {0, 50, 0, 0, 0, 25, 25, 100, 100, 25, 25, "block 1: a cell's centre"},
        {0, 50, 0, 0, 0, 30, 20, 100, 100, 32.5f, 17.5f, "block 1: inside, half the offset"},
        {0, 50, 0, 0, 0, 2, 25, 100, 100, 2, 36.7557f, "block 1: near the left border"},
        {1, 10, 0, 0, 0, 5, 5, 100, 100, 5, 5, "block 2: the centre maps to itself"},
        {1, 10, 0, 0, 0, 0, 0, 100, 100, -5, -5, "block 2: the corner reads half a cell out"},
        {2, 20, 100, 0, 0, 10, 0, 100, 100, 10, 0, "sphere, curvature 100: the rim stays"},
        {2, 20, 100, 0, 0, 10, 10, 100, 100, 10, 10, "sphere: the centre stays"},
        {2, 20, 1, 0, 0, 10, 1, 100, 100, 10, -105.4845f, "sphere, curvature 1: far out near the rim"},
        {2, 20, 1, 0, 0, 0, 0, 100, 100, -2.5f, -2.5f, "sphere: outside the circle a quarter"},
        {3, 20, 0, 1, 0, 13, 8, 100, 100, 13, 8, "twirl 0, x1: identity"},
        {3, 20, 180, 1, 0, 13, 10, 100, 100, 8.236644f, 12.427051f, "twirl 180"},
        {4, 20, 90, 3, 4, 13, 10, 100, 100, 16.122591f, 3.403495f, "zigzag"},
        {4, 20, 90, 3, 4, 10, 10, 100, 100, 10, 10, "zigzag: the centre"},
        {5, 15, 15, 0, 0, 3, 4, 10, 10, 25.10932f, 28.4771f, "wave 1"},
        {6, 30, 20, 0, 0, 1, 2, 10, 10, 4.33333f, 5.33333f, "wave 2: one offset on both axes"},
        {7, 25, 25, 0, 0, 5, 5, 10, 10, 17.5f, 5, "wave 3: the centre"},
        {8, 20, 15, 0, 0, 5, 0, 10, 10, 20, 0, "wave 4: straight up, 20 waves"},
        {8, 20, 15, 0, 0, 5, 5, 10, 10, 20, 5, "wave 4: the centre"},
    };
    for (const Case& c : cases) {
        auto glass = Glass(c.kind, c.v1, c.v2, c.v3, c.v4);
        // ASSERT rather than EXPECT, because a null filter would be dereferenced on the next line.
        ASSERT_NE(glass, nullptr);
        const VQ::TmpPoint<float> p = glass->Displace(c.x, c.y, c.w, c.h);
        // The expected values are rounded, so each axis is allowed 2e-3.
        EXPECT_NEAR(p.x, c.ex, 2e-3) << c.what;
        EXPECT_NEAR(p.y, c.ey, 2e-3) << c.what;
    }
}

TEST(Glass, RecordsAreHeldToTheirKindsRanges) {
    // A kind outside 0..8 becomes 0; a stored size below 10 would divide by 0.
    std::int32_t record[kGlassRecordFields] = {kGlassRecordId, 12, 3, 999, -5, 77};
    ClampGlassRecord(record);
    // Kind 12 falls to 0, and then kind 0's size row rises from 3 to its minimum of 10.
    EXPECT_EQ(record[1], 0);
    EXPECT_EQ(record[2], 10);
    EXPECT_EQ(record[3], 999);  // kind 0 leaves its hidden rows alone
    EXPECT_EQ(record[4], -5);
    // Twirl: size 5000 falls to 400, rotation -700 rises to -360 and value3 0 rises to 1. Value4
    // 77 stays, because kind 3 does not show that row.
    const std::int32_t twirl[kGlassRecordFields] = {kGlassRecordId, 3, 5000, -700, 0, 77};
    std::int32_t t[kGlassRecordFields];
    std::copy(twirl, twirl + kGlassRecordFields, t);
    ClampGlassRecord(t);
    EXPECT_EQ((std::vector<std::int32_t>(t, t + 6)), (std::vector<std::int32_t>{kGlassRecordId, 3, 400, -360, 1, 77}));
    // Wave 4: the wave count 0 rises to 2 and the strength 500 falls to 100.
    std::int32_t waves[kGlassRecordFields] = {kGlassRecordId, 8, 0, 500, 0, 0};
    ClampGlassRecord(waves);
    EXPECT_EQ(waves[2], 2);
    EXPECT_EQ(waves[3], 100);
    // The filter is built only from its own record, and from a clamped one.
    const std::int32_t other[kGlassRecordFields] = {3481, 0, 50, 0, 0, 0};
    // An id one off the glass's is refused, and so is no record at all.
    EXPECT_EQ(MakeGlassFilter(other), nullptr);
    EXPECT_EQ(MakeGlassFilter(nullptr), nullptr);
    const std::int32_t tiny[kGlassRecordFields] = {kGlassRecordId, 0, 0, 0, 0, 0};
    // With all values zero, the size reaches the filter as 10, never 0.
    EXPECT_EQ(std::unique_ptr<FilterGlassWithData>(MakeGlassFilter(tiny))->S, 10);
    // The sphere's curvature: 5 + trunc(0.85 x value2).
    EXPECT_EQ(Glass(2, 50, 20)->P, 22);
    EXPECT_EQ(Glass(2, 50, 100)->P, 90);
    // Kind 7's stored values reach the filter as F = 76.
    EXPECT_EQ(Glass(7, 25, 25)->F, 76);
}

class GlassRun : public CellFilterRun {};

// A 40 by 40 label with a size-40 twirl of angle 0 is one cell, and its circle of radius 20 leaves
// the checked pixels in place.
TEST_F(GlassRun, TwirlWithoutTurnKeepsTheLabelAndBlocksMoveIt) {
    MakeLabel(40, 40, Photo);
    const std::vector<Pixel> before = Pixels();
    ASSERT_TRUE(Run(Glass(3, 40, 0, 1).release()));
    // Inside the circle (radius 20 about (20, 20)) nothing moves.
    for (const auto& [x, y] : {std::pair{20, 20}, std::pair{25, 12}, std::pair{10, 22}})
        EXPECT_EQ(At(x, y), before[static_cast<std::size_t>(y * 40 + x)]) << x << "," << y;
    // The label is drawn again from the same picture, so before still holds its pixels for the
    // second run.
    MakeLabel(40, 40, Photo);
    ASSERT_TRUE(Run(Glass(1, 10).release()));
    // Block 2: a cell's centre keeps its pixel, a corner reads (clamped) out.
    EXPECT_EQ(At(15, 15), before[15 * 40 + 15]);
    // With block 2 and size 10, (10, 10) is the corner of the cell 10..19 and reads half a cell
    // out, at (5, 5).
    EXPECT_EQ(At(10, 10), before[5 * 40 + 5]);
    // The transparent corner spreads into the first cell's corner.
    EXPECT_EQ(At(0, 0)[3], 0);
}

TEST_F(GlassRun, StopsAtAProgressStepWhenTold) {
    // The wave moves the bottom row; a run stopped at its first row does not.
    const auto bottomRow = [&] {
        std::vector<Pixel> row;
        for (int x = 0; x < 48; ++x) row.push_back(At(x, 47));
        return row;
    };
    MakeLabel(48, 48, Photo);
    const std::vector<Pixel> before = bottomRow();
    // The second argument stops the run at its first progress step, before the wave reaches the
    // bottom row.
    Run(Glass(5, 15, 15).release(), true);
    EXPECT_EQ(bottomRow(), before);
    MakeLabel(48, 48, Photo);
    Run(Glass(5, 15, 15).release());
    EXPECT_NE(bottomRow(), before);
}

TEST(GlassDialog, KindsSwitchRowsAndDefaults) {
    CFilterGlass dialog;
    // The record is static and shared, so it is reset here whatever earlier tests left in it.
    std::copy(std::begin(kGlassInitial), std::end(kGlassInitial), FilterGlassDlg::SharedRecord());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.KindButton(0)->isChecked());
    // Kind 0 shows only its first row.
    EXPECT_FALSE(dialog.Edit(1)->isVisible());
    QTest::mouseClick(dialog.KindButton(3), Qt::LeftButton);
    const std::int32_t* r = FilterGlassDlg::SharedRecord();
    // Switching to twirl takes kind 3's defaults (size 50, rotation 180, value3 3) and shows three
    // rows, leaving the fourth hidden.
    EXPECT_EQ((std::vector<std::int32_t>(r, r + 6)), (std::vector<std::int32_t>{kGlassRecordId, 3, 50, 180, 3, 0}));
    EXPECT_TRUE(dialog.Edit(2)->isVisible());
    EXPECT_FALSE(dialog.Edit(3)->isVisible());
    QTest::mouseClick(dialog.KindButton(4), Qt::LeftButton);
    // Zigzag sets all four values, and its fourth row appears.
    EXPECT_EQ((std::vector<std::int32_t>(r, r + 6)), (std::vector<std::int32_t>{kGlassRecordId, 4, 50, 90, 3, 4}));
    EXPECT_TRUE(dialog.Edit(3)->isVisible());
    dialog.grab().save(QStringLiteral("glass_dialog_zigzag.png"));
    QTest::mouseClick(dialog.KindButton(3), Qt::LeftButton);
    // Back at twirl its defaults return, but value4 keeps the zigzag's 4, because kind 3 leaves
    // that hidden row alone.
    EXPECT_EQ((std::vector<std::int32_t>(r, r + 6)), (std::vector<std::int32_t>{kGlassRecordId, 3, 50, 180, 3, 4}));
    EXPECT_TRUE(dialog.KindButton(3)->isChecked());
    // Typing 500 into kind 3's size stores 400 and shows it once left.
    dialog.Edit(0)->setFocus();
    dialog.Edit(0)->selectAll();
    QTest::keyClicks(dialog.Edit(0), QStringLiteral("500"));
    // The record takes the clamped 400 while the edit still shows the typed 500; leaving it with
    // Tab makes it show 400.
    EXPECT_EQ(r[2], 400);
    QTest::keyClick(dialog.Edit(0), Qt::Key_Tab);
    EXPECT_EQ(dialog.Edit(0)->text(), QStringLiteral("400"));
    // The reset keeps the kind.
    QTest::mouseClick(dialog.DefaultsButton(), Qt::LeftButton);
    // The reset first copies kGlassInitial, so value4 returns to 0, and then applies kind 3's
    // defaults.
    EXPECT_EQ((std::vector<std::int32_t>(r, r + 6)), (std::vector<std::int32_t>{kGlassRecordId, 3, 50, 180, 3, 0}));
    // Wave 4: the first row is the wave count, 2..50.
    QTest::mouseClick(dialog.KindButton(8), Qt::LeftButton);
    // Wave 4's first row is the wave count, with range 2..50 and default 20.
    EXPECT_EQ(dialog.Slider(0)->minimum, 2);
    EXPECT_EQ(dialog.Slider(0)->maximum, 50);
    EXPECT_EQ(dialog.Edit(0)->text(), QStringLiteral("20"));
    dialog.reject();
}

}  // namespace filter_glass_test

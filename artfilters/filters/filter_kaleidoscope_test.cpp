// The kaleidoscope: the fold into sectors on a circle and an ellipse, the
// reflection rules, alpha-weighted sampling, stored angles, and the
// dialog's wedge (highlight, picking, divisions) and blank thumbnail.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>

#include "artfilters/filters/alpha_bilinear.h"
#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_kaleidoscope.h"
#include "artfilters/filters/filter_kaleidoscope_dlg.h"

namespace filter_kaleidoscope_test {

using namespace cell_filter_test_support;

// Builds a filter through MakeKaleidoscopeFilter, so the record is clamped exactly as it would be
// in a real run. n is the exponent of the sector count.
std::unique_ptr<FilterKaleidoscopeWithData> Kaleido(int n, float angle, int reflection) {
    std::int32_t record[kKaleidoRecordFields] = {kKaleidoRecordId, n, 0, reflection};
    SetKaleidoAngle(record, angle);
    return std::unique_ptr<FilterKaleidoscopeWithData>(MakeKaleidoscopeFilter(record));
}

TEST(Kaleidoscope, FoldsIntoSectorsOnACircleAndAnEllipse) {
    struct Case {
        int w, h, n, reflection, x, y;
        float ex, ey;
        const char* what;
    };
    // Every case uses angle 0. With n=2 there are four sectors, so the first wedge spans a quarter
    // turn divided by two.
    const Case cases[] = {
        {21, 21, 2, 0, 12, 6, 12, 6, "inside the wedge: itself"},
        {21, 21, 2, 0, 15, 10, 15, 10, "the wedge's far edge"},
        {21, 21, 2, 0, 14, 12, 14, 8, "the second sector mirrors the first"},
        {21, 21, 2, 0, 10, 15, 10, 5, "straight down reads straight up"},
        {21, 21, 2, 0, 5, 10, 15, 10, "the fourth sector mirrors"},
        {41, 21, 2, 0, 30, 10, 30, 10, "ellipse: right"},
        {41, 21, 2, 0, 20, 15, 20, 5, "ellipse: the vertical offset normalised"},
        {21, 21, 2, 1, 0, 0, 10, 10, "reflection: a corner folds to the centre"},
        {21, 21, 2, 1, 1, 1, 11, 9, "reflection: near the corner"},
        {21, 21, 1, 1, 0, 20, 10, 10, "two sectors: a lower corner by its own rule"},
        {21, 21, 1, 0, 5, 10, 15, 10, "two sectors: the left half mirrors the right"},
    };
    for (const Case& c : cases) {
        // A fresh filter for each case, sized before SourcePoint, because SourcePoint depends on
        // W, H, A and B.
        auto k = Kaleido(c.n, 0.0f, c.reflection);
        k->SetSize(c.w, c.h);
        float px, py;
        k->SourcePoint(c.x, c.y, &px, &py);
        EXPECT_NEAR(px, c.ex, 1e-3) << c.what;
        EXPECT_NEAR(py, c.ey, 1e-3) << c.what;
    }
    // A one-pixel-wide area uses a half width of 1.
    auto thin = Kaleido(4, 0.0f, 0);
    thin->SetSize(1, 9);
    EXPECT_FLOAT_EQ(thin->A, 1.0f);
    EXPECT_FLOAT_EQ(thin->B, 4.0f);
}

TEST(Kaleidoscope, StoredAnglesAndRecords) {
    // Traces: -45.7 truncates to -45 and is raised to 315; 360 and 400 both become -360; -400
    // truncates to -400, and two additions of 360 give 320; 12.9 truncates to 12.
    for (const auto& [angle, rotation] : {std::pair{-45.7f, 315}, std::pair{360.0f, -360}, std::pair{400.0f, -360},
                                          std::pair{-400.0f, 320}, std::pair{12.9f, 12}})
        EXPECT_EQ(FilterKaleidoscopeWithData::RotationOf(angle), rotation) << angle;
    // Out-of-range fields: 12 divisions become 10, reflection 7 becomes 0 rather than 1, and the
    // sector becomes 360/1024.
    auto k = Kaleido(12, 0.0f, 7);
    EXPECT_EQ(k->divisions, 10);
    EXPECT_EQ(k->reflection, 0);
    EXPECT_FLOAT_EQ(k->sector, 360.0f / 1024.0f);
    // Zero divisions become 1, reflection 3 becomes 0, and a NaN angle becomes 0.
    std::int32_t record[kKaleidoRecordFields] = {kKaleidoRecordId, 0, 0, 3};
    SetKaleidoAngle(record, std::nanf(""));
    ClampKaleidoRecord(record);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[3], 0);
    EXPECT_EQ(KaleidoAngle(record), 0.0f);
    // Any id other than the kaleidoscope's gives no filter.
    const std::int32_t other[kKaleidoRecordFields] = {3601, 4, 0, 0};
    EXPECT_EQ(MakeKaleidoscopeFilter(other), nullptr);
}

TEST(Kaleidoscope, TransparentNeighboursLendNoColour) {
    // a is opaque with colour 1000; b is fully transparent with colour 60000.
    const std::uint16_t a[2] = {65535, 1000}, b[2] = {0, 60000};
    const std::uint16_t* n[4] = {a, b, a, b};
    std::uint16_t out[2];
    // Alpha halves to 32767 (truncated). The colour is a's 1000 alone, so the transparent
    // neighbour's 60000 adds nothing.
    AlphaBilinear(n, 0.5, 0.25, 2, out);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], 1000);
    const std::uint16_t* none[4] = {b, b, b, b};
    // With no opaque neighbour, both alpha and colour come out 0.
    AlphaBilinear(none, 0.5, 0.5, 2, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

class KaleidoRun : public CellFilterRun {};

TEST_F(KaleidoRun, MinusFortyFiveSevenActsAsThreeFifteen) {
    const auto run = [&](float angle) {
        // The picture is rebuilt before each run, so every run starts from the same pixels.
        MakeLabel(33, 25, Photo);
        EXPECT_TRUE(Run(Kaleido(3, angle, 0).release()));
        return Pixels();
    };
    const std::vector<Pixel> a = run(-45.7f);
    // RotationOf maps both angles to 315, so the two runs produce identical pixels.
    EXPECT_EQ(a, run(315.0f));
    EXPECT_NE(a, run(0.0f));
    MakeLabel(33, 25, Photo);
    const Pixel low = At(3, 24);
    // The first pass only copies the picture, so a run stopped after it leaves this pixel as it
    // was.
    Run(Kaleido(3, 10.0f, 0).release(), true);
    EXPECT_EQ(At(3, 24), low);  // stopped before the second pass
}

TEST(KaleidoscopeDialog, WedgeHighlightPickingAndDivisions) {
    // A wide thumbnail normalises the vertical offset.
    EXPECT_TRUE(FilterKaleidoscopeDlg::InWedge(75, 10, 100, 50, 0.0f, 90.0f));
    EXPECT_FALSE(FilterKaleidoscopeDlg::InWedge(25, 10, 100, 50, 0.0f, 90.0f));
    // A wedge across straight up holds both sides of the vertical.
    for (const auto& [x, inside] : {std::pair{48, true}, std::pair{52, true}, std::pair{60, true}, std::pair{70, false}})
        EXPECT_EQ(FilterKaleidoscopeDlg::InWedge(x, 0, 100, 100, -10.0f, 22.5f), inside) << x;
    // Centre (50,50). A point above gives -11.25; a point to the right gives 78.75.
    const QRect dial(0, 0, 101, 101);
    EXPECT_FLOAT_EQ(FilterKaleidoscopeDlg::AngleOnDial(dial, {50, 5}, 22.5f), -11.25f);
    EXPECT_FLOAT_EQ(FilterKaleidoscopeDlg::AngleOnDial(dial, {95, 50}, 22.5f), 78.75f);
    EXPECT_FLOAT_EQ(FilterKaleidoscopeDlg::AngleOnPicture({50, 5}, 100, 100, 22.5f), -11.25f);

    // Without a visible region the thumbnail is blank, of the inner size.
    SetKaleidoDefaults(FilterKaleidoscopeDlg::SharedRecord());
    // The command creates its dialog with no engine set, so MakeThumbnail takes the white
    // fallback.
    CFilterKaleidoscope dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_FALSE(dialog.Thumbnail().isNull());
    EXPECT_EQ(dialog.Thumbnail().width(), dialog.Picture()->Square().width() - 4);
    EXPECT_EQ(dialog.Thumbnail().pixel(3, 3), qRgb(255, 255, 255));
    // From 4 to 5 divisions the wedge's middle stays: + (22.5 - 11.25) / 2.
    dialog.Edit(0)->selectAll();
    // Typing the new divisions triggers ParameterChanged.
    QTest::keyClicks(dialog.Edit(0), QStringLiteral("5"));
    EXPECT_EQ(FilterKaleidoscopeDlg::SharedRecord()[1], 5);
    EXPECT_FLOAT_EQ(KaleidoAngle(FilterKaleidoscopeDlg::SharedRecord()), 5.625f);
    EXPECT_FLOAT_EQ(dialog.Sector(), 11.25f);
    // A press to the right of the dial centres the wedge on 90 degrees.
    const QRect sq = dialog.Dial()->Square();
    // The sector is now 11.25, so the press to the right gives 180-90-5.625 = 84.375.
    QTest::mousePress(dialog.Dial(), Qt::LeftButton, {}, {sq.right() - 2, (sq.top() + sq.bottom()) / 2});
    QTest::mouseRelease(dialog.Dial(), Qt::LeftButton, {}, {sq.right() - 2, (sq.top() + sq.bottom()) / 2});
    EXPECT_FLOAT_EQ(KaleidoAngle(FilterKaleidoscopeDlg::SharedRecord()), 90.0f - 5.625f);
    // Restores 4 divisions and angle 0 in the shared record, which later tests also see.
    QTest::mouseClick(dialog.DefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(FilterKaleidoscopeDlg::SharedRecord()[1], 4);
    EXPECT_FLOAT_EQ(KaleidoAngle(FilterKaleidoscopeDlg::SharedRecord()), 0.0f);
    // Writes a picture of the dialog to the working directory.
    dialog.grab().save(QStringLiteral("kaleidoscope_dialog_blank.png"));
    dialog.reject();
}

}  // namespace filter_kaleidoscope_test

// The wind: the streak limit, streaks in each direction from the edges of
// a bright block (worked from the first random value of a fresh worker),
// streaks over a transparent surround, the zero-limit guard, damaged
// records, progress, and the pad's rule and dragging through the dialog.
#include "artfilters/filters/filter_wind.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "artfilters/filters/direction_dial.h"
#include "artfilters/filters/filter_wind_dlg.h"
#include "artfilters/filters/light_filters_test_support.h"
#include "artfilters/framework/filter_runner.h"
#include "ui/controls/custom_slider.h"

namespace filter_wind_test {

using light_filters_testing::Grey;
using light_filters_testing::Rgba;

class Wind : public light_filters_testing::LightLayerTest {
protected:
    VQ::Filter* Make(std::int32_t strength, std::int32_t direction) {
        const std::int32_t record[kWindRecordFields] = {kWindRecordId, strength, direction};
        return MakeWindFilter(record);
    }
    // A white block 12..19 square on black (or transparent) 32 x 32.
    void Block(std::uint16_t outsideAlpha = 0xFFFF) {
        Picture(32, 32, [=](int x, int y) {
            const bool in = x >= 12 && x <= 19 && y >= 12 && y <= 19;
            return in ? Grey(0xFFFF) : Grey(0, outsideAlpha);
        });
    }
};

TEST(WindLimit, HalfTheLongerSideTimesTheStrength) {
    EXPECT_EQ(FilterWind::StreakLimit(400, 300, 20), 40);
    EXPECT_EQ(FilterWind::StreakLimit(851, 851, 100), 425);
    EXPECT_EQ(FilterWind::StreakLimit(50, 50, 1), 0);
}

// At strength 100 the limit is 16; a fresh worker's first random value is
// 41, so the first streak is 41 mod 16 + 2 = 11 long: white fading into
// black at 1/11, 2/11 ... It starts on the block's first line in scan order.
TEST_F(Wind, EachDirectionStreaksFromTheBlockOnly) {
    struct Case {
        int direction;
        QPoint first, step;  // the first streak's first fading pixel, and on
        QPoint calm;         // a pixel on the other side, untouched
    };
    const Case cases[] = {
        {0, {11, 12}, {-1, 0}, {20, 15}},
        {1, {12, 11}, {0, -1}, {15, 20}},
        {2, {20, 12}, {1, 0}, {11, 15}},
        {3, {12, 20}, {0, 1}, {15, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Block();
        Run(Make(100, c.direction));
        // Opaque over opaque: (1 - f) a + q f truncates to 65534 in single
        // precision at f = 1/11, and comes out whole at 2/11.
        EXPECT_EQ(At(c.first.x(), c.first.y()), Grey(59577, 65534));
        const QPoint second = c.first + c.step;
        EXPECT_EQ(At(second.x(), second.y()), Grey(53619));
        const QPoint end = c.first + c.step * 10;  // past the streak
        EXPECT_EQ(At(end.x(), end.y()), Grey(0));
        EXPECT_EQ(At(c.calm.x(), c.calm.y()), Grey(0));
        EXPECT_EQ(At(15, 15), Grey(0xFFFF));
    }
}

// Over a transparent surround the streak keeps the block's colour and its
// alpha fades.
TEST_F(Wind, StreaksRunOverTransparentParts) {
    Block(0);
    Run(Make(100, 2));
    EXPECT_EQ(At(20, 12), Grey(0xFFFF, 59577));
    EXPECT_EQ(At(21, 12), Grey(0xFFFF, 53619));
    EXPECT_EQ(At(25, 20), Grey(0, 0));
}

TEST_F(Wind, NoStreakWhereTheLimitIsZeroOrTheStepsAreSmall) {
    Picture(50, 50, [](int x, int) { return Grey(x < 25 ? 0xFFFF : 0); });
    const std::vector<Rgba> before = All();
    Run(Make(1, 2));  // limit 0: nothing to draw a length from
    EXPECT_EQ(All(), before);
    Picture(32, 32, [](int x, int y) { return Grey(static_cast<std::uint16_t>(40000 - (x + y) * 1000)); });
    const std::vector<Rgba> gentle = All();
    Run(Make(100, 2));
    EXPECT_EQ(All(), gentle);
}

// Streaks to the right scan rows from the top: a stop seen at the first
// step ends the run before the block's rows.
TEST_F(Wind, AStopEndsTheRunAtTheNextLine) {
    Block();
    const std::vector<Rgba> before = All();
    onMessage = [](artfilters_testing::QueueHost& host, int m, std::intptr_t, std::intptr_t) {
        if (m == kFilterMsgProgress) host.SetStop();
    };
    Run(Make(100, 2));
    EXPECT_EQ(All(), before);
}

TEST_F(Wind, ReportsProgressAndRepeats) {
    Picture(24, 16, [](int x, int y) { return Grey(static_cast<std::uint16_t>(((x * 7 + y * 3) % 5) * 12000)); });
    ExpectRepeatable([this] { return Make(50, 1); });
    EXPECT_FALSE(progressRanges.empty());
}

TEST(WindRecord, DamagedFieldsAreHeldToTheDialogsRanges) {
    std::int32_t record[kWindRecordFields] = {kWindRecordId, 0x7FFFFFFF, -5};
    ClampWindRecord(record);
    EXPECT_EQ(record[1], 100);
    EXPECT_EQ(record[2], 0);
    const std::int32_t wild[kWindRecordFields] = {kWindRecordId, -3, 99};
    std::unique_ptr<FilterWindWithData> filter(MakeWindFilter(wild));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->strength, 1);
    EXPECT_EQ(filter->direction, FilterWind::kDown);
    const std::int32_t other[kWindRecordFields] = {3207, 20, 0};
    EXPECT_EQ(MakeWindFilter(other), nullptr);
}

TEST(WindPad, DirectionByQuadrant) {
    const QPoint c(40, 40);
    struct Case {
        QPoint p;
        int direction;
    };
    const Case cases[] = {
        {{10, 40}, 0}, {{40, 10}, 1}, {{70, 40}, 2}, {{40, 70}, 3},
        {{10, 10}, 1},  // exactly 45 degrees: up
        {{70, 10}, 2},  // 135: right
        {{70, 70}, 3},  // 225: down
        {{10, 70}, 0},  // 315: left
        {{10, 11}, 0},  // just under 45
    };
    for (const Case& k : cases) EXPECT_EQ(WindDirectionAt(c, k.p), k.direction) << k.p.x() << "," << k.p.y();
}

class RecordingWindDlg : public FilterWindDlg {
public:
    RecordingWindDlg() : FilterWindDlg(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override {
        runs.push_back({record ? record[2] : -1, mode});
    }
    std::vector<std::pair<int, int>> runs;
};

TEST(WindPad, DraggingPicksTheDirectionAndTypedStrengthsAreHeld) {
    std::copy(std::begin(kWindDefaults), std::end(kWindDefaults), FilterWindDlg::SharedRecord());
    RecordingWindDlg dialog;
    dialog.show();
    dialog.PreviewBox()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.TimerPending(); }, 5000));
    DirectionDial* pad = dialog.Picture();
    const QPoint c = pad->Centre();
    QTest::mousePress(pad, Qt::LeftButton, {}, c + QPoint(0, 25));
    EXPECT_EQ(dialog.Record()[2], 3);
    EXPECT_DOUBLE_EQ(std::fmod(pad->HandAngle(), 360.0), 180.0);
    QTest::mouseMove(pad, c + QPoint(0, -25));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, c + QPoint(0, -25));
    EXPECT_EQ(dialog.Record()[2], 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.TimerPending(); }, 5000));
    EXPECT_EQ(dialog.runs.back(), (std::pair<int, int>{1, kFilterRun}));
    for (const auto& [typed, kept] : {std::pair{"0", 1}, std::pair{"150", 100}, std::pair{"35", 35}}) {
        dialog.Edit(0)->setFocus();
        dialog.Edit(0)->selectAll();
        QTest::keyClicks(dialog.Edit(0), typed);
        QTest::keyClick(dialog.Edit(0), Qt::Key_Tab);
        EXPECT_EQ(dialog.Record()[1], kept);
        EXPECT_EQ(dialog.Slider(0)->value[0], kept);
    }
    dialog.DefaultsButton()->click();
    EXPECT_EQ(dialog.Record()[2], 0);
    EXPECT_DOUBLE_EQ(pad->HandAngle(), 270.0);
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.runs.back(), (std::pair<int, int>{-1, kFilterCancel}));
    std::unique_ptr<CFilterBase> command(CreateFilterForCommand(32828));
    EXPECT_NE(dynamic_cast<CFilterWind*>(command.get()), nullptr);
}

}  // namespace filter_wind_test

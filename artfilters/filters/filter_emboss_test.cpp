// The emboss: each direction's kernel on step edges, mid-grey on a flat
// layer, a damaged stored direction, and the dial's direction rule and
// dragging through the real dialog.
#include "artfilters/filters/filter_emboss.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QPushButton>
#include <QCheckBox>

#include "artfilters/filters/direction_dial.h"
#include "artfilters/filters/filter_emboss_dlg.h"
#include "artfilters/filters/light_filters_test_support.h"
#include "artfilters/framework/filter_runner.h"

namespace filter_emboss_test {

using light_filters_testing::Grey;
using light_filters_testing::Rgba;

class Emboss : public light_filters_testing::LightLayerTest {
protected:
    VQ::Filter* Make(std::int32_t direction) {
        const std::int32_t record[kEmbossRecordFields] = {kEmbossRecordId, direction};
        return MakeEmbossFilter(record);
    }
};

// A step of 0x2000 across an edge: the relief is mid-grey plus the weights
// on the bright side times the step; the engine copies bit 15 into bit 0.
TEST_F(Emboss, EachDirectionOnAVerticalAndAHorizontalEdge) {
    struct Case {
        int direction;
        std::uint16_t vertical, horizontal;
    };
    const Case cases[] = {
        {0, 0x8001, 0x2000}, {1, 0xC001, 0x4000}, {2, 0xE001, 0x8001}, {3, 0xC001, 0xC001},
        {4, 0x8001, 0xE001}, {5, 0x4000, 0xC001}, {6, 0x2000, 0x8001}, {7, 0x4000, 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Picture(8, 8, [](int x, int) { return Grey(x >= 4 ? 0x3000 : 0x1000); });
        Run(Make(c.direction));
        EXPECT_EQ(At(3, 4), Grey(c.vertical));
        Picture(8, 8, [](int, int y) { return Grey(y >= 4 ? 0x3000 : 0x1000); });
        Run(Make(c.direction));
        EXPECT_EQ(At(4, 3), Grey(c.horizontal));
    }
}

TEST_F(Emboss, AFlatLayerBecomesMidGreyAndKeepsItsAlpha) {
    Picture(16, 16, [](int x, int y) { return Rgba{0x1234, 0xABCD, 0xFFFF, static_cast<std::uint16_t>(x < 8 || y < 8 ? 0xFFFF : 0x7000)}; });
    Run(Make(3));
    for (int y = 1; y < 15; y += 4)
        for (int x = 1; x < 15; x += 4)
            EXPECT_EQ(At(x, y), (Rgba{0x8001, 0x8001, 0x8001, static_cast<std::uint16_t>(x < 8 || y < 8 ? 0xFFFF : 0x7000)}))
                << x << "," << y;
}

TEST_F(Emboss, AStoredDirectionOutsideTheDialIsTakenAsUp) {
    std::int32_t record[kEmbossRecordFields] = {kEmbossRecordId, 9};
    ClampEmbossRecord(record);
    EXPECT_EQ(record[1], 0);
    for (std::int32_t bad : {9, -1, 8, 0x7FFFFFFF}) EXPECT_EQ(EmbossKernel(bad), EmbossKernel(0)) << bad;
    const std::int32_t other[kEmbossRecordFields] = {3209, 2};
    EXPECT_EQ(MakeEmbossFilter(other), nullptr);
    EXPECT_EQ(MakeEmbossFilter(nullptr), nullptr);

    Picture(8, 8, [](int, int y) { return Grey(y >= 4 ? 0x3000 : 0x1000); });
    Run(Make(9));
    EXPECT_EQ(At(4, 3), Grey(0x2000));
}

TEST_F(Emboss, TheSamePictureGivesTheSameBytes) {
    Picture(24, 20, [](int x, int y) {
        return Rgba{static_cast<std::uint16_t>(x * 2500), static_cast<std::uint16_t>(y * 3000),
                    static_cast<std::uint16_t>((x * y) * 97), static_cast<std::uint16_t>(x > 20 ? 0 : 0xFFFF)};
    });
    ExpectRepeatable([this] { return Make(5); });
}

TEST(EmbossDial, DirectionOfAPointIsTheNearestOfEight) {
    const QPoint c(50, 50);
    struct Case {
        QPoint p;
        int direction;
    };
    // 20 degrees from straight left toward the top still points left, 25 up-left.
    const Case cases[] = {
        {{90, 50}, 2}, {{50, 90}, 4}, {{10, 50}, 6}, {{50, 10}, 0}, {{90, 10}, 1}, {{10, 90}, 5},
        {{10, 50 - 14}, 6},  // atan(14/40) = 19.3 degrees
        {{10, 50 - 19}, 7},  // 25.4 degrees
        {{50, 50}, 6},
    };
    for (const Case& k : cases) EXPECT_EQ(EmbossDirectionAt(c, k.p), k.direction) << k.p.x() << "," << k.p.y();
}

class RecordingEmbossDlg : public FilterEmbossDlg {
public:
    RecordingEmbossDlg() : FilterEmbossDlg(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override {
        runs.push_back({record ? record[1] : -1, mode});
    }
    std::vector<std::pair<int, int>> runs;
};

// A press below the centre and a release right of it pick down then right;
// the preview waits for the release and follows 250 ms later.
TEST(EmbossDial, DraggingTheDialPicksAndPreviewsAfterTheRelease) {
    FilterEmbossDlg::SharedRecord()[1] = 7;
    RecordingEmbossDlg dialog;
    dialog.show();
    dialog.PreviewBox()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.TimerPending(); }, 5000));
    ASSERT_EQ(dialog.runs.size(), 1u);
    DirectionDial* dial = dialog.Picture();
    const QPoint c = dial->Centre();
    QTest::mousePress(dial, Qt::LeftButton, {}, c + QPoint(0, 30));
    EXPECT_EQ(dialog.Record()[1], 4);
    EXPECT_DOUBLE_EQ(dial->HandAngle(), 180.0);
    QTest::mouseMove(dial, c + QPoint(30, 2));
    EXPECT_FALSE(dialog.TimerPending());
    QTest::mouseRelease(dial, Qt::LeftButton, {}, c + QPoint(30, 2));
    EXPECT_EQ(dialog.Record()[1], 2);
    EXPECT_TRUE(dialog.TimerPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.TimerPending(); }, 5000));
    EXPECT_EQ(dialog.runs.back(), (std::pair<int, int>{2, kFilterRun}));
    // Defaults point the dial up-left again.
    dialog.DefaultsButton()->click();
    EXPECT_EQ(dialog.Record()[1], 7);
    EXPECT_DOUBLE_EQ(dial->HandAngle(), 315.0);
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.runs.back(), (std::pair<int, int>{-1, kFilterCancel}));
}

TEST(EmbossDial, TheFactoryBuildsTheCommand) {
    std::unique_ptr<CFilterBase> command(CreateFilterForCommand(32827));
    EXPECT_NE(dynamic_cast<CFilterEmboss*>(command.get()), nullptr);
}

}  // namespace filter_emboss_test

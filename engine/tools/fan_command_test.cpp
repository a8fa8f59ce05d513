// The fan command's three-point gesture, driven with synthetic events.

#include "engine/tools/fan_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/testing/recording_host.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"

namespace VQ::FStroke {
namespace fan_command_test {

using FPoint = TmpPoint<float>;

// A drafter that collects each pushed undo group and tracks mouse capture. It keeps the values
// PostArc posts under kinds 15 and 12 as radius and degrees; -1 means nothing was posted.
class FanDrafter : public Drafter {
public:
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    void CaptureMouse(Owner) override { captured = true; }
    void ReleaseMouse(Owner) override { captured = false; }
    void PostValue(int kind, float a, float) override {
        if (kind == 15) radius = a;
        if (kind == 12) degrees = a;
    }
    std::vector<std::unique_ptr<UndoAry>> groups;
    bool captured = false;
    float radius = -1;
    float degrees = -1;
};

class FanTest : public ::testing::Test {
protected:
    // The host is installed first; the drafter then forwards events to fan and builds on layer.
    void SetUp() override {
        VQGlobal::Init(&host, 0);
        drafter.layer = &layer;
        drafter.command = &fan;
    }
    void TearDown() override {
        // The command and layer are unhooked before the fixture destroys them.
        drafter.command = nullptr;
        drafter.layer = nullptr;
        VQGlobal::Init(nullptr, 0);
    }
    // Click at a, press at b, drag to v, release.
    void Fan(FPoint a, FPoint b, FPoint v) {
        drafter.ButtonDown(nullptr, a);
        drafter.ButtonUp(nullptr, a);
        // The move between the release and the second press mirrors a real pointer; in WaitEnd it
        // only updates the end and the band.
        drafter.Move(nullptr, b);
        drafter.ButtonDown(nullptr, b);
        // Without a move the bulge stays on the end point, which gives a straight segment.
        if (!(v.x == b.x && v.y == b.y)) drafter.Move(nullptr, v);
        drafter.ButtonUp(nullptr, v);
    }
    std::vector<UnitBez*> Segments() const {
        // Walks the layer's objects in order and keeps only the cubic segments, leaving points and
        // attributes aside.
        std::vector<UnitBez*> out;
        for (Base* b = layer.First(); b; b = layer.After(b))
            if (b->Kind() == KindUnitBez) out.push_back(static_cast<UnitBez*>(b));
        return out;
    }

    Testing::RecordingHost host;
    Basis layer;
    FanDrafter drafter;
    CmdFan2 fan;
};

TEST_F(FanTest, AReleaseWithoutBendingMakesAStraightSegment) {
    Fan({0, 0}, {40, 0}, {40, 0});
    ASSERT_EQ(Segments().size(), 1u);
    const UnitBez* s = Segments()[0];
    // Control points 1 and 2 equal the ends, which is the shape FigurePoints gives a straight
    // segment.
    EXPECT_EQ(s->GetPoint(1)->position.x, 0.0f);
    EXPECT_EQ(s->GetPoint(2)->position.x, 40.0f);
    EXPECT_EQ(drafter.groups.size(), 1u);
    EXPECT_FALSE(drafter.captured);
    EXPECT_FALSE(fan.IsBusy());
    // Flipping the single group takes out every point and segment, showing that they share one
    // undo step.
    drafter.groups[0]->Flip();
    EXPECT_EQ(layer.ObjectCount(), 0);
}

TEST_F(FanTest, CollinearBulgeGivesAStraightSegment) {
    Fan({0, 0}, {40, 0}, {60, 0});
    ASSERT_EQ(Segments().size(), 1u);
    // A bulge on the chord's line gives no circle, so the reported radius is the chord length and
    // the sweep is 0.
    EXPECT_EQ(drafter.radius, 40.0f);
    EXPECT_EQ(drafter.degrees, 0.0f);
}

TEST_F(FanTest, HalfCircleIsTwoQuarterSegments) {
    // The three points lie on the circle centred at (20, 0) with radius 20, a sweep of exactly two
    // quarters.
    Fan({0, 0}, {40, 0}, {20, 20});
    std::vector<UnitBez*> s = Segments();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(drafter.radius, 20.0f, 1e-3);
    EXPECT_NEAR(drafter.degrees, 180.0f, 1e-2);
    EXPECT_EQ(s[0]->pathNext, s[1]);
    EXPECT_EQ(s[1]->pathNext, nullptr) << "an open path";
    // The arc ends on the end points and passes through the bulge.
    const FPoint first = s[0]->GetPoint(0)->position, last = s[1]->GetPoint(3)->position, mid = s[0]->GetPoint(3)->position;
    EXPECT_NEAR(std::fabs(first.x - last.x), 40.0f, 1e-3);
    EXPECT_NEAR(mid.x, 20.0f, 1e-3);
    EXPECT_NEAR(mid.y, 20.0f, 1e-3);
}

TEST_F(FanTest, HundredDegreesCutsTheSecondQuarter) {
    // A chord of 100 degrees: bulge on the bisector at the arc's middle.
    const float r = 50;
    // half is 50 degrees in radians. a and b sit 50 degrees on either side of the bulge (0, 50),
    // all at radius 50 from the origin.
    const double half = 50.0 * 3.14159265358979 / 180;
    const FPoint a{static_cast<float>(r * std::sin(-half)), static_cast<float>(r * std::cos(-half))};
    const FPoint b{static_cast<float>(r * std::sin(half)), static_cast<float>(r * std::cos(half))};
    TmpPolygon<float> points(16, 16);
    fan.FigurePoints(a, b, {0, r}, points);
    // A 100 degree sweep is one whole quarter plus 10/90 of the next, so it gives 2 segments and 7
    // points.
    EXPECT_EQ(points.Count(), 1 + 3 * 2);
    EXPECT_NEAR(fan.endAngle - fan.startAngle, 100.0 * 3.14159265358979 / 180, 1e-4);
    // The arc runs with increasing angle: from b (40 degrees) to a (140).
    EXPECT_NEAR(points[0].x, b.x, 1e-3);
    EXPECT_NEAR(points[6].x, a.x, 0.5);  // a cut quarter is a Bezier, not the circle
    EXPECT_NEAR(points[6].y, a.y, 0.5);
}

TEST_F(FanTest, CtrlContinuesAndARightClickAbandons) {
    // The first figure ends at (40, 0). With Ctrl down, the second start press at (100, 100) is
    // ignored in favour of that end.
    Fan({0, 0}, {40, 0}, {40, 0});
    drafter.KeyDown(nullptr, Drafter::kCtrlKeyCode, 0);
    Fan({100, 100}, {40, 40}, {40, 40});
    drafter.KeyUp(nullptr, Drafter::kCtrlKeyCode);
    ASSERT_EQ(Segments().size(), 2u);
    EXPECT_EQ(Segments()[1]->GetPoint(0)->position.x, 40.0f) << "from the previous end";
    EXPECT_EQ(Segments()[1]->GetPoint(0)->position.y, 0.0f);

    // A click with no second press leaves the command waiting for the end, with the mouse still
    // captured.
    drafter.ButtonDown(nullptr, {0, 50});
    drafter.ButtonUp(nullptr, {0, 50});
    EXPECT_TRUE(fan.IsBusy()) << "waiting for the end point";
    EXPECT_TRUE(drafter.captured);
    drafter.RightButtonDown(nullptr, {0, 50});
    EXPECT_FALSE(fan.IsBusy());
    EXPECT_FALSE(drafter.captured);
    EXPECT_EQ(Segments().size(), 2u);
}

TEST_F(FanTest, TheTemplateColourGoesOnTheFirstSegment) {
    AttrColor templ;
    CmdFan2 coloured(&templ);
    // The coloured command takes over for this test and is unhooked again before it goes out of
    // scope.
    drafter.command = &coloured;
    Fan({0, 0}, {40, 0}, {20, 20});
    ASSERT_EQ(Segments().size(), 2u);
    ASSERT_NE(Segments()[0]->GetAttribute(0), nullptr);
    EXPECT_EQ(Segments()[1]->GetAttribute(0), nullptr);
    drafter.command = &fan;
}

}  // namespace fan_command_test
}  // namespace VQ::FStroke

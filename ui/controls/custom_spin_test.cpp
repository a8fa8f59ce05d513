// The spin control driven offscreen under a parent that records its
// notifications: the three parts, the repeat from the tenth tick, Shift's
// big step, the drag of the middle strip, the double click and the pause
// while the pointer is off the pressed button.
#include "ui/controls/custom_spin.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <vector>

#include "ui/testing/control_events.h"

namespace custom_spin_test {

using ui_testing::Move;
using ui_testing::Press;
using ui_testing::Release;

// The parent is declared first, so it already exists when spin and buddy are built as its
// children, and it deletes them with the owner. records keeps every notification in the order
// sent.
struct SpinOwner {
    QWidget parent;
    FCustomSpin* spin = new FCustomSpin(&parent);
    QLineEdit* buddy = new QLineEdit(&parent);
    std::vector<SpinNotifyRecord> records;

    SpinOwner() {
        parent.resize(120, 40);
        buddy->setGeometry(10, 10, 50, 20);
        // A 16 by 20 spin, so ButtonRows gives 8: up is rows 0-7, the separator is row 8, the
        // middle is rows 9-12 and down is rows 13-19.
        spin->setGeometry(62, 10, 16, 20);
        spin->SetControlId(3725);
        spin->SetBuddy(buddy);
        spin->SetNotifyHandler([this](const SpinNotifyRecord& n) { records.push_back(n); });
        parent.show();
    }
    std::vector<int> Codes() const {
        std::vector<int> c;
        for (const auto& r : records) c.push_back(r.code);
        return c;
    }
};

// Points in the spin's own coordinates, one in each part. kOff lies below the 20-row widget, where
// a move counts as off every part.
constexpr QPoint kUp(8, 3), kMiddle(8, 10), kDown(8, 17), kOff(8, 40);

TEST(CustomSpin, PartsOfATwentyPixelSpin) {
    SpinOwner o;
    struct Row { int y; int part; };
    // Rows 8 and 20 expect none: the separator line and the first row past the bottom.
    for (const Row& r : {Row{0, 1}, Row{7, 1}, Row{8, 0}, Row{9, 2}, Row{12, 2}, Row{13, 3}, Row{19, 3}, Row{20, 0}})
        EXPECT_EQ(o.spin->PartAt(r.y), r.part) << r.y;
}

TEST(CustomSpin, HeldUpButtonRepeatsFromTheTenthTickAndStopsAtTheMaximum) {
    SpinOwner o;
    o.spin->minimum = -100;
    o.spin->maximum = 500;
    o.spin->position = 498;
    Press(o.spin, kUp);
    // The press itself steps once, before any tick.
    EXPECT_EQ(o.spin->position, 499);
    EXPECT_EQ(o.buddy->text(), "499");
    EXPECT_EQ(o.spin->PressedPart(), FCustomSpin::kUp);
    EXPECT_TRUE(o.spin->RepeatTimer().isActive());
    EXPECT_EQ(o.spin->RepeatTimer().interval(), 50);
    for (int i = 1; i < FCustomSpin::kRepeatFromTick; ++i) o.spin->RepeatTick();
    // Ticks 1 to 9 are driven by hand and must not step, so the only record is the press's
    // kSpinUp.
    EXPECT_EQ(o.records.size(), 1u);  // nothing before the tenth tick
    o.spin->RepeatTick();
    EXPECT_EQ(o.spin->position, 500);
    // The eleventh tick is held at 500 by the clamp but still notifies, which gives three kSpinUp
    // records.
    o.spin->RepeatTick();
    EXPECT_EQ(o.spin->position, 500);
    EXPECT_EQ(o.Codes(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(o.records.back().position, 500);
    EXPECT_EQ(o.records.back().id, 3725);
    // The real timer repeats too.
    const size_t before = o.records.size();
    // The count is already past 10, so the next real tick adds a record; QTRY processes events for
    // up to 5 s while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(o.records.size() > before, 5000);
    Release(o.spin, kUp);
    EXPECT_EQ(o.records.back().code, kSpinReleased);
    EXPECT_EQ(o.spin->PressedPart(), 0);
    EXPECT_FALSE(o.spin->RepeatTimer().isActive());
}

TEST(CustomSpin, ShiftTakesTheBigStepDownToTheMinimum) {
    SpinOwner o;
    o.spin->position = 5;
    // bigStep 10 from 5 would give −5; the default minimum 0 clamps it, and the code is kSpinDown
    // (5).
    Press(o.spin, kDown, Qt::ShiftModifier);
    EXPECT_EQ(o.spin->position, 0);
    EXPECT_EQ(o.Codes(), (std::vector<int>{5}));
    Release(o.spin, kDown);
    // A double click is a second press.
    o.spin->position = 20;
    o.records.clear();
    Press(o.spin, kUp);
    Release(o.spin, kUp);
    ui_testing::DoubleClick(o.spin, kUp);
    Release(o.spin, kUp);
    // The press takes 20 to 21 and the double click takes it to 22, so the double click adds
    // exactly one step.
    EXPECT_EQ(o.spin->position, 22);
    EXPECT_EQ(o.Codes(), (std::vector<int>{1, 4, 1, 4}));
}

TEST(CustomSpin, DraggingTheMiddleStrip) {
    SpinOwner o;
    o.spin->minimum = -100;
    o.spin->position = 20;
    Press(o.spin, kMiddle);
    EXPECT_EQ(o.spin->PressedPart(), FCustomSpin::kMiddle);
    EXPECT_FALSE(o.spin->RepeatTimer().isActive());
    // Seven rows up from row 10 at step 1: 20 + 7 = 27.
    Move(o.spin, kMiddle - QPoint(0, 7));
    EXPECT_EQ(o.spin->position, 27);
    EXPECT_EQ(o.buddy->text(), "27");
    // Thirty rows below the start row: 20 − 30 = −10.
    Move(o.spin, kMiddle + QPoint(0, 30));
    EXPECT_EQ(o.spin->position, -10);
    // 20 − 300 = −280, clamped to the minimum of −100.
    Move(o.spin, kMiddle + QPoint(0, 300));
    EXPECT_EQ(o.spin->position, -100);
    Release(o.spin, kMiddle);
    EXPECT_EQ(o.Codes(), (std::vector<int>{2, 3, 3, 3, 4}));
    // Over the strip the pointer shows the drag cursor.
    Move(o.spin, kMiddle);
    // After the release the spin is no longer captured, so moves only set the cursor. Over the
    // strip it shows the picture cursor; over the up button it shows the default arrow after
    // unsetCursor.
    EXPECT_EQ(o.spin->cursor().shape(), Qt::BitmapCursor);
    Move(o.spin, kUp);
    EXPECT_EQ(o.spin->cursor().shape(), Qt::ArrowCursor);
}

TEST(CustomSpin, RepetitionPausesWhileThePointerIsOffTheButton) {
    SpinOwner o;
    o.spin->position = 10;
    Press(o.spin, kUp);
    for (int i = 1; i < FCustomSpin::kRepeatFromTick; ++i) o.spin->RepeatTick();
    // Nine ticks have already run. Leaving the widget clears the pressed part but not the capture
    // or the count.
    Move(o.spin, kOff);
    EXPECT_EQ(o.spin->PressedPart(), 0);
    // Ticks 10 and 11 pass with nothing pressed, so the position stays at the 11 set by the press.
    o.spin->RepeatTick();
    o.spin->RepeatTick();
    EXPECT_EQ(o.spin->position, 11);
    Move(o.spin, kUp);
    EXPECT_EQ(o.spin->PressedPart(), FCustomSpin::kUp);
    // Back over the button the count is already past 10, so the very next tick steps to 12.
    o.spin->RepeatTick();
    EXPECT_EQ(o.spin->position, 12);
    // Copying 16 by 8 at (62, 10) takes the spin's top edge and up button, which differ between
    // the sunken and the raised look.
    const QImage pressed = ui_testing::GrabToPng(&o.parent, "spin_up_pressed");
    Release(o.spin, kUp);
    const QImage released = ui_testing::GrabToPng(&o.parent, "spin_released");
    // The pressed button's arrow sits one pixel lower and to the right.
    EXPECT_NE(pressed.copy(62, 10, 16, 8), released.copy(62, 10, 16, 8));
}

}  // namespace custom_spin_test

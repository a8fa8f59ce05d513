// The single-hue dialog's own protocol through the real widget: the record
// in the dialog, the 300 ms preview timer, the preview off at every opening,
// defaults with the preview on reverting, Cancel with the preview off
// running nothing, and a stored record held to its ranges.
#include "artfilters/filters/color_change_hue_one_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <vector>

#include "ui/controls/custom_slider.h"

namespace color_change_hue_one_dlg_test {

struct Call {
    bool record;
    std::int32_t hue;
    int mode;
    bool operator==(const Call&) const = default;
};

class RecordingHueDlg : public ColorChangeHueOneDlg {
public:
    RecordingHueDlg() : ColorChangeHueOneDlg(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override {
        calls.push_back({record != nullptr, record ? record[0] : 0, mode});
    }
    // Showing runs the dialog's opening.
    void Open() { show(); }
    std::vector<Call> calls;
};

// Waits for the preview timer (300 ms) to fire.
bool TimerFired(const RecordingHueDlg& dialog) {
    for (int i = 0; i < 1000 && dialog.PreviewTimerPending(); ++i) QTest::qWait(10);
    return !dialog.PreviewTimerPending();
}

void TypeInto(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

TEST(SingleHueDialog, PreviewRunsAfterTheTimerAndDefaultsRevertIt) {
    RecordingHueDlg dialog;
    dialog.Open();
    TypeInto(dialog.FieldEdit(0), "-200");
    EXPECT_EQ(dialog.HueRecord().hue, -180);
    EXPECT_EQ(dialog.FieldSlider(0)->value[0], -180);
    EXPECT_TRUE(dialog.PreviewTimerPending());
    dialog.OnPreviewTimer();  // preview off: a null run once, as the state changed
    EXPECT_EQ(dialog.calls, (std::vector<Call>{{false, 0, 0}}));
    dialog.PreviewBox()->click();
    EXPECT_TRUE(dialog.PreviewTimerPending());
    ASSERT_TRUE(TimerFired(dialog));
    EXPECT_EQ(dialog.calls.back(), (Call{true, -180, 0}));
    // Defaults with the preview on: cleared, and the timer reverts.
    dialog.DefaultsButton()->click();
    EXPECT_EQ(dialog.HueRecord().hue, 0);
    EXPECT_FALSE(dialog.PreviewBox()->isChecked());
    EXPECT_EQ(dialog.FieldEdit(0)->text(), "0");
    ASSERT_TRUE(TimerFired(dialog));
    EXPECT_EQ(dialog.calls.back(), (Call{false, 0, 0}));
    // Cancel with the preview off and nothing previewed runs nothing.
    const std::size_t before = dialog.calls.size();
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.calls.size(), before);
}

TEST(SingleHueDialog, OkKeepsAnUnchangedPreviewAndOpeningStartsWithItOff) {
    RecordingHueDlg dialog;
    dialog.Open();
    TypeInto(dialog.FieldEdit(2), "40");
    dialog.PreviewBox()->click();
    dialog.OnPreviewTimer();
    EXPECT_EQ(dialog.calls.back(), (Call{true, 0, 0}));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.calls.back(), (Call{false, 0, 1}));  // the preview stays
    // The stored record holds the preview state; opening clears it.
    std::uint8_t stored[16];
    ASSERT_TRUE(dialog.StoreSettings(stored, 16));
    RecordingHueDlg next;
    ASSERT_TRUE(next.RestoreSettings(stored, 16));
    EXPECT_EQ(next.HueRecord().preview, 1);
    next.Open();
    EXPECT_EQ(next.HueRecord().preview, 0);
    EXPECT_FALSE(next.PreviewBox()->isChecked());
    EXPECT_EQ(next.FieldEdit(2)->text(), "40");
    // A change not previewed yet runs at OK with the newest values.
    TypeInto(next.FieldEdit(0), "33");
    next.OkButton()->click();
    EXPECT_EQ(next.calls.back(), (Call{true, 33, 1}));
}

TEST(SingleHueDialog, AStoredRecordIsHeldToItsRanges) {
    RecordingHueDlg dialog;
    const std::int32_t stored[4] = {999, -999, 12345, 3};
    std::uint8_t bytes[16];
    std::memcpy(bytes, stored, 16);
    EXPECT_FALSE(dialog.RestoreSettings(bytes, 12));  // another size: ignored
    EXPECT_EQ(dialog.HueRecord().hue, 0);
    ASSERT_TRUE(dialog.RestoreSettings(bytes, 16));
    EXPECT_EQ(dialog.HueRecord().hue, 180);
    EXPECT_EQ(dialog.HueRecord().lightness, -100);
    EXPECT_EQ(dialog.HueRecord().saturation, 100);
    EXPECT_EQ(dialog.HueRecord().preview, 1);
}

}  // namespace color_change_hue_one_dlg_test

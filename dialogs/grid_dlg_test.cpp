// The grid dialog through its real widgets: the command's preset shown, the
// pitches checked on OK, the record written with both slots, damaged
// records kept in range, and the spacing the view gets per layer mode.
#include "dialogs/grid_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "dialogs/testing/dialogs_test_env.h"
#include "ui/window_placement.h"

namespace grid_dlg_test {

using namespace dialogs_testing;

class GridDlgTest : public DialogTest {};

TEST_F(GridDlgTest, OpensOnThePresetAndChecksThePitches) {
    CShowGlidDlg dialog;
    // Runs the dialog the way the command does, with a record store behind it.
    dialog.UseStoredSettings(true, true);
    // Aggregate order is raster 8, vector 10, shown 1, snap 0.
    dialog.settings = GridSettings{8, 10, 1, 0};  // the grid in force
    Open(dialog);
    auto* raster = Control<QLineEdit>(dialog, CShowGlidDlg::kRasterPitch);
    auto* vector = Control<QLineEdit>(dialog, CShowGlidDlg::kVectorPitch);
    EXPECT_EQ(raster->text(), "8");
    EXPECT_EQ(vector->text(), "10");
    EXPECT_TRUE(Control<QCheckBox>(dialog, CShowGlidDlg::kShown)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dialog, CShowGlidDlg::kSnap)->isChecked());
    GrabAndSave(dialog, "dialogs_grid");
    struct Case {
        QLineEdit* edit;
        const char* text;
        const char* message;
    } cases[] = {
        {raster, "0", "1 から 100 までの整数を入力してください。"},
        {raster, "101", "1 から 100 までの整数を入力してください。"},
        {raster, "1.5", "整数を入力してください。"},
        {vector, "", "整数を入力してください。"},
    };
    // Both fields are reset to a valid 16 so that only the case's field is bad. The host log is
    // cleared so that exactly one message is counted per case.
    for (const Case& c : cases) {
        raster->setText("16");
        vector->setText("16");
        host.calls.clear();
        Type(c.edit, c.text);
        // Control 1 is the OK button. A rejected value must leave the dialog visible.
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_TRUE(dialog.isVisible()) << c.text;
        ASSERT_EQ(host.CallsOf("InfoBox").size(), 1u) << c.text;
        EXPECT_EQ(Utf8(host.CallsOf("InfoBox")[0].text), c.message);
    }
    // Both bounds of 1..100 are accepted.
    Type(raster, "1");
    Type(vector, "100");
    // The click turns snap on from the preset's 0.
    Control<QCheckBox>(dialog, CShowGlidDlg::kSnap)->click();
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.settings.rasterPitch, 1);
    EXPECT_EQ(dialog.settings.vectorPitch, 100);
    EXPECT_EQ(dialog.settings.snap, 1);
    std::int32_t stored[6] = {};
    ASSERT_TRUE(ReadExactSettings(store, 243, stored, sizeof stored));
    // Each pitch appears twice, followed by shown from the preset and the newly set snap.
    const std::int32_t want[6] = {1, 1, 100, 100, 1, 1};
    EXPECT_EQ(0, std::memcmp(stored, want, sizeof want));
}

TEST_F(GridDlgTest, CancelKeepsTheRecord) {
    CShowGlidDlg dialog;
    dialog.UseStoredSettings(true, true);
    Open(dialog);
    Type(Control<QLineEdit>(dialog, CShowGlidDlg::kRasterPitch), "50");
    Control<QPushButton>(dialog, 2)->click();
    EXPECT_EQ(dialog.settings.rasterPitch, 16);
    // A cancelled dialog leaves no stored record, so the typed 50 is lost and the default 16
    // stays.
    EXPECT_EQ(store.Find(243) ? store.Find(243)->data.size() : 0u, 0u);
}

TEST_F(GridDlgTest, RecordsAndSpacing) {
    GridSettings s;
    const std::int32_t damaged[6] = {0, 77, 5000, 77, -3, 2};
    // A short record is rejected outright.
    EXPECT_FALSE(s.Restore(reinterpret_cast<const std::uint8_t*>(damaged), 20));
    ASSERT_TRUE(s.Restore(reinterpret_cast<const std::uint8_t*>(damaged), 24));
    EXPECT_EQ(s.rasterPitch, 1);  // offset 4 is not read
    EXPECT_EQ(s.vectorPitch, 100);
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.snap, 1);
    // Modes 1592 and 1593 take the millimetre path, and 10 × 7.086614 gives 70.86614.
    EXPECT_DOUBLE_EQ(GridSpacingForMode(1593, 16, 10), 70.86614);
    EXPECT_DOUBLE_EQ(GridSpacingForMode(1592, 16, 10), 70.86614);
    EXPECT_DOUBLE_EQ(GridSpacingForMode(1590, 16, 10), 16.0);
    EXPECT_DOUBLE_EQ(GridSpacingForMode(1591, 16, 10), 16.0);
}

}  // namespace grid_dlg_test

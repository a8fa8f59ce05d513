// The filter dialog base through the real widget: the live preview on a
// label, Cancel reverting it, OK keeping it without a second run, typed
// values clamped, the timer variant and the stored record.

#include "artfilters/framework/filter_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <vector>

#include "artfilters/framework/filter_base.h"
#include "artfilters/testing/filter_test_host.h"
#include "engine/filters/point_filters.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "ui/controls/custom_slider.h"
#include "ui/window_placement.h"

namespace filter_dialog_test {

using artfilters_testing::QueueHost;
using VQ::FBitmap;

// The record's first field: RunFilter builds a filter only for this id, so a record with another
// id starts nothing.
constexpr std::int32_t kRecordId = 4242;
// Serves both as the dialog's template id and as the key under which the test store keeps its
// settings.
constexpr std::int32_t kDialogId = 9301;

// Two fields each. SetUp resets the record before every test because each dialog writes into it.
std::int32_t g_record[2] = {kRecordId, 40};
std::int32_t g_last[2] = {0, 0};

// One RunFilter call as the test sees it: the amount field (or -1 for a null record) and the mode.
struct Call {
    std::int32_t amount;  // -1 for no record
    int mode;
    bool operator==(const Call&) const = default;
};

// A two-field dialog with one row that edits field 1 over 0..100; its defaults set that field to
// 10.
class TestBrightDlg : public CFilterDialog {
public:
    explicit TestBrightDlg(PreviewVariant variant) : CFilterDialog(kDialogId, nullptr, g_record, g_last, 2, variant) {
        AddIntParameter("Amount", 1, 0, 100);
    }
    void SetDefaults() override { g_record[1] = 10; }
};

// A dialog filter the way the commands are built; RunFilter builds a
// brightness filter.
class CFilterTestBright : public CFilterCommand<TestBrightDlg> {
public:
    using CFilterCommand::CFilterCommand;
    // Logs each call, then builds a brightness filter only for a non-null record with kRecordId;
    // StartRun gets a null filter for revert, keep and foreign records.
    void RunFilter(const std::int32_t* record, int mode) override {
        calls.push_back({record ? record[1] : -1, mode});
        VQ::FilterBright* filter = nullptr;
        if (record && record[0] == kRecordId) {
            filter = new VQ::FilterBright;
            filter->amount = record[1];
        }
        StartRun(filter, mode);
    }
    std::vector<Call> calls;
};

class FilterDialogTest : public VQ::testing_layers::TiledLayerTest {
protected:
    // Each test gets a 64x64 layer filled with 0x1000, so any preview shows as a changed pixel,
    // and it gets a fresh settings store.
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQ::InstallEngineFilters();
        SetDialogPosStore(&store);
        g_record[0] = kRecordId;
        g_record[1] = 40;
        layer = FBitmap::CreateNBit(64, 64, 0, 16, nullptr);
        root.AddChild(layer, false);
        Fill(*layer, 0x1000);
    }
    void TearDown() override {
        SetDialogPosStore(nullptr);
        TiledLayerTest::TearDown();
    }
    // Opens the dialog the way the runner does (host and layer bound, stored settings used), then
    // waits until it is shown.
    void Open(CFilterTestBright& d) {
        d.SetHost(host);
        d.Environment().Bind(layer, &root);
        d.CFilterDialog::UseStoredSettings(true, true);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    }
    // Pumps the host until the command's run state is back to 0.
    bool Idle(CFilterBase& c) {
        return host->PumpUntil([&] { return c.RunState() == 0; });
    }
    // Reads the 8-byte block stored under kDialogId and answers its amount field.
    std::int32_t Stored() {
        std::int32_t r[2] = {0, 0};
        ReadExactSettings(store, kDialogId, r, 8);
        return r[1];
    }

    DialogPosStore store;
    VQ::FBitmapRoot root{64, 64};
    FBitmap* layer = nullptr;
    std::shared_ptr<QueueHost> host = std::make_shared<QueueHost>();
};

TEST_F(FilterDialogTest, PreviewRunsOnTheLabelAndCancelRevertsIt) {
    CFilterTestBright d(CFilterDialog::PreviewVariant::kImmediate);
    Open(d);
    EXPECT_EQ(Stored(), 40);  // nothing stored before: the record was stored
    EXPECT_FALSE(d.PreviewOn());
    d.Edit(0)->setText("55");  // preview off: nothing runs
    EXPECT_TRUE(d.calls.empty());
    // The click goes through toggled and SetPreview; the record already holds 55, so exactly one
    // run starts.
    QTest::mouseClick(d.PreviewBox(), Qt::LeftButton, {}, QPoint(5, d.PreviewBox()->height() / 2));
    ASSERT_TRUE(d.PreviewOn());
    ASSERT_TRUE(Idle(d));
    EXPECT_EQ(d.calls, (std::vector<Call>{{55, kFilterRun}}));
    EXPECT_NE(At(*layer, 10, 10), 0x1000);

    // Typed beyond the range: clamped at once, shown clamped when left.
    d.Edit(0)->setFocus();
    d.Edit(0)->selectAll();
    // Each key changes the text; "999" is clamped to 100 in both the record and the slider.
    QTest::keyClicks(d.Edit(0), "999");
    EXPECT_EQ(g_record[1], 100);
    EXPECT_EQ(d.Slider(0)->value[0], 100);
    EXPECT_EQ(d.Edit(0)->text(), "999");
    // Tab takes the focus away, and editingFinished replaces the text with the slider's clamped
    // value.
    QTest::keyClick(d.Edit(0), Qt::Key_Tab);
    EXPECT_EQ(d.Edit(0)->text(), "100");
    ASSERT_TRUE(Idle(d));

    // The grab is saved to the temp folder; the OK button's centre must differ from the dialog's
    // corner colour.
    const QImage grab = d.grab().toImage();
    grab.save(QDir::temp().filePath("artfilters_filter_dialog.png"));
    const QPoint ok = d.OkButton()->mapTo(&d, d.OkButton()->rect().center());
    EXPECT_NE(grab.pixelColor(ok), grab.pixelColor(2, 2));  // the button is drawn

    // Cancel runs once more in cancel mode with a null record, and the layer returns to its filled
    // value.
    QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.calls.back(), (Call{-1, kFilterCancel}));
    EXPECT_EQ(d.RunState(), 0);
    EXPECT_EQ(At(*layer, 10, 10), 0x1000);
    EXPECT_EQ(d.Environment().KeptUndo(), nullptr);
    EXPECT_EQ(Stored(), 40);  // the cancelled values are not stored
}

TEST_F(FilterDialogTest, OkKeepsThePreviewWithoutRunningAgainAndStoresTheRecord) {
    CFilterTestBright d(CFilterDialog::PreviewVariant::kImmediate);
    Open(d);
    d.SetPreview(true);  // unchanged values still preview once
    ASSERT_TRUE(Idle(d));
    const std::uint16_t previewed = At(*layer, 3, 3);
    EXPECT_NE(previewed, 0x1000);
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // At OK the record equals the last preview, so OK applies with a null record instead of
    // running 40 again.
    EXPECT_EQ(d.calls, (std::vector<Call>{{40, kFilterRun}, {-1, kFilterApply}}));
    ASSERT_TRUE(Idle(d));
    EXPECT_EQ(At(*layer, 3, 3), previewed);
    EXPECT_NE(d.Environment().KeptUndo(), nullptr);
    EXPECT_EQ(Stored(), 40);

    // Switching off reverts; the defaults button restores and previews.
    CFilterTestBright again(CFilterDialog::PreviewVariant::kImmediate);
    // The second dialog restores the 40 that OK stored, and its preview runs on top of the first
    // dialog's kept result.
    Open(again);
    again.SetPreview(true);
    ASSERT_TRUE(Idle(again));
    // In the immediate variant, the defaults write 10, rewrite the edit and preview at once.
    QTest::mouseClick(again.DefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(g_record[1], 10);
    EXPECT_EQ(again.Edit(0)->text(), "10");
    EXPECT_EQ(again.calls.back(), (Call{10, kFilterRun}));
    ASSERT_TRUE(Idle(again));
    again.SetPreview(false);
    EXPECT_EQ(again.calls.back(), (Call{-1, kFilterRun}));
    EXPECT_EQ(At(*layer, 3, 3), previewed);  // back to the first dialog's result
    again.reject();
}

TEST_F(FilterDialogTest, TimerVariantWaitsAndOkRunsTheNewestValues) {
    CFilterTestBright d(CFilterDialog::PreviewVariant::kTimer);
    Open(d);
    // In the timer variant, turning the preview on only starts the 250 ms timer; the run comes
    // from the timeout.
    d.SetPreview(true);
    EXPECT_TRUE(d.TimerPending());
    EXPECT_TRUE(d.calls.empty());
    // Waits up to 20 seconds for that timeout's run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.calls.empty(); }, 20000));
    ASSERT_EQ(d.calls.size(), 1u);
    ASSERT_TRUE(Idle(d));
    d.SetDragging(true);
    d.Slider(0)->value[0] = 69;
    // The key moves the slider during a drag, so the preview is held rather than timed.
    QTest::keyClick(d.Slider(0), Qt::Key_Right);
    EXPECT_FALSE(d.TimerPending());  // held while the drag goes on
    // Ending the drag replays the held request, which starts the timer.
    d.SetDragging(false);
    EXPECT_TRUE(d.TimerPending());
    // With the timer still pending, OK stops it and applies the record's newest value, 70,
    // directly.
    d.accept();
    EXPECT_FALSE(d.TimerPending());
    EXPECT_EQ(d.calls.back(), (Call{70, kFilterApply}));
    ASSERT_TRUE(Idle(d));
    EXPECT_EQ(Stored(), 70);
}

// A 12-byte block is refused for the 8-byte record. A block with a foreign id is accepted, but
// RunFilter builds no filter for it, so nothing runs and the layer keeps 0x1000.
TEST_F(FilterDialogTest, RecordsOfAnotherSizeOrIdStartNothing) {
    CFilterTestBright d(CFilterDialog::PreviewVariant::kImmediate);
    const std::int32_t wrongSize[3] = {kRecordId, 1, 2};
    EXPECT_FALSE(d.RestoreSettings(reinterpret_cast<const std::uint8_t*>(wrongSize), 12));
    EXPECT_EQ(g_record[1], 40);
    d.SetHost(host);
    d.Environment().Bind(layer, &root);
    const std::int32_t foreign[2] = {1234, 90};
    EXPECT_TRUE(d.RestoreSettings(reinterpret_cast<const std::uint8_t*>(foreign), 8));
    d.ApplyCurrent();
    EXPECT_EQ(d.RunState(), 0);
    EXPECT_EQ(At(*layer, 1, 1), 0x1000);
}

}  // namespace filter_dialog_test

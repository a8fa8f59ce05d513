// Caps Lock as the window system tells it, through the real view: on a
// machine without keyboard LED files (and offscreen, where no window system
// can be asked) the lock follows the Caps Lock key's presses that reach the
// view, so a drag or an arrow inside the selection moves the selection's
// outline alone while the lock is on, and the selected pixels while it is off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "ui/controls/cmd_buttons.h"
#include "platform/w_global_env.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace caps_lock_reach_test {

using namespace app_testing;

// The recording host with the platform's keys and lock state: what the
// program's own host answers.
class PlatformKeysHost : public VQ::Testing::RecordingHost {
public:
    int TranslateKey(int key) override { return platform_.TranslateKey(key); }
    bool IsCapsLock() override { return platform_.IsCapsLock(); }

private:
    VQ::WGlobalEnv platform_;
};

class CapsLockReach : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        VQ::WGlobalEnv::ForgetNotedKeys();
        Stop();
        app = std::make_unique<CLabelMakerApp>();
        app->SetPrompts(&prompts);
        app->testHost = &keys;
        ASSERT_TRUE(app->InitInstance({}));
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        W = static_cast<float>(label->tree->width);
        H = static_cast<float>(label->tree->height);
        // A blue block on the background, so that moved pixels show.
        VQ::FBitmap* background = label->tree->GetChild(0);
        VQ::ChannelValues blue;
        blue.SetRGB(VQ::WRGBColor(0, 0, 0xFFFF, 0xFFFF));
        for (int y = static_cast<int>(0.2f * H); y < static_cast<int>(0.4f * H); ++y)
            for (int x = static_cast<int>(0.2f * W); x < static_cast<int>(0.4f * W); ++x)
                background->SetPixel({x, y}, blue, false);
        Render();
    }
    void TearDown() override {
        ShellTest::TearDown();
        VQ::WGlobalEnv::ForgetNotedKeys();
    }
    void SelectBlock() {
        QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1004), Qt::LeftButton);
        ViewStroke(0.2f, 0.2f, 0.4f, 0.4f, 6);
        ASSERT_TRUE(label->tree->HasSelection());
        Frame().View()->setFocus();
    }
    void PressCapsLock() { QTest::keyClick(Frame().View(), Qt::Key_CapsLock); }
    QImage Shot(const char* name) {
        Render();
        QImage grab = GrabView();
        grab.save(QString(APP_TEST_OUTPUT_DIR) + "/caps_lock_" + name + ".png");
        return grab;
    }
    VQ::FBitmap* Outline() { return label->tree->GetPlane(0); }
    int Floating() { return label->tree->ActiveChildren().Count(); }

    PlatformKeysHost keys;
    CLabelBitmap* label = nullptr;
    float W = 0, H = 0;
};

TEST_F(CapsLockReach, TheLockKeyPressedInTheViewChoosesOutlineOrPixels) {
    SelectBlock();
    ASSERT_NE(Outline(), nullptr);
    EXPECT_FALSE(VQ::VQGlobal::IsCapsLock());

    // Lock on: the arrow moves the outline alone, the pixels stay.
    PressCapsLock();
    EXPECT_TRUE(VQ::VQGlobal::IsCapsLock());
    const VQ::TmpPoint<int> at = Outline()->offset;
    QTest::keyClick(Frame().View(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Outline()->offset.x, at.x + 10);
    EXPECT_EQ(Outline()->offset.y, at.y);
    EXPECT_EQ(Floating(), 0);
    // A drag that starts inside the outline moves it too.
    const float dx = 0.1f, dy = 0.05f;
    const VQ::TmpPoint<int> before = Outline()->offset;
    ViewStroke(0.3f + 10.0f / W, 0.3f, 0.3f + 10.0f / W + dx, 0.3f + dy, 6);
    EXPECT_NEAR(Outline()->offset.x - before.x, dx * W, 2.0f);
    EXPECT_NEAR(Outline()->offset.y - before.y, dy * H, 2.0f);
    EXPECT_EQ(Floating(), 0);
    QImage grab = Shot("outline_moved");
    // The block is where it was; the outline left it.
    EXPECT_GT(qBlue(grab.pixel(LabelAt(0.25f, 0.25f))), 200);
    EXPECT_LT(qRed(grab.pixel(LabelAt(0.25f, 0.25f))), 60);

    // Lock off again: the same arrow lifts the selected pixels and moves them.
    PressCapsLock();
    EXPECT_FALSE(VQ::VQGlobal::IsCapsLock());
    QTest::keyClick(Frame().View(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(Floating(), 1);
    const int liftedAt = label->tree->ActiveChildren()[0]->offset.x;
    QTest::keyClick(Frame().View(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(label->tree->ActiveChildren()[0]->offset.x, liftedAt + 10);
    Shot("pixels_moved");
}

}  // namespace caps_lock_reach_test

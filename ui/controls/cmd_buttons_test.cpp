// The owner-drawn buttons offscreen: what a click does to each one's state
// and notifications, the hover pictures by the pointer poll, the cells drawn
// and the colour well.
#include "ui/controls/cmd_buttons.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/testing/control_events.h"

namespace cmd_buttons_test {

using ui_testing::Press;
using ui_testing::Release;

// A parent holding one button; the button's clicks are logged.
template <class Button>
struct Host {
    // A child of parent, so parent deletes it.
    QWidget parent;
    Button* button = new Button(&parent);
    std::string log;
    explicit Host(QSize size = {22, 19}) {
        parent.resize(size.width() + 20, size.height() + 20);
        // Offset by 10 in both axes, so pixel (x, y) of the button is pixel (10 + x, 10 + y) of a
        // grab of parent.
        button->setGeometry(10, 10, size.width(), size.height());
        QObject::connect(button, &QAbstractButton::clicked, &parent, [this] { log += "c"; });
        parent.show();
    }
};

// The pointer the hover polls see, put back afterwards.
struct TestPointer {
    // Starts far off-screen, so no hover happens until a test moves it.
    QPoint at{-1000, -1000};
    TestPointer() {
        furniture::SetCursorPosHook([this] { return at; });
    }
    // Restores the real cursor source for later tests.
    ~TestPointer() { furniture::SetCursorPosHook(nullptr); }
};

// kInside is in button coordinates; kOutside lies beyond every button size used here.
constexpr QPoint kInside(5, 5), kOutside(60, 60);

TEST(CmdButtons, CmdButtonSelectsOnlyOnAReleaseOverIt) {
    Host<CCmdButton> h;
    h.button->SetBitmapId(1053);
    Press(h.button, kInside);
    // Cell 1 comes from isDown while the press lasts.
    EXPECT_EQ(h.button->CellIndex(), 1);  // pressed
    // A release away from the button cancels the click, so no selection and no "c".
    Release(h.button, kOutside);
    EXPECT_FALSE(h.button->GetSelected());
    EXPECT_EQ(h.log, "");
    for (int i = 0; i < 2; ++i) {
        Press(h.button, kInside);
        Release(h.button, kInside);
        EXPECT_TRUE(h.button->GetSelected()) << i;
    }
    EXPECT_EQ(h.log, "cc");
    // Not enabled for selection: a click is only a click.
    h.button->SetSelected(false);
    h.button->SetEnableSelect(false);
    Press(h.button, kInside);
    Release(h.button, kInside);
    EXPECT_FALSE(h.button->GetSelected());
    // The disabled cell only with the disabled image.
    h.button->setEnabled(false);
    // Disabled without the disabled image still shows cell 0.
    EXPECT_EQ(h.button->CellIndex(), 0);
    h.button->SetDisabledImage(true);
    EXPECT_EQ(h.button->CellIndex(), 2);
}

TEST(CmdButtons, CmdButton2TogglesOnEveryReleaseOverIt) {
    Host<CCmdButton2> h;
    const bool expected[] = {true, false, true};
    for (bool e : expected) {
        Press(h.button, kInside);
        Release(h.button, kInside);
        EXPECT_EQ(h.button->GetSelected(), e);
    }
    Press(h.button, kInside);
    // A release outside is no click, so there is no toggle.
    Release(h.button, kOutside);
    EXPECT_TRUE(h.button->GetSelected());
}

TEST(CmdButtons, CheckButtonDoubleClickTogglesTwiceThenSendsDoubleClicked) {
    Host<CDlgBmpChkButton> h({24, 20});
    h.button->onDoubleClicked = [&h] { h.log += "d"; };
    h.button->SetBitmapId(210);
    h.button->SetTwoImages(true);
    // This first click selects and logs "c".
    Press(h.button, kInside);
    Release(h.button, kInside);
    EXPECT_TRUE(h.button->GetSelected());
    ui_testing::DoubleClick(h.button, kInside);
    // The double click toggles back to unselected.
    EXPECT_FALSE(h.button->GetSelected());
    // This release ends the press without adding a "c".
    Release(h.button, kInside);  // ends the press, nothing more
    EXPECT_FALSE(h.button->GetSelected());
    EXPECT_EQ(h.log, "cd");
    EXPECT_FALSE(h.button->isDown());
    // Selected shows the right half (the cross), sunken by one pixel.
    h.button->SetSelected(true);
    const QImage on = ui_testing::GrabToPng(&h.parent, "check_button_selected");
    h.button->SetSelected(false);
    const QImage off = ui_testing::GrabToPng(&h.parent, "check_button_normal");
    EXPECT_NE(on, off);
    // Pixel (10, 10) is the button's top-left corner, where Frame3D puts Light when raised.
    EXPECT_EQ(off.pixel(10, 10), h.button->palette().color(QPalette::Light).rgb());  // raised frame
    EXPECT_EQ(on.pixel(10, 10), h.button->palette().color(QPalette::Dark).rgb());    // sunken frame
}

TEST(CmdButtons, MenuButtonIgnoresAPressWithoutAHover) {
    TestPointer pointer;
    Host<CMenuButton> h;
    // With the pointer off-screen, no move has set hover, so this press and release produce no
    // click.
    Press(h.button, kInside);
    Release(h.button, kInside);
    EXPECT_EQ(h.log, "");
    pointer.at = h.button->mapToGlobal(kInside);
    ui_testing::SendMouse(h.button, QEvent::MouseMove, kInside, {}, Qt::NoButton);
    // One tracked move sets hover at once, without waiting for a tick.
    EXPECT_TRUE(h.button->Hovering());
    Press(h.button, kInside);
    EXPECT_TRUE(h.button->Pressed());
    // Cell 1 comes from pressed_, which is set only by an accepted press.
    EXPECT_EQ(h.button->CellIndex(), 1);
    Release(h.button, kInside);
    EXPECT_EQ(h.log, "c");
    EXPECT_FALSE(h.button->Pressed());
}

TEST(CmdButtons, ModeButtonHoversWithinATickAndShowsCellThreeWhenDisabled) {
    TestPointer pointer;
    Host<CModeButton> h({45, 19});
    h.button->SetBitmapId(1626);
    pointer.at = h.button->mapToGlobal(kInside);
    ui_testing::SendMouse(h.button, QEvent::MouseMove, kInside, {}, Qt::NoButton);
    // The move started the poll at the 100 ms interval.
    EXPECT_TRUE(h.button->HoverTimer().isActive());
    EXPECT_EQ(h.button->HoverTimer().interval(), CModeButton::kHoverMs);
    // The first tick that finds the pointer inside sets hover.
    QTRY_VERIFY_WITH_TIMEOUT(h.button->Hovering(), 5000);
    EXPECT_EQ(h.button->CellIndex(), 1);
    const QImage hover = ui_testing::GrabToPng(&h.parent, "mode_button_hover");
    // The frame is converted to RGB32 to compare pixel for pixel with the grabbed region at the
    // button's offset.
    EXPECT_EQ(hover.copy(10, 10, 45, 19), furniture::Frame(1626, 1, 45).convertToFormat(QImage::Format_RGB32));
    pointer.at = QPoint(-1000, -1000);
    // With the pointer gone, the next tick clears hover and stops the timer.
    QTRY_VERIFY_WITH_TIMEOUT(!h.button->Hovering(), 5000);
    EXPECT_FALSE(h.button->HoverTimer().isActive());
    Press(h.button, kInside);
    Release(h.button, kInside);
    EXPECT_EQ(h.button->CellIndex(), 2);
    h.button->setEnabled(false);
    // Disabled outranks selected.
    EXPECT_EQ(h.button->CellIndex(), 3);
}

TEST(CmdButtons, RgbButtonShowsItsColourOrAWhiteWellWithACross) {
    Host<CRGBButton> h({40, 24});
    h.button->SetColor(0x1234, 0x80FF, 0xFF00);
    const QImage colour = ui_testing::GrabToPng(&h.parent, "rgb_button_colour");
    // The centre of the well shows each channel's high byte: 0x12, 0x80, 0xFF.
    EXPECT_EQ(colour.pixel(10 + 20, 10 + 12), qRgb(0x12, 0x80, 0xFF));
    h.button->EnableColor(0);
    const QImage none = ui_testing::GrabToPng(&h.parent, "rgb_button_none");
    EXPECT_FALSE(h.button->ColorShown());
    // Inside the well (5..34 x 5..18 of the button): the cross's ends are
    // black, the rest white.
    EXPECT_EQ(none.pixel(10 + 5, 10 + 5), qRgb(0, 0, 0));
    EXPECT_EQ(none.pixel(10 + 34, 10 + 5), qRgb(0, 0, 0));
    EXPECT_EQ(none.pixel(10 + 20, 10 + 6), qRgb(255, 255, 255));
    // The well's own frame: shadow at the top left.
    EXPECT_EQ(none.pixel(10 + 4, 10 + 4), h.button->palette().color(QPalette::Dark).rgb());
}

TEST(CmdButtons, DialogBitmapButtonIsRaisedSunkenOrBlank) {
    Host<CDlgBmpButton> h({24, 22});
    h.button->SetBitmapId(1342);
    const QImage up = ui_testing::GrabToPng(&h.parent, "dlg_bmp_button");
    Press(h.button, kInside);
    const QImage down = ui_testing::GrabToPng(&h.parent, "dlg_bmp_button_down");
    Release(h.button, kInside);
    EXPECT_EQ(h.log, "c");
    // The raised frame puts Light at the corner; the sunken frame puts Dark.
    EXPECT_EQ(up.pixel(10, 10), h.button->palette().color(QPalette::Light).rgb());
    EXPECT_EQ(down.pixel(10, 10), h.button->palette().color(QPalette::Dark).rgb());
    h.button->setEnabled(false);
    const QImage blank = ui_testing::GrabToPng(&h.parent, "dlg_bmp_button_disabled");
    const QRgb face = h.button->palette().color(QPalette::Button).rgb();
    // Disabled, every pixel of the 24x22 button is the face colour, with no frame and no picture.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(blank.pixel(10 + x, 10 + y), face) << x << "," << y;
}

}  // namespace cmd_buttons_test

// The palette's popups: what each marks, what a choice reports, a click
// outside closing without a choice, and a popup that cannot be made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "palettes/colours/brush_lists.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/popup_selectors.h"
#include "palettes/records/brush_data.h"
#include "palettes/testing/palettes_test_env.h"

namespace popup_selectors_test {

using palettes_testing::SaveGrab;

// Each test gets a shown 200 by 100 owner window, 48 gradation presets, a palette state with its
// colours, and a log of the receiver's reports.
class Popups : public palettes_testing::PalettesTest {
protected:
    void SetUp() override {
        PalettesTest::SetUp();
        owner = std::make_unique<QWidget>();
        owner->resize(200, 100);
        owner->show();
        // Each preset runs from a red that rises by 1300 per preset (0 up to 61100) to full blue,
        // so the presets can be told apart in the saved images.
        for (int i = 0; i < 48; ++i) {
            VQ::GradDefinition d;
            VQ::GradStop a, b;
            a.red = static_cast<std::uint16_t>(i * 1300);
            b.blue = 65535;
            d.stops.Add(a);
            d.stops.Add(b);
            presets.emplace_back();
            presets.back().SetDefinition(&d);
        }
    }
    void TearDown() override {
        // The owner is destroyed before the base teardown, which takes any popups still parented
        // to it along with it.
        owner.reset();
        PalettesTest::TearDown();
    }

    PaletteState state;
    std::vector<VQ::VemoGrad> presets;
    std::unique_ptr<QWidget> owner;
    // Each report is logged as page id, code and index.
    std::vector<std::vector<int>> told;
};

// Placed popups are top-level windows, so a popup that still exists shows up in this list.
bool AnyPopupWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<CPopupSelectBase*>(w)) return true;
    return false;
}

// Each case gives what the two-page popup marks on its colour and gradation pages, and what the
// single colour popup marks.
TEST_F(Popups, MarkedEntries) {
    struct Case {
        const char* what;
        LastChoiceIndex index;
        int colour, preset, colourOnly;
    } cases[] = {
        {"the fourth preset", static_cast<LastChoiceIndex>(0x80000003u), -1, 3, -1},
        {"the eighth colour", 7, 7, -1, 7},
        {"nothing", -1, -1, -1, -1},
        {"beyond the colours", 200, -1, -1, -1},
        {"beyond the presets", static_cast<LastChoiceIndex>(0x80000000u + 60), -1, -1, -1},
        {"a negative that is not a code", -5, -1, -1, -1},
    };
    for (const Case& c : cases) {
        auto* both = new CPopupColorSelectDlg2;
        ASSERT_TRUE(both->Open(QPoint(10, 10), owner.get(), state.colours, presets, c.index)) << c.what;
        EXPECT_EQ(both->ColourPage()->Samples().GetCurSel(), c.colour) << c.what;
        EXPECT_EQ(both->GradPage()->Samples().GetCurSel(), c.preset) << c.what;
        EXPECT_EQ(both->ColourPage()->geometry(), QRect(0, 0, 241, 215));
        EXPECT_EQ(both->GradPage()->geometry(), QRect(241, 0, 239, 215));
        EXPECT_EQ(both->size(), QSize(480, 215));
        // Only the preset case is shown and grabbed as an image.
        if (c.index == static_cast<LastChoiceIndex>(0x80000003u)) {
            both->Popup();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(both));
            SaveGrab(both->grab().toImage(), "popup_colour_and_gradation");
        }
        // The popups were never closed, so each one is deleted by hand.
        delete both;
        auto* colours = new CPopupColorSelectDlg;
        ASSERT_TRUE(colours->Open(QPoint(10, 10), owner.get(), state.colours, c.index));
        EXPECT_EQ(colours->ColourPage()->Samples().GetCurSel(), c.colourOnly) << c.what;
        EXPECT_EQ(colours->size(), QSize(248, 215));
        delete colours;
    }
}

TEST_F(Popups, ChoicesReachTheReceiver) {
    auto* both = new CPopupColorSelectDlg2;
    both->SetReceiver([&](int id, int code, int index) { told.push_back({id, code, index}); });
    // The point lies 20 pixels below the owner's top-left corner in screen coordinates, so the
    // popup stands over the owner.
    ASSERT_TRUE(both->Open(owner->mapToGlobal(QPoint(0, 20)), owner.get(), state.colours, presets, -1));
    both->Popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(both));
    CcColorSampleList* grid = both->ColourPage()->Grid();
    const QPoint seventh = grid->CellRect(7).center();
    // A press and a release are sent separately, rather than one click, to drive the sample grid's
    // own mouse handling.
    QTest::mousePress(grid, Qt::LeftButton, {}, seventh);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, seventh);
    CcColorSampleList* grads = both->GradPage()->Grid();
    QTest::mousePress(grads, Qt::LeftButton, {}, grads->CellRect(2).center());
    QTest::mouseRelease(grads, Qt::LeftButton, {}, grads->CellRect(2).center());
    // The gradation page's button reports code -1, as the colour page's button does in
    // RunColourPopup.
    QTest::mouseClick(both->GradPage()->NewButton(), Qt::LeftButton);
    // 155 is the colour page's id and 229 the gradation page's id. Both pages report the code
    // again as the index.
    EXPECT_EQ(told, (std::vector<std::vector<int>>{{155, 7, 7}, {229, 2, 2}, {229, -1, -1}}));
    delete both;

    ArrayBrushParaLine lines;
    for (int i = 0; i < 10; ++i) {
        auto line = std::make_unique<DataBrushParaLine>();
        line->SetSize(kDefaultBrushSizes[i]);
        lines.Append(std::move(line));
    }
    // The list's current entry starts at 0, so the check below shows that Open's index of 2 became
    // current.
    lines.SetCurrent(0);
    told.clear();
    auto* linePopup = new CPopupLineSelectDlg;
    linePopup->SetReceiver([&](int id, int code, int index) { told.push_back({id, code, index}); });
    ASSERT_TRUE(linePopup->Open(QPoint(0, 0), owner.get(), &lines, 2));
    linePopup->Popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(linePopup));
    EXPECT_EQ(linePopup->size(), QSize(177, 110));
    EXPECT_EQ(lines.GetCurrent(), 2);
    SaveGrab(linePopup->grab().toImage(), "popup_lines");
    CcBrushList* list = linePopup->Page()->List();
    QTest::mouseClick(list, Qt::LeftButton, {}, list->CellRect(6).center());
    // The line page reports code 0 with the chosen entry 6 as the index, unlike the colour pages.
    EXPECT_EQ(told, (std::vector<std::vector<int>>{{162, 0, 6}}));
    delete linePopup;
}

TEST_F(Popups, AClickOutsideClosesWithoutAChoice) {
    ArrayBrushParaSoft brushes;
    for (int i = 0; i < 10; ++i) brushes.Append(std::make_unique<DataBrushParaSoft>());
    QPointer<CPopupBrushSelectDlg> popup = new CPopupBrushSelectDlg;
    popup->SetReceiver([&](int id, int code, int index) { told.push_back({id, code, index}); });
    ASSERT_TRUE(popup->Open(owner->mapToGlobal(QPoint(0, 40)), owner.get(), &brushes, 4));
    popup->Popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.data()));
    // The point 300, 300 lies outside the 177 by 110 popup, so Qt treats the click as outside and
    // closes the popup.
    QTest::mouseClick(popup.data(), Qt::LeftButton, {}, QPoint(300, 300));
    // Closing deletes the popup, which nulls the QPointer. The wait allows up to 10 seconds for
    // this.
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 10000);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(AnyPopupWindow());
}

// A popup whose gradation page cannot be made.
class FailingPopup : public CPopupColorSelectDlg2 {
protected:
    // Refusing the gradation page makes Open answer false after the colour page is already made.
    bool MakeGradPage(const QRect&, const std::vector<VQ::VemoGrad>&, int) override { return false; }
};

TEST_F(Popups, OpenFailsWithoutOwnerOrPage) {
    auto* failing = new FailingPopup;
    // Open fails here, so the popup is deleted by hand and must leave no top-level window behind.
    EXPECT_FALSE(failing->Open(QPoint(0, 0), owner.get(), state.colours, presets, 7));
    delete failing;
    auto* orphan = new CPopupBrushSelectDlg;
    ArrayBrushParaSoft brushes;
    // Without an owner, Place fails before any page is made.
    EXPECT_FALSE(orphan->Open(QPoint(0, 0), nullptr, &brushes, 0));
    delete orphan;
    EXPECT_FALSE(AnyPopupWindow());
}

// A visible CPopupColorSelectDlg, or any class derived from it, is found among the top-level
// windows.
CPopupColorSelectDlg* OpenColourPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = dynamic_cast<CPopupColorSelectDlg*>(w); popup && popup->isVisible()) return popup;
    return nullptr;
}

// Runs the popup and, once it shows, does what the user does; the timer
// dies with the test's owner window.
std::optional<int> RunWith(QWidget* owner, const std::vector<PaletteColorEntry>& colours,
                           std::function<void(CPopupColorSelectDlg*)> user) {
    auto* poll = new QTimer(owner);
    // The timer waits for RunColourPopup's popup to show, then stops itself so the user action
    // runs only once.
    QObject::connect(poll, &QTimer::timeout, owner, [poll, user] {
        if (CPopupColorSelectDlg* popup = OpenColourPopup()) {
            poll->stop();
            user(popup);
        }
    });
    poll->start(10);
    // Marked colour 7 is what each user action in the test expects to find selected.
    const std::optional<int> chosen = RunColourPopup(owner, owner->mapToGlobal(QPoint(0, 30)), colours, 7);
    delete poll;
    return chosen;
}

TEST_F(Popups, RunColourPopupAnswersTheChoice) {
    const auto clickCell = [](int cell) {
        return [cell](CPopupColorSelectDlg* popup) {
            EXPECT_EQ(popup->ColourPage()->Samples().GetCurSel(), 7);
            CcColorSampleList* grid = popup->ColourPage()->Grid();
            QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(cell).center());
            QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(cell).center());
        };
    };
    // A click on cell 20 answers 20.
    EXPECT_EQ(RunWith(owner.get(), state.colours, clickCell(20)), std::optional<int>(20));
    EXPECT_EQ(RunWith(owner.get(), state.colours,
                      [](CPopupColorSelectDlg* popup) { popup->ColourPage()->NewButton()->click(); }),
              std::optional<int>(-1));
    // A click at 400, 400 lies outside the popup, so the run answers nothing.
    EXPECT_EQ(RunWith(owner.get(), state.colours,
                      [](CPopupColorSelectDlg* popup) {
                          QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(400, 400));
                      }),
              std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!AnyPopupWindow(), 10000);
    // A null owner makes Open fail, so the popup is deleted at once and the run answers nothing.
    EXPECT_EQ(RunColourPopup(nullptr, QPoint(0, 0), state.colours), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!AnyPopupWindow(), 10000);
}

}  // namespace popup_selectors_test

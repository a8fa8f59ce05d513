// The print preview offscreen through its real widget and tool bar: paging
// on free and grid sheets, blank cells before the start on page 1 only,
// serial pictures per page, the zoom list, and grabs saved as PNG.
#include "sheets/tov_preview_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "document/label_vector_model.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "sheets/print_tool_bar.h"
#include "sheets/testing/print_test_env.h"

namespace tov_preview_view_test {

using namespace print_testing;

// Each test shows the real view below a real tool bar in a 640 x 720 window.
class PreviewTest : public PrintTest {
protected:
    // The bar is attached before SetPrintView, so page 1's bar update already sets the button
    // states.
    void Open(CLabelFormData* sheet) {
        window = std::make_unique<QWidget>();
        window->resize(640, 720);
        auto* layout = new QVBoxLayout(window.get());
        bar = new CPrintToolBar(window.get());
        view = new CTovPreviewView(sheet, {}, {}, window.get());
        layout->addWidget(bar);
        layout->addWidget(view, 1);
        view->AttachToolBar(bar);
        window->show();
        window->activateWindow();
        // Processing events after show gives the viewport its real size before the page is
        // positioned.
        QApplication::processEvents();
        ASSERT_TRUE(view->SetPrintView());
    }
    std::unique_ptr<QWidget> window;
    CPrintToolBar* bar = nullptr;
    CTovPreviewView* view = nullptr;
};

TEST_F(PreviewTest, AFreeLayoutHasOnePage) {
    auto sheet = MakeFreeSheet();
    // Leaves label 1 unprinted, so its area must stay white.
    sheet->printPositions[1] = 0;
    Open(sheet.get());
    // Index 9 is the view's starting zoom state, kZoomWholePage.
    EXPECT_EQ(bar->ZoomList()->currentIndex(), 9);
    EXPECT_EQ(bar->ZoomList()->currentText(), QString::fromUtf8("ﾍﾟｰｼﾞ全体を表示"));
    EXPECT_TRUE(bar->Button(kCommandPreviewClose)->isHidden());
    EXPECT_FALSE(bar->Button(kCommandPreviewNext)->isEnabled());
    EXPECT_FALSE(bar->Button(kCommandPreviewBack)->isEnabled());
    EXPECT_TRUE(bar->Button(kCommandPreviewPrint)->isEnabled());
    const QImage shot = view->viewport()->grab().toImage();
    SaveImage(window->grab().toImage(), "preview_free.png");
    const PreviewPage& page = view->Page();
    ASSERT_TRUE(page.valid);
    EXPECT_LE(page.bottom, view->viewport()->height());
    // Inside the page: label 0 in its colours, label 1 (not printed) white.
    CPaperData* picture = view->Picture();
    const PaperRect a = picture->Rect(0), b = picture->Rect(1);
    // Picture rectangles are in viewport pixels while the scroll bars are at zero, so they index
    // the grab directly.
    EXPECT_TRUE(Near(PixelAt(shot, a.left + 3, (a.top + a.bottom) / 2), kInkRed, 8));
    EXPECT_TRUE(Near(PixelAt(shot, a.right - 4, (a.top + a.bottom) / 2), kInkBlue, 8));
    EXPECT_EQ(PixelAt(shot, b.left + 5, (b.top + b.bottom) / 2 + 12), kInkWhite);
    EXPECT_NE(PixelAt(shot, 2, 2), kInkWhite);  // the workspace round the page
}

TEST_F(PreviewTest, GridPagesStepAndNumberOn) {
    // With 3 x 4 = 12 cells per page and a start position of 4, page 1 prints cells 4 to 11, eight
    // labels numbered 0001 to 0008. Page 2 then starts at cell 0 with 0009.
    auto sheet = MakeGridSheet(3, 4);
    NumberFieldSettings settings;
    AddNumberField(sheet->GetLabel(0)->tree, settings);
    sheet->printStartPosition = 4;
    Open(sheet.get());
    EXPECT_TRUE(bar->Button(kCommandPreviewNext)->isEnabled());
    EXPECT_FALSE(bar->Button(kCommandPreviewBack)->isEnabled());
    const QImage first = view->viewport()->grab().toImage();
    SaveImage(first, "preview_grid_page1.png");
    auto number = [&](int cell) {
        VQ::FStroke::BaseList units{0, 16};
        VectorContent(view->Picture()->Picture(cell)->GetChild(3))->FindUnits(units, "-number");
        return TextOf(static_cast<VQ::FStroke::AttrString*>(static_cast<VQ::FStroke::Unit*>(units[0])->GetAttribute(0)));
    };
    const PaperRect c0 = view->Picture()->Rect(0), c5 = view->Picture()->Rect(5);
    // Cell 0 comes before the start position and stays white on page 1; cell 5 prints.
    EXPECT_EQ(PixelAt(first, c0.left + 3, c0.top + 3), kInkWhite);
    EXPECT_TRUE(Near(PixelAt(first, c5.left + 3, c5.top + 3), kInkRed, 8));
    EXPECT_EQ(number(4), "0001");

    bar->Button(kCommandPreviewNext)->click();
    EXPECT_EQ(view->Paging().currentPage, 2);
    EXPECT_TRUE(bar->Button(kCommandPreviewBack)->isEnabled());
    const QImage second = view->viewport()->grab().toImage();
    // On page 2 the blank cells are gone, and cell 0 prints.
    EXPECT_TRUE(Near(PixelAt(second, c0.left + 3, c0.top + 3), kInkRed, 8));
    EXPECT_EQ(number(0), "0009");  // page 1 ended at cell 11 = 8
    bar->Button(kCommandPreviewBack)->click();
    EXPECT_EQ(view->Paging().currentPage, 1);

    // Two pages side by side: page 2 beside page 1, each half as wide.
    const int oneWide = view->Page().width;
    view->TogglePagesShown();
    ASSERT_NE(view->SecondPicture(), nullptr);
    // The width is smaller because two-page mode gives each page about half the client width.
    EXPECT_LT(view->Page().width, oneWide);
    const QImage both = view->viewport()->grab().toImage();
    SaveImage(both, "preview_two_pages.png");
    // The same offset that paintEvent uses for the second page.
    const int shift = view->Page().right - view->Page().left + 16;
    const PaperRect s0 = view->SecondPicture()->Rect(0);
    // The second picture's rectangles lie at or beyond the shift, so its cell 0 is read from the
    // right-hand page.
    EXPECT_GE(s0.left, shift);
    EXPECT_TRUE(Near(PixelAt(both, s0.left + 2, s0.top + 2), kInkRed, 8));
    EXPECT_LE(shift + view->Page().right, view->viewport()->width());  // both pages in view
    view->TogglePagesShown();
    EXPECT_EQ(view->SecondPicture(), nullptr);
}

TEST_F(PreviewTest, TheZoomListSizesThePage) {
    auto sheet = MakeFreeSheet();
    Open(sheet.get());
    const PreviewPage fitted = view->Page();
    bar->ZoomList()->setCurrentIndex(2);  // "100%"
    EXPECT_EQ(view->ZoomState(), 2);
    int w = 0, h = 0;
    // At 100% the page has its unscaled size at the view's DPI; A4 at that size is taller than the
    // client, so the vertical bar can scroll.
    UnscaledPageSize(210, 297, view->logicalDpiX(), w, h);
    EXPECT_EQ(view->Page().width, w);
    EXPECT_EQ(view->Page().height, h);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    SaveImage(window->grab().toImage(), "preview_100.png");
    bar->ZoomList()->setCurrentIndex(9);
    // Back at index 9, the page fits again and nothing scrolls.
    EXPECT_EQ(view->Page().width, fitted.width);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);

    view->setFocus();
    view->ActivateView();
    EXPECT_EQ(QApplication::focusWidget(), bar->Button(kCommandPreviewPrint));
    bar->ZoomList()->setFocus();
    view->ActivateView();  // already inside the bar: stays
    EXPECT_EQ(QApplication::focusWidget(), bar->ZoomList());
    int framed = 0;
    view->onFocusFrame = [&] { ++framed; };
    // Choosing a zoom from the list calls onFocusFrame once.
    bar->ZoomList()->setCurrentIndex(4);
    EXPECT_EQ(framed, 1);
    bar->ZoomList()->setCurrentIndex(9);

    std::string shown;
    view->onPageNumber = [&](const std::string& text) { shown = text; };
    bool printed = false;
    view->onPrint = [&] { printed = true; };
    // The callback was set after Open, so a page change is needed to make the view report a page
    // number.
    view->SetCurrentPage(1, true);
    EXPECT_FALSE(shown.empty());
    bar->Button(kCommandPreviewPrint)->click();
    EXPECT_TRUE(printed);
}

TEST_F(PreviewTest, ADamagedPaperShowsNoPage) {
    auto sheet = MakeFreeSheet();
    // A zero paper width cannot be sized, so the view gets no valid page.
    sheet->sheet->paperWidth = 0;
    Open(sheet.get());
    EXPECT_FALSE(view->Page().valid);
    view->viewport()->grab();  // paints without dividing by the width
}

}  // namespace tov_preview_view_test

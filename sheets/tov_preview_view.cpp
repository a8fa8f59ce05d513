/*
 * Shows print preview pages in a scroll area. SetPrintView takes the page range from
 * PreparePrinting and opens page 1. SetCurrentPage passes the page to the paging state and
 * rebuilds that page's picture, plus the next page's when two are shown. It then recomputes the
 * geometry, updates the bar and repaints. PositionPage sizes the page for the zoom state and sets
 * the scroll ranges. paintEvent uses the scroll values as offsets when it frames and draws each
 * picture. Once attached, the tool bar's buttons and zoom list call back into the view, and the
 * view reaches the program through its callbacks.
 */
#include "sheets/tov_preview_view.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>

#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "sheets/print_layout_dlg.h"
#include "sheets/print_texts.h"
#include "sheets/print_tool_bar.h"
#include "ui/controls/tool_button.h"

namespace {

const QColor kWorkspace(0x80, 0x80, 0x80);
const QColor kFrame(0, 0, 0);
const QColor kShadow(0x60, 0x60, 0x60);

}  // namespace

CTovPreviewView::CTovPreviewView(CLabelFormData* sheet, const PrintAdjustment& adjustment, const InsideOnlyRule& rule,
                                 QWidget* parent)
    : QAbstractScrollArea(parent), sheet_(sheet), adjustment_(adjustment), rule_(rule) {
    // Pages are stepped by the commands, never by the bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::ArrowCursor);
}

CTovPreviewView::~CTovPreviewView() = default;

bool CTovPreviewView::SetPrintView() {
    // Without a sheet or its placed form nothing is prepared, and the false result closes the
    // preview.
    if (!sheet_ || !sheet_->placedSheet) return false;
    setup_ = PreparePrinting(sheet_);
    paging_.minPage = setup_.minPage;
    paging_.maxPage = setup_.maxPage;
    SetCurrentPage(1, true);
    return true;
}

void CTovPreviewView::SetCurrentPage(int page, bool) {
    paging_.SetCurrentPage(page);
    {
        // The wait cursor lasts only while the pictures are built; the block ends it before
        // positioning and painting.
        WaitCursor wait;
        picture_ = BuildPage(paging_.currentPage);
        second_.reset();
        // On the last page no second picture exists, so only one page is drawn even in two-page
        // mode.
        if (paging_.pagesShown == 2 && paging_.currentPage < paging_.maxPage)
            second_ = BuildPage(paging_.currentPage + 1);
    }
    PositionPage();
    UpdateBar();
    if (onPageNumber) {
        char text[64];
        // The page number goes through the shared texts' format string before it reaches the
        // message-bar callback.
        std::snprintf(text, sizeof text, VQ::Texts::PreviewPageNumber, static_cast<unsigned>(paging_.currentPage));
        onPageNumber(text);
    }
    viewport()->update();
}

std::unique_ptr<CPaperData> CTovPreviewView::BuildPage(int page) const {
    auto picture = std::make_unique<CPaperData>();
    // Labels are clipped when the adjustment asks for it or when the rule forces inside-only
    // printing for this placed sheet.
    picture->SetClipToLabel(adjustment_.insideOnly || ForcesInsideOnly(sheet_->placedSheet, rule_) ? 1 : 0);
    picture->SetHideFrame(adjustment_.noFrame ? 1 : 0);
    // Pages are counted from 1 in the view and from 0 by BuildLabelImages.
    picture->BuildLabelImages(sheet_, true, true, true, page - 1, true, false);
    return picture;
}

void CTovPreviewView::PositionPage() {
    int w = 0, h = 0;
    // A reported DPI of zero or less falls back to 96.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    if (sheet_ && sheet_->sheet) UnscaledPageSize(sheet_->sheet->paperWidth, sheet_->sheet->paperHeight, dpi, w, h);
    // A sheet whose paper cannot be sized (damaged record) shows no page.
    // Two pages, their frames and the gap between them fit the width.
    const int across = paging_.pagesShown == 2 ? (viewport()->width() + 18) / 2 : viewport()->width();
    page_ = ::PositionPage(zoomState_, across, viewport()->height(), w, h);
    // The scroll width then spans both pages.
    if (page_.valid && paging_.pagesShown == 2) page_.scrollWidth = 2 * page_.scrollWidth;
    // Zoom states from kZoomPageWidth on fit the page to the client, so both scroll ranges are
    // zero; an invalid page also gets zero ranges.
    const int fits = zoomState_ >= kZoomPageWidth;
    horizontalScrollBar()->setRange(0, fits || !page_.valid ? 0 : std::max(page_.scrollWidth - viewport()->width(), 0));
    verticalScrollBar()->setRange(0, fits || !page_.valid ? 0 : std::max(page_.scrollHeight - viewport()->height(), 0));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    // A single step is a tenth of the client and never less than one pixel.
    horizontalScrollBar()->setSingleStep(std::max(viewport()->width() / 10, 1));
    verticalScrollBar()->setSingleStep(std::max(viewport()->height() / 10, 1));
}

void CTovPreviewView::SetZoomState(int state) {
    // An out-of-range or unchanged state returns at once, so choosing the current zoom rebuilds
    // nothing.
    if (state < 0 || state >= kPreviewZoomStates || state == zoomState_) return;
    zoomState_ = state;
    // Scrolling returns to the origin before the page is rebuilt and repositioned at the new size.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    SetCurrentPage(paging_.currentPage, false);
}

void CTovPreviewView::Next() {
    if (paging_.CanGoNext()) SetCurrentPage(paging_.currentPage + 1, true);
}

void CTovPreviewView::Back() {
    if (paging_.CanGoBack()) SetCurrentPage(paging_.currentPage - 1, true);
}

void CTovPreviewView::Close() {
    if (onClose) onClose();
}

void CTovPreviewView::TogglePagesShown() {
    paging_.TogglePagesShown();
    SetCurrentPage(paging_.currentPage, true);
}

void CTovPreviewView::Adjust() {
    bool printNow = false;
    // The dialog edits a copy, so a cancelled dialog leaves the adjustment untouched.
    PrintAdjustment edited = adjustment_;
    if (!RunPrintLayoutDialog(this, sheet_, edited, &printNow)) return;
    adjustment_ = edited;
    if (onAdjustmentChanged) onAdjustmentChanged(adjustment_);
    if (printNow) {
        if (onPrint) onPrint();
        return;
    }
    // An accepted adjustment without printing restarts the preview from page 1.
    SetCurrentPage(1, true);
}

void CTovPreviewView::AttachToolBar(CPrintToolBar* bar) {
    bar_ = bar;
    if (!bar) return;
    connect(bar->Button(kCommandPreviewNext), &QAbstractButton::clicked, this, [this] { Next(); });
    connect(bar->Button(kCommandPreviewBack), &QAbstractButton::clicked, this, [this] { Back(); });
    connect(bar->Button(kCommandPrintAdjust), &QAbstractButton::clicked, this, [this] { Adjust(); });
    connect(bar->Button(kCommandPreviewPrint), &QAbstractButton::clicked, this, [this] {
        if (onPrint) onPrint();
    });
    connect(bar->Button(kCommandPreviewClose), &QAbstractButton::clicked, this, [this] { Close(); });
    // Zoom list indices are used directly as zoom states.
    connect(bar->ZoomList(), &QComboBox::currentIndexChanged, this, [this](int index) {
        SetZoomState(index);
        if (onFocusFrame) onFocusFrame();
    });
    // The list starts on the view's own zoom state.
    bar->ZoomList()->setCurrentIndex(zoomState_);
    UpdateBar();
}

void CTovPreviewView::ActivateView() {
    if (!bar_) return;
    QWidget* focus = QApplication::focusWidget();
    // Focus that is already on a control inside the bar stays there.
    if (!focus || !bar_->isAncestorOf(focus)) bar_->Button(kCommandPreviewPrint)->setFocus();
}

void CTovPreviewView::UpdateBar() {
    if (!bar_) return;
    bar_->Button(kCommandPreviewNext)->setEnabled(paging_.CanGoNext());
    bar_->Button(kCommandPreviewBack)->setEnabled(paging_.CanGoBack());
    // Print is enabled only when the preparation found a design.
    bar_->Button(kCommandPreviewPrint)->setEnabled(setup_.hasDesign);
}

void CTovPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kWorkspace);
    // Before the page is positioned, or when the paper could not be sized, only the workspace grey
    // is painted.
    if (!page_.valid || !picture_) return;
    DrawPage(painter, *picture_, -horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // The second page sits one page width plus a 16-pixel gap to the right of the first.
    if (second_)
        DrawPage(painter, *second_, page_.right - page_.left + 16 - horizontalScrollBar()->value(),
                 -verticalScrollBar()->value());
}

void CTovPreviewView::DrawPage(QPainter& painter, CPaperData& picture, int dx, int dy) {
    // A QRect built from two corners includes both, so subtracting one makes the frame cover
    // page_.left to page_.right - 1.
    const QRect page(QPoint(page_.left + dx, page_.top + dy), QPoint(page_.right + dx - 1, page_.bottom + dy - 1));
    painter.setPen(QPen(kFrame, 2));
    painter.drawRect(page);
    painter.setPen(QPen(kShadow, 3));
    // The shadow is a 3-pixel line right of the frame and one below it, each starting 3 pixels in
    // from the top or left corner.
    painter.drawLine(page.right() + 2, page.top() + 3, page.right() + 2, page.bottom() + 2);
    painter.drawLine(page.left() + 3, page.bottom() + 2, page.right() + 2, page.bottom() + 2);
    // The picture is drawn just inside the 2-pixel frame.
    const QRect interior(QPoint(page.left() + 1, page.top() + 1), QPoint(page.right() - 2, page.bottom() - 2));
    picture.DrawAt(painter, interior, false);
}

void CTovPreviewView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new client size changes the fitted page size and the scroll ranges.
    PositionPage();
}

// Pages are drawn at the scroll values in paintEvent, so scrolling only needs a repaint.
void CTovPreviewView::scrollContentsBy(int, int) { viewport()->update(); }

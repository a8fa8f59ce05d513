#pragma once
// The print preview: the pages printing would produce, each the whole sheet
// drawn by a CPaperData built for that page (copies of the labels, placement
// turns, labels that do not print left white, serial numbers of grid
// cells), with the ten zoom states of its tool bar and paging. The frame
// shows it with a CPrintToolBar in place of its bars and reaches the
// program through the callbacks.
#include <QAbstractScrollArea>
#include <functional>
#include <memory>

#include "sheets/paper_data.h"
#include "sheets/preview_zoom.h"
#include "sheets/print_adjustment.h"
#include "sheets/print_data.h"

class CLabelFormData;
class CPrintToolBar;
class QPainter;

class CTovPreviewView : public QAbstractScrollArea {
public:
    CTovPreviewView(CLabelFormData* sheet, const PrintAdjustment& adjustment, const InsideOnlyRule& rule,
                    QWidget* parent = nullptr);
    ~CTovPreviewView() override;

    // The page range and the design byte from the print preparation, then
    // page 1. False when the sheet cannot be printed (the preview closes).
    bool SetPrintView();
    // Clamps the page, rebuilds its picture and repaints.
    void SetCurrentPage(int page, bool resetPositions);
    // The page's size and place for the zoom state and the client.
    void PositionPage();
    void SetZoomState(int state);
    int ZoomState() const { return zoomState_; }
    void Next();
    void Back();
    // Ends the preview (the bar's hidden close button, Esc): the close
    // callback.
    void Close();
    // Command 58113: one page or two side by side.
    void TogglePagesShown();
    // Print adjustment: the dialog, then the picture rebuilt from page 1 or,
    // with "印刷実行...", the print callback.
    void Adjust();
    // The tool bar's buttons and zoom list drive this view; their enabled
    // states follow the paging.
    void AttachToolBar(CPrintToolBar* bar);
    // On activation the keyboard focus goes to the bar's print button
    // unless it is inside the bar already.
    void ActivateView();

    const PreviewPaging& Paging() const { return paging_; }
    const PreviewPage& Page() const { return page_; }
    const PrintSetup& Setup() const { return setup_; }
    CPaperData* Picture() const { return picture_.get(); }
    // The second page's picture while two pages are shown, else null.
    CPaperData* SecondPicture() const { return second_.get(); }
    const PrintAdjustment& Adjustment() const { return adjustment_; }

    // What the program does for these commands.
    std::function<void()> onPrint;
    std::function<void()> onClose;
    std::function<void(const PrintAdjustment&)> onAdjustmentChanged;
    // The page-number text for the main frame's message bar (CP932).
    std::function<void(const std::string&)> onPageNumber;
    // After a zoom was chosen the keyboard focus returns to the main frame.
    std::function<void()> onFocusFrame;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateBar();
    std::unique_ptr<CPaperData> BuildPage(int page) const;
    void DrawPage(QPainter& painter, CPaperData& picture, int dx, int dy);

    CLabelFormData* sheet_;
    PrintAdjustment adjustment_;
    InsideOnlyRule rule_;
    PrintSetup setup_;
    PreviewPaging paging_;
    PreviewPage page_;
    int zoomState_ = kZoomWholePage;
    std::unique_ptr<CPaperData> picture_;
    std::unique_ptr<CPaperData> second_;
    CPrintToolBar* bar_ = nullptr;
};

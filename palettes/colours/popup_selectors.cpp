/*
 * Builds the palette's popup windows and runs one of them. A self-deleting Qt popup is placed
 * under an owner at a screen point, then the popup's colour, gradation, brush or line pages are
 * made in fixed rectangles. Each page's report is passed to the popup's receiver through Tell.
 * Each Open joins its steps with && or early returns, so the first false step ends it before later
 * pages are made. RunColourPopup spins a local event loop until the popup is destroyed.
 */
#include "palettes/colours/popup_selectors.h"

#include <QEventLoop>
#include <QPointer>

#include "palettes/colours/brush_lists.h"
#include "palettes/colours/colour_pages.h"

// Only an index inside the list is kept: 7 with 165 colours gives 7, while 200 or any negative
// index gives -1.
int MarkedColour(LastChoiceIndex index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count ? index : -1;
}

int MarkedPreset(LastChoiceIndex index, std::size_t count) {
    // Colours (0 and above) and -1 are not preset codes.
    if (index >= 0 || index == -1) return -1;
    // A preset code carries the preset number in its low 31 bits and the high bit set: 0x80000003
    // gives preset 3 with 48 presets, but 0x80000000 + 60 gives -1 because 60 is not below 48.
    const std::uint32_t preset = static_cast<std::uint32_t>(index) & 0x7FFFFFFFu;
    return (static_cast<std::uint32_t>(index) & 0x80000000u) && preset < count ? static_cast<int>(preset) : -1;
}

// With WA_DeleteOnClose, closing the popup deletes it, so callers that outlive a close must hold
// it through a QPointer.
CPopupSelectBase::CPopupSelectBase(QSize size) : QWidget(nullptr, Qt::Popup) {
    setWindowTitle(QStringLiteral("PanelBase"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(size);
}

bool CPopupSelectBase::Place(QPoint screen, QWidget* owner) {
    if (!owner) return false;
    // setParent resets the window flags, so Qt::Popup is passed again to keep it a popup window.
    setParent(owner, Qt::Popup);
    move(screen);
    return true;
}

void CPopupSelectBase::Popup() { show(); }

bool CPopupColorSelectDlg::Open(QPoint screen, QWidget* owner, const std::vector<PaletteColorEntry>& colours,
                                LastChoiceIndex index) {
    // The single colour page fills the whole 248 by 215 popup.
    return Place(screen, owner) && MakeColourPage(QRect(0, 0, 248, 215), colours, MarkedColour(index, colours.size()));
}

bool CPopupColorSelectDlg::MakeColourPage(const QRect& rect, const std::vector<PaletteColorEntry>& colours,
                                          int marked) {
    colourPage_ = new CColorSubDlg(this);
    colourPage_->setGeometry(rect);
    colourPage_->SetData(colours, marked);
    // The colour page reports one code, which is passed as both the code and the index.
    colourPage_->SetOwner([this](int pageId, int code) { Tell(pageId, code, code); });
    return true;
}

bool CPopupColorSelectDlg2::Open(QPoint screen, QWidget* owner, const std::vector<PaletteColorEntry>& colours,
                                 const std::vector<VQ::VemoGrad>& presets, LastChoiceIndex index) {
    // The two pages stand side by side, and their widths of 241 and 239 fill the 480-wide popup.
    return Place(screen, owner) && MakeColourPage(QRect(0, 0, 241, 215), colours, MarkedColour(index, colours.size())) &&
           MakeGradPage(QRect(241, 0, 239, 215), presets, MarkedPreset(index, presets.size()));
}

bool CPopupColorSelectDlg2::MakeGradPage(const QRect& rect, const std::vector<VQ::VemoGrad>& presets, int marked) {
    gradPage_ = new CGradSubDlg(this);
    gradPage_->setGeometry(rect);
    gradPage_->SetData(presets, marked);
    gradPage_->SetOwner([this](int pageId, int code) { Tell(pageId, code, code); });
    return true;
}

bool CPopupBrushSelectDlg::Open(QPoint screen, QWidget* owner, ArrayBrushParaBase* list, int index) {
    if (!Place(screen, owner)) return false;
    page_ = NewPage();
    if (!page_) return false;
    page_->SetData(list, index);
    page_->SetOwner([this](int pageId, int code, int chosen) { Tell(pageId, code, chosen); });
    // CreateInRect must answer 1 for the popup to count as opened.
    return page_->CreateInRect(this, 0, 0, 177, 110) == 1;
}

CBrushListPage* CPopupBrushSelectDlg::NewPage() { return new CBrushSubDlg(this); }

CBrushListPage* CPopupLineSelectDlg::NewPage() { return new CLineSubDlg(this); }

std::optional<int> RunColourPopup(QWidget* owner, QPoint screen, const std::vector<PaletteColorEntry>& colours,
                                  LastChoiceIndex marked) {
    // A QPointer is used because the popup deletes itself when it closes.
    QPointer<CPopupColorSelectDlg> popup = new CPopupColorSelectDlg;
    if (!popup->Open(screen, owner, colours, marked)) {
        // Open failed, so the popup was never shown and must be deleted here.
        delete popup.data();
        return std::nullopt;
    }
    std::optional<int> chosen;
    QEventLoop loop;
    // Only a report from the colour page sets the answer. Any report closes the popup, which then
    // deletes itself.
    popup->SetReceiver([&chosen, popup](int pageId, int code, int) {
        if (pageId == CColorSubDlg::kPageId) chosen = code;
        if (popup) popup->close();
    });
    // Destruction ends the loop both after a choice and after a click outside, where no report
    // arrives.
    QObject::connect(popup, &QObject::destroyed, &loop, &QEventLoop::quit);
    popup->Popup();
    // Skips the loop when the popup is already gone, since its destroyed signal could no longer
    // arrive.
    if (popup) loop.exec();
    return chosen;
}

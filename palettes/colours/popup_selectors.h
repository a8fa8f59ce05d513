#pragma once
// The palette's popups: small frameless windows under a button that hold
// one or two list pages. A click on an entry reports to the receiver (page
// id, code, index); a click outside closes the popup without a choice, and
// a closed popup deletes itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "palettes/bar/palette_state.h"

class ArrayBrushParaBase;
class CColorSubDlg;
class CGradSubDlg;
class CBrushListPage;

class CPopupSelectBase : public QWidget {
public:
    using Receiver = std::function<void(int pageId, int code, int index)>;
    // Set before Open: where the pages report.
    void SetReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    // Shows the popup; the 100 ms hover timer of the pages' own popups
    // keeps running, Qt routes a click outside to closing.
    void Popup();

protected:
    explicit CPopupSelectBase(QSize size);
    // Owned by the owner's window, upper left corner at the screen point;
    // false without an owner.
    bool Place(QPoint screen, QWidget* owner);
    void Tell(int pageId, int code, int index) {
        if (receiver_) receiver_(pageId, code, index);
    }

private:
    Receiver receiver_;
};

class CPopupColorSelectDlg : public CPopupSelectBase {
public:
    CPopupColorSelectDlg() : CPopupColorSelectDlg(QSize(248, 215)) {}
    // The colour page on the list; an index outside the list (a gradation
    // code included) marks nothing. False when a part cannot be made.
    bool Open(QPoint screen, QWidget* owner, const std::vector<PaletteColorEntry>& colours, LastChoiceIndex index);
    CColorSubDlg* ColourPage() const { return colourPage_; }

protected:
    explicit CPopupColorSelectDlg(QSize size) : CPopupSelectBase(size) {}
    // The page in its rectangle; a derived popup may refuse (false).
    virtual bool MakeColourPage(const QRect& rect, const std::vector<PaletteColorEntry>& colours, int marked);

    CColorSubDlg* colourPage_ = nullptr;
};

class CPopupColorSelectDlg2 : public CPopupColorSelectDlg {
public:
    CPopupColorSelectDlg2() : CPopupColorSelectDlg(QSize(480, 215)) {}
    // 0 and above marks that colour, -1 nothing, kLastChoicePreset + n the
    // preset n; anything outside the lists marks nothing.
    bool Open(QPoint screen, QWidget* owner, const std::vector<PaletteColorEntry>& colours,
              const std::vector<VQ::VemoGrad>& presets, LastChoiceIndex index);
    CGradSubDlg* GradPage() const { return gradPage_; }

protected:
    virtual bool MakeGradPage(const QRect& rect, const std::vector<VQ::VemoGrad>& presets, int marked);

    CGradSubDlg* gradPage_ = nullptr;
};

class CPopupBrushSelectDlg : public CPopupSelectBase {
public:
    CPopupBrushSelectDlg() : CPopupSelectBase(QSize(177, 110)) {}
    bool Open(QPoint screen, QWidget* owner, ArrayBrushParaBase* list, int index);
    CBrushListPage* Page() const { return page_; }

protected:
    virtual CBrushListPage* NewPage();

    CBrushListPage* page_ = nullptr;
};

class CPopupLineSelectDlg : public CPopupBrushSelectDlg {
protected:
    CBrushListPage* NewPage() override;
};

// The colour index a popup marks for a last choice: -1 unless it lies in
// the list.
int MarkedColour(LastChoiceIndex index, std::size_t count);
// The preset index a last choice marks: -1 unless it is a preset code whose
// preset is in the list.
int MarkedPreset(LastChoiceIndex index, std::size_t count);

// The colour popup on a list, run until the user chooses or clicks outside:
// the chosen index, -1 for "新規に色を作成する", nothing for a click outside
// or a popup that could not be made (it is destroyed at once).
std::optional<int> RunColourPopup(QWidget* owner, QPoint screen, const std::vector<PaletteColorEntry>& colours,
                                  LastChoiceIndex marked = -1);

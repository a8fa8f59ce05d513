#pragma once
// The palette pane of the tool column (133): the current colour with its
// front and back swatches, black and white, the colour and brush popups
// with the brush or line preview, and the opacity. Every choice goes into
// the command bar's colour and brush records and rebuilds the tool.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/color_values.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "engine/tools/pinsel.h"
#include "palettes/records/brush_data.h"

class CBrushViewFrame;
class CCmdButton;
class CCommandBar;
class CLineViewFrame;
class CPopupBrushSelectDlg;
class CPopupColorSelectDlg;
class CPopupSelectBase;
class CcColorFrame;
class DataCmdParaBase;
class FCustomSimpleSlider2;
class PaletteTextRow;
class QFrame;
class QLabel;
class QLineEdit;
struct SliderNotifyRecord;
namespace VQ {
class VemoGrad;
}
namespace VQ::FStroke {
class AttrColor;
class AttributeSummary;
}  // namespace VQ::FStroke

// Where the pane reaches the selection it changes: the engine whose vector
// layer holds it, the label that takes the undo step, and the document to
// mark as changed.
struct PaletteSelectionHost {
    std::function<VQ::Pinsel*()> engine;
    std::function<VQ::Pinsel::Owner()> label;
    std::function<void()> changed;
};

// Set while the user types into the opacity edit: the selection does not
// overwrite the figures then.
bool PaletteOpacityTyping();

class CPaletteWnd : public CCmdWndBase {
public:
    static constexpr int kDialogId = 133;
    enum Control {
        kCurrentSwatch = 1047, kFrontSwatch = 1048, kBackSwatch = 1049, kBrushPreview = 1050, kBlackWhite = 1051,
        kLinePreview = 1052, kColourButton = 1084, kBrushButton = 1085, kOpacityEdit = 1131, kOpacityFigure = 1132,
        kOpacitySlider = 1150, kOpacityLabel = 1151, kPercent = 1122, kSeparator = 1127,
    };

    explicit CPaletteWnd(CCommandBar* bar, QWidget* parent = nullptr);
    ~CPaletteWnd() override;

    void InitValues();
    void ShowControls(int mode, DataCmdParaBase* record);
    void SetTool(int mode, DataCmdParaBase* record);
    void SetOpacityDisplay(int tool, int opacity);
    // Target 1084: the current colour; 1074-1077 the text decorations.
    void ApplyColor(int target, const VQ::WRGBColor& colour);
    // Targets 1074-1077: a gradation preset for a text decoration.
    void ApplyGradation(int target, const VQ::VemoGrad& preset);
    // The text decorations of the previews, for a new text.
    void FillTextStyle(VQ::FStroke::AttributeSummary& summary) const;
    // A new picture frame's colour attribute.
    void FillColorAttribute(VQ::FStroke::AttrColor& attribute) const;
    // The selection's colour, opacity and line width, or its texts' decorations.
    void RefreshFromSelection();
    // The lists, choices and colours back to their defaults.
    void Reset();
    // The soft brush and line lists taken again from the palette state, once
    // the stored block has replaced it.
    void ReloadLists();
    // What the popups' pages report: page id, code, index.
    void OnNotify(int pageId, int code, int index);

    int ActiveSwatch() const { return activeSwatch_; }
    VQ::WRGBColor CurrentColour() const { return current_; }
    VQ::WRGBColor FrontColour() const { return front_; }
    VQ::WRGBColor BackColour() const { return back_; }
    CcColorFrame* Swatch(int id) const;
    CCmdButton* Button(int id) const;
    CBrushViewFrame* BrushPreview() const { return brushPreview_; }
    CLineViewFrame* LinePreview() const { return linePreview_; }
    FCustomSimpleSlider2* OpacitySlider() const { return slider_; }
    QLineEdit* OpacityEdit() const { return opacityEdit_; }
    QLabel* OpacityFigure() const { return opacityFigure_; }
    // Defined where the popups' classes are complete, so that any file may
    // include this header.
    CPopupColorSelectDlg* ColourPopup() const;
    CPopupBrushSelectDlg* BrushPopup() const;
    CPopupBrushSelectDlg* LinePopup() const;
    ArrayBrushParaSoft& SoftBrushes() { return softBrushes_; }
    ArrayBrushParaLine& Lines() { return lines_; }
    PaletteTextRow* TextRow() const { return textRow_.get(); }

    PaletteSelectionHost selectionHost;

    // The whole pane answers the help of its dialog.
    std::uint32_t HelpHitTest(const QPoint& local) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text layer's row works on the pane's popups and records.
    friend class PaletteTextRow;

    void Build();
    int Mode() const;
    void Rebuild();
    void OnBlackWhite();
    void OnSwatch(int id);
    void OpenColourPopup();
    void OpenBrushPopup();
    bool ShowPopup(CPopupSelectBase* popup, bool opened);
    void ChoseColour(int code);
    void ChoseBrush(int code, int index);
    void ChoseLine(int code, int index);
    void ShowBrush(int size, int hardness);
    void ShowLine(int width);
    void SliderNotified(const SliderNotifyRecord& record);
    void OpacityTyped();
    void ShowPercent(int percent);
    void StoreLists() const;
    int ColourTarget() const;
    // The shape layer's selected figures: their colour, opacity (0-1) or
    // line width, one undo step; false when nothing was changed.
    enum class Figures { Colour, Opacity, Width };
    VQ::Pinsel* SelectionEngine() const;
    bool ChangeSelectedFigures(Figures what, const VQ::WRGBColor& colour, float value);
    // A colour read from the selection: the current colour, the active
    // swatch and the colour record.
    void ShowSelectionColour(const VQ::WRGBColor& colour);

    CCommandBar* bar_;
    CCmdButton* blackWhite_ = nullptr;
    CcColorFrame* currentSwatch_ = nullptr;
    CcColorFrame* frontSwatch_ = nullptr;
    CcColorFrame* backSwatch_ = nullptr;
    CBrushViewFrame* brushPreview_ = nullptr;
    CLineViewFrame* linePreview_ = nullptr;
    CCmdButton* colourButton_ = nullptr;
    CCmdButton* brushButton_ = nullptr;
    QFrame* separator_ = nullptr;
    QLabel* opacityLabel_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* opacityFigure_ = nullptr;
    QLineEdit* opacityEdit_ = nullptr;
    FCustomSimpleSlider2* slider_ = nullptr;
    VQ::WRGBColor current_, front_, back_;
    int activeSwatch_ = kFrontSwatch;
    int mode_ = -1;
    DataCmdParaBase* record_ = nullptr;
    bool updating_ = false;
    QPointer<CPopupColorSelectDlg> colourPopup_;
    int colourTarget_ = kColourButton;
    QPointer<CPopupBrushSelectDlg> brushPopup_;
    QPointer<CPopupBrushSelectDlg> linePopup_;
    ArrayBrushParaSoft softBrushes_;
    ArrayBrushParaLine lines_;
    std::unique_ptr<PaletteTextRow> textRow_;
};

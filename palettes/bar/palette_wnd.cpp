/*
 * Holds the command bar's palette pane: a colour button with current, front and back swatches, a
 * black-and-white button, a brush button with brush or line preview, an opacity slider with figure
 * and edit, and the text row, which PaletteTextRow runs. Which controls show follows the mode:
 * 1590 and 1591 the brush, 1592 the line, 1593 only the text row. A button opens a popup whose
 * notifications reach OnNotify, which closes it and hands the choice to the colour, brush or line
 * handlers or to the text row. Each handler writes to the bar's current colour or brush record,
 * calls Rebuild, and in mode 1592 also changes the selected figures through selectionHost. Lists
 * and remembered choices live in ThePaletteState; updating_ keeps the pane's own control changes
 * from being taken back as user input.
 */
#include "palettes/bar/palette_wnd.h"

#include <QEvent>
#include <QFrame>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/vector/fstroke_attr.h"
#include "generators/selected_figure_colour.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_choices.h"
#include "palettes/bar/palette_text_row.h"
#include "palettes/bar/palette_state.h"
#include "palettes/colours/brush_lists.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/colours/popup_selectors.h"
#include "palettes/palette_texts.h"
#include "ui/colour_choice.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_slider.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/qt_text.h"
#include "ui/ui_fonts.h"

namespace palette_wnd {

// A flag for the whole program: set while the opacity edit is being typed in, cleared on focus-out
// and by SetTool, and read by RefreshFromSelection so a selection change does not overwrite the
// figures being typed.
bool& OpacityTypingFlag() {
    static bool typing = false;
    return typing;
}

// The figure shown for an opacity of 0 to 65535, to the nearest percent
// (50 % stored as 32767 or 32768 shows 50 again).
int OpacityPercent(int opacity) { return (opacity * 100 + 32767) / 65535; }

// Wider than any line the lists offer; a figure's width is held to it.
constexpr int kMaxShownLineWidth = 10000;

// The starting front and back colours, also what the black-and-white button restores.
const VQ::WRGBColor kBlack(0, 0, 0);
const VQ::WRGBColor kWhite(65535, 65535, 65535);

// The colour of a plain paint source; none for a gradation.
std::optional<VQ::WRGBColor> PlainColourOf(const VQ::FStroke::Cat* paint) {
    // Only a plain colour paint in RGB mode yields a colour; a null paint, another kind of paint
    // or another colour mode gives none.
    const auto* plain = dynamic_cast<const VQ::FStroke::CatColor*>(paint);
    if (!plain || plain->mode != VQ::ColorModeRGB) return std::nullopt;
    return VQ::WRGBColor(plain->rgb.red, plain->rgb.green, plain->rgb.blue);
}

}  // namespace palette_wnd

// Lets code outside this file read the typing flag.
bool PaletteOpacityTyping() { return palette_wnd::OpacityTypingFlag(); }

// The lists are filled from the shared state before the controls are built, and the destructor
// stores them back.
CPaletteWnd::CPaletteWnd(CCommandBar* bar, QWidget* parent) : CCmdWndBase(kDialogId, parent), bar_(bar) {
    ReloadLists();
    Build();
    textRow_ = std::make_unique<PaletteTextRow>(this);
    InitValues();
}

// The edit's connections and the slider's handler are dropped first, because the child widgets are
// destroyed after this body runs and their notifications must not call into the pane then.
CPaletteWnd::~CPaletteWnd() {
    opacityEdit_->disconnect(this);
    slider_->SetNotifyHandler(nullptr);
    StoreLists();
}

void CPaletteWnd::ReloadLists() {
    const PaletteState& state = ThePaletteState();
    FillSoftBrushList(state.softBrushes, state.selectedSoftBrush, softBrushes_);
    FillLineList(state.lines, state.selectedLine, lines_);
}

// GetCurrent can report no selection as a negative number; such a selection is stored as 0.
void CPaletteWnd::StoreLists() const {
    PaletteState& state = ThePaletteState();
    state.softBrushes = SoftBrushesOf(softBrushes_);
    state.lines = LineWidthsOf(lines_);
    state.selectedSoftBrush = std::max(0, softBrushes_.GetCurrent());
    state.selectedLine = std::max(0, lines_.GetCurrent());
}

// Makes the pane's controls at fixed pixel rectangles, each named by its id number.
void CPaletteWnd::Build() {
    const auto button = [this](int id, QRect at) {
        auto* b = new CCmdButton(this);
        b->setObjectName(QString::number(id));
        b->setGeometry(at);
        b->SetBitmapId(id);
        b->SetEnableSelect(false);
        return b;
    };
    const auto swatch = [this](int id, QRect at) {
        auto* s = new CcColorFrame(this);
        s->setObjectName(QString::number(id));
        s->setGeometry(at);
        return s;
    };
    colourButton_ = button(kColourButton, QRect(1, 2, 32, 36));
    currentSwatch_ = swatch(kCurrentSwatch, QRect(35, 2, 36, 36));
    backSwatch_ = swatch(kBackSwatch, QRect(90, 15, 22, 23));
    frontSwatch_ = swatch(kFrontSwatch, QRect(76, 2, 22, 23));
    // The front and back swatches overlap, the back one at (90, 15) under part of the front one at
    // (76, 2); whichever was raised last draws on top, and their clicks reach eventFilter.
    for (CcColorFrame* s : {frontSwatch_, backSwatch_}) s->installEventFilter(this);
    blackWhite_ = button(kBlackWhite, QRect(100, 2, 12, 12));
    brushButton_ = button(kBrushButton, QRect(115, 2, 32, 36));
    brushPreview_ = new CBrushViewFrame(this);
    brushPreview_->setObjectName(QString::number(kBrushPreview));
    brushPreview_->setGeometry(149, 2, 36, 36);
    linePreview_ = new CLineViewFrame(this);
    linePreview_->setObjectName(QString::number(kLinePreview));
    // The brush and line previews share one rectangle; ShowControls never shows both in the same
    // mode.
    linePreview_->setGeometry(149, 2, 36, 36);
    separator_ = new QFrame(this);
    separator_->setObjectName(QString::number(kSeparator));
    separator_->setFrameShape(QFrame::HLine);
    separator_->setFrameShadow(QFrame::Sunken);
    separator_->setGeometry(0, 40, 186, 2);
    const auto label = [this](int id, const QString& text, QRect at) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::number(id));
        l->setGeometry(at);
        l->setFont(UiFontProportional());
        return l;
    };
    opacityLabel_ = label(kOpacityLabel, UiText(VQ::Texts::PaletteOpacity), QRect(1, 44, 49, 12));
    opacityFigure_ = label(kOpacityFigure, QString(), QRect(100, 44, 19, 12));
    opacityFigure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // "100" fits the figure's 19 pixels whatever the font's digits.
    QFont figureFont = opacityFigure_->font();
    // The shrinking stops at 5 points so a font whose digits never fit cannot loop forever; a font
    // sized in pixels reports -1 points and is left as it is.
    while (QFontMetrics(figureFont).horizontalAdvance(QStringLiteral("100")) > 19 && figureFont.pointSizeF() > 5)
        figureFont.setPointSizeF(figureFont.pointSizeF() - 0.5);
    opacityFigure_->setFont(figureFont);
    percent_ = label(kPercent, UiText(VQ::Texts::BrushPercent), QRect(125, 44, 14, 12));
    opacityEdit_ = new QLineEdit(this);
    opacityEdit_->setObjectName(QString::number(kOpacityEdit));
    opacityEdit_->setGeometry(157, 45, 27, 18);
    opacityEdit_->setFont(UiFontProportional());
    // The validator lets a minus sign and up to three digits through while typing; values outside
    // 0 to 100 are clamped when used and rewritten on focus-out.
    opacityEdit_->setValidator(new QIntValidator(-999, 999, opacityEdit_));
    opacityEdit_->installEventFilter(this);
    slider_ = new FCustomSimpleSlider2(this);
    slider_->setObjectName(QString::number(kOpacitySlider));
    slider_->SetControlId(kOpacitySlider);
    slider_->setGeometry(1, 56, 148, 11);
    // The destructor clears this handler again.
    slider_->SetNotifyHandler([this](const SliderNotifyRecord& r) { SliderNotified(r); });

    connect(blackWhite_, &QAbstractButton::clicked, this, [this] { OnBlackWhite(); });
    connect(colourButton_, &QAbstractButton::clicked, this, [this] { OpenColourPopup(); });
    connect(brushButton_, &QAbstractButton::clicked, this, [this] { OpenBrushPopup(); });
    connect(opacityEdit_, &QLineEdit::textChanged, this, [this] { OpacityTyped(); });
}

// Under updating_ the slider gets the range 1 to 65535 with its thumb at 65535 and the figures
// show 100, without the slider's notifications acting on it. The front swatch starts black and
// active and is raised above the white back one.
void CPaletteWnd::InitValues() {
    updating_ = true;
    slider_->SetRange(1, 65535);
    slider_->SetThumbValue(0, 65535);
    ShowPercent(100);
    updating_ = false;
    current_ = front_ = palette_wnd::kBlack;
    back_ = palette_wnd::kWhite;
    currentSwatch_->SetColor(current_);
    frontSwatch_->SetColor(front_);
    backSwatch_->SetColor(back_);
    activeSwatch_ = kFrontSwatch;
    frontSwatch_->raise();
}

// Without a bar, the mode last given to ShowControls is used.
int CPaletteWnd::Mode() const { return bar_ ? bar_->Mode() : mode_; }

// Tells the bar, when it has a tool-change callback, that the tool's values changed.
void CPaletteWnd::Rebuild() {
    if (bar_ && bar_->onToolChanged) bar_->onToolChanged();
}

CcColorFrame* CPaletteWnd::Swatch(int id) const {
    return id == kCurrentSwatch ? currentSwatch_ : id == kFrontSwatch ? frontSwatch_ : id == kBackSwatch ? backSwatch_ : nullptr;
}

CPopupColorSelectDlg* CPaletteWnd::ColourPopup() const { return colourPopup_; }
CPopupBrushSelectDlg* CPaletteWnd::BrushPopup() const { return brushPopup_; }
CPopupBrushSelectDlg* CPaletteWnd::LinePopup() const { return linePopup_; }

CCmdButton* CPaletteWnd::Button(int id) const {
    return id == kBlackWhite ? blackWhite_ : id == kColourButton ? colourButton_ : id == kBrushButton ? brushButton_ : nullptr;
}

// Mode 1593 hides every shared control; any other mode shows them and hides the text row.
void CPaletteWnd::ShowControls(int mode, DataCmdParaBase* record) {
    record_ = record;
    mode_ = mode;
    const bool colours = mode != 1593;
    for (QWidget* w : std::initializer_list<QWidget*>{separator_, blackWhite_, currentSwatch_, frontSwatch_, backSwatch_,
                                                       colourButton_, brushButton_, opacityLabel_, percent_,
                                                       opacityFigure_, opacityEdit_, slider_})
        w->setVisible(colours);
    brushPreview_->setVisible(mode == 1590 || mode == 1591);
    linePreview_->setVisible(mode == 1592);
    textRow_->SetVisible(mode == 1593);
}

// Clears the typing flag, then shows the bar's current line or soft brush size in the matching
// preview. Only modes 1590 to 1592 with a current colour record go on to copy that record's colour
// into the current and active swatches and its opacity into the slider and figures.
void CPaletteWnd::SetTool(int mode, DataCmdParaBase* record) {
    ShowControls(mode, record);
    palette_wnd::OpacityTypingFlag() = false;
    if (!bar_) return;
    if (mode == 1592) {
        if (auto* line = dynamic_cast<DataBrushParaLine*>(bar_->CurrentBrush()))
            linePreview_->SetSize(static_cast<float>(line->GetSize()));
    } else if (mode == 1590 || mode == 1591) {
        if (auto* brush = dynamic_cast<DataBrushParaSoft*>(bar_->CurrentBrush()))
            brushPreview_->SetSize(static_cast<float>(brush->GetSize()));
    }
    if (mode < 1590 || mode > 1592 || !bar_->CurrentColour()) return;
    DataColorParaBase* colour = bar_->CurrentColour();
    current_ = colour->GetDrawRGB();
    currentSwatch_->SetColor(current_);
    (activeSwatch_ == kFrontSwatch ? front_ : back_) = current_;
    Swatch(activeSwatch_)->SetColor(current_);
    SetOpacityDisplay(0, colour->GetOpacity());
}

// The slider and both figures are set under updating_, so their own notifications do not write the
// opacity back to the record.
void CPaletteWnd::SetOpacityDisplay(int, int opacity) {
    updating_ = true;
    slider_->SetThumbValue(0, opacity);
    ShowPercent(palette_wnd::OpacityPercent(opacity));
    updating_ = false;
}

// The flag is restored rather than cleared because callers such as InitValues and
// SetOpacityDisplay set it around their own changes; setting the edit's text fires OpacityTyped,
// which must return early.
void CPaletteWnd::ShowPercent(int percent) {
    const bool was = updating_;
    updating_ = true;
    opacityFigure_->setText(QString::number(percent));
    opacityEdit_->setText(QString::number(percent));
    updating_ = was;
}

// Any target but the colour button belongs to the text row. The colour button's colour goes to the
// current and active swatches and the bar's colour record, and in mode 1592 also to the selected
// figures.
void CPaletteWnd::ApplyColor(int target, const VQ::WRGBColor& colour) {
    if (target != kColourButton) {
        textRow_->ApplyColor(target, colour);
        return;
    }
    currentSwatch_->SetColor(colour);
    current_ = colour;
    (activeSwatch_ == kFrontSwatch ? front_ : back_) = colour;
    Swatch(activeSwatch_)->SetColor(colour);
    if (DataColorParaBase* record = bar_ ? bar_->CurrentColour() : nullptr) {
        record->SetDrawColor(StoredColour::Rgb(colour.red, colour.green, colour.blue));
        record->Rebuild();
    }
    Rebuild();
    if (Mode() == 1592) ChangeSelectedFigures(Figures::Colour, colour, 0);
}

void CPaletteWnd::ApplyGradation(int target, const VQ::VemoGrad& preset) { textRow_->ApplyGradation(target, preset); }

void CPaletteWnd::FillTextStyle(VQ::FStroke::AttributeSummary& summary) const { textRow_->FillTextStyle(summary); }

// The colour is the current swatch's fill, or opaque black without one; each half-width is half
// the line preview's width, so a width of 6 gives 3 and 3. The typed opacity is clamped to 0 to
// 100 and scaled, so 85 gives 0.85, and only the opacity bit is marked as changed.
void CPaletteWnd::FillColorAttribute(VQ::FStroke::AttrColor& attribute) const {
    const CColorBase::Rgba16 c =
        currentSwatch_->Fill() ? currentSwatch_->Fill()->GetColor() : CColorBase::Rgba16{0, 0, 0, 65535};
    attribute.SetLine(new VQ::FStroke::CatColor(VQ::FColor(VQ::WRGBColor(c[0], c[1], c[2]))));
    attribute.firstHalfWidth = attribute.secondHalfWidth = linePreview_->GetWidth() * 0.5f;
    attribute.opacity = static_cast<float>(std::clamp(opacityEdit_->text().toInt(), 0, 100)) * 0.01f;
    attribute.changeMask = VQ::FStroke::AttrColor::MaskOpacity;
}

// Without a host hook there is no engine, and selected figures are left alone.
VQ::Pinsel* CPaletteWnd::SelectionEngine() const { return selectionHost.engine ? selectionHost.engine() : nullptr; }

// Returns false without an engine; the host's changed callback runs only when the figures really
// changed.
bool CPaletteWnd::ChangeSelectedFigures(Figures what, const VQ::WRGBColor& colour, float value) {
    VQ::Pinsel* engine = SelectionEngine();
    if (!engine) return false;
    const VQ::Pinsel::Owner label = selectionHost.label ? selectionHost.label() : nullptr;
    bool changed = false;
    switch (what) {
        case Figures::Colour: changed = selected_figure::SetSelectedFigureColour(*engine, label, colour); break;
        case Figures::Opacity: changed = selected_figure::SetSelectedFigureOpacity(*engine, label, value); break;
        case Figures::Width: changed = selected_figure::SetSelectedFigureWidth(*engine, label, value); break;
    }
    if (changed && selectionHost.changed) selectionHost.changed();
    return changed;
}

// Does what the colour button's path does, but without Rebuild and without writing to the selected
// figures, since the colour was read from them.
void CPaletteWnd::ShowSelectionColour(const VQ::WRGBColor& colour) {
    current_ = colour;
    currentSwatch_->SetColor(colour);
    (activeSwatch_ == kFrontSwatch ? front_ : back_) = colour;
    Swatch(activeSwatch_)->SetColor(colour);
    if (DataColorParaBase* record = bar_ ? bar_->CurrentColour() : nullptr) {
        record->SetDrawColor(StoredColour::Rgb(colour.red, colour.green, colour.blue));
        record->Rebuild();
    }
}

// Only mode 1592 reads the selected figures; when there is nothing shared to read, the text row
// refreshes instead, and only while the mode last shown is 1593.
void CPaletteWnd::RefreshFromSelection() {
    VQ::Pinsel* engine = Mode() == 1592 ? SelectionEngine() : nullptr;
    const std::unique_ptr<VQ::FStroke::AttrColor> shared =
        engine ? selected_figure::ReadSelectedFigureColour(*engine) : nullptr;
    if (!shared) {
        if (mode_ == 1593) textRow_->RefreshFromSelection();
        return;
    }
    DataColorParaBase* record = bar_ ? bar_->CurrentColour() : nullptr;
    // The figures come from files: a value out of range is held to it.
    if ((shared->changeMask & VQ::FStroke::AttrColor::MaskOpacity) && std::isfinite(shared->opacity)) {
        // An opacity of 0.5 becomes 32767.5, rounded to 32768, which the figures show as (32768 *
        // 100 + 32767) / 65535 = 50; a value of 1.5 is held to 1.0 and gives 65535.
        const double opacity = std::clamp(static_cast<double>(shared->opacity), 0.0, 1.0) * 65535.0;
        // What the user is typing stays in the figures.
        if (!PaletteOpacityTyping()) SetOpacityDisplay(0, static_cast<int>(std::lround(opacity)));
        if (record) record->SetOpacity(static_cast<int>(std::lround(opacity)));
    }
    // The fill wins over the line when the figures have both.
    if (const auto line = palette_wnd::PlainColourOf(shared->line)) ShowSelectionColour(*line);
    if (const auto fill = palette_wnd::PlainColourOf(shared->fill)) ShowSelectionColour(*fill);
    // The two half-widths add up to the line width; a width that is not finite is skipped, and any
    // other is held to 0 to 10000 before it reaches the preview and the brush record.
    const float width = shared->firstHalfWidth + shared->secondHalfWidth;
    if (shared->line && std::isfinite(width)) {
        const float held = std::clamp(width, 0.0f, static_cast<float>(palette_wnd::kMaxShownLineWidth));
        linePreview_->SetSize(held);
        if (auto* line = bar_ ? dynamic_cast<DataBrushParaLine*>(bar_->CurrentBrush()) : nullptr)
            line->SetSize(static_cast<int>(held));
    }
    Rebuild();
}

// Every point of the pane gives the same help id, the window help base plus the dialog id.
std::uint32_t CPaletteWnd::HelpHitTest(const QPoint&) const {
    return help_route::kWindowHelpBase + static_cast<std::uint32_t>(kDialogId);
}

// The current colour is always black: the active swatch gets black and the other white, so with
// the back swatch active the back becomes black and the front white, while the record's draw
// colour is set black and its second colour white.
void CPaletteWnd::OnBlackWhite() {
    current_ = palette_wnd::kBlack;
    const bool frontActive = activeSwatch_ == kFrontSwatch;
    front_ = frontActive ? palette_wnd::kBlack : palette_wnd::kWhite;
    back_ = frontActive ? palette_wnd::kWhite : palette_wnd::kBlack;
    currentSwatch_->SetColor(current_);
    frontSwatch_->SetColor(front_);
    backSwatch_->SetColor(back_);
    if (DataColorParaBase* record = bar_ ? bar_->CurrentColour() : nullptr) {
        record->SetDrawColor(StoredColour::Rgb(0, 0, 0));
        record->SetSecondColor(StoredColour::Rgb(65535, 65535, 65535));
        record->Rebuild();
    }
    Rebuild();
    if (Mode() == 1592) ChangeSelectedFigures(Figures::Colour, palette_wnd::kBlack, 0);
}

// Clicking the already active swatch does nothing. Otherwise it is raised above the other, its
// colour becomes current and the record's draw colour, and the other swatch's colour becomes the
// record's second colour.
void CPaletteWnd::OnSwatch(int id) {
    if (id == activeSwatch_) return;
    activeSwatch_ = id;
    Swatch(id)->raise();
    current_ = id == kFrontSwatch ? front_ : back_;
    const VQ::WRGBColor other = id == kFrontSwatch ? back_ : front_;
    currentSwatch_->SetColor(current_);
    if (DataColorParaBase* record = bar_ ? bar_->CurrentColour() : nullptr) {
        record->SetDrawColor(StoredColour::Rgb(current_.red, current_.green, current_.blue));
        record->SetSecondColor(StoredColour::Rgb(other.red, other.green, other.blue));
        record->Rebuild();
    }
    Rebuild();
    if (Mode() == 1592) ChangeSelectedFigures(Figures::Colour, current_, 0);
}

// The colour button remembers its choice in a separate slot while in mode 1592.
int CPaletteWnd::ColourTarget() const {
    return Mode() == 1592 ? PaletteState::ColourButtonShapes : PaletteState::ColourButton;
}

// The pane takes the popup: one that failed to open is deleted, and one that opened sends every
// notification to OnNotify.
bool CPaletteWnd::ShowPopup(CPopupSelectBase* popup, bool opened) {
    // A popup that could not be made is destroyed and forgotten; the pane
    // stays as it was.
    if (!opened) {
        delete popup;
        return false;
    }
    popup->SetReceiver([this](int pageId, int code, int index) { OnNotify(pageId, code, index); });
    popup->Popup();
    return true;
}

// The popup opens below the button and marks the entry ColourMark finds from the remembered choice
// and the current colour; colourTarget_ then routes the colour page's answer to ChoseColour rather
// than to the text row.
void CPaletteWnd::OpenColourPopup() {
    const PaletteState& state = ThePaletteState();
    const LastChoiceIndex mark =
        ColourMark(state.lastChoice[static_cast<std::size_t>(ColourTarget())], state.colours, current_.red,
                   current_.green, current_.blue);
    auto* popup = new CPopupColorSelectDlg;
    const QPoint at = colourButton_->mapToGlobal(QPoint(0, colourButton_->height()));
    if (ShowPopup(popup, popup->Open(at, this, state.colours, mark))) {
        colourPopup_ = popup;
        colourTarget_ = kColourButton;
    }
}

// Text mode has no brush popup; mode 1592 shows the line list, the other modes the soft brush
// list.
void CPaletteWnd::OpenBrushPopup() {
    const int mode = Mode();
    if (mode == 1593) return;
    const QPoint at = brushButton_->mapToGlobal(QPoint(0, brushButton_->height()));
    if (mode == 1592) {
        auto* popup = new CPopupLineSelectDlg;
        if (ShowPopup(popup, popup->Open(at, this, &lines_, lines_.GetCurrent()))) linePopup_ = popup;
        return;
    }
    auto* popup = new CPopupBrushSelectDlg;
    if (ShowPopup(popup, popup->Open(at, this, &softBrushes_, softBrushes_.GetCurrent()))) brushPopup_ = popup;
}

// Notifications are ignored while updating_ is set. A page's popup is closed and forgotten before
// its choice is acted on. The colour page answers the colour button or the text row target; the
// gradation page answers only the text row; page ids 1078 to 1081 are preview clicks.
void CPaletteWnd::OnNotify(int pageId, int code, int index) {
    if (updating_) return;
    const auto forget = [](auto& popup) {
        if (popup) popup->close();
        popup = nullptr;
    };
    if (pageId == CColorSubDlg::kPageId || pageId == CGradSubDlg::kPageId) forget(colourPopup_);
    if (pageId == CBrushSubDlg::kPageId) forget(brushPopup_);
    if (pageId == CLineSubDlg::kPageId) forget(linePopup_);
    if (pageId == CColorSubDlg::kPageId) {
        if (colourTarget_ == kColourButton)
            ChoseColour(code);
        else
            textRow_->ChoseColour(colourTarget_, code);
    }
    if (pageId == CGradSubDlg::kPageId) textRow_->ChoseGradation(colourTarget_, code);
    if (pageId >= 1078 && pageId <= 1081) textRow_->PreviewClicked(pageId);
    if (pageId == CBrushSubDlg::kPageId) ChoseBrush(code, index);
    if (pageId == CLineSubDlg::kPageId) ChoseLine(code, index);
}

// A code of 0 or more picks that entry, and one past the list is ignored. A negative code runs the
// colour dialog on an opaque copy of the list, starting on the current colour with the entry
// ColourMark finds; cancel changes nothing.
void CPaletteWnd::ChoseColour(int code) {
    PaletteState& state = ThePaletteState();
    LastChoiceIndex& last = state.lastChoice[static_cast<std::size_t>(ColourTarget())];
    if (code >= 0) {
        if (static_cast<std::size_t>(code) >= state.colours.size()) return;
        last = code;
        const PaletteColorEntry& e = state.colours[static_cast<std::size_t>(code)];
        ApplyColor(colourTarget_, VQ::WRGBColor(e.red, e.green, e.blue));
        return;
    }
    std::vector<colour_choice::Colour> colours;
    for (const PaletteColorEntry& e : state.colours) colours.push_back({e.red, e.green, e.blue, 0xFFFF});
    colour_choice::Request request;
    request.parent = this;
    request.initial = {current_.red, current_.green, current_.blue, 0xFFFF};
    request.palette = &colours;
    request.initialIndex = ColourMark(last, state.colours, current_.red, current_.green, current_.blue);
    const std::optional<colour_choice::Colour> made = colour_choice::Choose(request);
    if (!made) return;
    // Only as many entries as both lists hold are copied back, so a dialog that grew or shrank its
    // copy cannot write past the state's list; each entry keeps its own spare value.
    for (std::size_t i = 0; i < colours.size() && i < state.colours.size(); ++i)
        state.colours[i] = {colours[i].red, colours[i].green, colours[i].blue, state.colours[i].spare};
    // The dialog's final index becomes the remembered choice when IsValidLastChoice accepts it,
    // otherwise -1.
    last = IsValidLastChoice(request.initialIndex) ? request.initialIndex : -1;
    ApplyColor(colourTarget_, VQ::WRGBColor(made->red, made->green, made->blue));
}

// Shows the size and hardness in the preview and, when the bar's current brush is a soft brush,
// writes them to it.
void CPaletteWnd::ShowBrush(int size, int hardness) {
    brushPreview_->SetSize(static_cast<float>(size));
    brushPreview_->SetHardness(static_cast<float>(hardness));
    if (auto* record = bar_ ? dynamic_cast<DataBrushParaSoft*>(bar_->CurrentBrush()) : nullptr) {
        record->SetSize(size);
        record->SetHardness(hardness);
    }
    Rebuild();
}

// A code of 0 picks the brush at index, ignored when that is not a soft brush. Any other code runs
// the new-brush dialog on a copy of the list, so cancel leaves the list and the preview as they
// were; OK replaces the list and selection with the dialog's.
void CPaletteWnd::ChoseBrush(int code, int index) {
    if (code == 0) {
        auto* brush = dynamic_cast<DataBrushParaSoft*>(softBrushes_.At(index));
        if (!brush) return;
        softBrushes_.SetCurrent(index);
        StoreLists();
        ShowBrush(brush->GetSize(), brush->GetHardness());
        return;
    }
    ArrayBrushParaSoft copy;
    FillSoftBrushList(SoftBrushesOf(softBrushes_), softBrushes_.GetCurrent(), copy);
    CNewBrushDlg dialog(this);
    dialog.SetList(&copy);
    dialog.SetSelected(softBrushes_.GetCurrent());
    dialog.SetDiameter(static_cast<int>(brushPreview_->Size()));
    dialog.SetDensity(static_cast<int>(brushPreview_->Hardness()));
    if (dialog.exec() != QDialog::Accepted) return;
    FillSoftBrushList(SoftBrushesOf(copy), dialog.Selected(), softBrushes_);
    StoreLists();
    ShowBrush(dialog.Diameter(), dialog.Density());
}

// The width also goes to the selected figures, which does nothing without a selection engine.
void CPaletteWnd::ShowLine(int width) {
    linePreview_->SetSize(static_cast<float>(width));
    if (auto* record = bar_ ? dynamic_cast<DataBrushParaLine*>(bar_->CurrentBrush()) : nullptr) record->SetSize(width);
    Rebuild();
    ChangeSelectedFigures(Figures::Width, {}, static_cast<float>(width));
}

// Works like ChoseBrush for the line list: code 0 picks an entry, any other code runs the new-line
// dialog on a copy.
void CPaletteWnd::ChoseLine(int code, int index) {
    if (code == 0) {
        auto* line = dynamic_cast<DataBrushParaLine*>(lines_.At(index));
        if (!line) return;
        lines_.SetCurrent(index);
        StoreLists();
        ShowLine(line->GetSize());
        return;
    }
    ArrayBrushParaLine copy;
    FillLineList(LineWidthsOf(lines_), lines_.GetCurrent(), copy);
    CNewLineDlg dialog(this);
    dialog.SetList(&copy);
    dialog.SetSelected(lines_.GetCurrent());
    dialog.SetWidth(static_cast<int>(linePreview_->GetWidth()));
    if (dialog.exec() != QDialog::Accepted) return;
    FillLineList(LineWidthsOf(copy), dialog.Selected(), lines_);
    StoreLists();
    ShowLine(dialog.Width());
}

// While dragging only the figures follow the thumb; at the end of a drag the opacity is written to
// the colour record, the bar is told, and in mode 1592 the figures get it as a fraction, so 32768
// gives about 0.5 and shows 50.
void CPaletteWnd::SliderNotified(const SliderNotifyRecord& record) {
    if (updating_) return;
    const int p = record.value[0];
    if (record.code == kSliderChanged) {
        slider_->update();
        ShowPercent(palette_wnd::OpacityPercent(p));
    } else if (record.code == kSliderDragEnd) {
        slider_->update();
        if (DataColorParaBase* colour = bar_ ? bar_->CurrentColour() : nullptr) colour->SetOpacity(p);
        Rebuild();
        if (Mode() == 1592) ChangeSelectedFigures(Figures::Opacity, {}, static_cast<float>(p) / 65535.0f);
        ShowPercent(palette_wnd::OpacityPercent(p));
        furniture::FocusFrame();
    }
}

// Any edit not made by the pane itself counts as typing. The figure is clamped to 0 to 100 and
// scaled with rounding, so 50 gives (50 * 65535 + 50) / 100 = 32768; the edit keeps what was typed
// while the figure and slider are set under updating_.
void CPaletteWnd::OpacityTyped() {
    if (updating_) return;
    palette_wnd::OpacityTypingFlag() = true;
    const int v = std::clamp(opacityEdit_->text().toInt(), 0, 100);
    if (DataColorParaBase* colour = bar_ ? bar_->CurrentColour() : nullptr) colour->SetOpacity((v * 65535 + 50) / 100);
    Rebuild();
    if (Mode() == 1592) ChangeSelectedFigures(Figures::Opacity, {}, static_cast<float>(v) * 0.01f);
    updating_ = true;
    opacityFigure_->setText(QString::number(v));
    slider_->SetThumbValue(0, (v * 65535 + 50) / 100);
    updating_ = false;
}

// The shared state is reset first so the lists reload from its defaults.
void CPaletteWnd::Reset() {
    PaletteState& state = ThePaletteState();
    state.Reset();
    ReloadLists();
    InitValues();
}

// A left release on the front or back swatch activates it and is consumed. On focus-out an opacity
// outside 0 to 100 is rewritten clamped under updating_, so OpacityTyped does not run again, and
// the typing flag is cleared.
bool CPaletteWnd::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == frontSwatch_ || watched == backSwatch_) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnSwatch(watched == frontSwatch_ ? kFrontSwatch : kBackSwatch);
        furniture::FocusFrame();
        return true;
    }
    if (watched == opacityEdit_ && event->type() == QEvent::FocusOut) {
        const int v = opacityEdit_->text().toInt();
        if (v < 0 || v > 100) {
            updating_ = true;
            opacityEdit_->setText(QString::number(std::clamp(v, 0, 100)));
            updating_ = false;
        }
        palette_wnd::OpacityTypingFlag() = false;
    }
    return CCmdWndBase::eventFilter(watched, event);
}

// The pane's ground is one flat colour.
void CPaletteWnd::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(193, 211, 225)); }

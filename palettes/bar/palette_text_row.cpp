/*
 * Runs the palette pane's row of four text decorations (text colour, shadow, edging, underline),
 * each a button above a preview. The text button opens the colour popup at once; the other three
 * open a menu of sizes, a custom dialog and their own colour popup. A choice is shown in its
 * preview, remembered per target in ThePaletteState's lastChoice, and then written to the selected
 * texts of the current label as one undo step through ChangeTexts. FillTextStyle turns the
 * previews into a style, and RefreshFromSelection reads a selection's style back into the
 * previews.
 */
#include "palettes/bar/palette_text_row.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <cmath>
#include <functional>
#include <memory>

#include "engine/core/paint_value.h"
#include "engine/vector/attribute_summary.h"
#include "generators/grad_definition.h"
#include "generators/selected_text_style.h"
#include "palettes/bar/palette_choices.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/decoration_dlgs.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/colours/popup_selectors.h"
#include "palettes/palette_texts.h"
#include "ui/colour_choice.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/gradation_editor_route.h"
#include "ui/qt_text.h"

namespace palette_text_row {

using VQ::FStroke::AttributeSummary;

// Only in this pane mode does ChangeTexts pass edits on to the texts.
constexpr int kTextMode = 1593;
// The style bits PreviewClicked reports as changed.
constexpr std::int32_t kDecorationBits =
    CharStyle::MaskColor | CharStyle::MaskUnderline | CharStyle::MaskEdge | CharStyle::MaskShadow;

// The preset index of a remembered gradation choice, -1 for anything else.
int PresetOf(LastChoiceIndex last) {
    // A non-negative value is a colour index and -1 is none. Other values count from
    // kLastChoicePreset in unsigned arithmetic: 0x80000002 gives 2, while -2 gives 0x7FFFFFFE,
    // which is past 48 and so -1.
    if (last >= 0 || last == -1) return -1;
    const std::uint32_t n = static_cast<std::uint32_t>(last) - 0x80000000u;
    return n < static_cast<std::uint32_t>(PaletteState::kPresets) ? static_cast<int>(n) : -1;
}

// Only the three decoration buttons have targets of their own; any other id, kTextButton included,
// falls to TextColour.
PaletteState::Target SlotOf(int target) {
    switch (target) {
        case PaletteTextRow::kShadowButton: return PaletteState::ShadowColour;
        case PaletteTextRow::kEdgingButton: return PaletteState::EdgingColour;
        case PaletteTextRow::kUnderlineButton: return PaletteState::UnderlineColour;
        default: return PaletteState::TextColour;
    }
}

// The gradation a preview shows, none for a colour or no fill.
const VQ::VemoGrad* ShownPreset(CColorBase* fill) {
    // A preset without a definition counts as no gradation.
    VQ::VemoGrad* preset = fill ? fill->GetPreset() : nullptr;
    return preset && preset->Definition() ? preset : nullptr;
}

bool SameGradation(const VQ::GradDefinition& a, const VQ::GradDefinition& b) {
    // Only kind, angle, param2 and the stops decide; no other field of a definition is compared.
    return a.kind == b.kind && a.angle == b.angle && a.param2 == b.param2 && a.stops.Equals(b.stops);
}

// The fourth channel is set to 0xFFFF, opaque.
ColorW16 W16(const VQ::WRGBColor& c) { return ColorW16{c.red, c.green, c.blue, 0xFFFF}; }

// A paint value read back from a text: its gradation, or an empty preset
// for data that holds none.
void ShowFill(CcDecorationFrame& preview, const VQ::PaintValue* paint, const ColorW16& colour) {
    if (paint) {
        const VQ::VemoGrad preset = VQ::VemoGrad::FromPaintValue(*paint);
        preview.SetGradation(&preset);
    } else {
        // No paint means a plain colour: the record's three channels, with its fourth dropped.
        preview.SetColor(VQ::WRGBColor(colour.red, colour.green, colour.blue));
    }
}

// Opaque black in a decoration's colour record.
ColorW16 Black(ColorW16 colour) {
    // Only the three channels and the fourth are set; anything else in the record stays as passed.
    colour.red = colour.green = colour.blue = 0;
    colour.fourth = 0xFFFF;
    return colour;
}

// The preview's fill into one decoration of a style: a colour, or the
// gradation's paint value; any other fill writes nothing (false).
bool WriteFill(CColorBase* fill, ColorW16& colour, const std::function<void(VQ::PaintValue*)>& setPaint,
               const std::function<void(const ColorW16&)>& setColour) {
    if (!fill) return false;
    // A simple colour starts from the record as given and replaces its channels, so fields other
    // than these four are kept.
    if (fill->GetKind() == CColorBase::KindSimple) {
        const CColorBase::Rgba16 c = fill->GetColor();
        ColorW16 made = colour;
        made.red = c[0];
        made.green = c[1];
        made.blue = c[2];
        made.fourth = 0xFFFF;
        setColour(made);
        return true;
    }
    // A gradation writes a paint value newly made from the preset rather than a colour.
    if (const VQ::VemoGrad* preset = ShownPreset(fill)) {
        setPaint(preset->MakePaintValue());
        return true;
    }
    // For example, no fill at all or a preset with no definition lands here; the callers then
    // choose a fallback, black for shadow and edging, nothing for underline.
    return false;
}

// A figure read back in percent or pixels: truncated, with a little slack
// so that 0.07 gives 7 (and -0.07 gives -6).
int Truncated(double value) { return static_cast<int>(std::trunc(value + 0.000001)); }

}  // namespace palette_text_row

using namespace palette_text_row;

// Picks the entry the popup marks. A colour choice is handed to ColourMark with the preview's
// colour, or opaque black when the fill is not a simple colour. A preset choice is kept only if
// that preset exists and has a definition equal to the shown gradation; otherwise, and for -1, the
// result is -1.
LastChoiceIndex TextPopupIndex(LastChoiceIndex last, CColorBase* fill, const std::vector<PaletteColorEntry>& colours,
                               const std::vector<VQ::VemoGrad>& presets) {
    const VQ::VemoGrad* shown = ShownPreset(fill);
    if (last >= 0) {
        const CColorBase::Rgba16 c =
            fill && fill->GetKind() == CColorBase::KindSimple ? fill->GetColor() : CColorBase::Rgba16{0, 0, 0, 65535};
        return ColourMark(last, colours, c[0], c[1], c[2]);
    }
    const int n = PresetOf(last);
    // For example, kLastChoicePreset+3 with four presets gives n 3, which is in range; with three
    // presets it gives -1.
    if (n < 0 || !shown || static_cast<std::size_t>(n) >= presets.size()) return -1;
    const VQ::GradDefinition* preset = presets[static_cast<std::size_t>(n)].Definition();
    return preset && SameGradation(*preset, *shown->Definition()) ? last : -1;
}

// Button ids are taken as kTextButton plus 0 to 3, the order Button and Preview index by. Buttons
// are 45 pixels wide at 46-pixel steps, so their lefts are 1, 47, 93 and 139, the same lefts the
// previews use below them at y 25.
PaletteTextRow::PaletteTextRow(CPaletteWnd* pane) : pane_(pane) {
    const char* names[4] = {VQ::Texts::DecoTextColour, VQ::Texts::DecoShadow, VQ::Texts::DecoEdging,
                            VQ::Texts::DecoUnderline};
    for (int i = 0; i < 4; ++i) {
        const int id = kTextButton + i;
        auto* b = new CMenuButton(pane);
        b->setObjectName(QString::number(id));
        b->setAccessibleName(UiText(names[i]));
        b->setGeometry(1 + 46 * i, 4, 45, 17);
        b->SetBitmapId(id);
        QObject::connect(b, &QAbstractButton::clicked, pane, [this, id] {
            // Only the text button opens the popup directly; the others first show their menu.
            if (id == kTextButton)
                OpenPopup(kTextButton);
            else
                OpenMenu(id);
        });
        buttons_[i] = b;
    }
    text_ = new CcStringFrame(pane, kTextPreview);
    shadow_ = new CcShadowFrame(pane, kShadowPreview);
    edging_ = new CcEdgeFrame(pane, kEdgingPreview);
    underline_ = new CcEdgeFrame(pane, kUnderlinePreview);
    const int lefts[4] = {1, 47, 93, 139};
    int i = 0;
    for (CcDecorationFrame* p : std::initializer_list<CcDecorationFrame*>{text_, shadow_, edging_, underline_}) {
        p->setGeometry(lefts[i++], 25, 45, 20);
        // The pane's own notification path, so that its updating flag holds.
        p->SetNotify([this](int id, int code) { pane_->OnNotify(id, code, 0); });
    }
    // Only the text preview is made switchable; it starts on.
    text_->SetSwitchable(true);
    text_->SetOn(true);
    // The row starts hidden.
    SetVisible(false);
}

PaletteTextRow::~PaletteTextRow() {
    // The previews are made on the pane, so their callbacks are cleared here; otherwise a preview
    // could call a lambda holding this row after the row is gone.
    for (CcDecorationFrame* p : std::initializer_list<CcDecorationFrame*>{text_, shadow_, edging_, underline_})
        p->SetNotify(nullptr);
}

CMenuButton* PaletteTextRow::Button(int id) const {
    // Relies on the four button ids being consecutive from kTextButton to kUnderlineButton.
    return id >= kTextButton && id <= kUnderlineButton ? buttons_[id - kTextButton] : nullptr;
}

CcDecorationFrame* PaletteTextRow::Preview(int id) const {
    // A button's id names its preview too.
    if (id >= kTextButton && id <= kUnderlineButton) id += kTextPreview - kTextButton;
    switch (id) {
        case kTextPreview: return text_;
        case kShadowPreview: return shadow_;
        case kEdgingPreview: return edging_;
        case kUnderlinePreview: return underline_;
        default: return nullptr;
    }
}

void PaletteTextRow::SetVisible(bool shown) {
    for (CMenuButton* b : buttons_) b->setVisible(shown);
    for (CcDecorationFrame* p : std::initializer_list<CcDecorationFrame*>{text_, shadow_, edging_, underline_})
        p->setVisible(shown);
}

// The popup marks the remembered choice only where it still matches what the preview shows (see
// TextPopupIndex).
void PaletteTextRow::OpenPopup(int target) {
    CcDecorationFrame* preview = Preview(target);
    CMenuButton* button = Button(target);
    if (!preview || !button) return;
    const PaletteState& state = ThePaletteState();
    const LastChoiceIndex index =
        TextPopupIndex(state.lastChoice[SlotOf(target)], preview->Fill(), state.colours, state.presets);
    auto* popup = new CPopupColorSelectDlg2;
    const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
    // The popup and its target are stored on the pane only when ShowPopup accepts the popup;
    // otherwise the pane's fields keep their old values.
    if (pane_->ShowPopup(popup, popup->Open(at, pane_, state.colours, state.presets, index))) {
        pane_->colourPopup_ = popup;
        pane_->colourTarget_ = target;
    }
}

// The menu is modal; a dismissed menu returns no action, and then nothing runs.
void PaletteTextRow::OpenMenu(int button) {
    CMenuButton* b = Button(button);
    if (!b) return;
    QMenu menu(pane_);
    // Each action carries its command id as data, and Command later reads it back with toInt.
    const auto item = [&menu](const char* text, int command) { menu.addAction(UiText(text))->setData(command); };
    if (button == kShadowButton) {
        menu.setTitle(UiText(VQ::Texts::DecoShadow));
        item(VQ::Texts::DecoNear, kShadowNear);
        item(VQ::Texts::DecoMiddle, kShadowMiddle);
        item(VQ::Texts::DecoFar, kShadowFar);
        item(VQ::Texts::DecoCustom, kShadowCustom);
        menu.addSeparator();
        item(VQ::Texts::DecoColour, kShadowColour);
    } else {
        // The edging and underline menus each use five command ids in a row from their Thin id:
        // thin, middle, thick, custom and colour, the same ids Command switches on.
        const int first = button == kEdgingButton ? kEdgingThin : kUnderlineThin;
        menu.setTitle(UiText(button == kEdgingButton ? VQ::Texts::DecoEdging : VQ::Texts::DecoUnderline));
        item(VQ::Texts::DecoThin, first);
        item(VQ::Texts::DecoMiddle, first + 1);
        item(VQ::Texts::DecoThick, first + 2);
        item(VQ::Texts::DecoCustom, first + 3);
        menu.addSeparator();
        item(VQ::Texts::DecoColour, first + 4);
    }
    // One pixel below the button's lower left corner.
    QAction* chosen = menu.exec(b->mapToGlobal(QPoint(0, b->height())));
    if (chosen) Command(chosen->data().toInt());
}

// Changes the preview only; Command is what passes the change on to the texts.
void PaletteTextRow::SetShadow(int x, int y) {
    shadow_->offsetX = x;
    shadow_->offsetY = y;
    shadow_->SetOn(true);
}

void PaletteTextRow::SetThickness(CcEdgeFrame* preview, int thickness) {
    preview->SetThickness(thickness);
    preview->SetOn(true);
}

namespace palette_text_row {

// The selected texts of the current label, changed as one undo step; in
// the text layer only.
void ChangeTexts(CPaletteWnd& pane, int mode, const std::function<std::int32_t(AttributeSummary&)>& edit) {
    if (mode != kTextMode) return;
    const PaletteSelectionHost& host = pane.selectionHost;
    VQ::Pinsel* engine = host.engine ? host.engine() : nullptr;
    if (!engine) return;
    if (selected_text::ChangeSelectedTexts(*engine, host.label ? host.label() : nullptr, edit) && host.changed)
        host.changed();
}

}  // namespace palette_text_row

void PaletteTextRow::Command(int id) {
    // Offsets are kept in percent in the preview and stored as fractions in the style: Middle's 15
    // becomes 0.15.
    const auto shadowAt = [this](int x, int y) {
        SetShadow(x, y);
        ChangeTexts(*pane_, pane_->Mode(), [x, y](AttributeSummary& s) {
            s.style.shadowOn = 1;
            s.style.shadowFirst = static_cast<float>(x * 0.01);
            s.style.shadowSecond = static_cast<float>(y * 0.01);
            return CharStyle::MaskShadow;
        });
    };
    const auto thickness = [this](bool edging, int value) {
        SetThickness(edging ? edging_ : underline_, value);
        ChangeTexts(*pane_, pane_->Mode(), [edging, value](AttributeSummary& s) {
            if (edging) {
                s.style.edgeOn = 1;
                s.style.edgeWidth = static_cast<float>(value);
                return CharStyle::MaskEdge;
            }
            s.style.underlineOn = 1;
            s.style.underlineThickness = static_cast<float>(value);
            return CharStyle::MaskUnderline;
        });
    };
    // The dialog starts from the preview's current thickness; if it is cancelled, neither the
    // preview nor the texts change.
    const auto customThickness = [this, &thickness](bool edging) {
        CEdgeCustomDlg dialog(pane_);
        dialog.SetThickness((edging ? edging_ : underline_)->Thickness());
        if (dialog.exec() == QDialog::Accepted) thickness(edging, dialog.Thickness());
    };
    switch (id) {
        case kShadowNear: return shadowAt(7, 7);
        case kShadowMiddle: return shadowAt(15, 15);
        case kShadowFar: return shadowAt(30, 30);
        case kShadowCustom: {
            CShadowCustomDlg dialog(pane_);
            dialog.SetOffsets(shadow_->offsetX, shadow_->offsetY);
            if (dialog.exec() == QDialog::Accepted) shadowAt(dialog.X(), dialog.Y());
            return;
        }
        // Each Colour entry reuses its button's colour popup.
        case kShadowColour: return OpenPopup(kShadowButton);
        case kEdgingThin: return thickness(true, 1);
        case kEdgingMiddle: return thickness(true, 4);
        case kEdgingThick: return thickness(true, 10);
        case kEdgingCustom: return customThickness(true);
        case kEdgingColour: return OpenPopup(kEdgingButton);
        case kUnderlineThin: return thickness(false, 1);
        case kUnderlineMiddle: return thickness(false, 4);
        case kUnderlineThick: return thickness(false, 10);
        case kUnderlineCustom: return customThickness(false);
        case kUnderlineColour: return OpenPopup(kUnderlineButton);
        default: return;
    }
}

// The lambda runs through ChangeTexts. Switching on a decoration that is off takes the preview's
// offsets or thickness, so a colour chosen for a hidden shadow, edging or underline also makes it
// visible. The returned bit names the part that changed; 0 means nothing changed.
void PaletteTextRow::ChangeSelection(int target, const VQ::VemoGrad* preset, const VQ::WRGBColor* colour) {
    ChangeTexts(*pane_, pane_->Mode(), [this, target, preset, colour](AttributeSummary& s) -> std::int32_t {
        CharStyle& c = s.style;
        // A preset without a gradation gives no paint: nothing changes.
        std::unique_ptr<VQ::PaintValue> paint(preset ? preset->MakePaintValue() : nullptr);
        if (preset && !paint) return 0;
        switch (target) {
            case kTextButton:
                // release gives the pointer to the setter, so the unique_ptr no longer deletes it.
                if (paint) c.SetTextPaint(paint.release());
                else c.SetTextColor(W16(*colour));
                return CharStyle::MaskColor;
            case kShadowButton:
                if (!c.shadowOn) {
                    c.shadowOn = 1;
                    // For example, a preview offset of 15 is stored as 0.15.
                    c.shadowFirst = static_cast<float>(shadow_->offsetX * 0.01);
                    c.shadowSecond = static_cast<float>(shadow_->offsetY * 0.01);
                }
                if (paint) c.SetShadowPaint(paint.release());
                else c.SetShadowColor(W16(*colour));
                return CharStyle::MaskShadow;
            case kEdgingButton:
                if (!c.edgeOn) {
                    c.edgeOn = 1;
                    c.edgeWidth = static_cast<float>(edging_->Thickness());
                }
                if (paint) c.SetEdgePaint(paint.release());
                else c.SetEdgeColor(W16(*colour));
                return CharStyle::MaskEdge;
            case kUnderlineButton:
                if (!c.underlineOn) {
                    c.underlineOn = 1;
                    c.underlineThickness = static_cast<float>(underline_->Thickness());
                }
                if (paint) c.SetUnderlinePaint(paint.release());
                else c.SetUnderlineColor(W16(*colour));
                return CharStyle::MaskUnderline;
            default: return 0;
        }
    });
}

void PaletteTextRow::ApplyColor(int target, const VQ::WRGBColor& colour) {
    CcDecorationFrame* preview = Preview(target);
    // Preview accepts preview ids too; the range test lets only button ids through.
    if (!preview || target > kUnderlineButton) return;
    // The preview is updated and the pane rebuilt before the texts change.
    preview->SetColor(colour);
    preview->SetOn(true);
    pane_->Rebuild();
    ChangeSelection(target, nullptr, &colour);
}

void PaletteTextRow::ApplyGradation(int target, const VQ::VemoGrad& preset) {
    CcDecorationFrame* preview = Preview(target);
    if (!preview || target > kUnderlineButton) return;
    preview->SetGradation(&preset);
    preview->SetOn(true);
    pane_->Rebuild();
    ChangeSelection(target, &preset, nullptr);
}

// Sets the shadow, edging and underline state in full from the previews, and the text colour only
// when its preview is on.
void PaletteTextRow::FillTextStyle(AttributeSummary& summary) const {
    CharStyle& c = summary.style;
    if (text_->IsOn()) {
        // Without a colour of its own the preview gives none: selected texts
        // of different colours keep theirs.
        if (WriteFill(text_->Fill(), c.textColor, [&c](VQ::PaintValue* p) { c.SetTextPaint(p); },
                      [&c](const ColorW16& v) { c.SetTextColor(v); }))
            c.setMask |= CharStyle::MaskColor;
    } else {
        // With the text preview off, the colour bit is cleared, so the texts keep their own
        // colours.
        c.setMask &= ~CharStyle::MaskColor;
    }
    c.shadowOn = shadow_->IsOn() ? 1 : 0;
    if (c.shadowOn) {
        // A preview without a fill is drawn black, and so is the shadow it
        // gives: never the text's own colour, which would blot the text out.
        if (!WriteFill(shadow_->Fill(), c.shadowColor, [&c](VQ::PaintValue* p) { c.SetShadowPaint(p); },
                       [&c](const ColorW16& v) { c.SetShadowColor(v); }))
            c.SetShadowColor(palette_text_row::Black(c.shadowColor));
        c.shadowFirst = static_cast<float>(shadow_->offsetX * 0.01);
        c.shadowSecond = static_cast<float>(shadow_->offsetY * 0.01);
    }
    c.edgeOn = edging_->IsOn() ? 1 : 0;
    if (c.edgeOn) {
        if (!WriteFill(edging_->Fill(), c.edgeColor, [&c](VQ::PaintValue* p) { c.SetEdgePaint(p); },
                       [&c](const ColorW16& v) { c.SetEdgeColor(v); }))
            c.SetEdgeColor(palette_text_row::Black(c.edgeColor));
        c.edgeWidth = static_cast<float>(edging_->Thickness());
    }
    c.underlineOn = underline_->IsOn() ? 1 : 0;
    if (c.underlineOn) {
        // An underline whose preview has no usable fill keeps the record's colour as it was; it
        // gets no black fallback.
        WriteFill(underline_->Fill(), c.underlineColor, [&c](VQ::PaintValue* p) { c.SetUnderlinePaint(p); },
                  [&c](const ColorW16& v) { c.SetUnderlineColor(v); });
        c.underlineThickness = static_cast<float>(underline_->Thickness());
    }
    // These three bits are set whatever the previews hold, so a preview switched off also turns
    // that decoration off on the texts.
    c.setMask |= CharStyle::MaskShadow | CharStyle::MaskEdge | CharStyle::MaskUnderline;
}

void PaletteTextRow::PreviewClicked(int id) {
    // Both button ids and preview ids are accepted here.
    if (!Preview(id)) return;
    // Every decoration as the previews hold it, the one clicked included.
    ChangeTexts(*pane_, pane_->Mode(), [this](AttributeSummary& s) {
        // The data-block bits are cleared first, so the mask reports only what FillTextStyle sets.
        s.style.setMask &= ~AttributeSummary::MaskDataBlocks;
        FillTextStyle(s);
        return s.Mask() & kDecorationBits;
    });
}

// The reverse of FillTextStyle. A decoration is shown on only when the summary has its bit and its
// flag is set. A preview shown off keeps its earlier fill, offsets and thickness.
void PaletteTextRow::RefreshFromSelection() {
    const PaletteSelectionHost& host = pane_->selectionHost;
    VQ::Pinsel* engine = host.engine ? host.engine() : nullptr;
    if (!engine) return;
    const std::unique_ptr<AttributeSummary> s = selected_text::ReadSelectedTextSummary(*engine);
    if (!s) return;
    const CharStyle& c = s->style;
    const bool textOn = s->Has(CharStyle::MaskColor);
    if (textOn) ShowFill(*text_, c.textPaint, c.textColor);
    text_->SetOn(textOn);
    const bool shadowOn = s->Has(CharStyle::MaskShadow) && c.shadowOn != 0;
    if (shadowOn) {
        ShowFill(*shadow_, c.shadowPaint, c.shadowColor);
        // A stored 0.15 becomes an offset of 15.
        shadow_->offsetX = Truncated(c.shadowFirst * 100.0);
        shadow_->offsetY = Truncated(c.shadowSecond * 100.0);
    }
    shadow_->SetOn(shadowOn);
    const bool edgeOn = s->Has(CharStyle::MaskEdge) && c.edgeOn != 0;
    if (edgeOn) {
        ShowFill(*edging_, c.edgePaint, c.edgeColor);
        // The cast truncates, so a width of 4.7 shows as 4.
        edging_->SetThickness(static_cast<int>(c.edgeWidth));
    }
    edging_->SetOn(edgeOn);
    const bool underlineOn = s->Has(CharStyle::MaskUnderline) && c.underlineOn != 0;
    if (underlineOn) {
        ShowFill(*underline_, c.underlinePaint, c.underlineColor);
        underline_->SetThickness(static_cast<int>(c.underlineThickness));
    }
    underline_->SetOn(underlineOn);
    // The pane is rebuilt once, after all four previews are set.
    pane_->Rebuild();
}

void PaletteTextRow::ChoseColour(int target, int code) {
    CcDecorationFrame* preview = Preview(target);
    if (!preview || target > kUnderlineButton) return;
    PaletteState& state = ThePaletteState();
    LastChoiceIndex& last = state.lastChoice[SlotOf(target)];
    // A non-negative code picks a list entry directly; a code past the list is ignored, and the
    // remembered choice stays as it was.
    if (code >= 0) {
        if (static_cast<std::size_t>(code) >= state.colours.size()) return;
        last = code;
        const PaletteColorEntry& e = state.colours[static_cast<std::size_t>(code)];
        ApplyColor(target, VQ::WRGBColor(e.red, e.green, e.blue));
        return;
    }
    // The preview's colour starts the dialog (black for a gradation or none).
    const CColorBase* fill = preview->Fill();
    const CColorBase::Rgba16 initial =
        fill && fill->GetKind() == CColorBase::KindSimple ? fill->GetColor() : CColorBase::Rgba16{0, 0, 0, 65535};
    std::vector<colour_choice::Colour> colours;
    // The dialog works on a copy of the palette. Its entries are copied back below, each keeping
    // its spare field.
    for (const PaletteColorEntry& e : state.colours) colours.push_back({e.red, e.green, e.blue, 0xFFFF});
    colour_choice::Request request;
    request.parent = pane_;
    request.initial = {initial[0], initial[1], initial[2], 0xFFFF};
    request.palette = &colours;
    request.initialIndex = ColourMark(last, state.colours, initial[0], initial[1], initial[2]);
    const std::optional<colour_choice::Colour> made = colour_choice::Choose(request);
    if (!made) return;
    // The loop stops at the shorter of the two lists.
    for (std::size_t i = 0; i < colours.size() && i < state.colours.size(); ++i)
        state.colours[i] = {colours[i].red, colours[i].green, colours[i].blue, state.colours[i].spare};
    // The remembered choice becomes request.initialIndex when it lies in 0-164, and -1 otherwise.
    last = request.initialIndex >= 0 && request.initialIndex < PaletteState::kColours ? request.initialIndex : -1;
    ApplyColor(target, VQ::WRGBColor(made->red, made->green, made->blue));
}

void PaletteTextRow::ChoseGradation(int target, int code) {
    CcDecorationFrame* preview = Preview(target);
    if (!preview || target > kUnderlineButton) return;
    PaletteState& state = ThePaletteState();
    LastChoiceIndex& last = state.lastChoice[SlotOf(target)];
    // A non-negative code picks a preset directly.
    if (code >= 0) {
        // An empty preset is no choice.
        if (static_cast<std::size_t>(code) >= state.presets.size() ||
            !state.presets[static_cast<std::size_t>(code)].Definition())
            return;
        // For example, code 5 is stored as 0x80000005, which PresetOf turns back into 5.
        last = kLastChoicePreset + code;
        ApplyGradation(target, state.presets[static_cast<std::size_t>(code)]);
        return;
    }
    // The editor starts on the gradation shown, else on the first preset.
    const VQ::VemoGrad* shown = ShownPreset(preview->Fill());
    VQ::GradDefinition current;
    // With no gradation shown and an empty first preset, current stays default-constructed.
    if (shown)
        current = *shown->Definition();
    else if (!state.presets.empty() && state.presets.front().Definition())
        current = *state.presets.front().Definition();
    // The presets in use, as the editor's slots (an empty one ends them).
    std::vector<VQ::GradDefinition> list;
    // For example, with presets 0-2 defined, 3 empty and 4 defined, the editor gets three slots;
    // preset 4 is left out.
    for (const VQ::VemoGrad& p : state.presets) {
        if (!p.Definition()) break;
        list.push_back(*p.Definition());
    }
    const int remembered = PresetOf(last);
    gradation_editor::Request request;
    request.parent = pane_;
    request.presets = &list;
    request.current = &current;
    request.selected =
        shown && remembered >= 0 && static_cast<std::size_t>(remembered) < list.size() ? remembered : -1;
    const std::optional<std::int32_t> answer = gradation_editor::Edit(request);
    if (!answer) return;
    // The editor keeps its list file in step: a gradation it registered past
    // the list comes back from there; the list it wrote back goes first.
    state.LoadGradationPresets();
    // Presets past the returned list keep what the reload read from the file.
    for (std::size_t i = 0; i < list.size() && i < state.presets.size(); ++i) state.presets[i].SetDefinition(&list[i]);
    // An answer of 0-47 is remembered as that preset; anything else gives -1.
    last = *answer >= 0 && *answer < PaletteState::kPresets ? kLastChoicePreset + *answer : -1;
    // The applied gradation is current as the editor left it, not a preset from the list.
    VQ::VemoGrad made;
    made.SetDefinition(&current);
    ApplyGradation(target, made);
}

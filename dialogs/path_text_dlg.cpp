/*
 * Builds the path-text style dialog at fixed positions and keeps a working style, settings_.style,
 * in step with its controls and with the selection in the text chip. Each style control edits a
 * copy of that style and hands it to Apply. Apply passes it to the chip's selection only while
 * controlsReady_ is set, and UpdateControls clears that flag while it fills the controls. A
 * selection change in the chip runs the other way, refreshing the controls from the selected
 * characters. With several texts the chip is disabled and their common style is shown; OK then
 * restyles those texts, and otherwise rebuilds the single text from the chip's characters,
 * replacing the array's contents.
 */
#include "dialogs/path_text_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>

#include "dialogs/dialog_support.h"
#include "dialogs/text_dialog_texts.h"
#include "engine/vector/fstroke_attr_string.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_slider.h"
#include "ui/colour_choice.h"
#include "ui/wdc.h"

namespace {

namespace T = VQ::Texts;

// Sets the control id and geometry and returns the same pointer with its own type, so a new
// control can be created, placed and stored in one expression.
template <class W>
W* Place(W* control, int id, QRect at) {
    dialogs::SetControlId(control, id);
    control->setGeometry(at);
    return control;
}

void Caption(QWidget* parent, const char* text, QRect at) {
    (new QLabel(dialogs::Text(text), parent))->setGeometry(at);
}

// The number at the start of the text (0 when none), as the edit boxes read it.
long LeadingNumber(const QString& text) { return std::strtol(text.trimmed().toLatin1().constData(), nullptr, 10); }

// A three-state box that goes unchecked, checked, mixed, as the system's.
class ThreeStateCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {
        const Qt::CheckState now = checkState();
        // The mixed state is the one that leaves italic unset, as the italic handler reads it.
        setCheckState(now == Qt::Unchecked ? Qt::Checked : now == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
    }
};

// Checks the button of that id, or none.
void CheckOnly(QButtonGroup* group, int id) {
    // An exclusive group will not uncheck its last checked button, so exclusivity is lifted while
    // the buttons are set; an id of -1 then leaves none checked.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(group->id(b) == id);
    group->setExclusive(true);
}

}  // namespace

EditAttrStringDlg::EditAttrStringDlg(VQ::Array<VQ::FStroke::AttrString*>& texts, QWidget* parent)
    : FResizeDialog(kDialogId, parent), texts_(texts) {
    setWindowTitle(dialogs::Text(T::TxtPathTitle));
    setFont(VQ::UiFont());
    resize(500, 262);  // the template's 331 x 173 units
    // The controls must exist before the connect steps, which capture their pointers.
    BuildControls();
    ConnectStyleControls();
    ConnectOpacity();
    ConnectDisplayControls();
}

void EditAttrStringDlg::BuildControls() {
    Caption(this, T::TxtFont, QRect(10, 12, 48, 20));
    font_ = Place(new QComboBox(this), kFont, QRect(60, 10, 190, 24));
    Caption(this, T::TxtSize, QRect(262, 12, 40, 20));
    size_ = Place(new QLineEdit(this), kSize, QRect(304, 10, 50, 24));
    Caption(this, T::TxtSpacing, QRect(10, 44, 48, 20));
    spacing_ = Place(new QLineEdit(this), kSpacing, QRect(60, 42, 50, 24));
    italic_ = Place(new ThreeStateCheck(dialogs::Text(T::TxtItalic), this), kItalic, QRect(122, 42, 60, 24));
    // Tristate lets the box show the mixed state, used when the style has no italic value.
    italic_->setTristate(true);
    colour_ = Place(new CRGBButton(this), kColor, QRect(190, 42, 60, 24));
    colour_->setToolTip(dialogs::Text(T::TxtColor));
    Caption(this, T::TxtOpacity, QRect(262, 44, 60, 20));
    opacity_ = Place(new QLineEdit(this), kOpacity, QRect(324, 42, 30, 24));
    slider_ = Place(new FCustomSimpleSlider2(this), kSlider, QRect(10, 74, 344, 22));
    // The slider's 0..100 matches the percent typed in the opacity edit.
    slider_->SetRange(0, 100);
    align_ = new QButtonGroup(this);
    const char* aligns[4] = {T::TxtAlignLeft, T::TxtAlignCentre, T::TxtAlignRight, T::TxtAlignJustify};
    // Each radio's group id 0..3 is its alignment value, and the control ids run on from
    // kAlignLeft.
    for (int i = 0; i < 4; ++i)
        align_->addButton(
            Place(new QRadioButton(dialogs::Text(aligns[i]), this), kAlignLeft + i, QRect(10 + 62 * i, 102, 60, 22)),
            i);
    direction_ = new QButtonGroup(this);
    // The group ids are the direction values stored on the texts; 3 is vertical, as LoadControls
    // and accept read it.
    direction_->addButton(
        Place(new QRadioButton(dialogs::Text(T::TxtHorizontal), this), kHorizontal, QRect(262, 102, 70, 22)), 0);
    direction_->addButton(
        Place(new QRadioButton(dialogs::Text(T::TxtVertical), this), kVertical, QRect(332, 102, 70, 22)), 3);
    // The background group only makes the two radios exclusive; their clicks are handled one by
    // one.
    auto* background = new QButtonGroup(this);
    white_ = Place(new QRadioButton(dialogs::Text(T::TxtWhite), this), kWhite, QRect(10, 130, 50, 22));
    black_ = Place(new QRadioButton(dialogs::Text(T::TxtBlack), this), kBlack, QRect(62, 130, 50, 22));
    background->addButton(white_);
    background->addButton(black_);
    chip_ = Place(new CEditTextChip(this), kText, QRect(10, 160, 390, 90));
    auto* ok = Place(new QPushButton(QStringLiteral("OK"), this), kOk, QRect(412, 10, 80, 26));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = Place(new QPushButton(dialogs::Text(T::TxtCancel), this), kCancel, QRect(412, 42, 80, 26));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    realDisplay_ = Place(new QCheckBox(dialogs::Text(T::TxtRealDisplay), this), kRealDisplay, QRect(412, 160, 84, 24));
    auto* initial = Place(new QPushButton(dialogs::Text(T::TxtInitial), this), kInitial, QRect(412, 192, 80, 26));
    connect(initial, &QPushButton::clicked, this, [this] {
        // The style goes back to the snapshot OnInitDialog took, and then every control, the font
        // list included, is loaded again.
        settings_.style = initial_;
        LoadControls();
    });
    auto* line = Place(new QFrame(this), kSeparator, QRect(404, 8, 2, 242));
    line->setFrameShape(QFrame::VLine);
    CreateSizeGrip();
}

// Each style control sets its part of the style, or leaves it unset when
// it shows no value.
void EditAttrStringDlg::ConnectStyleControls() {
    connect(italic_, &QCheckBox::clicked, this, [this] {
        CharStyle s = settings_.style;
        // Mixed clears the italic bit, so italic is left unset.
        if (italic_->checkState() == Qt::PartiallyChecked) {
            s.setMask &= ~CharStyle::MaskItalic;
        } else {
            s.italic = italic_->checkState() == Qt::Checked ? 1 : 0;
            s.setMask |= CharStyle::MaskItalic;
        }
        Apply(s);
    });
    connect(font_, &QComboBox::currentIndexChanged, this, [this](int index) {
        CharStyle s = settings_.style;
        // No current font (index -1) clears the font bit.
        if (index < 0) {
            s.setMask &= ~CharStyle::MaskFontName;
        } else {
            s.fontName.Assign(dialogs::SystemText(font_->itemText(index)).c_str());
            s.setMask |= CharStyle::MaskFontName;
        }
        Apply(s);
    });
    connect(size_, &QLineEdit::textChanged, this, [this](const QString& text) {
        CharStyle s = settings_.style;
        if (text.isEmpty()) {
            s.setMask &= ~CharStyle::MaskSize;
        } else {
            // Text with no leading number reads as 0, so any non-empty size ends within 1..500:
            // "abc" gives 1, and 900 gives 500.
            s.size = static_cast<float>(std::clamp(LeadingNumber(text), 1L, 500L));
            s.setMask |= CharStyle::MaskSize;
        }
        Apply(s);
    });
    connect(spacing_, &QLineEdit::textChanged, this, [this](const QString& text) {
        CharStyle s = settings_.style;
        if (text.isEmpty()) {
            s.setMask &= ~CharStyle::MaskSpacing;
        } else {
            const long n = LeadingNumber(text);
            // Unlike the size, a spacing outside -500..500 is not clamped: the edit is ignored and
            // the style keeps its spacing.
            if (n < -500 || n > 500) return;
            s.spacing = static_cast<float>(n);
            s.setMask |= CharStyle::MaskSpacing;
        }
        Apply(s);
    });
}

// The opacity's edit and slider follow each other.
void EditAttrStringDlg::ConnectOpacity() {
    connect(opacity_, &QLineEdit::textChanged, this, [this](const QString& text) {
        CharStyle s = settings_.style;
        if (text.isEmpty()) {
            s.setMask &= ~CharStyle::MaskOpacity;
        } else {
            const long n = LeadingNumber(text);
            // A number outside 0..100 leaves the copied opacity as it was, but the slider is still
            // moved to the clamped value, 100 for 150.
            if (n >= 0 && n <= 100) {
                s.opacity = dialogs::OpacityFromPercent(static_cast<std::int32_t>(n));
                s.setMask |= CharStyle::MaskOpacity;
            }
            if (slider_->value[0] != n) slider_->SetThumbValue(0, static_cast<int>(std::clamp(n, 0L, 100L)));
        }
        Apply(s);
    });
    slider_->SetNotifyHandler([this](const SliderNotifyRecord& n) {
        if (n.code != kSliderChanged) return;
        const int p = n.value[0];
        {
            // Blocking the edit's signals stops its textChanged handler from setting the slider
            // again from the text just written.
            const QSignalBlocker quiet(opacity_);
            opacity_->setText(dialogs::IntText(p));
        }
        CharStyle s = settings_.style;
        s.opacity = dialogs::OpacityFromPercent(p);
        s.setMask |= CharStyle::MaskOpacity;
        Apply(s);
    });
}

void EditAttrStringDlg::ConnectDisplayControls() {
    chip_->Model().onSelChange = [this](std::int32_t, std::int32_t) { OnChipSelChange(); };
    connect(colour_, &QAbstractButton::clicked, this, [this] { ColourClicked(); });
    connect(realDisplay_, &QCheckBox::clicked, this, [this] {
        // The flag flips on each click, and the chip shows every display attribute (mask -1) or
        // none (0).
        settings_.realDisplay = settings_.realDisplay ? 0 : 1;
        chip_->SetDisplayMask(settings_.realDisplay ? -1 : 0);
    });
    connect(white_, &QRadioButton::clicked, this, [this] {
        settings_.backColor = 0xFFFFFF;
        chip_->SetBackColor(settings_.backColor);
    });
    connect(black_, &QRadioButton::clicked, this, [this] {
        settings_.backColor = 0;
        chip_->SetBackColor(settings_.backColor);
    });
}

bool EditAttrStringDlg::RestoreSettings(const std::uint8_t* data, std::int32_t size) {
    return settings_.Restore(data, size);
}

bool EditAttrStringDlg::StoreSettings(std::uint8_t* buffer, std::int32_t size) { return settings_.Store(buffer, size); }

bool EditAttrStringDlg::ChooseColor(ColorW16& colour) {
    colour_choice::Request request;
    request.parent = this;
    // The alpha is fixed at 0xFFFF and whatever alpha the chooser returns is dropped.
    request.initial = {colour.red, colour.green, colour.blue, 0xFFFF};
    const std::optional<colour_choice::Colour> chosen = colour_choice::Choose(request);
    if (!chosen) return false;
    colour.red = chosen->red;
    colour.green = chosen->green;
    colour.blue = chosen->blue;
    colour.fourth = 0xFFFF;
    return true;
}

void EditAttrStringDlg::OnInitDialog() {
    AddControl(kSizeGripId, 10);
    for (int id : {kOk, kCancel, kSeparator, kRealDisplay, kInitial}) AddControl(id, 2);
    AddControl(kText, 15);
    // The snapshot for the Initial button is taken before LoadControls replaces settings_.style
    // with the texts' style.
    initial_ = settings_.style;
    LoadControls();
}

void EditAttrStringDlg::LoadControls() {
    {
        const QSignalBlocker quiet(font_);
        font_->clear();
        QStringList families;
        // Families starting with '@', families that are not scalable and repeated names are left
        // out, and the rest are sorted without regard to case.
        for (const QString& family : QFontDatabase::families())
            if (!family.startsWith(QLatin1Char('@')) && QFontDatabase::isScalable(family) && !families.contains(family))
                families << family;
        families.sort(Qt::CaseInsensitive);
        font_->addItems(families);
    }
    // The stored settings give the defaults, and the first text, when present, overrides them.
    std::int32_t alignment = settings_.alignment;
    std::int32_t direction = settings_.vertical ? 3 : 0;
    bool alignmentKnown = true, directionKnown = true;
    if (!texts_.IsEmpty() && texts_[0]) {
        alignment = texts_[0]->alignment;
        direction = texts_[0]->direction;
    }
    // With several texts the shown style is the intersection of each text's style as GetStyleAt
    // reports it; null entries are skipped, and any text whose alignment or direction differs from
    // the first's makes that property unknown.
    if (texts_.Count() > 1) {
        CharStyle candidate;
        for (std::int32_t i = 0; i < texts_.Count(); ++i) {
            if (!texts_[i]) continue;
            VQ::Array<CharStyle> chars;
            texts_[i]->ExpandToChars(chars);
            CharStyle common;
            CharStyles::GetStyleAt(chars, 0, -1, common);
            if (i == 0)
                candidate = common;
            else
                candidate.IntersectMask(common);
            if (texts_[i]->alignment != alignment) alignmentKnown = false;
            if (texts_[i]->direction != direction) directionKnown = false;
        }
        chip_->setEnabled(false);  // several texts are restyled, not retyped
        settings_.style = candidate;
    } else {
        chip_->Model().SetText(texts_.IsEmpty() ? nullptr : texts_[0]);
        chip_->Model().SetSel(0, -1, false);
        // An empty chip leaves settings_.style as it was.
        if (chip_->Model().Count() > 0) chip_->Model().GetSelStyle(settings_.style);
    }
    UpdateControls(settings_.style);
    realDisplay_->setChecked(settings_.realDisplay != 0);
    chip_->SetDisplayMask(settings_.realDisplay ? -1 : 0);
    (settings_.backColor == 0 ? black_ : white_)->setChecked(true);
    chip_->SetBackColor(settings_.backColor);
    // An alignment outside 1..3 is shown as 0; an unknown one checks no button.
    CheckOnly(align_, alignmentKnown ? (alignment >= 1 && alignment <= 3 ? alignment : 0) : -1);
    // Only a direction shared by all texts updates the stored vertical flag.
    if (directionKnown) settings_.vertical = direction == 3 ? 1 : 0;
    CheckOnly(direction_, directionKnown ? (direction == 3 ? 3 : 0) : -1);
    chip_->update();
    chip_->setFocus();
}

void EditAttrStringDlg::ShowColour(const ColorW16* colour) {
    // No colour: the well's white with a cross (the texts differ).
    if (!colour) {
        colour_->EnableColor(0);
        return;
    }
    colour_->SetColor(colour->red, colour->green, colour->blue);
}

void EditAttrStringDlg::UpdateControls(const CharStyle& style) {
    controlsReady_ = false;
    const CharStyle shown = style;  // the notifications below change the current style
    ShowColour(shown.setMask & CharStyle::MaskColor ? &shown.textColor : nullptr);
    if (shown.setMask & CharStyle::MaskOpacity) {
        const std::int32_t p = dialogs::OpacityPercent(shown.opacity);
        opacity_->setText(dialogs::IntText(p));
    } else {
        opacity_->clear();
        // With no opacity the edit is cleared and the slider rests at 100.
        slider_->SetThumbValue(0, 100);
    }
    if (shown.setMask & CharStyle::MaskItalic)
        italic_->setCheckState(shown.italic ? Qt::Checked : Qt::Unchecked);
    else
        italic_->setCheckState(Qt::PartiallyChecked);
    {
        // The blocker keeps the font handler from rewriting the style's font while the combo is
        // set.
        const QSignalBlocker quiet(font_);
        if (shown.setMask & CharStyle::MaskFontName) {
            const QString face = dialogs::Text(shown.fontName.Data() ? shown.fontName.Data() : "");
            // The face is matched by its start, and an empty or unknown face falls back to
            // TxtFallbackFont; if that is missing too, the index stays -1 and no font is shown.
            int index = face.isEmpty() ? -1 : font_->findText(face, Qt::MatchStartsWith);
            if (index < 0) index = font_->findText(dialogs::Text(T::TxtFallbackFont), Qt::MatchStartsWith);
            font_->setCurrentIndex(index);
        } else {
            font_->setCurrentIndex(-1);
        }
    }
    // Size and spacing are shown truncated to whole numbers.
    size_->setText(shown.setMask & CharStyle::MaskSize ? dialogs::IntText(static_cast<std::int64_t>(shown.size))
                                                       : QString());
    spacing_->setText(shown.setMask & CharStyle::MaskSpacing
                          ? dialogs::IntText(static_cast<std::int64_t>(shown.spacing))
                          : QString());
    controlsReady_ = true;
}

void EditAttrStringDlg::Apply(const CharStyle& s) {
    // An equal style is skipped, so refilling a control with its current value does not touch the
    // chip.
    if (s.Equals(settings_.style)) return;
    // While the controls are being filled, only the stored style follows them; the chip's
    // selection is left alone.
    if (controlsReady_) {
        chip_->Model().SetSelStyle(s);
        chip_->update();
    }
    settings_.style = s;
}

void EditAttrStringDlg::OnChipSelChange() {
    CharStyle at;
    chip_->Model().GetSelStyle(at);
    if (at.Equals(settings_.style)) return;
    // The controls' notifications inside UpdateControls rewrite settings_.style from partly
    // updated controls, so the selection's style is assigned after they have run.
    UpdateControls(at);
    settings_.style = at;
}

void EditAttrStringDlg::ColourClicked() {
    CharStyle s = settings_.style;
    ColorW16 colour = s.textColor;
    // A style with no colour opens the chooser at black.
    if (!(s.setMask & CharStyle::MaskColor)) colour = ColorW16{0, 0, 0, 0xFFFF};
    if (!ChooseColor(colour)) return;
    ShowColour(&colour);
    s.textColor = colour;
    s.setMask |= CharStyle::MaskColor;
    Apply(s);
}

void EditAttrStringDlg::accept() {
    std::optional<std::int32_t> alignment, direction;
    // checkedId is -1 when no button is checked, for an alignment or direction the texts did not
    // share, and that property is then left as it is.
    if (align_->checkedId() >= 0) alignment = align_->checkedId();
    if (direction_->checkedId() >= 0) direction = direction_->checkedId();
    if (alignment) settings_.alignment = *alignment;
    if (direction) settings_.vertical = *direction == 3 ? 1 : 0;
    if (texts_.Count() > 1) {
        // Several texts are restyled in place, with only the properties that were chosen.
        dialogs::RestylePathTexts(texts_, settings_.style, alignment, direction);
    } else {
        const VQ::FStroke::AttrString* first = texts_.IsEmpty() ? nullptr : texts_[0];
        // For a single text, a property with no checked button keeps the existing text's value, or
        // 0 when there is no text.
        const std::int32_t a = alignment ? *alignment : (first ? first->alignment : 0);
        const std::int32_t d = direction ? *direction : (first ? first->direction : 0);
        VQ::FStroke::AttrString* built = dialogs::BuildPathText(chip_->Model().Text().chars, a, d);
        // The array is emptied and then holds only the text built from the chip's characters.
        texts_.RemoveAll();
        texts_.Add(built);
    }
    FResizeDialog::accept();
}

bool RunEditAttrStringDlg(VQ::Array<VQ::FStroke::AttrString*>& texts, QWidget* parent) {
    EditAttrStringDlg dialog(texts, parent);
    dialog.RestoreParams(true, true);
    // True only when the dialog is accepted; texts has then been restyled or replaced.
    return dialog.exec() == QDialog::Accepted;
}

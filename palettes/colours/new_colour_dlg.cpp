/*
 * A dialog edits one colour, held as four 16-bit channels in colour_ (red, green, blue, alpha),
 * through a sample grid, a picker frame, a slider, three R/G/B level edits and a swatch. The
 * slider always shows the channel picked by the radio buttons, and the picker supplies the other
 * two channels. The edits show 8-bit levels, each being the channel shifted right by 8. Each
 * handler first updates colour_ and then pushes it to the other controls with updating_ set, so
 * their notifications do not loop back. The grid's selected colour sample is recoloured to follow
 * each edit; LoadColors and StoreColors carry the samples in from and back out to the caller's
 * entries.
 */
#include "palettes/colours/new_colour_dlg.h"

#include <algorithm>

#include <QEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "palettes/colours/colour_picker.h"
#include "palettes/palette_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/qt_text.h"

namespace new_colour_dlg {

// Typed levels: above 255 full, below 0 none, else level x 257.
std::uint16_t LevelToChannel(int level) {
    if (level > 255) return 65535;
    if (level < 0) return 0;
    // Multiplying by 257 maps 255 to 65535 and 128 to 32896, and shifting right by 8 turns these
    // back into 255 and 128.
    return static_cast<std::uint16_t>(level * 257);
}

}  // namespace new_colour_dlg

CNewColorDlg::CNewColorDlg(QWidget* parent) : CTovDialog(kDialogId, parent) {
    setWindowTitle(UiText(VQ::Texts::NewColourTitle));
    Build();
}

CNewColorDlg::~CNewColorDlg() {
    for (QLineEdit* edit : edits_) edit->disconnect(this);
    // The slider handler is cleared only when the slider exists.
    if (slider_) slider_->SetNotifyHandler(nullptr);
}

CColorChoice::~CColorChoice() = default;

void CNewColorDlg::Build() {
    setFixedSize(467, 191);
    auto* ok = new QPushButton(UiText(VQ::Texts::NewColourOk), this);
    ok->setGeometry(7, 164, 81, 21);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(UiText(VQ::Texts::NewColourCancel), this);
    cancel->setGeometry(98, 164, 81, 21);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    defaults_ = new QPushButton(UiText(VQ::Texts::NewColourDefaults), this);
    defaults_->setGeometry(187, 164, 81, 21);
    connect(defaults_, &QPushButton::clicked, this, [this] {
        ResetSamples();
        grid_->SetData(&samples_);
    });
    slider_ = new FCustomColorSlider(this, true);
    slider_->SetControlId(kSlider);
    slider_->setGeometry(441, 8, 19, 147);
    slider_->SetRange(0, 65535);
    slider_->SetNotifyHandler([this](const SliderNotifyRecord& r) { SliderNotified(r); });
    picker_ = new CcColorPickerFrame(this);
    picker_->setGeometry(289, 8, 149, 147);
    picker_->SetPickHandler([this] { PickerPicked(); });
    swatch_ = new CcColorFrame(this);
    swatch_->setGeometry(217, 8, 65, 63);
    grid_ = new CcColorSampleList(this);
    grid_->setGeometry(7, 8, 201, 149);
    grid_->SetCellMode(0, 15, 11);
    grid_->SetChoiceHandler([this] { GridChose(); });
    static const char* const names[3] = {"R", "G", "B"};
    const int ys[3] = {89, 113, 138}, radioYs[3] = {92, 116, 141};
    for (int c = 0; c < 3; ++c) {
        radios_[c] = new QRadioButton(QString::fromLatin1(names[c]), this);
        radios_[c]->setGeometry(215, radioYs[c], 37, 15);
        connect(radios_[c], &QRadioButton::clicked, this, [this, c] { ChooseChannel(c); });
        edits_[c] = new QLineEdit(this);
        edits_[c]->setGeometry(252, ys[c], 30, 18);
        edits_[c]->setValidator(new QIntValidator(-99999, 99999, edits_[c]));
        edits_[c]->installEventFilter(this);
        connect(edits_[c], &QLineEdit::textChanged, this, [this, c] { EditChanged(c); });
    }
}

void CNewColorDlg::SetColor(std::uint32_t redGreen, std::uint32_t blueAlpha) {
    // The low 16 bits of redGreen hold red and the high bits hold green; blueAlpha holds blue and
    // alpha the same way, so 0xFFFF0000 gives red 0 and green 65535.
    colour_ = {static_cast<std::uint16_t>(redGreen & 0xFFFF), static_cast<std::uint16_t>(redGreen >> 16),
               static_cast<std::uint16_t>(blueAlpha & 0xFFFF), static_cast<std::uint16_t>(blueAlpha >> 16)};
}

void CNewColorDlg::LoadColors(const std::vector<PaletteColorEntry>& entries) {
    // Entries are appended after any samples already present, and a selection of -1 becomes the
    // first sample.
    for (const PaletteColorEntry& e : entries) samples_.AddSimple(e.red, e.green, e.blue);
    if (samples_.selection == -1) samples_.selection = 0;
}

void CNewColorDlg::StoreColors(std::vector<PaletteColorEntry>& entries) const {
    // Only min(entries, samples) slots are written, and slots for non-colour samples keep their
    // old entry; the stored alpha is always 65535.
    for (std::size_t i = 0; i < entries.size() && i < static_cast<std::size_t>(samples_.Count()); ++i) {
        const DataColorParaBase* s = samples_.samples[static_cast<std::int32_t>(i)];
        if (s->GetType() != DataColorParaBase::TypeColour) continue;
        const VQ::WRGBColor c = s->GetDrawRGB();
        entries[i] = {c.red, c.green, c.blue, 65535};
    }
}

void CNewColorDlg::ResetSamples() {
    samples_.Clear();
    for (const auto& c : kPaletteColorTable)
        samples_.AddSimple(static_cast<std::uint16_t>(c[0]), static_cast<std::uint16_t>(c[1]),
                           static_cast<std::uint16_t>(c[2]));
    // After a reset, no sample is selected.
    samples_.selection = -1;
}

void CNewColorDlg::showEvent(QShowEvent* event) {
    // The controls are filled only on the first show; later shows keep whatever state the dialog
    // was left in.
    if (!initialised_) {
        initialised_ = true;
        InitControls();
    }
    CTovDialog::showEvent(event);
}

void CNewColorDlg::InitControls() {
    updating_ = true;
    // A channel outside 0 to 2 leaves every radio unchecked and the slider unmoved, but the picker
    // is still given channel_.
    if (channel_ >= 0 && channel_ <= 2) {
        radios_[static_cast<std::size_t>(channel_)]->setChecked(true);
        slider_->SetThumbValue(0, colour_[static_cast<std::size_t>(channel_)]);
    }
    picker_->SetColor(colour_[0], colour_[1], colour_[2], 0, channel_);
    RefreshEdits();
    swatch_->SetSimpleColor(colour_[0], colour_[1], colour_[2], colour_[3]);
    // When the index is -2, the grid is rebuilt from kPaletteColorTable and the entry matching
    // colour_ is searched for. The loop does not stop at a match, so the last match wins, and no
    // match gives -1.
    if (initialIndex_ == -2) {
        ResetSamples();
        initialIndex_ = -1;
        for (int i = 0; i < static_cast<int>(kPaletteColorTable.size()); ++i) {
            const auto& c = kPaletteColorTable[static_cast<std::size_t>(i)];
            if (c[0] == colour_[0] && c[1] == colour_[1] && c[2] == colour_[2]) initialIndex_ = i;
        }
    }
    grid_->SetData(&samples_);
    // An index past the end of the samples selects nothing.
    samples_.SetCurSel(initialIndex_ < samples_.Count() ? initialIndex_ : -1);
    grid_->update();
    updating_ = false;
}

void CNewColorDlg::RefreshEdits() {
    // The caller's updating_ is restored rather than cleared, so this can run inside or outside a
    // guarded block; meanwhile the setText calls reach EditChanged, which returns early.
    const bool was = updating_;
    updating_ = true;
    for (int c = 0; c < 3; ++c) edits_[static_cast<std::size_t>(c)]->setText(QString::number(colour_[static_cast<std::size_t>(c)] >> 8));
    updating_ = was;
}

void CNewColorDlg::ShowColour() {
    swatch_->SetSimpleColor(colour_[0], colour_[1], colour_[2], colour_[3]);
    RefreshEdits();
    SelectedSampleFollows();
}

// Writes colour_ into the selected grid sample, if it is a colour sample, so the edited colour
// lands in the sample that StoreColors later copies out.
void CNewColorDlg::SelectedSampleFollows() {
    DataColorParaBase* sample = grid_->GetCurSample();
    if (!sample || sample->GetType() != DataColorParaBase::TypeColour) return;
    sample->SetDrawColor(StoredColour::Rgb(colour_[0], colour_[1], colour_[2]));
    sample->Rebuild();
    grid_->update();
}

void CNewColorDlg::ChooseChannel(int channel) {
    channel_ = channel;
    // The guard makes the slider and picker notifications caused by the new channel return early.
    updating_ = true;
    slider_->SetThumbValue(0, colour_[static_cast<std::size_t>(channel)]);
    picker_->SetColor(colour_[0], colour_[1], colour_[2], 0, channel);
    slider_->update();
    updating_ = false;
    RefreshEdits();
    SelectedSampleFollows();
}

void CNewColorDlg::EditChanged(int channel) {
    if (updating_) return;
    const std::uint16_t v = new_colour_dlg::LevelToChannel(edits_[static_cast<std::size_t>(channel)]->text().toInt());
    // An unchanged channel returns early; typing "128" stores 32896. Text is not rewritten here,
    // so "300" stays visible, stored as 65535, until focus leaves.
    if (v == colour_[static_cast<std::size_t>(channel)]) return;
    colour_[static_cast<std::size_t>(channel)] = v;
    updating_ = true;
    // The slider thumb moves only when the edited channel is the one the slider shows.
    if (channel == channel_) slider_->SetThumbValue(0, v);
    slider_->update();
    picker_->SetColor(colour_[0], colour_[1], colour_[2], 0, channel_);
    swatch_->SetSimpleColor(colour_[0], colour_[1], colour_[2], colour_[3]);
    updating_ = false;
    SelectedSampleFollows();
}

bool CNewColorDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (watched != edits_[c]) continue;
            // On focus loss, the text is rewritten to its clamped 0 to 255 level under updating_,
            // so "300" shows "255" and "-4" shows "0". colour_ already holds the matching channel
            // from LevelToChannel.
            const int level = std::clamp(edits_[c]->text().toInt(), 0, 255);
            updating_ = true;
            edits_[c]->setText(QString::number(level));
            updating_ = false;
        }
    }
    return CTovDialog::eventFilter(watched, event);
}

void CNewColorDlg::PickerPicked() {
    if (updating_) return;
    const ColourPickerModel& m = picker_->Model();
    const std::int32_t picked[3] = {m.red, m.green, m.blue};
    // The slider's channel is left alone, so only the other two channels come from the picker,
    // each clamped into 16 bits.
    for (int c = 0; c < 3; ++c)
        if (c != channel_) colour_[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(std::clamp(picked[c], 0, 65535));
    slider_->update();
    ShowColour();
}

QImage CNewColorDlg::SliderRamp() const {
    QImage ramp(8, 256, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i) {
        int c[3] = {colour_[0] >> 8, colour_[1] >> 8, colour_[2] >> 8};
        if (channel_ >= 0 && channel_ <= 2) c[channel_] = i;
        const QRgb rgb = qRgb(c[0], c[1], c[2]);
        // Row 255 - i holds level i, so full intensity is at the top; the other channels keep the
        // colour's 8-bit levels. For red 65535 with channel 1, the top row is (255,255,0) and the
        // bottom row is (255,0,0).
        QRgb* line = reinterpret_cast<QRgb*>(ramp.scanLine(255 - i));
        std::fill(line, line + 8, rgb);
    }
    return ramp;
}

void CNewColorDlg::SliderNotified(const SliderNotifyRecord& record) {
    if (record.code == kSliderPaintRamp) {
        // Ramp painting is handled even while updating_ is set, and the 256-row ramp is scaled
        // into the rectangle the slider asks for.
        if (channel_ < 0 || channel_ > 2 || !record.painter) return;
        const WinRect& r = record.rect;
        record.painter->drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), SliderRamp());
        return;
    }
    if (updating_) return;
    if (record.code == kSliderDragEnd) furniture::FocusFrame();
    // Only kSliderChanged with a valid channel writes value[0], clamped, into the slider's channel
    // of colour_.
    if (record.code != kSliderChanged || channel_ < 0 || channel_ > 2) return;
    colour_[static_cast<std::size_t>(channel_)] = static_cast<std::uint16_t>(std::clamp(record.value[0], 0, 65535));
    updating_ = true;
    picker_->SetColor(colour_[0], colour_[1], colour_[2], 0, channel_);
    updating_ = false;
    slider_->update();
    ShowColour();
}

void CNewColorDlg::GridChose() {
    if (updating_) return;
    DataColorParaBase* sample = grid_->GetCurSample();
    if (!sample || sample->GetType() != DataColorParaBase::TypeColour) return;
    const VQ::WRGBColor c = sample->GetDrawRGB();
    // A chosen sample sets red, green and blue, and alpha is reset to 65535.
    colour_ = {c.red, c.green, c.blue, 65535};
    updating_ = true;
    picker_->SetColor(colour_[0], colour_[1], colour_[2], 0, channel_);
    swatch_->SetSimpleColor(colour_[0], colour_[1], colour_[2], colour_[3]);
    RefreshEdits();
    slider_->update();
    updating_ = false;
}

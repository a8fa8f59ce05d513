/*
 * Edits the grid settings: a pixel pitch, a millimetre pitch, and grid shown and snap flags. The
 * settings are kept as a six-integer record in which each pitch fills two slots. The constructor
 * only builds the widgets, and OnInitDialog later fills them from settings. accept checks both
 * pitches before it writes anything back. GridSpacingForMode turns the stored pitches into a
 * spacing for the view.
 */
#include "dialogs/grid_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "dialogs/dialog_support.h"
#include "dialogs/dialogs_texts.h"
#include "ui/wdc.h"

bool GridSettings::Restore(const std::uint8_t* data, std::int32_t size) {
    // Only an exact 24-byte record is read; any other size leaves every field untouched and
    // returns false.
    if (!data || size != kRecordSize) return false;
    std::int32_t v[6];
    std::memcpy(v, data, sizeof v);
    // Slots 1 and 3 hold the duplicate pitches and are ignored. For example, the record {0, 77,
    // 5000, 77, -3, 2} restores as raster 1, vector 100, shown 1 and snap 1.
    rasterPitch = std::clamp(v[0], kMinPitch, kMaxPitch);
    vectorPitch = std::clamp(v[2], kMinPitch, kMaxPitch);
    shown = v[4] != 0 ? 1 : 0;
    snap = v[5] != 0 ? 1 : 0;
    return true;
}

bool GridSettings::Store(std::uint8_t* buffer, std::int32_t size) const {
    if (!buffer || size != kRecordSize) return false;
    const std::int32_t v[6] = {rasterPitch, rasterPitch, vectorPitch, vectorPitch, shown, snap};
    std::memcpy(buffer, v, sizeof v);
    return true;
}

double GridSpacingForMode(std::int32_t editMode, std::int32_t rasterPitch, std::int32_t vectorPitch) {
    if (editMode == 1590 || editMode == 1591) return rasterPitch;
    // For example, a pitch of 10 gives 70.86614, while modes 1590 and 1591 return the raw pitch
    // such as 16.
    return vectorPitch * 7.086614;
}

namespace {

QLineEdit* AddPitchGroup(QWidget* dialog, QVBoxLayout* outer, const char* title, const char* caption, const char* unit,
                         int id) {
    auto* group = new QGroupBox(dialogs::Text(title), dialog);
    auto* row = new QHBoxLayout(group);
    auto* label = new QLabel(dialogs::Text(caption), group);
    auto* edit = new QLineEdit(group);
    edit->setFixedWidth(60);
    // The id is how shared helpers and the tests find this edit.
    dialogs::SetControlId(edit, id);
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit);
    // The unit text is plain Latin-1 and is not looked up like the captions.
    row->addWidget(new QLabel(QString::fromLatin1(unit), group));
    row->addStretch(1);
    outer->addWidget(group);
    return edit;
}

}  // namespace

CShowGlidDlg::CShowGlidDlg(QWidget* parent) : CTovDialog(kDialogId, parent) {
    namespace T = VQ::Texts;
    setWindowTitle(dialogs::Text(T::GridTitle));
    setFont(VQ::UiFont());
    auto* outer = new QVBoxLayout(this);
    // The fields stay empty until OnInitDialog copies settings into them.
    raster_ = AddPitchGroup(this, outer, T::GridRasterGroup, T::GridRasterSize, "Pixels", kRasterPitch);
    vector_ = AddPitchGroup(this, outer, T::GridVectorGroup, T::GridVectorSize, "mm", kVectorPitch);
    shown_ = new QCheckBox(dialogs::Text(T::GridShow), this);
    snap_ = new QCheckBox(dialogs::Text(T::GridSnap), this);
    dialogs::SetControlId(shown_, kShown);
    dialogs::SetControlId(snap_, kSnap);
    outer->addWidget(shown_);
    outer->addWidget(snap_);
    dialogs::AddOkCancel(this, outer);
}

void CShowGlidDlg::OnInitDialog() {
    raster_->setText(dialogs::IntText(settings.rasterPitch));
    vector_->setText(dialogs::IntText(settings.vectorPitch));
    shown_->setChecked(settings.shown != 0);
    snap_->setChecked(settings.snap != 0);
}

void CShowGlidDlg::accept() {
    const auto raster = dialogs::ExchangeInt(raster_, GridSettings::kMinPitch, GridSettings::kMaxPitch);
    // A rejected pitch returns without closing, so the dialog stays open with settings unchanged.
    // The raster field is checked first, so its message wins.
    if (!raster) return;
    const auto vector = dialogs::ExchangeInt(vector_, GridSettings::kMinPitch, GridSettings::kMaxPitch);
    if (!vector) return;
    // This point is reached only when both pitches lie in 1..100, so settings are never
    // half-updated.
    settings.rasterPitch = *raster;
    settings.vectorPitch = *vector;
    settings.shown = shown_->isChecked() ? 1 : 0;
    settings.snap = snap_->isChecked() ? 1 : 0;
    CTovDialog::accept();
}

/*
 * Builds the two-tone dialog on top of CFilterDialog: a type list and one integer threshold
 * parameter, both editing a process-wide three-word record whose third word holds the type index.
 * Picking a type writes it into that record, refreshes the controls and requests a preview.
 * SetDefaults and OnInitDialog refresh the controls the same way, so the list and the threshold's
 * enabled state follow the record.
 */
#include "artfilters/filters/filter_nichi_dlg.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

// A single static record per process, shared by every instance of this dialog and handed to the
// base class; it starts as the defaults.
std::int32_t* FilterNichiDlg::SharedRecord() {
    static std::int32_t record[kNichiRecordFields] = {kNichiDefaults[0], kNichiDefaults[1], kNichiDefaults[2]};
    return record;
}

std::int32_t* FilterNichiDlg::SharedLastPreviewed() {
    static std::int32_t record[kNichiRecordFields] = {kNichiDefaults[0], kNichiDefaults[1], kNichiDefaults[2]};
    return record;
}

FilterNichiDlg::FilterNichiDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kNichiRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::NichiDlgTitle));
    QGridLayout* grid = ParameterLayout();
    grid->addWidget(new QLabel(UiText(T::NichiDlgType), this), 0, 0);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("3574"));
    for (const char* text : {T::NichiType0, T::NichiType1, T::NichiType2, T::NichiType3, T::NichiType4, T::NichiType5,
                             T::NichiType6, T::NichiType7})
        type_->addItem(UiText(text));
    grid->addWidget(type_, 0, 1, 1, 2);
    // ShowType addresses this parameter as index 0, the first and only one added here.
    const int threshold = AddIntParameter(T::NichiDlgThreshold, 1, 1, 254, 3572, 3573, 3);
    Label(threshold)->setObjectName(QStringLiteral("3571"));
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 comes when the list has no current item; it is ignored so the record
        // never gets a negative type.
        if (index < 0) return;
        SharedRecord()[2] = index;
        ShowType();
        RequestPreview();
    });
    // The type list comes first in the tab order.
    setTabOrder(type_, Slider(threshold));
}

void FilterNichiDlg::SetDefaults() {
    std::copy(std::begin(kNichiDefaults), std::end(kNichiDefaults), SharedRecord());
    ShowType();
}

void FilterNichiDlg::ClampRecord() { ClampNichiRecord(SharedRecord()); }

void FilterNichiDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowType();
}

// The selection from the record; the threshold only for the simple threshold.
void FilterNichiDlg::ShowType() {
    const std::int32_t type = SharedRecord()[2];
    {
        // Blocking signals keeps this programmatic change from re-entering the handler above,
        // which would write the record again and request another preview.
        const QSignalBlocker block(type_);
        // An out-of-range stored type shows as the first entry, but the record keeps it: type 9
        // selects entry 0 yet disables the threshold, because 9 is not 0.
        type_->setCurrentIndex(type >= 0 && type < kNichiTypeCount ? type : 0);
    }
    const bool threshold = type == 0;
    Label(0)->setEnabled(threshold);
    Slider(0)->setEnabled(threshold);
    Edit(0)->setEnabled(threshold);
}

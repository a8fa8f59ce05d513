/*
 * Builds the stained-glass dialog on CFilterDialog: two integer parameters and a check box, all
 * editing one static record that outlives each dialog, with a second static record for the last
 * previewed values. The check box writes field 3 and asks for a preview. SetDefaults and
 * OnInitDialog set the box with its signals blocked, so setting it neither writes the record nor
 * starts a preview.
 */
#include "artfilters/filters/filter_stained_glass_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

// Function-local statics start at kStainedDefaults and keep their values from one dialog to the
// next.
std::int32_t* FilterStainedGlassDlg::SharedRecord() {
    static std::int32_t record[kStainedRecordFields] = {kStainedDefaults[0], kStainedDefaults[1], kStainedDefaults[2],
                                                        kStainedDefaults[3]};
    return record;
}

std::int32_t* FilterStainedGlassDlg::SharedLastPreviewed() {
    static std::int32_t record[kStainedRecordFields] = {kStainedDefaults[0], kStainedDefaults[1], kStainedDefaults[2],
                                                        kStainedDefaults[3]};
    return record;
}

FilterStainedGlassDlg::FilterStainedGlassDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kStainedRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::StainedDlgTitle));
    AddIntParameter(T::StainedSize, 1, 4, 300, 3471, 3470, 3);
    AddIntParameter(T::StainedEdgeRatio, 2, 0, 100, 3473, 3472, 3);
    fluctuation_ = new QCheckBox(UiText(T::StainedFluctuation), this);
    fluctuation_->setObjectName(QStringLiteral("3474"));
    ParameterLayout()->addWidget(fluctuation_, ParameterLayout()->rowCount(), 0, 1, 3);
    connect(fluctuation_, &QCheckBox::toggled, this, [this](bool on) {
        SharedRecord()[3] = on ? 1 : 0;
        RequestPreview();
    });
}

void FilterStainedGlassDlg::SetDefaults() {
    std::copy(std::begin(kStainedDefaults), std::end(kStainedDefaults), SharedRecord());
    const QSignalBlocker block(fluctuation_);
    fluctuation_->setChecked(false);
}

void FilterStainedGlassDlg::ClampRecord() { ClampStainedRecord(SharedRecord()); }

void FilterStainedGlassDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    const QSignalBlocker block(fluctuation_);
    fluctuation_->setChecked(SharedRecord()[3] != 0);
}

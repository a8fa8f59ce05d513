/*
 * Builds the wrinkles dialog: three integer parameters and a smooth check box over a five-field
 * record kept in a function-local static, so the settings persist between openings. A second
 * static holds the last previewed record. The check box writes field 4 itself and asks for a
 * preview. ShowSmooth pushes the record back into the box.
 */
#include "artfilters/filters/filter_wrinkles_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

std::int32_t* FilterWrinklesDlg::SharedRecord() {
    static std::int32_t record[kWrinklesRecordFields] = {kWrinklesDefaults[0], kWrinklesDefaults[1],
                                                         kWrinklesDefaults[2], kWrinklesDefaults[3],
                                                         kWrinklesDefaults[4]};
    return record;
}

std::int32_t* FilterWrinklesDlg::SharedLastPreviewed() {
    static std::int32_t record[kWrinklesRecordFields] = {kWrinklesDefaults[0], kWrinklesDefaults[1],
                                                         kWrinklesDefaults[2], kWrinklesDefaults[3],
                                                         kWrinklesDefaults[4]};
    return record;
}

FilterWrinklesDlg::FilterWrinklesDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kWrinklesRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::WrinklesDlgTitle));
    AddIntParameter(T::WrinklesDlgStrength, 1, 1, kWrinklesStrengthMax, 3177, 3178, 3);
    AddIntParameter(T::WrinklesDlgLevel, 2, 1, kWrinklesLevelMax, 3179, 3180, 1);
    AddIntParameter(T::WrinklesDlgType, 3, 1, kWrinklesTypeMax, 3181, 3182, 3);
    smooth_ = new QCheckBox(UiText(T::WrinklesDlgSmooth), this);
    smooth_->setObjectName(QStringLiteral("3351"));
    QGridLayout* grid = ParameterLayout();
    grid->addWidget(smooth_, grid->rowCount(), 0, 1, 3);
    connect(smooth_, &QCheckBox::toggled, this, [this](bool on) {
        SharedRecord()[4] = on ? 1 : 0;
        RequestPreview();
    });
}

// Every field is restored, the id included, and then the check box is brought in line with the
// restored record.
void FilterWrinklesDlg::SetDefaults() {
    std::copy(std::begin(kWrinklesDefaults), std::end(kWrinklesDefaults), SharedRecord());
    ShowSmooth();
}

void FilterWrinklesDlg::ClampRecord() { ClampWrinklesRecord(SharedRecord()); }

void FilterWrinklesDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowSmooth();
}

void FilterWrinklesDlg::ShowSmooth() {
    // Without the blocker, setChecked would fire toggled, writing the record and requesting a
    // preview during a plain refresh.
    const QSignalBlocker block(smooth_);
    smooth_->setChecked(SharedRecord()[4] != 0);
}

#include "artfilters/filters/filter_wind_dlg.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/direction_dial.h"
#include "ui/qt_text.h"

std::int32_t* FilterWindDlg::SharedRecord() {
    static std::int32_t record[kWindRecordFields] = {kWindDefaults[0], kWindDefaults[1], kWindDefaults[2]};
    return record;
}

std::int32_t* FilterWindDlg::SharedLastPreviewed() {
    static std::int32_t record[kWindRecordFields] = {kWindDefaults[0], kWindDefaults[1], kWindDefaults[2]};
    return record;
}

FilterWindDlg::FilterWindDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kWindRecordFields,
                    PreviewVariant::kTimer) {
    setWindowTitle(UiText(VQ::Texts::WindDlgTitle));
    AddIntParameter(VQ::Texts::WindDlgStrength, 1, kWindStrengthMin, kWindStrengthMax, 3198, 3199, 3);
    QGridLayout* grid = ParameterLayout();
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(VQ::Texts::LightDlgDirection), this), row, 0, Qt::AlignTop);
    pad_ = new DirectionDial(kPadId, 4, this);
    pad_->setFixedSize(80, 80);
    grid->addWidget(pad_, row, 1, Qt::AlignLeft);
    pad_->onPress = [this](QPoint p) {
        SetDragging(true);
        TakeDirection(p);
        pad_->setFocus();
    };
    pad_->onDrag = [this](QPoint p) { TakeDirection(p); };
    pad_->onRelease = [this](QPoint p) {
        TakeDirection(p);
        SharedLastPreviewed()[0] = 0;
        SetDragging(false);
        RefreshControls();
        RequestPreview();
    };
    ShowDirection();
}

void FilterWindDlg::SetDefaults() {
    std::copy(std::begin(kWindDefaults), std::end(kWindDefaults), SharedRecord());
    ShowDirection();
}

void FilterWindDlg::ClampRecord() {
    ClampWindRecord(SharedRecord());
    ShowDirection();
}

void FilterWindDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowDirection();
}

void FilterWindDlg::TakeDirection(QPoint p) {
    SharedRecord()[2] = WindDirectionAt(pad_->Centre(), p);
    ShowDirection();
}

// 0 points left, then a quarter turn clockwise per direction.
void FilterWindDlg::ShowDirection() { pad_->SetHandAngle(270.0 + 90.0 * std::clamp(SharedRecord()[2], 0, 3)); }

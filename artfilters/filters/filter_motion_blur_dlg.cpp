#include "artfilters/filters/filter_motion_blur_dlg.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/direction_dial.h"
#include "ui/qt_text.h"

std::int32_t* FilterMotionBlurDlg::SharedRecord() {
    static std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurDefaults[0], kMotionBlurDefaults[1], kMotionBlurDefaults[2]};
    return record;
}

std::int32_t* FilterMotionBlurDlg::SharedLastPreviewed() {
    static std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurDefaults[0], kMotionBlurDefaults[1], kMotionBlurDefaults[2]};
    return record;
}

FilterMotionBlurDlg::FilterMotionBlurDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kMotionBlurRecordFields,
                    PreviewVariant::kTimer) {
    setWindowTitle(UiText(VQ::Texts::MotionBlurDlgTitle));
    AddIntParameter(VQ::Texts::MotionBlurDlgStrength, 1, kMotionBlurStrengthMin, kMotionBlurStrengthMax, 3234, 3235, 3);
    QGridLayout* grid = ParameterLayout();
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(VQ::Texts::LightDlgDirection), this), row, 0, Qt::AlignTop);
    picture_ = new DirectionDial(kPictureId, 16, this);
    picture_->setFixedSize(96, 96);
    grid->addWidget(picture_, row, 1, Qt::AlignLeft);
    picture_->onPress = [this](QPoint p) {
        SetDragging(true);
        TakeDirection(p);
        picture_->setFocus();
    };
    picture_->onDrag = [this](QPoint p) { TakeDirection(p); };
    picture_->onRelease = [this](QPoint p) {
        TakeDirection(p);
        SharedLastPreviewed()[0] = 0;
        SetDragging(false);
        RefreshControls();
        RequestPreview();
    };
    ShowDirection();
}

void FilterMotionBlurDlg::SetDefaults() {
    std::copy(std::begin(kMotionBlurDefaults), std::end(kMotionBlurDefaults), SharedRecord());
    ShowDirection();
}

void FilterMotionBlurDlg::ClampRecord() {
    ClampMotionBlurRecord(SharedRecord());
    ShowDirection();
}

void FilterMotionBlurDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowDirection();
}

void FilterMotionBlurDlg::TakeDirection(QPoint p) {
    SharedRecord()[2] = MotionDirectionAt(picture_->Centre(), p);
    ShowDirection();
}

// The hand points from the centre toward where the mouse was.
void FilterMotionBlurDlg::ShowDirection() { picture_->SetHandAngle(SharedRecord()[2] - 90.0); }

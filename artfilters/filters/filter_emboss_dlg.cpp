#include "artfilters/filters/filter_emboss_dlg.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/direction_dial.h"
#include "ui/qt_text.h"

std::int32_t* FilterEmbossDlg::SharedRecord() {
    static std::int32_t record[kEmbossRecordFields] = {kEmbossDefaults[0], kEmbossDefaults[1]};
    return record;
}

std::int32_t* FilterEmbossDlg::SharedLastPreviewed() {
    static std::int32_t record[kEmbossRecordFields] = {kEmbossDefaults[0], kEmbossDefaults[1]};
    return record;
}

FilterEmbossDlg::FilterEmbossDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kEmbossRecordFields,
                    PreviewVariant::kTimer) {
    setWindowTitle(UiText(VQ::Texts::EmbossDlgTitle));
    QGridLayout* grid = ParameterLayout();
    grid->addWidget(new QLabel(UiText(VQ::Texts::LightDlgDirection), this), 0, 0, Qt::AlignTop);
    dial_ = new DirectionDial(kDialId, 8, this);
    dial_->setFixedSize(96, 96);
    grid->addWidget(dial_, 0, 1);
    dial_->onPress = [this](QPoint p) {
        SetDragging(true);
        TakeDirection(p);
    };
    dial_->onDrag = [this](QPoint p) { TakeDirection(p); };
    dial_->onRelease = [this](QPoint p) {
        TakeDirection(p);
        SharedLastPreviewed()[0] = 0;
        SetDragging(false);
        RequestPreview();
    };
    ShowDirection();
}

void FilterEmbossDlg::SetDefaults() {
    std::copy(std::begin(kEmbossDefaults), std::end(kEmbossDefaults), SharedRecord());
    ShowDirection();
}

void FilterEmbossDlg::ClampRecord() {
    ClampEmbossRecord(SharedRecord());
    ShowDirection();
}

void FilterEmbossDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowDirection();
}

void FilterEmbossDlg::TakeDirection(QPoint p) {
    SharedRecord()[1] = EmbossDirectionAt(dial_->Centre(), p);
    ShowDirection();
}

void FilterEmbossDlg::ShowDirection() { dial_->SetHandAngle(45.0 * SharedRecord()[1]); }

/*
 * Builds the thorn dialog on CFilterDialog and keeps its record in function-local statics, so
 * every dialog instance shares the same values across openings. The base gets both records and the
 * field count. The size and strength controls are registered through AddIntParameter for fields 1
 * and 2. The direction combo for field 3 is wired here by hand. A user's choice in the combo
 * writes field 3 and asks for a preview. ShowDirection copies field 3 back into the combo with its
 * signals blocked, so showing a value neither rewrites the record nor starts a preview.
 */
#include "artfilters/filters/filter_thorn_dlg.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

std::int32_t* FilterThornDlg::SharedRecord() {
    static std::int32_t record[kThornRecordFields] = {kThornDefaults[0], kThornDefaults[1], kThornDefaults[2],
                                                      kThornDefaults[3]};
    return record;
}

std::int32_t* FilterThornDlg::SharedLastPreviewed() {
    // A second record with the same defaults, handed to the base as the last previewed values,
    // kept apart from the edited record.
    static std::int32_t record[kThornRecordFields] = {kThornDefaults[0], kThornDefaults[1], kThornDefaults[2],
                                                      kThornDefaults[3]};
    return record;
}

FilterThornDlg::FilterThornDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kThornRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::ThornDlgTitle));
    AddIntParameter(T::ThornDlgSize, 1, kThornSizeMin, kThornSizeMax, 3184, 3185, 3);
    AddIntParameter(T::ThornDlgStrength, 2, 0, kThornStrengthMax, 3186, 3187, 3);
    QGridLayout* grid = ParameterLayout();
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(T::ThornDlgDirection), this), row, 0);
    direction_ = new QComboBox(this);
    direction_->setObjectName(QStringLiteral("3188"));
    for (const char* text : {T::ThornDirectionOut, T::ThornDirectionIn, T::ThornDirectionRandom})
        direction_->addItem(UiText(text));
    grid->addWidget(direction_, row, 1, 1, 2);
    // Qt reports index -1 when the combo has no current item; that must not reach field 3.
    connect(direction_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        SharedRecord()[3] = index;
        RequestPreview();
    });
}

void FilterThornDlg::SetDefaults() {
    // Copies all four fields, the id included. The combo is then refreshed here because it is not
    // one of the base's integer parameters.
    std::copy(std::begin(kThornDefaults), std::end(kThornDefaults), SharedRecord());
    ShowDirection();
}

void FilterThornDlg::ClampRecord() { ClampThornRecord(SharedRecord()); }

void FilterThornDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowDirection();
}

void FilterThornDlg::ShowDirection() {
    const QSignalBlocker block(direction_);
    // The clamp keeps a stored value outside 0..2 from selecting a missing row.
    direction_->setCurrentIndex(std::clamp(SharedRecord()[3], 0, 2));
}

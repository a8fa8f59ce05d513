/*
 * Keeps the torn-paper record in two function-local static arrays seeded from the defaults, so the
 * values outlive any one dialog and are shared by every instance. The constructor builds the type
 * combo and the scatter box, which write fields 1 and 3 of the shared record and ask for a
 * preview; the size comes from the base dialog's integer parameter. KeepColors only stores the
 * runner's colours, and OnInitDialog later copies the second one into the ground fields, so the
 * colours must be handed over before the dialog opens or the ground stays white.
 */
#include "artfilters/filters/filter_pileup_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

// The working record, handed to the base dialog; it lives for the whole program and starts from
// kPileupDefaults.
std::int32_t* FilterPileupDlg::SharedRecord() {
    static std::int32_t record[kPileupRecordFields] = {kPileupDefaults[0], kPileupDefaults[1], kPileupDefaults[2],
                                                       kPileupDefaults[3], kPileupDefaults[4], kPileupDefaults[5]};
    return record;
}

// A second array with the same defaults, handed to the base dialog as the last previewed record.
std::int32_t* FilterPileupDlg::SharedLastPreviewed() {
    static std::int32_t record[kPileupRecordFields] = {kPileupDefaults[0], kPileupDefaults[1], kPileupDefaults[2],
                                                       kPileupDefaults[3], kPileupDefaults[4], kPileupDefaults[5]};
    return record;
}

FilterPileupDlg::FilterPileupDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kPileupRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::PileupDlgTitle));
    QGridLayout* grid = ParameterLayout();
    grid->addWidget(new QLabel(UiText(T::PileupDlgType), this), 0, 0);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("3500"));
    for (const char* text : {T::PileupType0, T::PileupType1, T::PileupType2}) type_->addItem(UiText(text));
    grid->addWidget(type_, 0, 1, 1, 2);
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // QComboBox reports -1 when it has no current item; without this guard -1 would be stored
        // as the piece type.
        if (index < 0) return;
        SharedRecord()[1] = index;
        RequestPreview();
    });
    AddIntParameter(T::PileupDlgSize, 2, kPileupSizeMin, kPileupSizeMax, 3502, 3501, 3);
    scatter_ = new QCheckBox(UiText(T::PileupDlgScatter), this);
    scatter_->setObjectName(QStringLiteral("3503"));
    grid->addWidget(scatter_, grid->rowCount(), 0, 1, 3);
    connect(scatter_, &QCheckBox::toggled, this, [this](bool on) {
        // Scatter is stored as exactly 0 or 1, matching the range the record clamp keeps.
        SharedRecord()[3] = on ? 1 : 0;
        RequestPreview();
    });
    setTabOrder(type_, Slider(0));
}

// Only stored here; the ground is taken from second_ when the dialog opens, so colours handed over
// later wait for the next opening.
void FilterPileupDlg::KeepColors(const FilterColor& first, const FilterColor& second) {
    first_ = first;
    second_ = second;
}

void FilterPileupDlg::SetDefaults() {
    // This also puts the default ground back into fields 4 and 5, not the second tool colour.
    std::copy(std::begin(kPileupDefaults), std::end(kPileupDefaults), SharedRecord());
    ShowChoices();
}

void FilterPileupDlg::ClampRecord() { ClampPileupRecord(SharedRecord()); }

void FilterPileupDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowChoices();
    // Runs after ShowChoices and on every opening, so any ground already in fields 4 and 5 is
    // replaced by the second tool colour.
    SetPileupGround(SharedRecord(), VQ::WRGBColor(second_.red, second_.green, second_.blue, second_.alpha));
}

void FilterPileupDlg::ShowChoices() {
    // Without the blockers, setting the widgets would fire their handlers, rewriting the record
    // and asking for a preview.
    const QSignalBlocker blockType(type_), blockScatter(scatter_);
    // A stored type outside 0..2 still selects an existing item; the record itself is not changed
    // here.
    type_->setCurrentIndex(std::clamp(SharedRecord()[1], 0, 2));
    scatter_->setChecked(SharedRecord()[3] != 0);
}

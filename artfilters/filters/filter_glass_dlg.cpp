/*
 * Builds the glass dialog over two static records, the one being edited and the last previewed,
 * both seeded from kGlassInitial and kept for the program's life. The constructor lays out four
 * value rows and a column of nine checkable kind buttons. A button's click goes to SelectKind,
 * which stores the kind's defaults, redoes the layout and asks for a preview. Layout reads the
 * kind from the shared record and sets each row's label, range and visibility from
 * GlassValueRange, so it runs on init, after a change of kind and after a reset.
 */
#include "artfilters/filters/filter_glass_dlg.h"

#include <algorithm>

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "artfilters/artfilters_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

// A function-local static: every dialog shares this one array, so values persist between openings.
std::int32_t* FilterGlassDlg::SharedRecord() {
    static std::int32_t record[kGlassRecordFields] = {kGlassInitial[0], kGlassInitial[1], kGlassInitial[2],
                                                      kGlassInitial[3], kGlassInitial[4], kGlassInitial[5]};
    return record;
}

std::int32_t* FilterGlassDlg::SharedLastPreviewed() {
    static std::int32_t record[kGlassRecordFields] = {kGlassInitial[0], kGlassInitial[1], kGlassInitial[2],
                                                      kGlassInitial[3], kGlassInitial[4], kGlassInitial[5]};
    return record;
}

FilterGlassDlg::FilterGlassDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kGlassRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::GlassDlgTitle));
    // Rows 1..4: value1..value4 (label, edit, slider ids from 3481 on).
    AddIntParameter(T::GlassSize, 2, 10, 400, 3483, 3482, 3);
    AddIntParameter(T::GlassMagnification, 3, 1, 100, 3486, 3485, 3);
    AddIntParameter(T::GlassRotation, 4, 1, 10, 3489, 3488, 2);
    AddIntParameter(T::GlassPeriods, 5, 1, 10, 3492, 3491, 2);
    // Labels are named 3481, 3484, 3487 and 3490, three ids per row like the edit and slider ids
    // above.
    for (int row = 0; row < 4; ++row) Label(row)->setObjectName(QString::number(3481 + 3 * row));
    auto* column = new QVBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* texts[kGlassKinds] = {T::GlassKind0, T::GlassKind1, T::GlassKind2, T::GlassKind3, T::GlassKind4,
                                      T::GlassKind5, T::GlassKind6, T::GlassKind7, T::GlassKind8};
    for (int kind = 0; kind < kGlassKinds; ++kind) {
        auto* button = new QPushButton(UiText(texts[kind]), this);
        button->setCheckable(true);
        button->setObjectName(QString::number(kFirstKindButtonId + kind));
        group->addButton(button, kind);
        column->addWidget(button);
        kinds_[kind] = button;
        connect(button, &QPushButton::clicked, this, [this, kind] { SelectKind(kind); });
    }
    column->addStretch(1);
    // The rows at the top, the kind buttons in a column beside them.
    const int last = ParameterLayout()->rowCount();
    ParameterLayout()->setRowStretch(last, 1);
    ParameterLayout()->addLayout(column, 0, 3, last + 1, 1);
}

void FilterGlassDlg::SelectKind(int kind) {
    // Pressing the current kind again returns here, so its edited values are not reset to
    // defaults.
    if (kind < 0 || kind >= kGlassKinds || kind == SharedRecord()[1]) return;
    SetGlassKindDefaults(SharedRecord(), kind);
    Layout();
    RequestPreview();
}

void FilterGlassDlg::SetDefaults() {
    std::int32_t* record = SharedRecord();
    // The kind is read before the copy overwrites it, an invalid one falling back to 0, so the
    // reset restores kGlassInitial and then that kind's defaults.
    const std::int32_t kind = record[1] >= 0 && record[1] < kGlassKinds ? record[1] : 0;
    std::copy(std::begin(kGlassInitial), std::end(kGlassInitial), record);
    SetGlassKindDefaults(record, kind);
    Layout();
}

void FilterGlassDlg::ClampRecord() { ClampGlassRecord(SharedRecord()); }

void FilterGlassDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    Layout();
}

// The rows of the record's kind, with their labels and ranges; the kind's
// button shows as pressed.
void FilterGlassDlg::Layout() {
    namespace T = VQ::Texts;
    // Clamped so that an unclamped record can neither index past kinds_ nor pick labels out of
    // range.
    const int kind = std::clamp<int>(SharedRecord()[1], 0, kGlassKinds - 1);
    const char* first = kind <= 4 ? T::GlassSize : kind <= 6 ? T::GlassWobble : kind == 7 ? T::GlassDensity
                                                                                           : T::GlassWaveCount;
    const char* second = kind == 2 ? T::GlassCurvature : kind <= 4 ? T::GlassRotation : T::GlassStrength;
    const char* labels[4] = {first, second, T::GlassMagnification, T::GlassPeriods};
    for (int row = 0; row < 4; ++row) {
        int lo = 0, hi = 0;
        const bool shown = GlassValueRange(kind, row + 1, &lo, &hi);
        if (shown) {
            // The edit's width fits the longer bound's text: -360..360 gives 4, 10..400 gives 3.
            const int length = std::max(QString::number(lo).size(), QString::number(hi).size());
            SetParameterRange(row, lo, hi, length);
            Label(row)->setText(UiText(labels[row]));
        }
        // A row the kind does not use is only hidden and keeps its previous label and range.
        Label(row)->setVisible(shown);
        Slider(row)->setVisible(shown);
        Edit(row)->setVisible(shown);
    }
    RefreshControls();
    // The button's signals are blocked while it is checked, so setting its state is not reported
    // as a change.
    const QSignalBlocker block(kinds_[kind]);
    kinds_[kind]->setChecked(true);
}

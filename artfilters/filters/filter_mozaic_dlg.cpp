/*
 * Drives the mosaic dialog over one static record shared by every dialog instance, plus a static
 * last-previewed copy handed to the base dialog. Each of the five kind groups keeps its own
 * remembered record. Switching kinds goes through Exchange, which files the current record under
 * its group and loads the new kind's, so the three triangle kinds carry one set of sizes.
 * SelectKind then fits labels, visibility and ranges to the kind and requests a preview, while the
 * check boxes write fields 4 and 5 straight into the shared record. OnInitDialog runs SelectKind
 * once so the controls match the record or preset on opening.
 */
#include "artfilters/filters/filter_mozaic_dlg.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

// One record lives for the whole program run, seeded from kMozaicDefaults; the controls and the
// run both read and write it in place.
std::int32_t* FilterMozaicDlg::SharedRecord() {
    static std::int32_t record[kMozaicRecordFields] = {kMozaicDefaults[0], kMozaicDefaults[1], kMozaicDefaults[2],
                                                       kMozaicDefaults[3], kMozaicDefaults[4], kMozaicDefaults[5]};
    return record;
}

// A second static record, also seeded from the defaults, given to the base dialog as the last
// previewed one.
std::int32_t* FilterMozaicDlg::SharedLastPreviewed() {
    static std::int32_t record[kMozaicRecordFields] = {kMozaicDefaults[0], kMozaicDefaults[1], kMozaicDefaults[2],
                                                       kMozaicDefaults[3], kMozaicDefaults[4], kMozaicDefaults[5]};
    return record;
}

// Squares map to group 0, the three triangle kinds to 1, hexagons to 2, polygons to 3 and
// gradations to 4; any kind outside 0..6 falls into group 0.
int FilterMozaicDlg::GroupOf(int kind) {
    static constexpr int kGroupOfKind[kMozaicKinds] = {0, 1, 1, 1, 2, 3, 4};
    return kind >= 0 && kind < kMozaicKinds ? kGroupOfKind[kind] : 0;
}

std::int32_t* FilterMozaicDlg::Remembered(int kind) {
    // Kinds 0, 1, 4, 5, 6; hexagons start at 5 and the patterns at 1.
    static std::int32_t records[kGroups][kMozaicRecordFields] = {
        {kMozaicRecordId, 0, 16, 16, 0, 0}, {kMozaicRecordId, 1, 16, 16, 0, 0}, {kMozaicRecordId, 4, 5, 16, 0, 0},
        {kMozaicRecordId, 5, 1, 16, 0, 0},  {kMozaicRecordId, 6, 1, 16, 0, 0},
    };
    return records[GroupOf(kind)];
}

void FilterMozaicDlg::Exchange(int kind) {
    std::int32_t* current = SharedRecord();
    // The current record is filed under its own kind's group before the new one is loaded; when
    // both kinds share a group, as 1 and 3 do, the load returns what was just stored, so a
    // triangle side of 9 stays 9.
    std::copy(current, current + kMozaicRecordFields, Remembered(current[1]));
    const std::int32_t* remembered = Remembered(kind);
    std::copy(remembered, remembered + kMozaicRecordFields, current);
    // The remembered record still carries the kind it was stored with (group 1 may hold kind 1
    // while kind 3 is chosen), so id and kind are rewritten.
    current[0] = kMozaicRecordId;
    current[1] = kind;
}

FilterMozaicDlg::FilterMozaicDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kMozaicRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::MozaicDlgTitle));
    QGridLayout* grid = ParameterLayout();
    auto* buttons = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* texts[kMozaicKinds] = {T::MozaicKind0, T::MozaicKind1, T::MozaicKind2, T::MozaicKind3,
                                       T::MozaicKind4, T::MozaicKind5, T::MozaicKind6};
    for (int kind = 0; kind < kMozaicKinds; ++kind) {
        auto* button = new QPushButton(UiText(texts[kind]), this);
        button->setCheckable(true);
        // The kind buttons get the object names 3989 through 3995.
        button->setObjectName(QString::number(kFirstKindButtonId + kind));
        group->addButton(button, kind);
        buttons->addWidget(button);
        kinds_[kind] = button;
        connect(button, &QPushButton::clicked, this, [this, kind] {
            // Clicking the kind that is already current does nothing, so its record is not swapped
            // out and reloaded and no preview is requested.
            if (kind != SharedRecord()[1]) SelectKind(kind);
        });
    }
    grid->addLayout(buttons, grid->rowCount(), 0, 1, 3);
    // These ranges hold only until SelectKind sets the kind's own.
    AddIntParameter(T::MozaicWidth, 2, 1, 200, 3080, 3081, 3);
    AddIntParameter(T::MozaicHeight, 3, 1, 200, 3083, 3084, 3);
    Label(0)->setObjectName(QStringLiteral("3349"));
    Label(1)->setObjectName(QStringLiteral("3350"));
    rotate_ = new QCheckBox(UiText(T::MozaicRotate), this);
    rotate_->setObjectName(QStringLiteral("3085"));
    shift_ = new QCheckBox(UiText(T::MozaicShift), this);
    shift_->setObjectName(QStringLiteral("3086"));
    const int row = grid->rowCount();
    grid->addWidget(rotate_, row, 0, 1, 2);
    grid->addWidget(shift_, row + 1, 0, 1, 2);
    // Each toggle writes 0 or 1 into its field and previews at once; SelectKind and SetDefaults
    // block these signals when they set the boxes from the record.
    connect(rotate_, &QCheckBox::toggled, this, [this](bool on) {
        SharedRecord()[4] = on ? 1 : 0;
        RequestPreview();
    });
    connect(shift_, &QCheckBox::toggled, this, [this](bool on) {
        SharedRecord()[5] = on ? 1 : 0;
        RequestPreview();
    });
}

void FilterMozaicDlg::SelectKind(int kind) {
    namespace T = VQ::Texts;
    // An out-of-range kind is taken as squares, as GroupOf does.
    kind = kind >= 0 && kind < kMozaicKinds ? kind : 0;
    Exchange(kind);
    std::int32_t* r = SharedRecord();
    {
        // Checked with its signals blocked, so setting the button from code does not re-enter the
        // click handler.
        const QSignalBlocker block(kinds_[kind]);
        kinds_[kind]->setChecked(true);
    }
    rotate_->setVisible(kind != 0);
    shift_->setVisible(kind < 4);
    const char* first = kind == 0 ? T::MozaicWidth : kind <= 3 ? T::MozaicSide : T::MozaicType;
    Label(0)->setText(UiText(first));
    Label(1)->setText(UiText(kind >= 5 ? T::MozaicSide : T::MozaicHeight));
    int lo = 1, hi = 200;
    // Triangles need a side of at least 2, and a stored 1 is raised to 2.
    if (kind >= 1 && kind <= 3) {
        lo = 2;
        r[2] = std::max(r[2], 2);
    } else if (kind >= 4) {
        // Hexagons allow up to 64, polygons 26 and gradations 43; a loaded first size above the
        // limit is reset to 1 rather than clamped, so a remembered polygon value of 30 becomes 1.
        hi = kind == 4 ? 64 : kind == 5 ? 26 : 43;
        if (r[2] > hi) r[2] = 1;
    }
    SetParameterRange(0, lo, hi);
    // Only squares and the two pattern kinds use the second size; for the patterns it is kept at
    // 16 or more.
    const bool second = kind == 0 || kind >= 5;
    SetParameterRange(1, kind >= 5 ? 16 : 1, 200);
    if (kind >= 5) r[3] = std::max(r[3], 16);
    Label(1)->setVisible(second);
    Slider(1)->setVisible(second);
    Edit(1)->setVisible(second);
    RequestPreview();
    RefreshControls();
    // The check boxes are set last with their signals blocked, so they neither write the record
    // nor request a second preview.
    const QSignalBlocker blockRotate(rotate_), blockShift(shift_);
    rotate_->setChecked(r[4] != 0);
    shift_->setChecked(r[5] != 0);
}

void FilterMozaicDlg::ApplyCurrent() {
    // A preset kind first files the current record and loads the preset group's, so the run uses
    // the preset's remembered sizes under the preset kind.
    if (preset_ >= 0) Exchange(preset_);
    RunFilter(SharedRecord(), kFilterRun);
}

void FilterMozaicDlg::SetDefaults() {
    std::int32_t* r = SharedRecord();
    const int kind = r[1] >= 0 && r[1] < kMozaicKinds ? r[1] : 0;
    r[0] = kMozaicRecordId;
    r[1] = kind;
    // Hexagons go back to 5, polygons and gradations to 1 and the rest to 16, the values the
    // remembered records start with; the kind itself is kept.
    r[2] = kind == 4 ? 5 : kind >= 5 ? 1 : 16;
    r[3] = 16;
    r[4] = r[5] = 0;
    const QSignalBlocker blockRotate(rotate_), blockShift(shift_);
    rotate_->setChecked(false);
    shift_->setChecked(false);
}

void FilterMozaicDlg::ClampRecord() {
    std::int32_t* r = SharedRecord();
    if (r[1] < 0 || r[1] >= kMozaicKinds) r[1] = 0;
    // Sizes are held to 1..200 whatever the kind; the per-kind limits come only from the ranges
    // SelectKind sets.
    r[2] = std::clamp(r[2], 1, 200);
    r[3] = std::clamp(r[3], 1, 200);
    r[4] = r[4] != 0 ? 1 : 0;
    r[5] = r[5] != 0 ? 1 : 0;
}

void FilterMozaicDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    // With the current kind, Exchange stores and reloads the same record, leaving it unchanged
    // while the controls are fitted to it.
    SelectKind(preset_ >= 0 ? preset_ : SharedRecord()[1]);
}

/*
 * Holds the soft-focus record in two static arrays seeded from kSoftDefaults, so they are shared
 * by every dialog instance; the dialog adds one radius parameter limited to 1..10, and defaults
 * and clamping both write to the working record.
 */
#include "artfilters/filters/filter_soft_dlg.h"

#include <algorithm>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

std::int32_t* FilterSoftDlg::SharedRecord() {
    static std::int32_t record[kSoftRecordFields] = {kSoftDefaults[0], kSoftDefaults[1]};
    return record;
}

std::int32_t* FilterSoftDlg::SharedLastPreviewed() {
    static std::int32_t record[kSoftRecordFields] = {kSoftDefaults[0], kSoftDefaults[1]};
    return record;
}

FilterSoftDlg::FilterSoftDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kSoftRecordFields) {
    setWindowTitle(UiText(VQ::Texts::SoftDlgTitle));
    AddIntParameter(VQ::Texts::SoftDlgRadius, 1, kSoftRadiusMin, kSoftRadiusMax, 3210, 3211, 2);
}

// Resets both the id and the radius to their defaults.
void FilterSoftDlg::SetDefaults() { std::copy(std::begin(kSoftDefaults), std::end(kSoftDefaults), SharedRecord()); }

void FilterSoftDlg::ClampRecord() { ClampSoftRecord(SharedRecord()); }

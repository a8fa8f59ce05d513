/*
 * Sets up the oil-painting dialog with a single integer touch parameter limited to
 * kOilTouchMin..kOilTouchMax, working on a static record shared by every instance and a second
 * static copy holding the last-previewed values.
 */
#include "artfilters/filters/filter_oilpicture_dlg.h"

#include <algorithm>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

std::int32_t* FilterOilpictureDlg::SharedRecord() {
    static std::int32_t record[kOilRecordFields] = {kOilDefaults[0], kOilDefaults[1], kOilDefaults[2]};
    return record;
}

std::int32_t* FilterOilpictureDlg::SharedLastPreviewed() {
    static std::int32_t record[kOilRecordFields] = {kOilDefaults[0], kOilDefaults[1], kOilDefaults[2]};
    return record;
}

FilterOilpictureDlg::FilterOilpictureDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kOilRecordFields) {
    setWindowTitle(UiText(VQ::Texts::OilDlgTitle));
    AddIntParameter(VQ::Texts::OilDlgTouch, 1, kOilTouchMin, kOilTouchMax, 3168, 3169, 2);
}

void FilterOilpictureDlg::SetDefaults() {
    std::copy(std::begin(kOilDefaults), std::end(kOilDefaults), SharedRecord());
}

// Delegates to ClampOilRecord, so a restored record gets the same ranges that MakeOilFilter
// enforces.
void FilterOilpictureDlg::ClampRecord() { ClampOilRecord(SharedRecord()); }

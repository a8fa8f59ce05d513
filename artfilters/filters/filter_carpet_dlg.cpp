/*
 * Holds the carpet dialog's storage and setup. There are two process-wide records, both starting
 * from the defaults: one edited by the dialog and one holding the last previewed values. The
 * dialog binds two integer parameters to fields 1 and 2.
 */
#include "artfilters/filters/filter_carpet_dlg.h"

#include <algorithm>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

std::int32_t* FilterCarpetDlg::SharedRecord() {
    // A function-local static, so every dialog shares one record, and it keeps its values between
    // openings.
    static std::int32_t record[kCarpetRecordFields] = {kCarpetDefaults[0], kCarpetDefaults[1], kCarpetDefaults[2]};
    return record;
}

std::int32_t* FilterCarpetDlg::SharedLastPreviewed() {
    static std::int32_t record[kCarpetRecordFields] = {kCarpetDefaults[0], kCarpetDefaults[1], kCarpetDefaults[2]};
    return record;
}

FilterCarpetDlg::FilterCarpetDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kCarpetRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::CarpetDlgTitle));
    AddIntParameter(T::CarpetDlgSize, 1, kCarpetSizeMin, kCarpetSizeMax, 3781, 3780, 3);
    AddIntParameter(T::CarpetDlgFluctuation, 2, 0, kCarpetFluctuationMax, 3783, 3782, 3);
}

void FilterCarpetDlg::SetDefaults() {
    // Copies all three fields, the id included.
    std::copy(std::begin(kCarpetDefaults), std::end(kCarpetDefaults), SharedRecord());
}

void FilterCarpetDlg::ClampRecord() { ClampCarpetRecord(SharedRecord()); }

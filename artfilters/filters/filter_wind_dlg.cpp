/*
 * Builds the wind dialog on the direction-dialog base, with one strength parameter and a direction
 * pad. Both are bound to a record kept in a function-local static, so the settings outlive each
 * dialog. A second static holds the record last previewed.
 */
#include "artfilters/filters/filter_wind_dlg.h"

#include <algorithm>

#include "artfilters/artfilters_texts.h"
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
    : DirectionFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kWindRecordFields,
                            kWindDefaults) {
    setWindowTitle(UiText(VQ::Texts::WindDlgTitle));
    AddIntParameter(VQ::Texts::WindDlgStrength, 1, kWindStrengthMin, kWindStrengthMax, 3198, 3199, 3);
    // 0 points left, then a quarter turn clockwise per direction.
    AddDirectionPicture({kPadId, 4, 80, 2, &WindDirectionAt,
                         [](std::int32_t d) { return 270.0 + 90.0 * std::clamp(d, 0, 3); }});
}

// The pad is redrawn after clamping so its hand shows the clamped direction. Under the angle rule
// 270 + 90 d, direction 3 gives 540, which is drawn at 180.
void FilterWindDlg::ClampRecord() {
    ClampWindRecord(SharedRecord());
    ShowDirection();
}

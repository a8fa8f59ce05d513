/*
 * Builds the motion blur dialog on the direction-dialog base and hands it two records that outlive
 * any one dialog: the current settings and the last previewed ones. The direction picture's hand
 * angle is the direction minus 90 degrees, so direction 90 draws the hand straight up.
 */
#include "artfilters/filters/filter_motion_blur_dlg.h"

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

std::int32_t* FilterMotionBlurDlg::SharedRecord() {
    // Filled from the defaults on first use; every later call returns the same array, so settings
    // carry from one dialog to the next.
    static std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurDefaults[0], kMotionBlurDefaults[1],
                                                           kMotionBlurDefaults[2]};
    return record;
}

std::int32_t* FilterMotionBlurDlg::SharedLastPreviewed() {
    static std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurDefaults[0], kMotionBlurDefaults[1],
                                                           kMotionBlurDefaults[2]};
    return record;
}

FilterMotionBlurDlg::FilterMotionBlurDlg(QWidget* parent)
    : DirectionFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kMotionBlurRecordFields,
                            kMotionBlurDefaults) {
    setWindowTitle(UiText(VQ::Texts::MotionBlurDlgTitle));
    AddIntParameter(VQ::Texts::MotionBlurDlgStrength, 1, kMotionBlurStrengthMin, kMotionBlurStrengthMax, 3234, 3235,
                    3);
    // The hand points from the centre toward where the mouse was.
    AddDirectionPicture({kPictureId, 16, 96, 2, &MotionDirectionAt, [](std::int32_t d) { return d - 90.0; }});
}

void FilterMotionBlurDlg::ClampRecord() {
    ClampMotionBlurRecord(SharedRecord());
    ShowDirection();
}

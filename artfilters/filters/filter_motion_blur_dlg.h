#pragma once
// The motion blur dialog and command: the strength, the direction on a
// round picture, the timer preview.
#include <cstdint>

#include "artfilters/filters/direction_dial.h"
#include "artfilters/filters/filter_motion_blur.h"

class FilterMotionBlurDlg : public DirectionFilterDialog {
public:
    static constexpr int kTemplateId = 261;
    static constexpr int kPictureId = 3236;
    explicit FilterMotionBlurDlg(QWidget* parent);

    void ClampRecord() override;

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();
};

class CFilterMotionBlur : public CFilterCommand<FilterMotionBlurDlg> {
public:
    CFilterMotionBlur() : CFilterCommand<FilterMotionBlurDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeMotionBlurFilter(record), mode); }
};

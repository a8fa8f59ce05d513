#pragma once
// The motion blur dialog and command: the strength, the direction on a
// round picture, the timer preview.
#include <cstdint>

#include "artfilters/filters/filter_motion_blur.h"
#include "artfilters/framework/filter_dialog.h"

class DirectionDial;

class FilterMotionBlurDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 261;
    static constexpr int kPictureId = 3236;
    explicit FilterMotionBlurDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    DirectionDial* Picture() const { return picture_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void TakeDirection(QPoint p);
    void ShowDirection();
    DirectionDial* picture_ = nullptr;
};

class CFilterMotionBlur : public CFilterCommand<FilterMotionBlurDlg> {
public:
    CFilterMotionBlur() : CFilterCommand<FilterMotionBlurDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeMotionBlurFilter(record), mode); }
};

#pragma once
// The wind dialog and command: the strength, the direction on a round pad,
// the timer preview.
#include <cstdint>

#include "artfilters/filters/direction_dial.h"
#include "artfilters/filters/filter_wind.h"

class FilterWindDlg : public DirectionFilterDialog {
public:
    static constexpr int kTemplateId = 255;
    static constexpr int kPadId = 3200;
    explicit FilterWindDlg(QWidget* parent);

    void ClampRecord() override;

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();
};

class CFilterWind : public CFilterCommand<FilterWindDlg> {
public:
    CFilterWind() : CFilterCommand<FilterWindDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeWindFilter(record), mode); }
};

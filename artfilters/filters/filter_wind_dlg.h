#pragma once
// The wind dialog and command: the strength, the direction on a round pad,
// the timer preview.
#include <cstdint>

#include "artfilters/filters/filter_wind.h"
#include "artfilters/framework/filter_dialog.h"

class DirectionDial;

class FilterWindDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 255;
    static constexpr int kPadId = 3200;
    explicit FilterWindDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    DirectionDial* Pad() const { return pad_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void TakeDirection(QPoint p);
    void ShowDirection();
    DirectionDial* pad_ = nullptr;
};

class CFilterWind : public CFilterCommand<FilterWindDlg> {
public:
    CFilterWind() : CFilterCommand<FilterWindDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeWindFilter(record), mode); }
};

#pragma once
// The emboss dialog and command: the direction on a round dial, the timer
// preview.
#include <cstdint>

#include "artfilters/filters/direction_dial.h"
#include "artfilters/filters/filter_emboss.h"

class FilterEmbossDlg : public DirectionFilterDialog {
public:
    static constexpr int kTemplateId = 254;
    static constexpr int kDialId = 3208;
    explicit FilterEmbossDlg(QWidget* parent);

    void ClampRecord() override;

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();
};

class CFilterEmboss : public CFilterCommand<FilterEmbossDlg> {
public:
    CFilterEmboss() : CFilterCommand<FilterEmbossDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeEmbossFilter(record), mode); }
};

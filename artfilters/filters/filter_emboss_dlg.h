#pragma once
// The emboss dialog and command: the direction on a round dial, the timer
// preview.
#include <cstdint>

#include "artfilters/filters/filter_emboss.h"
#include "artfilters/framework/filter_dialog.h"

class DirectionDial;

class FilterEmbossDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 254;
    static constexpr int kDialId = 3208;
    explicit FilterEmbossDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    DirectionDial* Dial() const { return dial_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void TakeDirection(QPoint p);
    void ShowDirection();
    DirectionDial* dial_ = nullptr;
};

class CFilterEmboss : public CFilterCommand<FilterEmbossDlg> {
public:
    CFilterEmboss() : CFilterCommand<FilterEmbossDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeEmbossFilter(record), mode); }
};

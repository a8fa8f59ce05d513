#pragma once
// The torn-paper collage dialog and command: piece type, size and scatter,
// with the immediate preview; the ground is the second tool colour.
#include <cstdint>

#include "artfilters/filters/filter_pileup.h"
#include "artfilters/framework/filter_dialog.h"

class QCheckBox;
class QComboBox;

class FilterPileupDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 306;
    explicit FilterPileupDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    QComboBox* TypeCombo() const { return type_; }
    QCheckBox* ScatterBox() const { return scatter_; }

    // The runner's first two tool colours; the second becomes the ground
    // when the dialog opens.
    void KeepColors(const FilterColor& first, const FilterColor& second);
    const FilterColor& SecondColor() const { return second_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void ShowChoices();
    QComboBox* type_ = nullptr;
    QCheckBox* scatter_ = nullptr;
    FilterColor first_;
    // White until the runner hands its colours over.
    FilterColor second_{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
};

class CFilterPileup : public CFilterCommand<FilterPileupDlg> {
public:
    CFilterPileup() : CFilterCommand<FilterPileupDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakePileupFilter(record), mode); }
    void SetColors(const FilterColor& first, const FilterColor& second, const FilterColor&) override {
        KeepColors(first, second);
    }
};

#pragma once
// The two-tone dialog and command: the type list and the threshold (only
// for the simple threshold), with the immediate preview.
#include <cstdint>

#include "artfilters/filters/filter_nichi.h"
#include "artfilters/framework/filter_dialog.h"

class QComboBox;

class FilterNichiDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 246;
    explicit FilterNichiDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    QComboBox* TypeCombo() const { return type_; }

    // The process-wide record and its last-previewed copy.
    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void ShowType();
    QComboBox* type_ = nullptr;
};

class CFilterNichi : public CFilterCommand<FilterNichiDlg> {
public:
    CFilterNichi() : CFilterCommand<FilterNichiDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeNichiFilter(record), mode); }
};

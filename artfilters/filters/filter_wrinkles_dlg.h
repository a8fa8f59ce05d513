/*
 * Declares the wrinkles filter's dialog, which exposes its smoothing check box and static shared
 * record arrays, and the command that turns a record into a wrinkles filter and starts it in a
 * given mode.
 */
#pragma once
// The wrinkles dialog and command: strength, level and type, and the
// smoothing, with the immediate preview.
#include <cstdint>

#include "artfilters/filters/filter_wrinkles.h"
#include "artfilters/framework/filter_dialog.h"

class QCheckBox;

class FilterWrinklesDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 251;
    explicit FilterWrinklesDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    QCheckBox* SmoothBox() const { return smooth_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void ShowSmooth();
    // Starts null, so SmoothBox returns null until a member sets it.
    QCheckBox* smooth_ = nullptr;
};

class CFilterWrinkles : public CFilterCommand<FilterWrinklesDlg> {
public:
    CFilterWrinkles() : CFilterCommand<FilterWrinklesDlg>(nullptr) {}
    // Builds the filter from the record and passes the mode to StartRun unchanged.
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeWrinklesFilter(record), mode); }
};

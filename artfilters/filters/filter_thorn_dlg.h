/*
 * Declares the thorn dialog, whose parameter record lives in shared static storage, and the thorn
 * command. The command's RunFilter turns a record into an engine filter with MakeThornFilter and
 * passes it to StartRun together with the mode.
 */
#pragma once
// The thorn dialog and command: size, strength and the direction list,
// with the immediate preview.
#include <cstdint>

#include "artfilters/filters/filter_thorn.h"
#include "artfilters/framework/filter_dialog.h"

class QComboBox;

class FilterThornDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 252;
    explicit FilterThornDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    QComboBox* DirectionCombo() const { return direction_; }

    // Both return the same arrays on every call, across every dialog instance.
    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void ShowDirection();
    QComboBox* direction_ = nullptr;
};

class CFilterThorn : public CFilterCommand<FilterThornDlg> {
public:
    CFilterThorn() : CFilterCommand<FilterThornDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeThornFilter(record), mode); }
};

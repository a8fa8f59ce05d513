/*
 * Declares the pen-drawing dialog, whose two lists and parameters work on static records shared by
 * every instance. Also declares the command that turns a record into an engine filter through
 * MakeGPenFilter and starts it in the given mode.
 */
#pragma once
// The pen-drawing dialog and command: type and direction lists, amount and
// size, with the immediate preview.
#include <cstdint>

#include "artfilters/filters/filter_gpen.h"
#include "artfilters/framework/filter_dialog.h"

class QComboBox;

class FilterGPenDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 361;
    explicit FilterGPenDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    QComboBox* TypeCombo() const { return type_; }
    QComboBox* DirectionCombo() const { return direction_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void ShowLists();
    QComboBox* type_ = nullptr;
    QComboBox* direction_ = nullptr;
};

class CFilterGPen : public CFilterCommand<FilterGPenDlg> {
public:
    CFilterGPen() : CFilterCommand<FilterGPenDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeGPenFilter(record), mode); }
};

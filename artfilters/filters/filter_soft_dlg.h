/*
 * Declares the soft-focus dialog and its command; the command turns a record into the engine
 * filter through MakeSoftFilter, which yields null for a wrong id.
 */
#pragma once
// The soft-focus dialog and command: the radius, with the immediate preview.
#include <cstdint>

#include "artfilters/filters/filter_soft.h"
#include "artfilters/framework/filter_dialog.h"

class FilterSoftDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 258;
    explicit FilterSoftDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();
};

class CFilterSoft : public CFilterCommand<FilterSoftDlg> {
public:
    CFilterSoft() : CFilterCommand<FilterSoftDlg>(nullptr) {}
    // The pointer from MakeSoftFilter goes to StartRun unchanged, including a null one from a
    // wrong id or a failed allocation.
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeSoftFilter(record), mode); }
};

/*
 * Declares the carpet dialog over the shared carpet records, and the command that builds the
 * engine filter from a record.
 */
#pragma once
// The carpet dialog and command: size and fluctuation, with the immediate
// preview.
#include <cstdint>

#include "artfilters/filters/filter_carpet.h"
#include "artfilters/framework/filter_dialog.h"

class FilterCarpetDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 355;
    explicit FilterCarpetDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();
};

class CFilterCarpet : public CFilterCommand<FilterCarpetDlg> {
public:
    CFilterCarpet() : CFilterCommand<FilterCarpetDlg>(nullptr) {}
    // The record goes through MakeCarpetFilter, which holds size and fluctuation to their ranges.
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeCarpetFilter(record), mode); }
};

/*
 * Declares the stained-glass dialog, whose values live in the shared static records, and the
 * command that turns a record into the engine filter and starts it.
 */
#pragma once
// The stained-glass dialog and command: size, edge ratio and the
// fluctuation check box, with the immediate preview.
#include <cstdint>

#include "artfilters/filters/filter_stained_glass.h"
#include "artfilters/framework/filter_dialog.h"

class QCheckBox;

class FilterStainedGlassDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 302;
    explicit FilterStainedGlassDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    QCheckBox* FluctuationBox() const { return fluctuation_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    QCheckBox* fluctuation_ = nullptr;
};

class CFilterStainedGlass : public CFilterCommand<FilterStainedGlassDlg> {
public:
    CFilterStainedGlass() : CFilterCommand<FilterStainedGlassDlg>(nullptr) {}
    // A record with another id, or a failed allocation, gives a null filter, which is handed to
    // StartRun as is.
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeStainedGlassFilter(record), mode); }
};

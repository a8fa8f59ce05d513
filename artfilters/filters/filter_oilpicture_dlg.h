/*
 * Declares the dialog, whose two static accessors give the current record and its last-previewed
 * copy, and the command that turns a record into a filter through MakeOilFilter when it runs.
 */
#pragma once
// The oil-painting dialog and command: the touch, with the immediate preview.
#include <cstdint>

#include "artfilters/filters/filter_oilpicture.h"
#include "artfilters/framework/filter_dialog.h"

class FilterOilpictureDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 249;
    explicit FilterOilpictureDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;

    // Both return arrays of kOilRecordFields words that live for the whole process.
    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();
};

class CFilterOilpicture : public CFilterCommand<FilterOilpictureDlg> {
public:
    CFilterOilpicture() : CFilterCommand<FilterOilpictureDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeOilFilter(record), mode); }
};

#pragma once
// The glass dialog and command: nine kind buttons and up to four value
// rows whose labels, ranges and visibility follow the kind, with the
// immediate preview.
#include <cstdint>

#include "artfilters/filters/filter_glass.h"
#include "artfilters/framework/filter_dialog.h"

class QPushButton;

class FilterGlassDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 304;
    static constexpr int kFirstKindButtonId = 3988;
    explicit FilterGlassDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    QPushButton* KindButton(int kind) const { return kinds_[kind]; }
    // A kind button's press: a new kind takes its defaults.
    void SelectKind(int kind);

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void Layout();
    QPushButton* kinds_[kGlassKinds] = {};
};

class CFilterGlass : public CFilterCommand<FilterGlassDlg> {
public:
    CFilterGlass() : CFilterCommand<FilterGlassDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeGlassFilter(record), mode); }
};

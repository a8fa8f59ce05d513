#pragma once
// The mosaic dialog and command: seven push-like kind buttons, one
// remembered record per group of kinds (squares; the three triangles;
// hexagons; polygons; gradations) while the program runs, the two sizes
// with their ranges per kind, the rotate and phase check boxes, and the
// immediate preview.
#include <cstdint>
#include <string>

#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/framework/filter_dialog.h"

class QCheckBox;
class QPushButton;

class FilterMozaicDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 381;
    static constexpr int kFirstKindButtonId = 3989;
    static constexpr int kGroups = 5;
    explicit FilterMozaicDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    // With a preset kind, the preset's remembered record first.
    void ApplyCurrent() override;
    // The kind's group record becomes current, with the kind's ranges.
    void SelectKind(int kind);
    void SetPreset(int kind) { preset_ = kind >= 0 && kind < kMozaicKinds ? kind : 0; }

    QPushButton* KindButton(int kind) const { return kinds_[kind]; }
    QCheckBox* RotateBox() const { return rotate_; }
    QCheckBox* ShiftBox() const { return shift_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();
    // The remembered record of a kind's group.
    static std::int32_t* Remembered(int kind);
    static int GroupOf(int kind);

protected:
    void OnInitDialog() override;

private:
    // Stores the current record in its group and loads the kind's.
    static void Exchange(int kind);
    QPushButton* kinds_[kMozaicKinds] = {};
    QCheckBox* rotate_ = nullptr;
    QCheckBox* shift_ = nullptr;
    int preset_ = -1;
};

class CFilterMozaic : public CFilterCommand<FilterMozaicDlg> {
public:
    CFilterMozaic() : CFilterCommand<FilterMozaicDlg>(nullptr) {}
    void SetPresetKind(int kind) override { SetPreset(kind); }
    void SetFolders(std::string programFolder, std::string userFolder) override {
        (void)userFolder;
        programFolder_ = std::move(programFolder);
    }
    void RunFilter(const std::int32_t* record, int mode) override {
        StartRun(MakeMozaicFilter(record, programFolder_), mode);
    }

private:
    std::string programFolder_;
};

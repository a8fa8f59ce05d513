#pragma once
// The cross light dialog and command: size on a stepped slider, variation,
// brightness, ray pattern, colour mode and the threshold range on a
// two-thumb slider; each change previewed at once.
#include <cstdint>

#include "artfilters/filters/filter_cross_light.h"
#include "artfilters/framework/filter_dialog.h"

class QComboBox;
class QLineEdit;
class FCustomSimpleSlider2;

// The size slider's steps: odd sizes below 100, steps of 4 up to 200,
// steps of 12 up to 500.
int CrossSizeFromPosition(int position);
int CrossPositionFromSize(int size);

class FilterCrossLightDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 266;
    explicit FilterCrossLightDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    void KeepColors(const FilterColor& first, const FilterColor& second);

    FCustomSimpleSlider* SizeSlider() const { return sizeSlider_; }
    QLineEdit* SizeEdit() const { return sizeEdit_; }
    FCustomSimpleSlider2* ThresholdSlider() const { return threshold_; }
    QLineEdit* LowEdit() const { return lowEdit_; }
    QLineEdit* HighEdit() const { return highEdit_; }
    QComboBox* PatternCombo() const { return pattern_; }
    QComboBox* ModeCombo() const { return mode_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    // The dialog's own rows of the parameter grid, in order, and their
    // commands.
    void AddSizeRow(QGridLayout* grid);
    void AddPatternRows(QGridLayout* grid);
    void AddThresholdRow(QGridLayout* grid);
    void ConnectOwnControls();
    void ShowOwnControls();
    void OnSizeSlider(int code);
    void OnSizeEdit();
    void OnThresholdSlider(int code);
    void OnLowEdit();
    void OnHighEdit();
    void MoveThumbs();

    FCustomSimpleSlider* sizeSlider_ = nullptr;
    QLineEdit* sizeEdit_ = nullptr;
    FCustomSimpleSlider2* threshold_ = nullptr;
    QLineEdit* lowEdit_ = nullptr;
    QLineEdit* highEdit_ = nullptr;
    QComboBox* pattern_ = nullptr;
    QComboBox* mode_ = nullptr;
    FilterColor colors_[2];
    bool notifying_ = false;
};

class CFilterCrossLight : public CFilterCommand<FilterCrossLightDlg> {
public:
    CFilterCrossLight() : CFilterCommand<FilterCrossLightDlg>(nullptr) {}
    void SetColors(const FilterColor& first, const FilterColor& second, const FilterColor&) override {
        KeepColors(first, second);
    }
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeCrossLightFilter(record), mode); }
};

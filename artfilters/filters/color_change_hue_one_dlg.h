#pragma once
// The single-hue dialog and command. Unlike the other filter dialogs it keeps
// its record (preview state included) in the dialog object, shows the hue
// and the result as colour bars, and previews 300 ms after the last change.
#include <cstdint>

#include <QTimer>
#include <QWidget>

#include "artfilters/filters/color_change_hue_one.h"
#include "artfilters/framework/filter_dialog.h"

class QLineEdit;
class FCustomColorSlider;
struct SliderNotifyRecord;

class ColorChangeHueOneDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 379;
    static constexpr int kPreviewDelayMs = 300;
    explicit ColorChangeHueOneDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    const HueOneRecord& HueRecord() const { return record_; }

    // Fields 0 hue, 1 lightness, 2 saturation.
    FCustomColorSlider* FieldSlider(int field) const { return rows_[field].slider; }
    QLineEdit* FieldEdit(int field) const { return rows_[field].edit; }
    bool PreviewTimerPending() const { return previewTimer_.isActive(); }
    bool Sliding() const { return sliding_; }
    // What the preview timer does when it fires.
    void OnPreviewTimer();

    void accept() override;
    void reject() override;

protected:
    void OnInitDialog() override;

private:
    struct Row {
        int minimum = 0, maximum = 0;
        FCustomColorSlider* slider = nullptr;
        QLineEdit* edit = nullptr;
    };
    std::int32_t& Field(int field);
    void OnSliderNotify(int field, const SliderNotifyRecord& n);
    void OnEditChanged(int field);
    void PaintRamp(int field, const SliderNotifyRecord& n);
    void RefreshRows();
    void RestartTimer() { previewTimer_.start(); }
    void OnPreviewSwitch(bool on);
    void OnHueDefaults();
    // RunFilter, remembering whether a preview result is in the label.
    void Run(const HueOneRecord* record, int mode);

    HueOneRecord record_;
    std::int32_t lastPreviewedFields_[4] = {};
    int lastHue_ = -1, lastLightness_ = -1, lastSaturation_ = -1;
    int lastPreview_ = 1;
    bool sliding_ = false;
    bool updating_ = false;
    bool previewShown_ = false;
    QTimer previewTimer_;
    Row rows_[3];
    QWidget* hueBar_ = nullptr;
    QWidget* resultBar_ = nullptr;
};

class UTovColorChangeHueOneDlg : public CFilterCommand<ColorChangeHueOneDlg> {
public:
    UTovColorChangeHueOneDlg() : CFilterCommand<ColorChangeHueOneDlg>(nullptr) {}
    // Any record runs: this record has no id.
    void RunFilter(const std::int32_t* record, int mode) override;
};

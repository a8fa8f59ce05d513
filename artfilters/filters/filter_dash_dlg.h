#pragma once
// The zoom blur dialog and command: radial or circular with their angle,
// strength, clear rate and precision, and a sketch of the effect in which
// dragging sets the sharp centre; the timer preview.
#include <cstdint>

#include "artfilters/filters/filter_dash.h"
#include "artfilters/framework/filter_dialog.h"

class QComboBox;
class QRadioButton;
class ZoomSketch;

class FilterDashDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 262;
    static constexpr int kSketchId = 3243;
    explicit FilterDashDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    QRadioButton* RadialButton() const { return radial_; }
    QRadioButton* CircularButton() const { return circular_; }
    QComboBox* PrecisionCombo() const { return precision_; }
    QWidget* Sketch() const;
    // The parameter rows: angle, strength, clear rate.
    static constexpr int kAngle = 0, kStrength = 1, kClearRate = 2;

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void SetKind(int kind);
    void ShowKind();
    void TakeClearRate(QPoint p);
    QRadioButton* radial_ = nullptr;
    QRadioButton* circular_ = nullptr;
    QComboBox* precision_ = nullptr;
    ZoomSketch* sketch_ = nullptr;
};

class CFilterDash : public CFilterCommand<FilterDashDlg> {
public:
    CFilterDash() : CFilterCommand<FilterDashDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeDashFilter(record), mode); }
};

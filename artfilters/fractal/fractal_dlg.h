#pragma once
// The fractal generator (dialog 282): kind, maximum iterations, constant,
// colouring and colour step, a square preview rendered coarse to fine by a
// timer, zoom by clicks and pan by drags, the label's frame in the preview,
// and named parameter files. Its settings are the program-wide record, kept
// after OK and after Cancel. After OK the command renders the final picture
// through Renderer() (or RenderOutput).
#include <cstdint>

#include <QDialog>
#include <QTimer>

#include "generators/fractal_preview.h"
#include "ui/help_route.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class FCustomSimpleSlider;

namespace VQ {
class FBitmap;
class Pinsel;
}  // namespace VQ

namespace fractal_dlg {
class PreviewView;
class ProgressStrip;
}  // namespace fractal_dlg

class FilterFractalDlg : public QDialog, public help_route::HelpContextSource {
public:
    std::uint32_t HelpContextId() const override { return help_route::kWindowHelpBase + kDialogId; }
    static constexpr std::int32_t kDialogId = 282;
    enum Control {
        kPreview = 3354, kKind = 3355, kIterations = 3356, kColoring = 3357, kConstantRe = 3359,
        kConstantIm = 3360, kConstantLabel = 3361, kRealLabel = 3362, kImaginaryLabel = 3363, kFile = 3364,
        kShowDocSize = 3365, kStepSlider = 3366, kStepEdit = 3367, kDefaults = 3010, kOk = 1, kCancel = 2
    };

    explicit FilterFractalDlg(QWidget* parent = nullptr, VQ::FractalSettings& settings = VQ::ProgramFractalSettings());
    ~FilterFractalDlg() override;

    // What the command hands over before the dialog opens.
    void SetPainting(VQ::Pinsel* host) { renderer().SetPainting(host); }
    // The label's size (1 x 1 without one): the document frame and the
    // final picture use it.
    void SetTargetSize(int width, int height);
    void SetFolders(const VQ::FolderPair& folders) { renderer().SetFolders(folders); }
    void SetColors(const VQ::GradColor16& first, const VQ::GradColor16& second) {
        renderer().SetColors(first, second);
    }

    // After OK: the final square picture placed on the target (the caller
    // owns it), or null.
    VQ::FBitmap* RenderOutput() { return renderer().RenderOutput(); }
    VQ::FractalRenderer& Renderer() { return renderer(); }
    VQ::FractalPreview& Preview() { return preview_; }
    VQ::FractalSettings& Settings() { return settings_; }
    QTimer& RenderTimer() { return timer_; }
    // How often the preview was recoloured (a slider drag recolours once).
    int ColoringRuns() const { return coloringRuns_; }

    // The handlers the controls call (tests may call them too).
    void OnInitialSettings();
    void OnParameterFiles();
    // Writes the settings into the controls, then Refresh.
    void UpdateControls();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    VQ::FractalRenderer& renderer() { return preview_.renderer; }
    void OnInitDialog();
    void BuildControls();
    // The controls in the order a user tabs through them: the settings, then
    // the buttons (with their commands); then the settings' commands.
    void BuildSettingControls();
    void BuildButtons();
    void ConnectSettingControls();
    void SetUpPreview();
    void EnableConstant();
    void AfterValueChange(bool coloring);
    void OnStepSlider(int code);
    void SetSliderStep(int step);
    void OnTick();

    VQ::FractalSettings& settings_;
    VQ::FractalPreview preview_;
    QTimer timer_;
    bool initialised_ = false;
    bool notifying_ = false;  // a slider notification is being handled
    int coloringRuns_ = 0;
    fractal_dlg::PreviewView* previewView_ = nullptr;
    fractal_dlg::ProgressStrip* progress_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* coloring_ = nullptr;
    QLineEdit* iterations_ = nullptr;
    QLineEdit* constantRe_ = nullptr;
    QLineEdit* constantIm_ = nullptr;
    QLineEdit* stepEdit_ = nullptr;
    FCustomSimpleSlider* stepSlider_ = nullptr;
    QCheckBox* showDocSize_ = nullptr;
    QLabel* constantLabels_[3] = {};

    friend class fractal_dlg::PreviewView;
};

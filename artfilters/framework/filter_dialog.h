#pragma once
// The base of the filter dialogs: the parameter record (32-bit fields, the
// first the filter's record id) is the dialog's stored settings block, and
// the dialog drives its command through RunFilter: a live preview that runs
// the real filter on the label while the dialog is open, restarted after
// each change, kept by OK and reverted by Cancel.
#include <cstdint>
#include <vector>

#include <QTimer>

#include "artfilters/framework/filter_base.h"
#include "ui/tov_dialog.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class FCustomSimpleSlider;

class CFilterDialog : public CTovDialog {
public:
    // Immediate: each change runs the preview at once. Timer: a change starts
    // a 250 ms one-shot timer (not while a drag in the picture goes on).
    enum class PreviewVariant { kImmediate, kTimer };

    static constexpr int kPreviewTimerMs = 250;

    // record and lastPreviewed: fieldCount fields each, outliving the dialog.
    CFilterDialog(std::int32_t templateId, QWidget* parent, std::int32_t* record, std::int32_t* lastPreviewed,
                  int fieldCount, PreviewVariant variant = PreviewVariant::kImmediate);
    ~CFilterDialog() override;

    // The runner's call before the dialog opens: the stored block replaces
    // the record (when restoreNow); without one the record is stored. OK
    // then stores the record only when storeOnOk.
    bool UseStoredSettings(bool restoreNow, bool storeOnOk);
    // Copies exactly the record, only when the size matches; the record is
    // then held to the dialog's ranges (ClampRecord): a stored block comes
    // from a file and may hold anything.
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override;
    virtual void ClampRecord() {}
    std::int32_t GetSettingsSize() override;
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override;
    // RunFilter with the record and mode 0.
    void ApplyCurrent() override;
    virtual void AfterApplyHook() {}
    // Built from the record (or null) in the mode; the command implements it.
    virtual void RunFilter(const std::int32_t* record, int mode) = 0;
    // The record takes its defaults ("初期設定").
    virtual void SetDefaults() = 0;

    // ---- the preview protocol ----
    void RequestPreview();
    void SetPreview(bool on);
    bool PreviewOn() const { return preview_; }
    bool TimerPending() const { return timer_.isActive(); }
    // A drag in the dialog's picture holds timer previews until it ends.
    void SetDragging(bool dragging);
    void OnDefaults();

    // ---- parameter controls: an edit and a slider per integer field ----
    // label: CP932; the slider and edit get their control ids as object
    // names, and the edit takes at most maxLength characters (0: enough for
    // the range). Answers the parameter's index.
    int AddIntParameter(const char* label, int field, int minimum, int maximum, int sliderId = 0, int editId = 0,
                        int maxLength = 0);
    QLineEdit* Edit(int index) const { return params_[index].edit; }
    class QLabel* Label(int index) const { return params_[index].label; }
    FCustomSimpleSlider* Slider(int index) const { return params_[index].slider; }
    QCheckBox* PreviewBox() const { return previewBox_; }
    QPushButton* DefaultsButton() const { return defaultsButton_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    // Rewrites every control from the record.
    void RefreshControls();
    // A parameter takes another range (and edit length; 0 keeps it): for
    // dialogs whose rows follow a kind. The record is not touched.
    void SetParameterRange(int index, int minimum, int maximum, int maxLength = 0);
    // A parameter's new value is in the record (typed or slid), before any
    // preview: for dialogs that derive other fields from it.
    virtual void ParameterChanged(int index) { (void)index; }

    const std::int32_t* Record() const { return record_; }

    void accept() override;  // OK
    void reject() override;  // Cancel, ESC, closed

protected:
    void OnInitDialog() override;
    QGridLayout* ParameterLayout() const { return grid_; }

private:
    struct Param {
        int field;
        int minimum, maximum;
        QLineEdit* edit;
        FCustomSimpleSlider* slider;
        QLabel* label;
    };
    void RunPreviewNow();
    void OnEditChanged(int index);
    void OnEditFinished(int index);
    void OnSliderNotify(int index, int code);
    void SetSliderValue(const Param& p, int value);

    std::int32_t* record_;
    std::int32_t* lastPreviewed_;
    int fieldCount_;
    PreviewVariant variant_;
    bool preview_ = false;
    bool notifying_ = false;
    bool updating_ = false;
    bool dragging_ = false;
    bool previewAfterDrag_ = false;
    QTimer timer_;
    std::vector<Param> params_;
    QGridLayout* grid_ = nullptr;
    QCheckBox* previewBox_ = nullptr;
    QPushButton* defaultsButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// A dialog filter command: its dialog first, the command base second; the
// command operations go to the dialog. The filter's class adds RunFilter.
template <class Dialog>
class CFilterCommand : public Dialog, public CFilterBase {
public:
    using Dialog::Dialog;
    int DoModal() override { return this->exec(); }
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override {
        return Dialog::RestoreSettings(data, size);
    }
    std::int32_t GetSettingsSize() override { return Dialog::GetSettingsSize(); }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override {
        return Dialog::StoreSettings(buffer, size);
    }
    void Apply() override { Dialog::ApplyCurrent(); }
};

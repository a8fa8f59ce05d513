#pragma once
// "図形の縁に画像を並べる" (230): the picture set along the selected figures'
// outline, its size, the spacing and whether copies turn with the outline.
// The effect is shown on a private copy of the label through a tool engine
// of the dialog's own; the caller changes the label after OK.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QTimer>
#include "engine/tools/pinsel.h"
#include "ui/help_route.h"

namespace VQ {
class FBitmap;
class CCacheViewPinsel;
class CDlgCacheViewFrame;
}  // namespace VQ

class QComboBox;
class QPushButton;
class FCustomSimpleSlider;

// The four placement values and the sliders' ratios, without widgets.
struct BitmapFrameSettings {
    std::int32_t turn = 1;  // 1 turns with the outline
    double width = 30.0, height = 30.0, spacing = 20.0;
    std::int32_t size = 30;
    double heightRatio = 1.0, spacingRatio = 0.5;

    // At opening. Values from a figure's attribute (a file) that would
    // divide by zero or are no numbers fall back to the defaults.
    void Open();
    int SizeSliderPosition() const { return size; }
    int SpacingSliderPosition() const;
    // A slider's mouse button released at a position.
    void SizeReleased(int position);
    void SpacingReleased(int position);
};

class CBitmapFrameDlg : public QDialog, public help_route::HelpContextSource {
public:
    std::uint32_t HelpContextId() const override { return help_route::kWindowHelpBase + kDialogId; }
    enum Control { kPreview = 1481, kChoose = 1482, kTurn = 1483, kSize = 1488, kSpacing = 1489 };
    static constexpr std::int32_t kDialogId = 230;
    static constexpr int kTimerMs = 300;
    // The select tool's code, under which the preview runs its edit command.
    static constexpr std::int32_t kEditTool = 2781;

    explicit CBitmapFrameDlg(QWidget* parent = nullptr);
    ~CBitmapFrameDlg() override;

    // A deep copy of the label's tree for the preview (its clip layer
    // hidden); null: none.
    void SetPreviewSource(VQ::FBitmap* tree);
    // The file of the picture to set along the outline (system path), or an
    // empty text when the user chose none. The application installs its
    // picture chooser; without one the button does nothing.
    std::function<std::string()> choosePicture;
    // Makes the preview engine's path-edit command for the engine given;
    // the pointer keeps alive whatever owns the command. The application
    // installs it (the select tool's record); without one the preview
    // engine runs no command.
    std::function<std::shared_ptr<VQ::Pinsel::Cmd>(VQ::Pinsel&)> makeEditCommand;

    BitmapFrameSettings settings;
    // The picture chosen while the dialog ran (null: none); the caller owns
    // what it takes, the dialog frees one not taken.
    VQ::FBitmap* ChosenPicture() const { return chosen_.get(); }
    VQ::FBitmap* TakeChosenPicture() { return chosen_.release(); }

    VQ::FBitmap* PreviewTree() const { return tree_.get(); }
    // The preview's tool engine (null before the dialog opens).
    VQ::CCacheViewPinsel* PreviewEngine() const { return engine_.get(); }
    // The preview's settings are written into its selected figures.
    void ApplySettings();
    void accept() override;
    void reject() override;
    void setVisible(bool visible) override;

private:
    void OnInitDialog();
    void ChoosePicture();
    void TimerTick();
    void ReleaseEngine();

    FCustomSimpleSlider* sizeSlider_;
    FCustomSimpleSlider* spacingSlider_;
    QPushButton* choose_;
    QComboBox* turnCombo_;
    VQ::CDlgCacheViewFrame* preview_;
    std::unique_ptr<VQ::FBitmap> tree_;
    std::unique_ptr<VQ::CCacheViewPinsel> engine_;
    std::shared_ptr<VQ::Pinsel::Cmd> editCommand_;
    std::unique_ptr<VQ::FBitmap> chosen_;
    QTimer timer_;
    bool changed_ = false;
};

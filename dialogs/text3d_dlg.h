#pragma once
// "3D文字" (317): the two-page dialog of the 3D text tool. The first page
// takes the text, the font and the surface (a picture or a colour); the
// second shows a live preview and takes the view, the light and the other
// settings. Every change goes into Current3DStringData; on the second page
// it schedules a preview render. After "完了" the caller asks RenderOutput
// for the picture at the target's size, placed on the target and cropped to
// what was drawn.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "dialogs/text3d_settings.h"
#include "generators/folder_pair.h"
#include "generators/text3d_renderer.h"
#include "ui/tov_dialog.h"

class CFontComboBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QTimer;
class QWidget;

namespace VQ {
class FBitmap;
class Pinsel;
}  // namespace VQ

namespace text3d_dlg {
class PictureView;
class LightSwatch;
class DialView;
}  // namespace text3d_dlg

// The colour choice of the surface and light buttons: true with the chosen
// colour (R, G, B, A), false when cancelled. The application's is a colour
// dialog; tests install their own.
using Text3DColourChooser = bool (*)(std::uint16_t rgba[4], QWidget* parent);
void SetText3DColourChooser(Text3DColourChooser chooser);

// The picture-file choice, starting from a system path (may be empty): true
// with the chosen path.
using Text3DPictureChooser = bool (*)(std::string& systemPath, QWidget* parent);
void SetText3DPictureChooser(Text3DPictureChooser chooser);

class Tool3DStringDlg : public CTovDialog {
public:
    enum Control {
        kFirstPage = 3680, kSecondPage = 3681, kReset = 3682, kFile = 3683, kBack = 3684, kNext = 3685,
        kText = 3687, kFont = 3689, kItalic = 3690, kPicture = 3692, kColour = 3693, kThumbnail = 3695,
        kPreview = 3696, kSizeEdit = 3698, kSizeSlider = 3699, kTurnEdit = 3701, kTurnSlider = 3702,
        kTiltEdit = 3704, kTiltSlider = 3705, kThicknessEdit = 3707, kThicknessSlider = 3708,
        kMappingLabel = 3709, kMappingEdit = 3710, kMappingSlider = 3711, kDialPosition = 3713,
        kDialElevation = 3714, kTile = 3715, kShowDocSize = 3716, kAngleEdit = 3724, kAngleSpin = 3725,
        kElevationEdit = 3727, kElevationSpin = 3728, kIntensityEdit = 3730, kIntensitySlider = 3731,
        kLightColour = 3733
    };
    static constexpr std::int32_t kDialogId = 317;
    static constexpr int kPreviewSide = 380;       // the preview bitmap, both ways
    static constexpr int kThumbnailWidth = 120;
    static constexpr int kThumbnailHeight = 90;
    static constexpr std::int64_t kBufferLimit = 100000000;  // bytes of depth buffer

    explicit Tool3DStringDlg(QWidget* parent = nullptr);
    ~Tool3DStringDlg() override;

    // Inputs of the caller.
    VQ::Pinsel* painting = nullptr;  // the progress of the output render
    int targetWidth = 0;
    int targetHeight = 0;
    void SetColors(const std::uint16_t first[4], const std::uint16_t second[4]);
    void SetFolders(VQ::FolderPair folders);

    // The picture of the current settings at the target's size: a new RGB
    // layer (the caller owns it), or null when nothing was drawn or the
    // buffers could not be had.
    VQ::FBitmap* RenderOutput();

    // State for tests.
    int Page() const { return page_; }
    bool Busy() const { return busy_; }
    const QImage& PreviewImage() const { return preview_; }
    const QImage& ThumbnailImage() const { return thumbnail_; }
    int PreviewRenders() const { return previewRenders_; }
    bool TextureLoadFailed() const { return loadFailed_; }
    VQ::Tool3DString& Renderer() { return renderer_; }
    // The dial geometry: the position dial's top-left corner and diameter.
    QPoint DialCorner() const { return dialCorner_; }
    int DialDiameter() const { return dialDiameter_; }

    // The handlers, as the controls call them.
    void GoNext();
    void GoBack();
    void RenderPreview();
    void ResetSettings();
    void RunParamFile();
    void ChoosePicture();
    void ChooseColour();
    void ChooseLightColour();
    void LoadTexture();

    void reject() override;

protected:
    void OnInitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct NumberControl;
    void Build();
    void BuildFirstPage(QWidget* page);
    void BuildSecondPage(QWidget* page);
    void DrawDocumentFrame(QPainter& p) const;
    NumberControl* AddNumber(QWidget* group, int y, const char* label, int editId, int sliderId, int low, int high,
                             bool isSigned, int chars, bool spin, std::function<int()> load,
                             std::function<void(int)> store);
    void BuildViewGroup(QWidget* group);
    void BuildLightGroup(QWidget* group);
    void BuildOtherGroup(QWidget* group);
    void UpdateControls();
    void UpdatePageButtons();
    void ShowPage(int page);
    bool FontNameValid() const;
    void FocusFont();
    void OnNumberEdited(NumberControl& control);
    void ApplySettings(int width, int height);
    bool EnsureBuffers(int n);
    void DrawPreview();
    void MakeColorTexture();
    void CopyLayerToTexture(VQ::FBitmap& layer);
    void DrawThumbnail();
    void RetryTimer();

    VQ::FolderPair folders_;
    std::uint16_t drawColour_[4] = {0, 0, 0, 0xFFFF};
    std::uint16_t secondColour_[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

    VQ::Tool3DString renderer_;
    std::int64_t capacity_ = 0;
    int n_ = 0;
    int stride_ = 0;
    std::unique_ptr<std::uint8_t[]> colourBlock_;
    std::unique_ptr<float[]> depth_;

    QImage preview_;
    QImage thumbnail_;
    int page_ = 0;
    bool initialised_ = false;
    bool busy_ = false;
    bool loadFailed_ = false;
    int updating_ = 0;
    int previewRenders_ = 0;
    QPoint dialCorner_;
    int dialDiameter_ = 0;
    std::string lastText_;

    QWidget* pages_[2] = {};
    QLineEdit* text_ = nullptr;
    CFontComboBox* font_ = nullptr;
    QCheckBox* italic_ = nullptr;
    QCheckBox* tile_ = nullptr;
    QCheckBox* showDocSize_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* file_ = nullptr;
    QWidget* mappingLabel_ = nullptr;
    std::vector<std::unique_ptr<NumberControl>> numbers_;
    text3d_dlg::PictureView* previewView_ = nullptr;
    text3d_dlg::PictureView* thumbnailView_ = nullptr;
    text3d_dlg::LightSwatch* swatch_ = nullptr;
    text3d_dlg::DialView* dials_ = nullptr;
    QTimer* retry_ = nullptr;
};

#pragma once
// The insert-image dialog: the picture file the user chose is loaded and
// shown, and the user picks what of it to insert (the whole picture, a
// rectangle or an ellipse of it), optionally turned a quarter. After OK the
// caller takes the picture (a root layer, or none when the file did not
// load), the chosen rectangle and whether it is an ellipse. The window size
// is kept in an 8-byte settings record.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "files/file_frame_view.h"
#include "files/insert_image_model.h"
#include "ui/resize_dialog.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class CDlgBmpButton;
class CDlgBmpChkButton;
namespace VQ {
class FBitmap;
}

class CFileSelectDlg : public FResizeDialog {
public:
    enum : int {
        kZoomIcon = 1226, kZoom = 1227, kWhole = 1342, kPart = 1455, kEllipse = 1442, kTurn = 1432,
        kMoveLeft = 1230, kMoveUp = 1231, kMoveRight = 1232, kMoveDown = 1233, kArea = 1384, kPreview = 1225,
        kStartX = 1339, kStartY = 1340, kEndX = 1374, kEndY = 1375,
    };
    static constexpr std::int32_t kDialogId = 174;

    explicit CFileSelectDlg(QWidget* parent = nullptr);
    ~CFileSelectDlg() override;

    // Input: the picture file (system path).
    void SetPath(const std::string& path) { path_ = path; }
    // Results after OK: the picture (the caller owns it; null when nothing
    // loaded), the chosen part in picture pixels, 1 for an ellipse.
    VQ::FBitmap* TakePicture() { return picture_.release(); }
    VQ::FBitmap* Picture() const { return picture_.get(); }
    insert_image::Selection GetSelection() const { return selection_; }
    std::int32_t EllipseFlag() const { return ellipse_; }

    insert_image::Model& Model() { return preview_->Model(); }
    CFileFrameView* Preview() const { return preview_; }

    void accept() override;
    void reject() override;

protected:
    void OnInitDialog() override;

private:
    QHBoxLayout* BuildToolRow();
    void AddMoveButtons(QHBoxLayout* row);
    QHBoxLayout* BuildBottomRow();
    void ChooseKind(insert_image::Kind kind);
    void MoveSelection(int dx, int dy);
    void OnTurn(bool checked);
    void ShowSelection();

    std::string path_;
    std::unique_ptr<VQ::FBitmap> picture_;
    insert_image::Selection selection_;
    std::int32_t ellipse_ = 0;
    CFileFrameView* preview_ = nullptr;
    QComboBox* zoom_ = nullptr;
    QPushButton* kinds_[3] = {};
    CDlgBmpChkButton* turn_ = nullptr;
    CDlgBmpButton* moves_[4] = {};
    QLabel* values_[4] = {};
    QPushButton* ok_ = nullptr;
};

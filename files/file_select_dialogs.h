#pragma once
// The picture and label dialogs of the File menu, each on the shared
// file-selection frame: the background picture (CFileSelectDlg1, two pages:
// a material kind's sub-folders or any folder, then the placement), the frame
// picture (CFileSelectDlg2, frame material sub-folders, then the fit) and a
// saved label (CFileSelectDlg4, one page). Each hands its caller what it
// loaded (owned by the caller after OK), the rectangle of it the label
// covers and the chosen path; the caller does the cropping and storing.
#include <QColor>
#include <QPointer>
#include <functional>
#include <QVBoxLayout>
#include <cstdint>
#include <memory>
#include <string>

#include "document/file_refusal.h"
#include "document/label_info.h"
#include "files/file_select_frame.h"
#include "ui/colour_choice.h"
#include "ui/resize_dialog.h"
#include "ui/tov_dialog.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class CDlgBmpButton;
class CRGBButton;
namespace VQ {
class FBitmap;
}

namespace file_select {

// Picture buttons and lists of the dialogs (object names).
enum : int {
    kPhoto = 1164,
    kTexture = 1221,
    kTile = 1376,
    kSubfolders = 1399,
    kNextPage = 1223,
    kPrevPage = 1222,
    kTurnRight = 1535,
    kFileTypes = 1218,
    kRepetition = 1343,
    kColourButton = 1220,
    kColourSwatch = 1165,
    kTileScale = 1344,
    kPlacementLeft = 1339,
    kPlacementTop = 1340,
    kPlacementRight = 1374,
    kPlacementBottom = 1375,
};

// How a background picture repeats: 0 not, 1 across, 2 down, 3 both.
struct TileLayout {
    double scaleX = 1;  // each tile is the picture scaled by these
    double scaleY = 1;
    int width = 0;  // the pattern's size
    int height = 0;
};
// The tile scale and pattern size for a picture of w x h on a label of
// W x H at tile scale s, by the checked fit and the repetition (1 to 3).
TileLayout ComputeTileLayout(Fit fit, int repetition, int W, int H, int w, int h, float s);
// The tile scale of the scale list's entry (400, 200, 100, 50, 25 percent;
// any other entry counts as 100).
float TileScaleOf(int index);
// A layer of the pattern size holding the picture repeated from the top
// left at the layout's scale; null when it cannot be made.
VQ::FBitmap* MakeTiledPicture(VQ::FBitmap* picture, const TileLayout& layout);

// The frame dialog's fit rule: whether the checked fit applies to a frame of
// w x h on a label of W x H (else the frame stays centred at its own size),
// the frame's part that maps onto the label, and the preview picture of the
// label (W x H; white without a tree) with the frame laid over it (the
// caller owns it; null when it cannot be made).
bool FrameFitApplies(Fit fit, int w, int h, int W, int H);
Rect FrameResultRect(Fit fit, int w, int h, int W, int H);
VQ::FBitmap* MakeFrameComposite(VQ::FBitmap* label, int W, int H, VQ::FBitmap* frame, Fit fit);

// The dialogs' common part: the frame and the button row, on the sizeable
// base (FileDialogBase, whose record is the window size) or on the fixed one
// (FixedFileDialog: the wizard, no record of its own).
template <class Base>
class FileFrameDialog : public Base {
public:
    FileFrameDialog(std::int32_t templateId, const char* title, const FileSelectFrame::Options& options,
                    QWidget* parent);

    FileSelectFrame& Frame() { return *frame_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* BackButton() const { return back_; }
    // The line under the frame that says why the picked file cannot be
    // taken (hidden while there is nothing to say).
    QLabel* RefusalLine() const { return refusal_; }

    // Label frame and inner margin in engine pixels, shape code.
    int frameWidth = 100;
    int frameHeight = 100;
    int frameShape = 0;
    int innerMargin = 0;
    // Labels and templates: the preview scales the tree by the engine.
    bool engineRender = false;

protected:
    void OnInitDialog() override;
    // The button row: with pages, next and back in the OK button's place.
    void AddButtons(bool paged, const char* okText, int nextId = kNextPage, int backId = kPrevPage);
    // The preview shows the tree (or nothing); turned: the same tree a
    // quarter turn on, its placement turned about its centre.
    void ShowInPreview(VQ::FBitmap* tree, bool turned = false);
    // The list page (first) or the preview page of a paged dialog, with the
    // buttons that go with it; finishing needs a chosen file.
    void ShowFramePage(bool second, bool chosen);
    // The preview lets go of its picture (before the picture is freed).
    void ClearPreview() { frame_->Preview()->SetBitmap(nullptr, false, false); }
    // Shows the refusal of path (CP932 house form, with its cause) under the
    // frame; None hides the line.
    void ShowRefusal(const std::string& path, FileRefusal why);
    // The same with the message made (CP932); empty hides the line.
    void ShowRefusalText(const std::string& message);
    QVBoxLayout* Column() const { return column_; }

    FileSelectFrame* frame_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* refusal_ = nullptr;

private:
    QVBoxLayout* column_ = nullptr;
};

extern template class FileFrameDialog<FResizeDialog>;
extern template class FileFrameDialog<CTovDialog>;
using FileDialogBase = FileFrameDialog<FResizeDialog>;
using FixedFileDialog = FileFrameDialog<CTovDialog>;

// The background picture: page 1 picks a file, page 2 places it.
class CFileSelectDlg1 : public FileDialogBase {
public:
    explicit CFileSelectDlg1(QWidget* parent = nullptr);
    ~CFileSelectDlg1() override;

    // Inputs before the run: the material folder holding "Photo\",
    // "Texture\" and "Tile\", the base folder and the material flag (the
    // remembered ones), and the frame of FileDialogBase.
    std::string materialFolder;
    std::string baseFolder;
    bool materialFlag = true;

    // Results after OK: the picture (a root; the caller takes it), the part
    // of it the label covers, the chosen path; baseFolder and materialFlag
    // hold the folder to remember.
    VQ::FBitmap* TakePicture();
    VQ::FBitmap* Picture() const { return picture_; }
    VQ::FBitmap* TiledPicture() const { return tiled_; }
    Rect SourceRect() const { return source_; }
    std::string GetSelectedPath() const { return Frame0().Files().ChosenPath(); }
    int Page() const { return page_; }
    void ShowPage(int page);
    void ChooseKind(const char* kindFolder);
    void accept() override;
    void reject() override;

protected:
    void OnInitDialog() override;

private:
    const FileSelectFrame& Frame0() const { return *frame_; }
    void BuildKindRow();
    void BuildPlacementCells();
    void ConnectBrowsing();
    void BuildRepetition();
    void FillSubfolders(const std::string& base);
    void OnFileType(int index);
    // A picked file that cannot be taken says why at once, and waits for
    // another one.
    void OnPick();
    // The tiled picture (or the picture) into the preview.
    void BuildPreview();
    // The preview's placement rectangle into 1339, 1340, 1374, 1375.
    void ShowPlacement();
    void ShowFolder(const std::string& folder);

    QListWidget* subfolders_ = nullptr;
    QComboBox* types_ = nullptr;
    QComboBox* repeat_ = nullptr;
    QComboBox* scale_ = nullptr;
    QWidget* coords_ = nullptr;
    QLabel* placement_[4] = {};
    VQ::FBitmap* picture_ = nullptr;
    VQ::FBitmap* tiled_ = nullptr;
    Rect source_;
    int page_ = 0;
};

// The frame picture: page 1 picks a ".vqf" file from the frame material's
// sub-folders, page 2 fits it (whole, to the width or the height) and turns.
class CFileSelectDlg2 : public FileDialogBase {
public:
    explicit CFileSelectDlg2(QWidget* parent = nullptr);
    ~CFileSelectDlg2() override;

    std::string frameFolder;  // input: the frame material folder
    // Input: the current label's tree, shown under the frame (not owned).
    VQ::FBitmap* labelTree = nullptr;

    VQ::FBitmap* TakePicture();
    VQ::FBitmap* Picture() const { return picture_; }
    Rect SourceRect() const { return source_; }
    std::string GetSelectedPath() const { return frame_->Files().ChosenPath(); }
    int Page() const { return page_; }
    void ShowPage(int page);
    void TurnPicture(int quarterTurns);
    void accept() override;
    void reject() override;

    // The frame colour (16 bits a channel); recolours the frame's own layers
    // with its red, green and blue.
    colour_choice::Colour Colour() const { return colour_; }
    // The palette's popup when the program has one (its colour keeps the
    // alpha), else the colour choice, whose colour takes its alpha.
    void ChooseColour();
    VQ::FBitmap* Composite() const { return composite_; }

protected:
    void OnInitDialog() override;

private:
    void Recolour();
    void ShowColour();
    // The composite of the label and the frame, shown in the preview.
    void ShowComposite(bool redraw);

    QListWidget* subfolders_ = nullptr;
    CDlgBmpButton* turnRight_ = nullptr;
    CDlgBmpButton* colourButton_ = nullptr;
    CRGBButton* swatch_ = nullptr;
    colour_choice::Colour colour_{0, 0, 0, 0xFFFF};
    VQ::FBitmap* picture_ = nullptr;
    VQ::FBitmap* composite_ = nullptr;
    Rect source_;
    int page_ = 0;
};

// A saved label: the folder's ".vlb" files, the chosen one laid onto the
// label, and its placement.
class CFileSelectDlg4 : public FileDialogBase {
public:
    explicit CFileSelectDlg4(QWidget* parent = nullptr);
    ~CFileSelectDlg4() override;

    std::string folder;  // input and result

    std::string GetSelectedPath() const { return frame_->Files().ChosenPath(); }
    // The picture read for the preview (the caller deletes it after OK).
    VQ::FBitmap* TakePreviewTree();
    VQ::FBitmap* PreviewTree() const { return picture_; }
    Rect SourceRect() const { return source_; }
    bool Turned() const { return turned_; }
    void accept() override;
    void reject() override;

protected:
    void OnInitDialog() override;

private:
    void OnPick(int index);
    void OnTurn(bool checked);

    VQ::FBitmap* picture_ = nullptr;
    CLabelInfoData texts_;
    Rect source_;
    bool turned_ = false;
};

// Turns a tree by quarter turns clockwise (its undo record dropped).
void TurnTree(VQ::FBitmap* tree, int quarterTurns);

}  // namespace file_select

#pragma once
// The frame the file-selection dialogs share: a folder's files shown as
// thumbnails, a preview of the chosen picture laid onto the label, and the
// placement buttons (free, fit to the label, to its width or height, a
// quarter turn, moves). The list is the thumbnail control
// (files/shell_thumbnail_ctrl.h), the placement the preview panel
// (files/image_view_frame.h). FileSelectFrame is the widget over them that
// the dialogs embed.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/image_view_frame.h"
#include "files/shell_thumbnail_ctrl.h"

class QComboBox;
class QHBoxLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractButton;
namespace VQ {
class FBitmap;
}

namespace file_select {

// Control ids (object names of the widgets, as numbers).
enum : int {
    kFolderLabel = 1214,
    kFolderEdit = 1215,
    kBrowse = 1216,
    kThumbnails = 1219,
    kPreview = 1290,
    kFree = 1455,
    kJustFit = 1342,
    kFitWidth = 1430,
    kFitHeight = 1431,
    kTurn = 1432,
    kMoveLeft = 1230,
    kMoveUp = 1231,
    kMoveRight = 1232,
    kMoveDown = 1233,
    kZoomIcon = 1226,
    kZoom = 1227,
};

// The zoom list's factors, from "400%" to "25%", then 0 for fitting the
// label into the preview.
inline constexpr double kZoomFactors[8] = {4.0, 2.0, 1.5, 1.0, 0.75, 0.5, 0.25, 0.0};

// The placement buttons: free (the picture's own size), stretched onto the
// label, fitted to its width or to its height.
enum class Fit { Free, Just, Width, Height };
// The preview's placement mode of a fit, and back (the custom placement of
// a corner drag counts as free).
int FitMode(Fit fit);
Fit FitOfMode(int mode);

// Pictures of files and trees for the thumbnails and the preview.
// A picture of the tree within maxSide x maxSide on white; null image when
// none can be made.
QImage TreeImage(VQ::FBitmap* tree, int maxSide);
// The thumbnail of a file: label, template and label-sheet files from their
// stored thumbnails, engine images and other pictures through the loaders.
QImage FileThumbnail(const std::string& path, int maxSide);
// Loads a picture file: the engine's image file, then the engine's bitmap
// stream, then (unless engineOnly) any picture format; null when none
// reads it. The caller owns the tree.
VQ::FBitmap* LoadPictureFile(const std::string& path, bool engineOnly);

// The program's open dialog, titled "ﾌｫﾙﾀﾞの選択", on the types of the image
// format bits, starting in start: true with the folder of the chosen file
// (a system path ending with a separator), false when cancelled.
bool BrowseFolderWithOpenDialog(QWidget* parent, int formatBits, const std::string& start, std::string& folder);

// The shared frame. Parts are chosen at construction: the folder row, the
// placement bar. Everything is reached through the models and callbacks.
// The list is the thumbnail control; the frame's folder field follows the
// folder the control reports.
class FileSelectFrame : public QWidget {
public:
    struct Options {
        bool folderRow = true;     // 1214, 1215, 1216
        bool placementBar = true;  // fits, turn, moves
        bool freeFit = true;       // 1455 offered
        bool multiSelect = false;  // several files may be chosen
        int thumbnailSide = 80;
    };
    FileSelectFrame(const Options& options, QWidget* parent);
    ~FileSelectFrame() override;

    FileListModel& Files() { return list_->Files(); }
    const FileListModel& Files() const { return list_->Files(); }
    // Shows a folder (system path) in the list and the folder field.
    void ShowFolder(const std::string& folder);
    // Lists the model's folder again.
    void Reload() { list_->Reload(); }
    // The checked placement button (free also after a corner drag).
    Fit GetFit() const;
    // Checks a placement button and sets the preview's mode without redraw.
    void SetFit(Fit fit);
    // The placement buttons' state from the preview's mode.
    void SyncButtons();
    // Selects the item of a path as a click would (tests, restoring).
    void PickPath(const std::string& path) { list_->PickPath(path); }
    void PickIndex(int index) { list_->PickIndex(index); }
    // Paths of every selected item (multi-select frames).
    std::vector<std::string> SelectedPaths() const { return list_->SelectedPaths(); }
    void SetThumbnailSide(int side) { list_->SetThumbnailSize(side); }
    // Runs the event loop until the pictures of the items in view are made
    // or timeoutMs passed; true when done.
    bool WaitForThumbnails(int timeoutMs = 30000) { return list_->WaitForThumbnails(timeoutMs); }

    FShellThumbnailCtrl* List() const { return list_; }
    CFileBackView2* Preview() const { return preview_; }
    // Hides the preview and gives its room to the list (dialogs that show
    // no preview or a preview of their own).
    void HidePreview();
    QWidget* PlacementBar() const { return bar_; }
    QComboBox* ZoomList() const { return zoom_; }
    QLineEdit* FolderEdit() const { return folderEdit_; }

    // A pick in the list: its index (-1 for empty space); the chosen path
    // is already in the file model.
    std::function<void(int index)> onPick;
    // A fit button: the preview's mode is already set (without redraw).
    std::function<void(Fit fit)> onFit;
    // The turn button: checked is its new state.
    std::function<void(bool checked)> onTurn;
    // A move (after the preview moved the picture).
    std::function<void()> onMove;
    // The browse button: answers a chosen folder (system path) or false.
    // Unset, the program's open dialog runs on the types of browseFormats
    // (image format bits), starting in the folder browseStart answers (the
    // shown folder without one); the chosen file's folder is the answer.
    std::function<bool(std::string& folder)> browse;
    int browseFormats = -1;
    std::function<std::string()> browseStart;
    // The folder after a successful browse (after it is shown).
    std::function<void(const std::string& folder)> onBrowsed;

protected:
    bool event(QEvent* event) override;

private:
    QLayout* BuildFolderRow();
    QWidget* BuildPlacementBar();
    void AddZoom(QHBoxLayout* buttons);
    void OnFitButton(Fit fit);
    void OnMove(int dx, int dy);
    void OnBrowse();
    void ShowFolderText();
    QAbstractButton* MakeButton(int id, const char* tip, bool checkable);

    Options options_;
    QLineEdit* folderEdit_ = nullptr;
    FShellThumbnailCtrl* list_ = nullptr;
    CFileBackView2* preview_ = nullptr;
    QWidget* bar_ = nullptr;
    QAbstractButton* fitButtons_[4] = {};
    QAbstractButton* turn_ = nullptr;
    QAbstractButton* moves_[4] = {};
    QComboBox* zoom_ = nullptr;
};

}  // namespace file_select

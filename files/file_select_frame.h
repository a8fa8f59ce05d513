#pragma once
// The frame the file-selection dialogs share: a folder's files shown as
// thumbnails, a preview of the chosen picture laid onto the label, and the
// placement buttons (free, fit to the label, to its width or height, a
// quarter turn, moves). The list's state lives in FileListModel (folder,
// extensions, files, chosen path), the placement in the preview panel
// (files/image_view_frame.h). FileSelectFrame is the widget over them that
// the dialogs embed.
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/folder_watcher.h"
#include "files/image_view_frame.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QAbstractButton;
class QAbstractButton;
class QListWidgetItem;
class QTimer;
namespace VQ {
class FBitmap;
}

namespace file_select {

class ThumbnailWorker;
struct ThumbnailKey;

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

// A folder's files with the given extensions, in the folder's listing order.
class FileListModel {
public:
    // System paths (CP932, '\\'); extensions with their dot (".vlb"), case
    // ignored; an empty list takes every file.
    void SetFolder(const std::string& folder);
    void SetExtensions(std::vector<std::string> extensions);
    // Lists the folder again; the chosen path is kept.
    void Refresh();
    const std::string& Folder() const { return folder_; }
    int Count() const { return static_cast<int>(files_.size()); }
    // The file at index as a system path; empty outside the list.
    std::string Path(int index) const;
    // Index of a system path in the list, -1 when absent.
    int IndexOf(const std::string& path) const;
    // A pick of index (-1: empty space) makes its path the chosen one (or
    // none); answers whether the chosen path changed.
    bool Pick(int index);
    const std::string& ChosenPath() const { return chosen_; }
    void ClearChosen() { chosen_.clear(); }
    bool Accepts(const std::string& name) const;

private:
    std::string folder_;
    std::vector<std::string> extensions_;
    std::vector<std::string> files_;  // names
    std::string chosen_;
};

// The placement buttons: free (the picture's own size), stretched onto the
// label, fitted to its width or to its height.
enum class Fit { Free, Just, Width, Height };
// The preview's placement mode of a fit, and back (the custom placement of
// a corner drag counts as free).
int FitMode(Fit fit);
Fit FitOfMode(int mode);

// A picture of w x h fitted into an area without enlarging and keeping its
// proportions, each reduction rounded to the nearest pixel (the wider side
// first).
QSize FitThumbnail(int w, int h, int areaWidth, int areaHeight);
// The item roles the thumbnail list draws from: the picture made for the
// item and its state (FileSelectFrame::ThumbState).
inline constexpr int kThumbImageRole = Qt::UserRole + 1;
inline constexpr int kThumbStateRole = Qt::UserRole + 2;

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

// The shared frame. Parts are chosen at construction: the folder row, the
// placement bar. Everything is reached through the models and callbacks.
// The list shows at once with waiting placeholders; thumbnails fill in as a
// worker thread (standard pictures) and idle turns of the window thread
// (engine files, custom providers) make them. The shown folder is watched
// and listed again shortly after it changes.
class FileSelectFrame : public QWidget {
public:
    struct Options {
        bool folderRow = true;     // 1214, 1215, 1216
        bool placementBar = true;  // fits, turn, moves
        bool freeFit = true;       // 1455 offered
        bool multiSelect = false;  // several files may be chosen
        int thumbnailSide = 96;
    };
    FileSelectFrame(const Options& options, QWidget* parent);
    ~FileSelectFrame() override;

    FileListModel& Files() { return files_; }
    const FileListModel& Files() const { return files_; }
    // Shows a folder (system path) in the list and the folder field.
    void ShowFolder(const std::string& folder);
    // Lists the model's folder again.
    void Reload();
    // The checked placement button (free also after a corner drag).
    Fit GetFit() const;
    // Checks a placement button and sets the preview's mode without redraw.
    void SetFit(Fit fit);
    // The placement buttons' state from the preview's mode.
    void SyncButtons();
    // Selects the item of a path as a click would (tests, restoring).
    void PickPath(const std::string& path);
    void PickIndex(int index);
    // Paths of every selected item (multi-select frames).
    std::vector<std::string> SelectedPaths() const;
    void SetThumbnailSide(int side);
    // A provider replacing the file loaders; it runs on the window thread
    // and its results are not cached.
    void SetThumbnailProvider(std::function<QImage(const std::string&, int)> provider) {
        thumbnail_ = std::move(provider);
        customProvider_ = true;
    }
    // Thumbnails of the current listing still being made.
    int PendingThumbnails() const { return pending_; }
    // Runs the event loop until every thumbnail is made or timeoutMs passed;
    // true when done. For tests and callers that need the finished list.
    bool WaitForThumbnails(int timeoutMs = 30000);
    // Lists the folder again when it changed on disk, keeping the selection
    // (what the watcher does after its short delay).
    void RefreshFromDisk();

    QListWidget* List() const { return list_; }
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
    std::function<bool(std::string& folder)> browse;
    // The folder after a successful browse (after it is shown).
    std::function<void(const std::string& folder)> onBrowsed;
    // Every thumbnail of the current listing is made.
    std::function<void()> onThumbnailsDone;
    // The looks of an item's picture area: waiting, failed (framed empty).
    enum class ThumbState { Waiting, Failed, Shown };
    ThumbState ItemThumbState(int index) const;

    // The message number the folder watcher posts.
    static constexpr int kFolderChanged = 1;
    const FFolderWatcher& Watcher() const { return watcher_; }

protected:
    void customEvent(QEvent* event) override;

private:
    void OnItemClicked(QListWidgetItem* item);
    void OnFitButton(Fit fit);
    void OnMove(int dx, int dy);
    void OnBrowse();
    QAbstractButton* MakeButton(int id, const char* tip, bool checkable);
    QIcon ThumbIcon(const QImage& image, ThumbState state) const;
    void SetItemThumb(int index, const QImage& image, bool failed);
    void OnWorkerResult(int generation, int index, const QImage& image, bool decoded);
    void MakeNextOnWindowThread();
    void WatchFolder();

    Options options_;
    FileListModel files_;
    std::function<QImage(const std::string&, int)> thumbnail_;
    bool customProvider_ = false;
    std::unique_ptr<ThumbnailWorker> worker_;
    int generation_ = 0;
    int pending_ = 0;
    std::vector<std::int64_t> stamps_;   // per item, at listing time
    std::vector<ThumbState> states_;     // per item
    std::deque<int> windowQueue_;        // items made on the window thread
    QTimer* windowTimer_ = nullptr;
    FFolderWatcher watcher_;
    QTimer* refreshTimer_ = nullptr;
    std::string watched_;
    QLineEdit* folderEdit_ = nullptr;
    QListWidget* list_ = nullptr;
    CFileBackView2* preview_ = nullptr;
    QWidget* bar_ = nullptr;
    QAbstractButton* fitButtons_[4] = {};
    QAbstractButton* turn_ = nullptr;
    QAbstractButton* moves_[4] = {};
    QComboBox* zoom_ = nullptr;
    int lastPicked_ = -2;
};

}  // namespace file_select

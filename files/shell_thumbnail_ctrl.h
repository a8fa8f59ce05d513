#pragma once
// The thumbnail list of the file dialogs, the template dialog and the
// wizard: one folder's files (by item-ID list) drawn as pictures with their
// names, re-read shortly after the folder changes on disk. Pictures are made
// only for the items that come into view (the worker may run one screen
// ahead); scrolling brings the rest. The listing itself lives in the
// widget-free FileListModel.
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/folder_watcher.h"
#include "files/item_id_list.h"

class QStyleOptionViewItem;
class QTimer;

namespace file_select {

class ThumbnailWorker;

// A folder's files with the given extensions, in the folder's listing order.
class FileListModel {
public:
    // The folder as a system path (CP932, '\\'); its item-ID list is looked
    // up at once (none when it does not exist). Nothing is listed yet.
    void SetFolder(const std::string& folder);
    // The folder as an item-ID list (copied); the text becomes its path.
    void SetFolderList(const ItemIDList* list);
    const ItemIDList* FolderList() const { return folderList_.get(); }
    // Another spelling of the folder's path (the caller's); the list stays.
    void SetFolderText(std::string folder) { folder_ = std::move(folder); }
    // Extensions with their dot (".vlb"), case ignored; an empty list takes
    // every file. Takes effect at the next Refresh.
    void SetExtensions(std::vector<std::string> extensions);
    // Lists the folder's files; the chosen path is kept.
    void Refresh();
    const std::string& Folder() const { return folder_; }
    int Count() const { return static_cast<int>(paths_.size()); }
    // The file at index as a system path; empty outside the list.
    std::string Path(int index) const;
    // Its name in the folder.
    std::string Caption(int index) const;
    // Hands over the file's absolute item-ID list (once).
    ItemIDListPtr TakeItemList(int index);
    // Index of a system path in the list, -1 when absent.
    int IndexOf(const std::string& path) const;
    // A pick of index (-1: empty space) makes its path the chosen one (or
    // none); answers whether the chosen path changed.
    bool Pick(int index);
    const std::string& ChosenPath() const { return chosen_; }
    void ClearChosen() { chosen_.clear(); }
    // A file path passes the filter: its text from the last dot on (the
    // whole path without one) equals an extension, case ignored.
    bool Accepts(const std::string& path) const;

private:
    std::string folder_;
    ItemIDListPtr folderList_;
    std::vector<std::string> extensions_;
    std::vector<std::string> paths_;
    std::vector<std::string> captions_;
    std::vector<ItemIDListPtr> lists_;
    std::string chosen_;
};

// A picture of w x h fitted into an area without enlarging and keeping its
// proportions, each reduction rounded to the nearest pixel (the wider side
// first).
QSize FitThumbnail(int w, int h, int areaWidth, int areaHeight);

// The looks of an item's picture area: waiting, failed (framed empty), shown.
enum class ThumbState { Waiting, Failed, Shown };

// What each item of the list carries: the file's item-ID list and its
// picture once made.
struct ThumbnailItem {
    ItemIDListPtr list;
    QImage thumbnail;
    ThumbState state = ThumbState::Waiting;
    bool requested = false;  // queued for making
    std::int64_t stamp = -1;  // the file's stamp when it was queued
};

// What the control tells its owners: walked up the parents until one sets
// handled (the folder-changed code is 1).
class ThumbnailNotifyEvent : public QEvent {
public:
    static QEvent::Type Type();
    ThumbnailNotifyEvent(QObject* from, int id, int code, std::uint16_t value16, std::uint32_t value32)
        : QEvent(Type()), from(from), id(id), code(code), value16(value16), value32(value32) {}
    QObject* from;
    int id;
    int code;
    std::uint16_t value16;
    std::uint32_t value32;
    bool handled = false;
};

class FShellThumbnailCtrl : public QListWidget {
public:
    // The watcher's message; it arrives as QEvent::User + this.
    static constexpr int kFolderChanged = 102;
    static constexpr int kNotifyFolderChanged = 1;

    explicit FShellThumbnailCtrl(QWidget* parent = nullptr);
    ~FShellThumbnailCtrl() override;

    // Applies the selection kind and the thumbnail size: icon mode, one or
    // several selected, cells of (size + 24) x (size + 44).
    void UpdateThumbnailLayout();
    void SetThumbnailSize(int size);
    int ThumbnailSize() const { return size_; }
    // Takes effect at the next UpdateThumbnailLayout.
    void SetMultiSelect(bool multiSelect) { multiSelect_ = multiSelect; }
    // Copies the filter and lists the current folder again.
    bool SetExtensionFilter(std::vector<std::string> extensions);
    // Shows another folder (the caller keeps its list); an equal list does
    // nothing. Tells the owner (code 1) and watches the folder.
    void SetFolder(const ItemIDList* list);
    // Makes the list the current folder (copied unless it is the current
    // one) and lists it again.
    bool Refresh(const ItemIDList* list);
    // Sends the notification to the parent, then up the chain of parents
    // inside the window while none handles it; true once one did.
    bool NotifyOwner(int code, std::uint16_t value16, std::uint32_t value32);
    // Draws one item: the grey cell, the raised picture area, the selection
    // frame, the picture fitted, the caption and the focus frame. An item
    // drawn before its picture exists asks for it.
    void DrawThumbnailItem(QPainter& p, const QStyleOptionViewItem& option, int row);

    FileListModel& Files() { return files_; }
    const FileListModel& Files() const { return files_; }
    // A system-path folder: set as a list when it exists; listed again also
    // when it is the current one.
    void ShowFolder(const std::string& folder);
    // Lists the current folder again.
    void Reload();
    // The watcher's delayed listing: the current folder again, keeping the
    // selection.
    void RefreshFromDisk();

    ThumbnailItem* Item(int row);
    ThumbState ItemThumbState(int row) const;
    // A maker replacing the file loaders; it runs on the window thread
    // and its results are not cached.
    void SetThumbnailMaker(std::function<QImage(const std::string&, int)> maker, bool cacheable);
    // Queues the pictures of the items in view (and one screen below).
    void RequestVisible();
    // Pictures queued and not yet made.
    int PendingThumbnails() const { return pending_; }
    // Queues the items in view and runs events until their pictures are
    // made or timeoutMs passed; true when done.
    bool WaitForThumbnails(int timeoutMs = 30000);

    void PickIndex(int index);
    void PickPath(const std::string& path);
    std::vector<std::string> SelectedPaths() const;
    const FFolderWatcher& Watcher() const { return watcher_; }

    // A pick in the list: its index (-1 for empty space); the chosen path
    // is already in the file model.
    std::function<void(int index)> onPick;
    // Every queued picture is made.
    std::function<void()> onThumbnailsDone;

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnItemClicked(QListWidgetItem* item);
    QIcon ThumbIcon(const QImage& image, ThumbState state) const;
    void SetItemThumb(int row, const QImage& image, bool failed);
    void OnWorkerResult(int generation, int row, const QImage& image, bool decoded);
    void MakeNextOnWindowThread();
    void WatchCurrentFolder();

    FileListModel files_;
    FFolderWatcher watcher_;
    QTimer* refreshTimer_ = nullptr;
    QTimer* requestTimer_ = nullptr;
    QTimer* windowTimer_ = nullptr;
    int size_ = 80;
    bool multiSelect_ = false;
    std::function<QImage(const std::string&, int)> maker_;
    bool cacheable_ = true;
    std::unique_ptr<ThumbnailWorker> worker_;
    int generation_ = 0;
    int pending_ = 0;
    std::deque<int> windowQueue_;
    QIcon waitingIcon_;
    int lastPicked_ = -2;
};

}  // namespace file_select

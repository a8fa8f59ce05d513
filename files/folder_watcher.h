#pragma once
// Watches one folder for changes (inotify) and tells a window about each
// by posting it an event: the thumbnail list reads the folder again. The
// watch runs on a socket notifier of the window's thread, so nothing runs
// beside the window; an event is never posted to a window that is gone,
// and destruction stops the watch first.
#include <QEvent>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QSocketNotifier;

namespace file_select {

// What the window receives: its type is QEvent::User + the message number.
class FolderChangedEvent : public QEvent {
public:
    FolderChangedEvent(int message, long long wParam, const std::string* folder)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + message)), wParam(wParam), folder(folder) {}
    long long wParam;
    // The watched folder; valid until the watcher restarts or goes.
    const std::string* folder;
};

class FFolderWatcher {
public:
    FFolderWatcher();
    ~FFolderWatcher();
    FFolderWatcher(const FFolderWatcher&) = delete;
    FFolderWatcher& operator=(const FFolderWatcher&) = delete;

    // Watches a folder (system path) for the window, on the calling thread.
    // folderNamesOnly sees folders made, removed or renamed; otherwise files
    // too, and writes, size and attribute changes. False for no window, a
    // folder text shorter than 2, a folder that is not one, or a watch the
    // system refuses; an identical request to a running watch answers true
    // and changes nothing.
    bool Start(QObject* window, const char* folder, bool watchSubtree, bool folderNamesOnly, int message,
               long long wParam);
    // True when a watch was running and is now stopped.
    bool Stop();
    bool Watching() const { return fd_ >= 0; }
    const std::string& Folder() const { return folder_; }
    // 2 (folder names only) or 31.
    unsigned Filter() const { return filter_; }

private:
    void OnReadable();
    void AddWatches(const std::string& realFolder, int depth);

    QPointer<QObject> window_;
    int message_ = -1;
    std::string folder_;
    bool subtree_ = false;
    unsigned filter_ = 0;
    long long wParam_ = 0;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    int watches_ = 0;
};

}  // namespace file_select

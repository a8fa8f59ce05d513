/*
 * Watches a folder, given as a backslash-separated system path, through inotify, and posts a
 * FolderChangedEvent to a window after a read shows a change. Start normalises the path to a
 * single trailing backslash and returns at once for an identical running request. Otherwise it
 * resolves the real path, opens a non-blocking inotify descriptor and has AddWatches register the
 * folder and, for a subtree watch, its subfolders. A QSocketNotifier on that descriptor calls
 * OnReadable, which drains every queued record and posts at most one event per call. Stop drops
 * the notifier and closes the descriptor, and the destructor calls it.
 */
#include "files/folder_watcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/cp932.h"
#include "platform/win_path.h"

namespace file_select {

namespace {

constexpr unsigned kFolderNames = 2;
constexpr unsigned kEverything = 31;
// Subfolders watched at most under a subtree watch.
constexpr int kMaxWatches = 4096;

}  // namespace

FFolderWatcher::FFolderWatcher() = default;

FFolderWatcher::~FFolderWatcher() { Stop(); }

bool FFolderWatcher::Start(QObject* window, const char* folder, bool watchSubtree, bool folderNamesOnly,
                           int message, long long wParam) {
    if (!window || !folder || std::strlen(folder) < 2) return false;
    std::string path(folder);
    // One trailing backslash is dropped and then added again, so "C:\dir" and "C:\dir\" become the
    // same stored folder. A lone backslash at index 0 is left as it is.
    const std::size_t last = path.find_last_of('\\');
    if (last != std::string::npos && last == path.size() - 1 && last != 0) {
        path.pop_back();
    }
    const std::size_t lastNow = path.find_last_of('\\');
    // IsFolder is only consulted when the last separator sits at index 3 or later. For "C:\dir"
    // the separator is at index 2, so the check is skipped.
    if (lastNow != std::string::npos && lastNow >= 3 && !platform::IsFolder(path)) return false;
    path += '\\';
    // folderNamesOnly is not compared, so a request that differs only in it keeps the running
    // filter.
    if (Watching() && window_ == window && message_ == message && platform::EqualNoCase(folder_, path) &&
        subtree_ == watchSubtree && wParam_ == wParam)
        return true;
    // Refusals above leave a running watch untouched, but a failure from here on leaves the
    // watcher stopped.
    Stop();
    window_ = window;
    message_ = message;
    folder_ = path;
    subtree_ = watchSubtree;
    wParam_ = wParam;
    filter_ = folderNamesOnly ? kFolderNames : kEverything;
    const std::optional<std::string> real = platform::ToRealPath(folder_);
    if (!real) return false;
    // Non-blocking, so OnReadable's read loop ends with n <= 0 once the queue is drained instead
    // of waiting.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    std::string top = *real;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    watches_ = 0;
    AddWatches(top, 0);
    // No watch at all means even the top folder was refused. Closing the descriptor makes
    // Watching() report false.
    if (watches_ == 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    // The notifier is the connection's context, so resetting notifier_ also ends the connection.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { OnReadable(); });
    return true;
}

void FFolderWatcher::AddWatches(const std::string& realFolder, int depth) {
    if (watches_ >= kMaxWatches) return;
    std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    if (filter_ == kEverything) mask |= IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB;
    // IN_ONLYDIR makes the call fail for anything that is not a directory. A refused folder is
    // neither counted nor descended into.
    if (inotify_add_watch(fd_, realFolder.c_str(), mask | IN_ONLYDIR) < 0) return;
    ++watches_;
    // Recursion stops below 64 levels. Symbolic links to directories are skipped below, so a link
    // loop is not followed.
    if (!subtree_ || depth > 64) return;
    std::error_code error;
    for (std::filesystem::directory_iterator it(realFolder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) AddWatches(it->path().string(), depth + 1);
        if (watches_ >= kMaxWatches) return;
    }
}

void FFolderWatcher::OnReadable() {
    // Everything waiting is read at once; one readable burst is one change.
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        // Records have variable length: a fixed header followed by event.len name bytes. The
        // header is copied out so that it is read aligned.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            // With the full filter, any bit other than IN_IGNORED counts. With folder names only,
            // a change counts only if it concerns a directory or the watched folder itself.
            const std::uint32_t m = event.mask;
            // An overflowed queue lost changes: it counts as one.
            if (m & IN_Q_OVERFLOW) changed = true;
            else if (filter_ == kEverything) changed = changed || (m & ~IN_IGNORED) != 0;
            else if (m & (IN_ISDIR | IN_DELETE_SELF | IN_MOVE_SELF)) changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event)) + event.len;
        }
    }
    // window_ is a QPointer, so a window that has been destroyed reads as null here and nothing is
    // posted.
    if (changed && window_)
        QCoreApplication::postEvent(window_, new FolderChangedEvent(message_, wParam_, &folder_));
}

bool FFolderWatcher::Stop() {
    if (fd_ < 0) return false;
    // The notifier goes before the descriptor is closed, so it never watches a closed descriptor.
    notifier_.reset();
    ::close(fd_);
    fd_ = -1;
    watches_ = 0;
    // Events already posted carry the folder's address: they stay with the
    // window, which ignores it.
    return true;
}

}  // namespace file_select

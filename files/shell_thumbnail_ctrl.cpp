/*
 * Lists the files of one folder, filtered by extension, in an icon-mode list whose items paint
 * their own thumbnails. FileListModel holds the folder as an item-ID list and, after each Refresh,
 * keeps paths, captions and lists in parallel vectors indexed by row; the control moves each list
 * into the record owned by that row's item. Pictures come from the shared cache, from the worker
 * thread, or from the maker run one row at a time on the window thread by a zero-interval timer. A
 * generation counter, raised on every relisting, drops results from a listing that is gone. Folder
 * change events start a 100 ms delay and then a relisting that keeps the selection.
 */
#include "files/shell_thumbnail_ctrl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "document/label_sheet_shell.h"
#include "files/thumbnail_loader.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace file_select {

// ---- FileListModel ---------------------------------------------------------------

void FileListModel::SetFolder(const std::string& folder) {
    folder_ = folder;
    folderList_.reset(PathToItemIDList(folder));
    // A list built from the text as given ends the lookup; only a failure goes on to try the
    // resolved spelling.
    if (folderList_) return;
    // A folder named through "." or ".." (a setting, the program's own
    // folder) is the same folder written plainly.
    if (const std::optional<std::string> real = platform::ToRealPath(folder)) {
        // lexically_normal drops "." and folds "..", so "a/./b/../c" becomes "a/c".
        const std::string plain = std::filesystem::path(*real).lexically_normal().string();
        folderList_.reset(PathToItemIDList(platform::ToSystemPath(plain)));
    }
}

void FileListModel::SetFolderList(const ItemIDList* list) {
    // The copy is skipped when the caller passes back the list already held, as Refresh does with
    // FolderList().
    if (list != folderList_.get()) folderList_.reset(CopyItemIDList(list));
    std::string path = ItemIDListToPath(folderList_.get());
    // A non-empty folder text always ends in a backslash; a list with no file-system path leaves
    // the text empty.
    if (!path.empty() && !platform::EndsWithSeparator(path)) path += '\\';
    // The text the caller gave stays when it names this folder.
    if (!platform::EqualNoCase(folder_, path)) folder_ = path;
}

void FileListModel::SetExtensions(std::vector<std::string> extensions) { extensions_ = std::move(extensions); }

bool FileListModel::Accepts(const std::string& path) const {
    // With no extensions set, every file is accepted.
    if (extensions_.empty()) return true;
    const std::size_t dot = path.find_last_of('.');
    // The extension keeps its dot. A path with no dot, or with its only dot in front, is compared
    // whole; "a.JPG" gives ".JPG", which matches ".jpg".
    const std::string ext = dot == std::string::npos || dot == 0 ? path : path.substr(dot);
    for (const std::string& e : extensions_)
        if (platform::EqualNoCase(ext, e)) return true;
    return false;
}

void FileListModel::Refresh() {
    // All three vectors are cleared together so that index i names the same file in each.
    paths_.clear();
    captions_.clear();
    lists_.clear();
    if (!folderList_) return;
    // Only non-folder items are listed. Items with no display name or a rejected extension are
    // skipped, so rows count only kept files.
    for (ItemIDListPtr& child : EnumFolderItems(folderList_.get(), kEnumNonFolders)) {
        ItemIDListPtr full(ConcatItemIDLists(folderList_.get(), child.get()));
        std::string caption = GetItemIDListName(full.get(), kNameInFolder);
        if (caption.empty()) continue;
        std::string path = ItemIDListToPath(full.get());
        if (!Accepts(path)) continue;
        paths_.push_back(std::move(path));
        captions_.push_back(std::move(caption));
        lists_.push_back(std::move(full));
    }
}

std::string FileListModel::Path(int index) const {
    // An out-of-range index gives an empty path, so Pick(-1) records an empty choice.
    if (index < 0 || index >= Count()) return {};
    return paths_[static_cast<std::size_t>(index)];
}

std::string FileListModel::Caption(int index) const {
    if (index < 0 || index >= Count()) return {};
    return captions_[static_cast<std::size_t>(index)];
}

ItemIDListPtr FileListModel::TakeItemList(int index) {
    if (index < 0 || index >= Count()) return {};
    // The list is moved out, so a second take of the same row gives null, while its path and
    // caption stay.
    return std::move(lists_[static_cast<std::size_t>(index)]);
}

int FileListModel::IndexOf(const std::string& path) const {
    // Paths are compared exactly, including case. The first match wins, and -1 means not listed.
    for (int i = 0; i < Count(); ++i)
        if (paths_[static_cast<std::size_t>(i)] == path) return i;
    return -1;
}

bool FileListModel::Pick(int index) {
    const std::string path = Path(index);
    // Returns whether the choice changed; picking the same path twice returns false the second
    // time.
    if (path == chosen_) return false;
    chosen_ = path;
    return true;
}

// ---- drawing ------------------------------------------------------------------------

namespace {

// Computes a*b/c rounded half away from zero, using 64-bit arithmetic, and returns -1 when c is
// zero. For example 7*3/2 = 21/2 gives (21+1)/2 = 11, and -7*3/2 gives -11.
int RoundedMulDiv(long long a, long long b, long long c) {
    if (c == 0) return -1;
    const long long n = a * b;
    const long long q = (n >= 0) == (c > 0) ? (std::llabs(n) + std::llabs(c) / 2) / std::llabs(c)
                                            : -((std::llabs(n) + std::llabs(c) / 2) / std::llabs(c));
    return static_cast<int>(q);
}

// Each item of the list as the control draws it.
class ThumbnailItemDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailItemDelegate(FShellThumbnailCtrl* ctrl) : QStyledItemDelegate(ctrl), ctrl_(ctrl) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // All painting goes to the control, which reads the row's record.
        ctrl_->DrawThumbnailItem(*p, option, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Matches the grid size that UpdateThumbnailLayout sets.
        return {ctrl_->ThumbnailSize() + 24, ctrl_->ThumbnailSize() + 44};
    }

private:
    FShellThumbnailCtrl* ctrl_;
};

// The list item owning its record.
class ThumbnailListItem : public QListWidgetItem {
public:
    ThumbnailListItem(const QIcon& icon, const QString& text) : QListWidgetItem(icon, text) {}
    // The record lives inside its item, so clear() destroys both together, and Item() reaches the
    // record through a dynamic_cast.
    ThumbnailItem record;
};

}  // namespace

QSize FitThumbnail(int w, int h, int areaWidth, int areaHeight) {
    // Zero or negative sizes count as 1, so the divisions in RoundedMulDiv never get a zero
    // divisor.
    w = std::max(1, w);
    h = std::max(1, h);
    const auto toWidth = [&] {
        if (w > areaWidth) h = RoundedMulDiv(h, areaWidth, w), w = areaWidth;
    };
    const auto toHeight = [&] {
        if (h > areaHeight) w = RoundedMulDiv(w, areaHeight, h), h = areaHeight;
    };
    // Shrinks only, never enlarges, and keeps the aspect ratio. For 400x300 in a 100x100 area:
    // width first gives h = 300*100/400 = 75 and w = 100; 75 already fits the height, so the
    // result is 100x75.
    if (w >= h) {
        toWidth();
        toHeight();
    } else {
        toHeight();
        toWidth();
    }
    return {w, h};
}

QEvent::Type ThumbnailNotifyEvent::Type() {
    // The type is registered once, on the first call, and shared by every later call.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// ---- FShellThumbnailCtrl ------------------------------------------------------------

FShellThumbnailCtrl::FShellThumbnailCtrl(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setItemDelegate(new ThumbnailItemDelegate(this));
    // The ground outside the items is grey.
    QPalette ground = viewport()->palette();
    ground.setColor(QPalette::Base, QColor(128, 128, 128));
    viewport()->setPalette(ground);
    viewport()->setAutoFillBackground(true);
    // Sizes and the waiting icon must exist before any item is added.
    UpdateThumbnailLayout();
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnItemClicked(item); });
    // A newly selected item counts as a click on it; focus alone picks nothing.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        QListWidgetItem* item = currentItem();
        // In single selection, OnItemClicked drops the repeat when both this signal and
        // itemClicked report the same row.
        if (item && item->isSelected()) OnItemClicked(item);
    });

    // Results cross to the window thread as queued calls on this control;
    // the worker is joined in the destructor before the control goes.
    worker_ = std::make_unique<ThumbnailWorker>([this](ThumbnailWorker::Result r) {
        // This runs on the worker thread. The generation and row travel with the image so
        // OnWorkerResult can drop stale results.
        QMetaObject::invokeMethod(
            this,
            [this, generation = r.job.generation, index = r.job.index, image = std::move(r.image),
             decoded = r.decoded] { OnWorkerResult(generation, index, image, decoded); },
            Qt::QueuedConnection);
    });
    windowTimer_ = new QTimer(this);
    // Each timeout makes one picture, so the event loop keeps running between pictures.
    windowTimer_->setInterval(0);
    connect(windowTimer_, &QTimer::timeout, this, [this] { MakeNextOnWindowThread(); });
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(100);  // a burst of changes gives one listing
    connect(refreshTimer_, &QTimer::timeout, this, [this] { RefreshFromDisk(); });
    // Items coming into view ask for their pictures once the view settles.
    requestTimer_ = new QTimer(this);
    requestTimer_->setSingleShot(true);
    requestTimer_->setInterval(0);
    connect(requestTimer_, &QTimer::timeout, this, [this] { RequestVisible(); });
    // Many scroll steps in one pass of the event loop restart the single-shot timer and give one
    // RequestVisible.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, requestTimer_, qOverload<>(&QTimer::start));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, requestTimer_, qOverload<>(&QTimer::start));
}

FShellThumbnailCtrl::~FShellThumbnailCtrl() {
    // The watch stops first; then the worker is joined while the control is
    // whole. Queued results still waiting die with the control's QObject.
    watcher_.Stop();
    worker_.reset();
}

void FShellThumbnailCtrl::UpdateThumbnailLayout() {
    // The grid is 24 pixels wider and 44 taller than the picture, leaving room for margins and the
    // caption; the minimum width fits two columns plus 30.
    setSelectionMode(multiSelect_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    setIconSize(QSize(size_, size_));
    setGridSize(QSize(size_ + 24, size_ + 44));
    setMinimumWidth(2 * (size_ + 24) + 30);
    // The waiting icon is rebuilt at the new size.
    waitingIcon_ = ThumbIcon({}, ThumbState::Waiting);
}

void FShellThumbnailCtrl::SetThumbnailSize(int size) {
    // The size is clamped to 16..512, so a request for 1000 gives 512.
    size_ = std::clamp(size, 16, 512);
    UpdateThumbnailLayout();
}

bool FShellThumbnailCtrl::SetExtensionFilter(std::vector<std::string> extensions) {
    files_.SetExtensions(std::move(extensions));
    return Refresh(files_.FolderList());
}

void FShellThumbnailCtrl::SetFolder(const ItemIDList* list) {
    // The same folder again does nothing: no relisting, no notification and no new watch.
    if (IsEqualItemIDList(files_.FolderList(), list)) return;
    Refresh(list);
    NotifyOwner(kNotifyFolderChanged, 0, 0);
    WatchCurrentFolder();
}

bool FShellThumbnailCtrl::Refresh(const ItemIDList* list) {
    WaitCursor wait;
    if (list != files_.FolderList()) files_.SetFolderList(list);
    files_.Refresh();
    // Blocking signals keeps clear() and addItem() from firing itemSelectionChanged, which would
    // report picks.
    const QSignalBlocker block(this);
    clear();
    // -2 differs from every row and from -1, so after a relisting even an empty pick counts as
    // new.
    lastPicked_ = -2;
    // The generation is raised before cancelling, so results already queued for the window thread
    // are dropped when they arrive.
    ++generation_;
    worker_->Cancel();
    windowQueue_.clear();
    windowTimer_->stop();
    pending_ = 0;
    for (int i = 0; i < files_.Count(); ++i) {
        auto* item = new ThumbnailListItem(waitingIcon_, QString::fromStdString(platform::SystemPathToDisplay(files_.Caption(i))));
        // The item takes the row's list; files_ keeps that row's path and caption.
        item->record.list = files_.TakeItemList(i);
        addItem(item);
    }
    RequestVisible();
    return true;
}

bool FShellThumbnailCtrl::NotifyOwner(int code, std::uint16_t value16, std::uint32_t value32) {
    // The event carries the control's object name as a number, which is 0 when the name is not
    // numeric.
    ThumbnailNotifyEvent event(this, objectName().toInt(), code, value16, value32);
    // Sends the event synchronously up the parent chain until one owner marks it handled, stopping
    // at the top-level window; returns whether any owner handled it.
    for (QWidget* owner = parentWidget(); owner; owner = owner->parentWidget()) {
        QCoreApplication::sendEvent(owner, &event);
        if (event.handled) return true;
        if (owner->isWindow()) break;
    }
    return false;
}

void FShellThumbnailCtrl::ShowFolder(const std::string& folder) {
    FileListModel lookup;
    // A throwaway model turns the text into a list without touching the current one.
    lookup.SetFolder(folder);
    const ItemIDListPtr list(CopyItemIDList(lookup.FolderList()));
    if (!list) {
        // No such folder: an empty list, and nothing to watch.
        files_.SetFolder(folder);
        Refresh(nullptr);
        watcher_.Stop();
        return;
    }
    // Showing the current folder again relists it without a folder-changed notification.
    if (IsEqualItemIDList(files_.FolderList(), list.get())) Refresh(files_.FolderList());
    else SetFolder(list.get());
    // This runs last, so the caller's text replaces the text SetFolderList derived.
    files_.SetFolderText(folder);  // the caller's spelling of the same folder
}

void FShellThumbnailCtrl::Reload() { Refresh(files_.FolderList()); }

ThumbnailItem* FShellThumbnailCtrl::Item(int row) {
    // A row with no item, or with an item of another type, gives null; ItemThumbState reports such
    // rows as Failed.
    auto* listed = dynamic_cast<ThumbnailListItem*>(item(row));
    return listed ? &listed->record : nullptr;
}

ThumbState FShellThumbnailCtrl::ItemThumbState(int row) const {
    const auto* item = dynamic_cast<const ThumbnailListItem*>(QListWidget::item(row));
    return item ? item->record.state : ThumbState::Failed;
}

void FShellThumbnailCtrl::SetThumbnailMaker(std::function<QImage(const std::string&, int)> maker, bool cacheable) {
    // Setting a maker does not relist, and items already shown keep their pictures.
    maker_ = std::move(maker);
    cacheable_ = cacheable;
}

void FShellThumbnailCtrl::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // A resize can bring new items into view.
    requestTimer_->start();
}

void FShellThumbnailCtrl::RequestVisible() {
    QRect view = viewport()->rect();
    // The area reaches one viewport height below the view, so with a 300-pixel viewport, items
    // down to y = 599 are asked for.
    view.setBottom(view.bottom() + view.height());  // one screen ahead
    std::vector<ThumbnailWorker::Job> jobs;
    for (int row = 0; row < count(); ++row) {
        ThumbnailItem* t = Item(row);
        // A failed attempt is made again whenever the items in view are
        // asked for (a scroll, a resize, the list shown or filled again);
        // a picture shown stays.
        if (!t || t->state == ThumbState::Shown || t->requested) continue;
        if (!visualItemRect(item(row)).intersects(view)) continue;
        // Marking the row as requested before queuing keeps it from being queued twice. pending_
        // counts each request until SetItemThumb settles it.
        t->requested = true;
        ++pending_;
        const std::string path = files_.Path(row);
        // Without caching, every picture comes from the maker on the window thread, with no cache
        // lookup and no stamp.
        if (!cacheable_) {
            windowQueue_.push_back(row);
            continue;
        }
        // The key holds the size and the file stamp, so a changed file or another size misses the
        // cache.
        const ThumbnailKey key{path, size_, FileStamp(path)};
        t->stamp = key.stamp;
        if (std::optional<QImage> cached = ThumbnailCache::Shared().Find(key)) {
            // A cached null image records an earlier failure, so the row is marked failed again
            // without any new attempt.
            SetItemThumb(row, *cached, cached->isNull());
        } else if (IsEngineThumbnailKind(path)) {
            windowQueue_.push_back(row);
        } else {
            jobs.push_back({generation_, row, key});
        }
    }
    if (!jobs.empty()) worker_->Submit(std::move(jobs));
    // The timer is started only when it is idle, so queued rows are not restarted.
    if (!windowQueue_.empty() && !windowTimer_->isActive()) windowTimer_->start();
}

QIcon FShellThumbnailCtrl::ThumbIcon(const QImage& image, ThumbState state) const {
    const int side = size_;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (state == ThumbState::Shown && !image.isNull()) {
        // Large pictures are scaled down to fit; smaller ones are centred at their own size.
        const QImage fitted = image.width() > side || image.height() > side
                                  ? image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : image;
        p.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted);
        return QIcon(pixmap);
    }
    // The framed empty picture area; a waiting one carries a dotted inner frame.
    p.fillRect(0, 0, side, side, QColor(236, 236, 236));
    p.setPen(QColor(255, 255, 255));
    p.drawLine(0, 0, side - 1, 0);
    p.drawLine(0, 0, 0, side - 1);
    p.setPen(QColor(64, 64, 64));
    p.drawLine(side - 1, 0, side - 1, side - 1);
    p.drawLine(0, side - 1, side - 1, side - 1);
    // At the smallest size, 16, the dotted inner frame is left out.
    if (state == ThumbState::Waiting && side > 16) {
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
        p.drawRect(side / 4, side / 4, side / 2, side / 2);
    }
    return QIcon(pixmap);
}

void FShellThumbnailCtrl::SetItemThumb(int row, const QImage& image, bool failed) {
    auto* item = dynamic_cast<ThumbnailListItem*>(QListWidget::item(row));
    // Rows that are gone, already shown, or not requested are ignored, so stale deliveries change
    // nothing.
    if (!item || item->record.state == ThumbState::Shown || !item->record.requested) return;
    ThumbnailItem& t = item->record;
    const ThumbState was = t.state;
    t.state = failed || image.isNull() ? ThumbState::Failed : ThumbState::Shown;
    t.thumbnail = t.state == ThumbState::Shown ? image : QImage();
    t.requested = false;
    // A retry that failed again changes nothing drawn (and asks for no
    // drawing that would try it once more).
    if (t.state != was) item->setIcon(ThumbIcon(image, t.state));
    // onThumbnailsDone fires each time the last outstanding request is settled.
    if (--pending_ == 0 && onThumbnailsDone) onThumbnailsDone();
}

void FShellThumbnailCtrl::OnWorkerResult(int generation, int row, const QImage& image, bool decoded) {
    if (generation != generation_) return;  // from a listing that is gone
    if (decoded) {
        SetItemThumb(row, image, false);
        return;
    }
    // Not a picture Qt reads: the engine's loaders may still know it.
    windowQueue_.push_back(row);
    if (!windowTimer_->isActive()) windowTimer_->start();
}

void FShellThumbnailCtrl::MakeNextOnWindowThread() {
    if (windowQueue_.empty()) {
        windowTimer_->stop();
        return;
    }
    const int row = windowQueue_.front();
    windowQueue_.pop_front();
    // Stopping as the queue empties keeps an idle zero-interval timer from spinning.
    if (windowQueue_.empty()) windowTimer_->stop();
    // The row index belongs to this generation; after a relisting it may name another file.
    const int generation = generation_;
    const std::string path = files_.Path(row);
    const QImage image = maker_ ? maker_(path, size_) : QImage();
    if (generation != generation_) return;  // the maker listed the folder again
    // Failures are cached too, as null images under the stamp RequestVisible recorded.
    if (cacheable_)
        if (const ThumbnailItem* t = Item(row)) ThumbnailCache::Shared().Put({path, size_, t->stamp}, image);
    SetItemThumb(row, image, image.isNull());
}

bool FShellThumbnailCtrl::WaitForThumbnails(int timeoutMs) {
    RequestVisible();
    QElapsedTimer clock;
    clock.start();
    // Pumps events for up to 20 ms per pass, sleeping 1 ms between passes, until nothing is
    // pending or the time runs out. With a zero timeout, the result is true only if the cache
    // served every requested row.
    while (pending_ > 0 && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pending_ > 0) QThread::msleep(1);
    }
    return pending_ == 0;
}

void FShellThumbnailCtrl::WatchCurrentFolder() {
    const std::string path = ItemIDListToPath(files_.FolderList());
    // A folder the system refuses to watch is simply not watched.
    if (path.empty() || !watcher_.Start(this, path.c_str(), false, false, kFolderChanged, 0)) watcher_.Stop();
}

void FShellThumbnailCtrl::customEvent(QEvent* event) {
    // A burst of changes gives one listing after the short delay.
    if (event->type() == static_cast<QEvent::Type>(QEvent::User + kFolderChanged)) refreshTimer_->start();
    else QListWidget::customEvent(event);
}

void FShellThumbnailCtrl::RefreshFromDisk() {
    // Selection and the last pick are saved by path before Reload discards the items, because rows
    // can shift.
    const std::vector<std::string> selected = SelectedPaths();
    const std::string lastPath = lastPicked_ >= 0 ? files_.Path(lastPicked_) : std::string();
    Reload();
    // Restoring the selection reports no picks. lastPicked_ stays -2 unless the last picked path
    // survives the relisting.
    const QSignalBlocker block(this);
    for (const std::string& path : selected) {
        const int index = files_.IndexOf(path);
        if (index < 0) continue;
        item(index)->setSelected(true);
        if (path == lastPath) {
            // NoUpdate moves the current row without changing the selection just restored.
            setCurrentRow(index, QItemSelectionModel::NoUpdate);
            lastPicked_ = index;
        }
    }
}

void FShellThumbnailCtrl::DrawThumbnailItem(QPainter& p, const QStyleOptionViewItem& option, int row) {
    const QRect bounds = option.rect;
    if (bounds.isEmpty() || !bounds.intersects(viewport()->rect())) return;
    const ThumbnailItem* record = Item(row);
    if (!record) return;
    // An item drawn before its picture exists brings the items in view.
    if (record->state == ThumbState::Waiting && !record->requested) requestTimer_->start();
    const QPalette& pal = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const int side = size_;
    p.save();
    p.setClipRect(bounds);
    p.fillRect(bounds, QColor(128, 128, 128));
    // The picture square is centred across the cell, 2 pixels below its top.
    const QRect icon(bounds.left() + (bounds.width() - side) / 2, bounds.top() + 2, side, side);
    p.fillRect(icon, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(icon.topLeft(), icon.topRight());
    p.drawLine(icon.topLeft(), icon.bottomLeft());
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(icon.bottomLeft(), icon.bottomRight());
    p.drawLine(icon.topRight(), icon.bottomRight());
    if (selected) {
        const QRect frame = icon.adjusted(1, 1, -1, -1);
        const QColor highlight = pal.color(QPalette::Highlight);
        // Selection is drawn as a 4-pixel band inside the bevel on each side of the square.
        p.fillRect(QRect(frame.left(), frame.top(), frame.width(), 4), highlight);
        p.fillRect(QRect(frame.left(), frame.bottom() - 3, frame.width(), 4), highlight);
        p.fillRect(QRect(frame.left(), frame.top(), 4, frame.height()), highlight);
        p.fillRect(QRect(frame.right() - 3, frame.top(), 4, frame.height()), highlight);
    }
    // The picture sits 5 pixels inside the square, so FitThumbnail fits it to the square's side
    // less 10 pixels each way.
    const QRect area = icon.adjusted(5, 5, -5, -5);
    if (record->state == ThumbState::Shown && !record->thumbnail.isNull()) {
        const QImage& image = record->thumbnail;
        const QSize fitted = FitThumbnail(image.width(), image.height(), area.width(), area.height());
        const QRect at(area.left() + (area.width() - fitted.width()) / 2,
                       area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(at, image);
    } else if (record->state == ThumbState::Waiting && side > 16) {
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
        p.drawRect(icon.left() + side / 4, icon.top() + side / 4, side / 2, side / 2);
    }
    // The caption under the picture area, as wide as the cell.
    const QRect label(bounds.left(), icon.bottom() + 3, bounds.width(), bounds.bottom() - icon.bottom() - 3);
    const QRect back = label.adjusted(0, -2, 0, 0);
    p.fillRect(back, pal.color(selected ? QPalette::Highlight : QPalette::Base));
    p.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    p.setFont(option.font);
    const QString caption = QListWidget::item(row)->text();
    const QRect textRect = label.adjusted(2, 0, -2, 0);
    // Eliding at twice the width lets the wrapped caption fill about two lines before it is cut.
    const QString shown = option.fontMetrics.elidedText(caption, Qt::ElideRight, textRect.width() * 2);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, shown);
    if (option.state & QStyle::State_HasFocus) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBackground(Qt::white);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.drawRect(back.adjusted(1, 1, -2, -2));
    }
    p.restore();
}

void FShellThumbnailCtrl::OnItemClicked(QListWidgetItem* item) {
    const int index = item ? row(item) : -1;
    // With multiple selection, every click is reported, with no check for repeats.
    if (multiSelect_ || selectionMode() != QAbstractItemView::SingleSelection) {
        files_.Pick(index);
        if (onPick) onPick(index);
        return;
    }
    if (index == lastPicked_) return;  // the click after the selection change
    lastPicked_ = index;
    files_.Pick(index);
    if (onPick) onPick(index);
}

void FShellThumbnailCtrl::PickIndex(int index) {
    // An out-of-range index clears the selection and reports -1.
    if (index < 0 || index >= count()) {
        clearSelection();
        lastPicked_ = -1;
        files_.Pick(-1);
        if (onPick) onPick(-1);
        return;
    }
    // In single selection, the selection change from setCurrentRow may already report the row; the
    // lastPicked_ check then keeps the direct call from reporting it again.
    setCurrentRow(index);
    OnItemClicked(item(index));
}

// A path not listed gives -1, which clears the pick.
void FShellThumbnailCtrl::PickPath(const std::string& path) { PickIndex(files_.IndexOf(path)); }

std::vector<std::string> FShellThumbnailCtrl::SelectedPaths() const {
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) out.push_back(files_.Path(i));
    return out;
}

}  // namespace file_select

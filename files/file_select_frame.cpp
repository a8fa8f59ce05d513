#include "files/file_select_frame.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/image_access.h"
#include "document/image_buffer.h"
#include "document/label_files.h"
#include "document/label_sheet_shell.h"
#include "document/shell_helpers.h"
#include "engine/core/err.h"
#include "engine/layers/records/engine_image_file.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/draw_bitmap.h"
#include "files/file_select_texts.h"
#include "files/thumbnail_loader.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/spin_step.h"
#include "ui/qt_text.h"

namespace file_select {

namespace {

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ExtensionOf(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot));
}

}  // namespace

// ---- FileListModel ---------------------------------------------------------------

void FileListModel::SetFolder(const std::string& folder) {
    folder_ = folder;
    Refresh();
}

void FileListModel::SetExtensions(std::vector<std::string> extensions) {
    for (std::string& e : extensions) e = LowerAscii(e);
    extensions_ = std::move(extensions);
    Refresh();
}

bool FileListModel::Accepts(const std::string& name) const {
    if (extensions_.empty()) return true;
    const std::string ext = ExtensionOf(name);
    return std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end();
}

void FileListModel::Refresh() {
    files_.clear();
    if (folder_.empty()) return;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder_))
        if (!entry.isFolder && Accepts(entry.name)) files_.push_back(entry.name);
}

std::string FileListModel::Path(int index) const {
    if (index < 0 || index >= Count()) return {};
    return platform::JoinPath(folder_, files_[static_cast<std::size_t>(index)]);
}

int FileListModel::IndexOf(const std::string& path) const {
    for (int i = 0; i < Count(); ++i)
        if (Path(i) == path) return i;
    return -1;
}

bool FileListModel::Pick(int index) {
    const std::string path = Path(index);
    if (path == chosen_) return false;
    chosen_ = path;
    return true;
}

int FitMode(Fit fit) {
    switch (fit) {
        case Fit::Free: return ImageViewModel::kFree;
        case Fit::Width: return ImageViewModel::kFitWidth;
        case Fit::Height: return ImageViewModel::kFitHeight;
        case Fit::Just: break;
    }
    return ImageViewModel::kJustFit;
}

Fit FitOfMode(int mode) {
    switch (mode) {
        case ImageViewModel::kFitWidth: return Fit::Width;
        case ImageViewModel::kFitHeight: return Fit::Height;
        case ImageViewModel::kJustFit: return Fit::Just;
        default: return Fit::Free;
    }
}

// ---- pictures ---------------------------------------------------------------------

QImage TreeImage(VQ::FBitmap* tree, int maxSide) {
    if (!tree || maxSide < 1) return {};
    try {
        std::unique_ptr<VQ::FBitmap> small(RenderTreeThumbnail(*tree, maxSide, maxSide));
        if (!small) return {};
        std::unique_ptr<PreviewBlock> block = FlattenToPreview(small.get(), 0x00FFFFFF);
        return PreviewBlockImage(block.get());
    } catch (VQ::Err) {
        return {};
    }
}

VQ::FBitmap* LoadPictureFile(const std::string& path, bool engineOnly) {
    if (path.empty()) return nullptr;
    std::unique_ptr<VQ::FBitmap> tree;
    try {
        if (IsEngineImageFile(path.c_str())) {
            FBitmapFileIO metadata;
            tree.reset(ReadEngineImageFile(path.c_str(), &metadata, false));
        }
        if (!tree) tree.reset(LoadEngineBitmapFile(path, 0));
        if (!tree && !engineOnly) {
            std::unique_ptr<ImageBuffer> buffer(FImageAccess::LoadImageFile(path));
            if (buffer && buffer->engineMode && buffer->layer) {
                tree.reset(buffer->layer);
                buffer->layer = nullptr;
            }
        }
    } catch (VQ::Err) {
        return nullptr;
    }
    if (!tree || tree->width < 1 || tree->height < 1) return nullptr;
    return tree.release();
}

QImage FileThumbnail(const std::string& path, int maxSide) {
    const std::string ext = ExtensionOf(path);
    std::unique_ptr<PreviewBlock> block;
    try {
        if (ext == ".vlb") block = RenderLabelFilePreview(path, true, 0x00FFFFFF);
        else if (ext == ".vla") block = RenderTemplateFilePreview(path, true, 0x00FFFFFF);
        else if (ext == ".vls") block = RenderLabelSheetFilePreview(path, true, 0x00FFFFFF);
    } catch (VQ::Err) {
        block.reset();
    }
    QImage image;
    if (block) {
        image = PreviewBlockImage(block.get());
    } else if (ext != ".vlb" && ext != ".vla" && ext != ".vls") {
        std::unique_ptr<VQ::FBitmap> picture(LoadPictureFile(path, false));
        image = TreeImage(picture.get(), maxSide);
    }
    if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// ---- thumbnail items ------------------------------------------------------------------

namespace {

int RoundedMulDiv(long long a, long long b, long long c) {
    if (c == 0) return -1;
    const long long n = a * b;
    const long long q = (n >= 0) == (c > 0) ? (std::llabs(n) + std::llabs(c) / 2) / std::llabs(c)
                                            : -((std::llabs(n) + std::llabs(c) / 2) / std::llabs(c));
    return static_cast<int>(q);
}

}  // namespace

QSize FitThumbnail(int w, int h, int areaWidth, int areaHeight) {
    w = std::max(1, w);
    h = std::max(1, h);
    const auto toWidth = [&] {
        if (w > areaWidth) h = RoundedMulDiv(h, areaWidth, w), w = areaWidth;
    };
    const auto toHeight = [&] {
        if (h > areaHeight) w = RoundedMulDiv(w, areaHeight, h), h = areaHeight;
    };
    if (w >= h) {
        toWidth();
        toHeight();
    } else {
        toHeight();
        toWidth();
    }
    return {w, h};
}

// Each item as the list draws it: a grey cell, the raised picture area
// (framed 4 pixels in the selection colour when selected), the picture
// fitted into it, the caption on its own background, the focus frame.
class ThumbnailItemDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailItemDelegate(int side, QObject* parent) : QStyledItemDelegate(parent), side_(side) {}
    void SetSide(int side) { side_ = side; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect bounds = option.rect;
        if (bounds.isEmpty()) return;
        const QPalette& pal = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->setClipRect(bounds);
        p->fillRect(bounds, QColor(128, 128, 128));
        const QRect icon(bounds.left() + (bounds.width() - side_) / 2, bounds.top() + 2, side_, side_);
        p->fillRect(icon, pal.color(QPalette::Button));
        p->setPen(pal.color(QPalette::Light));
        p->drawLine(icon.topLeft(), icon.topRight());
        p->drawLine(icon.topLeft(), icon.bottomLeft());
        p->setPen(pal.color(QPalette::Shadow));
        p->drawLine(icon.bottomLeft(), icon.bottomRight());
        p->drawLine(icon.topRight(), icon.bottomRight());
        if (selected) {
            const QRect frame = icon.adjusted(1, 1, -1, -1);
            const QColor highlight = pal.color(QPalette::Highlight);
            p->fillRect(QRect(frame.left(), frame.top(), frame.width(), 4), highlight);
            p->fillRect(QRect(frame.left(), frame.bottom() - 3, frame.width(), 4), highlight);
            p->fillRect(QRect(frame.left(), frame.top(), 4, frame.height()), highlight);
            p->fillRect(QRect(frame.right() - 3, frame.top(), 4, frame.height()), highlight);
        }
        const QImage image = index.data(kThumbImageRole).value<QImage>();
        const auto state = static_cast<FileSelectFrame::ThumbState>(index.data(kThumbStateRole).toInt());
        const QRect area = icon.adjusted(5, 5, -5, -5);
        if (state == FileSelectFrame::ThumbState::Shown && !image.isNull()) {
            const QSize fitted = FitThumbnail(image.width(), image.height(), area.width(), area.height());
            const QRect at(area.left() + (area.width() - fitted.width()) / 2,
                           area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(at, image);
        } else if (state == FileSelectFrame::ThumbState::Waiting && side_ > 16) {
            p->setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
            p->drawRect(icon.left() + side_ / 4, icon.top() + side_ / 4, side_ / 2, side_ / 2);
        }
        // The caption under the picture area, as wide as the cell.
        const QRect label(bounds.left(), icon.bottom() + 3, bounds.width(), bounds.bottom() - icon.bottom() - 3);
        const QRect back = label.adjusted(0, -2, 0, 0);
        p->fillRect(back, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->setFont(option.font);
        const QString caption = index.data(Qt::DisplayRole).toString();
        const QRect textRect = label.adjusted(2, 0, -2, 0);
        const QString shown = option.fontMetrics.elidedText(caption, Qt::ElideRight, textRect.width() * 2);
        p->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, shown);
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->setBackground(Qt::white);
            p->setBackgroundMode(Qt::OpaqueMode);
            p->drawRect(back.adjusted(1, 1, -2, -2));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {side_ + 20, side_ + 40};
    }

private:
    int side_;
};

// ---- FileSelectFrame --------------------------------------------------------------

FileSelectFrame::FileSelectFrame(const Options& options, QWidget* parent)
    : QWidget(parent), options_(options), thumbnail_(FileThumbnail) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (options_.folderRow) {
        auto* row = new QHBoxLayout();
        auto* label = new QLabel(UiText(VQ::Texts::FsFolder), this);
        label->setObjectName(QString::number(kFolderLabel));
        folderEdit_ = new QLineEdit(this);
        folderEdit_->setObjectName(QString::number(kFolderEdit));
        folderEdit_->setReadOnly(true);
        auto* browseButton = new QPushButton(UiText(VQ::Texts::FsBrowse), this);
        browseButton->setObjectName(QString::number(kBrowse));
        connect(browseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });
        row->addWidget(label);
        row->addWidget(folderEdit_, 1);
        row->addWidget(browseButton);
        column->addLayout(row);
    }
    auto* middle = new QHBoxLayout();
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kThumbnails));
    list_->setViewMode(QListView::IconMode);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(options_.multiSelect ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::SingleSelection);
    // The list's own ground outside the items is grey.
    list_->setItemDelegate(new ThumbnailItemDelegate(options_.thumbnailSide, list_));
    {
        QPalette ground = list_->viewport()->palette();
        ground.setColor(QPalette::Base, QColor(128, 128, 128));
        list_->viewport()->setPalette(ground);
        list_->viewport()->setAutoFillBackground(true);
    }
    SetThumbnailSide(options_.thumbnailSide);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnItemClicked(item); });
    // A newly selected item counts as a click on it; focus alone picks nothing.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        QListWidgetItem* item = list_->currentItem();
        if (item && item->isSelected()) OnItemClicked(item);
    });
    middle->addWidget(list_, 1);
    auto* right = new QVBoxLayout();
    preview_ = new CFileBackView2(this);
    right->addWidget(preview_, 1);
    if (options_.placementBar) {
        bar_ = new QWidget(this);
        auto* buttons = new QHBoxLayout(bar_);
        buttons->setContentsMargins(0, 0, 0, 0);
        const struct {
            int id;
            const char* tip;
            Fit fit;
        } fits[4] = {{kFree, VQ::Texts::FsFree, Fit::Free},
                     {kJustFit, VQ::Texts::FsJustFit, Fit::Just},
                     {kFitWidth, VQ::Texts::FsFitWidth, Fit::Width},
                     {kFitHeight, VQ::Texts::FsFitHeight, Fit::Height}};
        for (int i = 0; i < 4; ++i) {
            fitButtons_[i] = MakeButton(fits[i].id, fits[i].tip, true);
            const Fit fit = fits[i].fit;
            connect(fitButtons_[i], &QAbstractButton::clicked, this, [this, fit] { OnFitButton(fit); });
            buttons->addWidget(fitButtons_[i]);
            if (fit == Fit::Free && !options_.freeFit) fitButtons_[i]->hide();
        }
        turn_ = MakeButton(kTurn, VQ::Texts::FsTurn, true);
        connect(turn_, &QAbstractButton::clicked, this, [this](bool on) {
            if (onTurn) onTurn(on);
        });
        buttons->addWidget(turn_);
        const struct {
            int id;
            const char* tip;
            int dx, dy;
        } moves[4] = {{kMoveLeft, VQ::Texts::FsMoveLeft, -1, 0},
                      {kMoveUp, VQ::Texts::FsMoveUp, 0, -1},
                      {kMoveRight, VQ::Texts::FsMoveRight, 1, 0},
                      {kMoveDown, VQ::Texts::FsMoveDown, 0, 1}};
        for (int i = 0; i < 4; ++i) {
            moves_[i] = MakeButton(moves[i].id, moves[i].tip, false);
            const int dx = moves[i].dx, dy = moves[i].dy;
            connect(moves_[i], &QAbstractButton::clicked, this, [this, dx, dy] { OnMove(dx, dy); });
            buttons->addWidget(moves_[i]);
        }
        // The zoom picture beside the list: a picture only.
        auto* zoomIcon = new CDlgBmpButton(bar_);
        zoomIcon->setObjectName(QString::number(kZoomIcon));
        zoomIcon->SetBitmapId(kZoomIcon);
        zoomIcon->setFixedSize(24, 22);
        buttons->addWidget(zoomIcon);
        zoom_ = new QComboBox(bar_);
        zoom_->setObjectName(QString::number(kZoom));
        for (const char* text : {"400%", "200%", "150%", "100%", "75%", "50%", "25%"})
            zoom_->addItem(QString::fromLatin1(text));
        zoom_->addItem(UiText(VQ::Texts::FsZoomFit));
        zoom_->setCurrentIndex(7);
        connect(zoom_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0 && index < 8) preview_->SetZoom(static_cast<float>(kZoomFactors[index]), false, true);
        });
        buttons->addWidget(zoom_);
        buttons->addStretch(1);
        right->addWidget(bar_);
    }
    middle->addLayout(right, 1);
    column->addLayout(middle, 1);
    SyncButtons();

    // Results cross to the window thread as queued calls on this frame; the
    // worker is joined in the destructor before the frame goes.
    worker_ = std::make_unique<ThumbnailWorker>([this](ThumbnailWorker::Result r) {
        QMetaObject::invokeMethod(
            this,
            [this, generation = r.job.generation, index = r.job.index, image = std::move(r.image),
             decoded = r.decoded] { OnWorkerResult(generation, index, image, decoded); },
            Qt::QueuedConnection);
    });
    windowTimer_ = new QTimer(this);
    windowTimer_->setInterval(0);
    connect(windowTimer_, &QTimer::timeout, this, [this] { MakeNextOnWindowThread(); });
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(100);  // a burst of changes gives one listing
    connect(refreshTimer_, &QTimer::timeout, this, [this] { RefreshFromDisk(); });
}

FileSelectFrame::~FileSelectFrame() {
    // Stops and joins the worker while the frame is whole; queued results
    // still waiting die with the frame's QObject. The watch stops first.
    watcher_.Stop();
    worker_.reset();
}

QAbstractButton* FileSelectFrame::MakeButton(int id, const char* tip, bool checkable) {
    QAbstractButton* b = nullptr;
    if (checkable) {
        auto* check = new CDlgBmpChkButton(this);
        check->SetBitmapId(id);
        // The double click acts as a second click.
        check->onDoubleClicked = [check] { emit check->clicked(check->isChecked()); };
        b = check;
    } else {
        auto* push = new CDlgBmpButton(this);
        push->SetBitmapId(id);
        b = push;
    }
    b->setObjectName(QString::number(id));
    b->setToolTip(UiText(tip));
    b->setFixedSize(24, 22);
    return b;
}

void FileSelectFrame::SetThumbnailSide(int side) {
    options_.thumbnailSide = std::clamp(side, 16, 512);
    if (auto* delegate = dynamic_cast<ThumbnailItemDelegate*>(list_->itemDelegate()))
        delegate->SetSide(options_.thumbnailSide);
    list_->setIconSize(QSize(options_.thumbnailSide, options_.thumbnailSide));
    list_->setGridSize(QSize(options_.thumbnailSide + 20, options_.thumbnailSide + 40));
    list_->setMinimumWidth(2 * (options_.thumbnailSide + 20) + 30);
}

void FileSelectFrame::ShowFolder(const std::string& folder) {
    files_.SetFolder(folder);
    if (folderEdit_) folderEdit_->setText(QString::fromStdString(platform::SystemPathToDisplay(folder)));
    Reload();
}

void FileSelectFrame::Reload() {
    files_.Refresh();
    const QSignalBlocker block(list_);
    list_->clear();
    lastPicked_ = -2;
    ++generation_;
    worker_->Cancel();
    windowQueue_.clear();
    windowTimer_->stop();
    pending_ = 0;
    const int side = options_.thumbnailSide;
    const int count = files_.Count();
    stamps_.assign(static_cast<std::size_t>(count), -1);
    states_.assign(static_cast<std::size_t>(count), ThumbState::Waiting);
    std::vector<ThumbnailWorker::Job> jobs;
    const QIcon waiting = ThumbIcon({}, ThumbState::Waiting);
    for (int i = 0; i < count; ++i) {
        const std::string path = files_.Path(i);
        auto* item = new QListWidgetItem(waiting, QString::fromStdString(platform::SystemPathToDisplay(
                                                      std::string(platform::FileNamePart(path)))));
        item->setData(Qt::UserRole, i);
        item->setData(kThumbStateRole, static_cast<int>(ThumbState::Waiting));
        list_->addItem(item);
        ++pending_;
        if (customProvider_) {
            windowQueue_.push_back(i);
            continue;
        }
        const ThumbnailKey key{path, side, FileStamp(path)};
        stamps_[static_cast<std::size_t>(i)] = key.stamp;
        if (std::optional<QImage> cached = ThumbnailCache::Shared().Find(key)) {
            SetItemThumb(i, *cached, cached->isNull());
        } else if (IsEngineThumbnailKind(path)) {
            windowQueue_.push_back(i);
        } else {
            jobs.push_back({generation_, i, key});
        }
    }
    if (!jobs.empty()) worker_->Submit(std::move(jobs));
    if (!windowQueue_.empty()) windowTimer_->start();
    WatchFolder();
}

QIcon FileSelectFrame::ThumbIcon(const QImage& image, ThumbState state) const {
    const int side = options_.thumbnailSide;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (state == ThumbState::Shown && !image.isNull()) {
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
    if (state == ThumbState::Waiting && side > 16) {
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
        p.drawRect(side / 4, side / 4, side / 2, side / 2);
    }
    return QIcon(pixmap);
}

void FileSelectFrame::SetItemThumb(int index, const QImage& image, bool failed) {
    if (index < 0 || index >= list_->count() || index >= static_cast<int>(states_.size())) return;
    ThumbState& state = states_[static_cast<std::size_t>(index)];
    if (state != ThumbState::Waiting) return;
    state = failed || image.isNull() ? ThumbState::Failed : ThumbState::Shown;
    QListWidgetItem* item = list_->item(index);
    item->setIcon(ThumbIcon(image, state));
    item->setData(kThumbImageRole, state == ThumbState::Shown ? image : QImage());
    item->setData(kThumbStateRole, static_cast<int>(state));
    if (--pending_ == 0 && onThumbnailsDone) onThumbnailsDone();
}

FileSelectFrame::ThumbState FileSelectFrame::ItemThumbState(int index) const {
    if (index < 0 || index >= static_cast<int>(states_.size())) return ThumbState::Failed;
    return states_[static_cast<std::size_t>(index)];
}

void FileSelectFrame::OnWorkerResult(int generation, int index, const QImage& image, bool decoded) {
    if (generation != generation_) return;  // from a listing that is gone
    if (decoded) {
        SetItemThumb(index, image, false);
        return;
    }
    // Not a picture Qt reads: the engine's loaders may still know it.
    windowQueue_.push_back(index);
    if (!windowTimer_->isActive()) windowTimer_->start();
}

void FileSelectFrame::MakeNextOnWindowThread() {
    if (windowQueue_.empty()) {
        windowTimer_->stop();
        return;
    }
    const int index = windowQueue_.front();
    windowQueue_.pop_front();
    if (windowQueue_.empty()) windowTimer_->stop();
    const int generation = generation_;
    const std::string path = files_.Path(index);
    const int side = options_.thumbnailSide;
    const QImage image = thumbnail_ ? thumbnail_(path, side) : QImage();
    if (generation != generation_) return;  // the provider listed the folder again
    if (!customProvider_ && index < static_cast<int>(stamps_.size()))
        ThumbnailCache::Shared().Put({path, side, stamps_[static_cast<std::size_t>(index)]}, image);
    SetItemThumb(index, image, image.isNull());
}

bool FileSelectFrame::WaitForThumbnails(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (pending_ > 0 && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pending_ > 0) QThread::msleep(1);
    }
    return pending_ == 0;
}

void FileSelectFrame::WatchFolder() {
    const std::string folder = files_.Folder();
    if (folder == watched_) return;
    watched_ = folder;
    // A folder the system refuses to watch is simply not watched.
    if (folder.empty() || !watcher_.Start(this, folder.c_str(), false, false, kFolderChanged, 0)) watcher_.Stop();
}

void FileSelectFrame::customEvent(QEvent* event) {
    // A burst of changes gives one listing after the short delay.
    if (event->type() == static_cast<QEvent::Type>(QEvent::User + kFolderChanged)) refreshTimer_->start();
    else QWidget::customEvent(event);
}

void FileSelectFrame::RefreshFromDisk() {
    std::vector<std::string> selected = SelectedPaths();
    const int lastPicked = lastPicked_;
    const std::string lastPath = lastPicked >= 0 ? files_.Path(lastPicked) : std::string();
    Reload();
    const QSignalBlocker block(list_);
    for (const std::string& path : selected) {
        const int index = files_.IndexOf(path);
        if (index < 0) continue;
        list_->item(index)->setSelected(true);
        if (path == lastPath) {
            list_->setCurrentRow(index, QItemSelectionModel::NoUpdate);
            lastPicked_ = index;
        }
    }
}

Fit FileSelectFrame::GetFit() const { return FitOfMode(preview_->View()->Model().Mode()); }

void FileSelectFrame::SetFit(Fit fit) {
    preview_->View()->SetFitMode(FitMode(fit), false);
    SyncButtons();
}

void FileSelectFrame::SyncButtons() {
    if (!bar_) return;
    const Fit fit = GetFit();
    const Fit order[4] = {Fit::Free, Fit::Just, Fit::Width, Fit::Height};
    for (int i = 0; i < 4; ++i) fitButtons_[i]->setChecked(order[i] == fit);
    // A fitted direction does not move.
    const bool acrossMoves = fit == Fit::Free || fit == Fit::Height;
    const bool downMoves = fit == Fit::Free || fit == Fit::Width;
    moves_[0]->setEnabled(acrossMoves);
    moves_[2]->setEnabled(acrossMoves);
    moves_[1]->setEnabled(downMoves);
    moves_[3]->setEnabled(downMoves);
}

void FileSelectFrame::OnItemClicked(QListWidgetItem* item) {
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (options_.multiSelect) {
        files_.Pick(index);
        if (onPick) onPick(index);
        return;
    }
    if (index == lastPicked_) return;  // the click after the selection change
    lastPicked_ = index;
    files_.Pick(index);
    if (onPick) onPick(index);
}

void FileSelectFrame::PickIndex(int index) {
    if (index < 0 || index >= list_->count()) {
        list_->clearSelection();
        lastPicked_ = -1;
        files_.Pick(-1);
        if (onPick) onPick(-1);
        return;
    }
    list_->setCurrentRow(index);
    OnItemClicked(list_->item(index));
}

void FileSelectFrame::PickPath(const std::string& path) { PickIndex(files_.IndexOf(path)); }

void FileSelectFrame::HidePreview() {
    preview_->hide();
    // The list's row: the list, then the preview's column, which keeps its
    // share of the width while it has a stretch.
    auto* column = qobject_cast<QBoxLayout*>(layout());
    for (int i = 0; column && i < column->count(); ++i) {
        auto* row = qobject_cast<QBoxLayout*>(column->itemAt(i)->layout());
        if (row && row->indexOf(list_) >= 0) row->setStretch(row->indexOf(list_) + 1, 0);
    }
}

std::vector<std::string> FileSelectFrame::SelectedPaths() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected()) out.push_back(files_.Path(list_->item(i)->data(Qt::UserRole).toInt()));
    return out;
}

void FileSelectFrame::OnFitButton(Fit fit) {
    WaitCursor wait;
    SetFit(fit);
    if (onFit) onFit(fit);
    preview_->View()->SetFitMode(FitMode(fit), true);
}

void FileSelectFrame::OnMove(int dx, int dy) {
    if (!preview_->View()->Bitmap()) return;
    const int step = GetSpinStep();
    if (dx < 0) preview_->MoveLeft(step);
    if (dx > 0) preview_->MoveRight(step);
    if (dy < 0) preview_->MoveUp(step);
    if (dy > 0) preview_->MoveDown(step);
    if (onMove) onMove();
}

void FileSelectFrame::OnBrowse() {
    std::string folder;
    bool chosen = false;
    if (browse) {
        chosen = browse(folder);
    } else {
        const QString start = QString::fromStdString(platform::ToRealPath(files_.Folder()).value_or(std::string()));
        const QString real = QFileDialog::getExistingDirectory(this, UiText(VQ::Texts::FsChooseFolder), start);
        if (!real.isEmpty()) {
            folder = platform::ToSystemPath(real.toStdString());
            if (!platform::EndsWithSeparator(folder)) folder += '\\';
            chosen = true;
        }
    }
    if (!chosen) return;
    ShowFolder(folder);
    if (onBrowsed) onBrowsed(folder);
}

}  // namespace file_select

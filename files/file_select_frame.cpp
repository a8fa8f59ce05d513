#include "files/file_select_frame.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/image_access.h"
#include "document/image_buffer.h"
#include "document/label_files.h"
#include "document/shell_helpers.h"
#include "engine/core/err.h"
#include "engine/layers/records/engine_image_file.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_texts.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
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

QImage BlockToImage(const PreviewBlock* block) {
    if (!block || block->size() < 8) return {};
    std::int32_t w = 0, h = 0;
    std::memcpy(&w, block->data(), 4);
    std::memcpy(&h, block->data() + 4, 4);
    if (w < 1 || h < 1 || static_cast<std::int64_t>(w) * h * 4 + 8 > static_cast<std::int64_t>(block->size()))
        return {};
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), block->data() + 8 + static_cast<std::size_t>(y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
    return image;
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

// ---- PlacementModel --------------------------------------------------------------

void PlacementModel::SetFrame(int width, int height) {
    W_ = std::max(1, width);
    H_ = std::max(1, height);
}

void PlacementModel::SetPicture(int width, int height) {
    w_ = std::max(0, width);
    h_ = std::max(0, height);
    dx_ = dy_ = 0;
}

void PlacementModel::SetFit(Fit fit) {
    fit_ = fit;
    if (!CanMoveX()) dx_ = 0;
    if (!CanMoveY()) dy_ = 0;
}

void PlacementModel::Turn() {
    std::swap(w_, h_);
    std::swap(dx_, dy_);
    dy_ = -dy_;
    SetFit(fit_);
}

void PlacementModel::Move(int dx, int dy) {
    if (!HasPicture()) return;
    if (CanMoveX()) dx_ += dx;
    if (CanMoveY()) dy_ += dy;
}

void PlacementModel::PictureRect(double& x, double& y, double& width, double& height) const {
    x = y = width = height = 0;
    if (!HasPicture()) return;
    switch (fit_) {
        case Fit::Just: width = W_, height = H_; break;
        case Fit::Width: width = W_, height = static_cast<double>(h_) * W_ / w_; break;
        case Fit::Height: height = H_, width = static_cast<double>(w_) * H_ / h_; break;
        case Fit::Free: width = w_, height = h_; break;
    }
    x = (W_ - width) / 2 + dx_;
    y = (H_ - height) / 2 + dy_;
}

Rect PlacementModel::SourceRect() const {
    if (!HasPicture()) return {};
    switch (fit_) {
        case Fit::Just: return {0, 0, w_, h_};
        case Fit::Width: {
            const double s = static_cast<double>(W_) / w_;
            const int d = static_cast<int>(static_cast<double>(w_) / W_ * H_);
            const int top = (h_ - d) / 2 - static_cast<int>(std::lround(dy_ / s));
            return {0, top, w_, top + d};
        }
        case Fit::Height: {
            const double s = static_cast<double>(H_) / h_;
            const int d = static_cast<int>(static_cast<double>(h_) / H_ * W_);
            const int left = (w_ - d) / 2 - static_cast<int>(std::lround(dx_ / s));
            return {left, 0, left + d, h_};
        }
        case Fit::Free: {
            const int left = (w_ - W_) / 2 - dx_;
            const int top = (h_ - H_) / 2 - dy_;
            return {left, top, left + W_, top + H_};
        }
    }
    return {};
}

// ---- pictures ---------------------------------------------------------------------

QImage TreeImage(VQ::FBitmap* tree, int maxSide) {
    if (!tree || maxSide < 1) return {};
    try {
        std::unique_ptr<VQ::FBitmap> small(RenderTreeThumbnail(*tree, maxSide, maxSide));
        if (!small) return {};
        std::unique_ptr<PreviewBlock> block = FlattenToPreview(small.get(), 0x00FFFFFF);
        return BlockToImage(block.get());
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
        image = BlockToImage(block.get());
    } else if (ext != ".vlb" && ext != ".vla" && ext != ".vls") {
        std::unique_ptr<VQ::FBitmap> picture(LoadPictureFile(path, false));
        image = TreeImage(picture.get(), maxSide);
    }
    if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// ---- PlacementPreview -------------------------------------------------------------

PlacementPreview::PlacementPreview(PlacementModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QString::number(kPreview));
    setMinimumSize(160, 160);
}

void PlacementPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    const int W = model_.FrameWidth(), H = model_.FrameHeight();
    double px = 0, py = 0, pw = 0, ph = 0;
    model_.PictureRect(px, py, pw, ph);
    // Fit the label and the picture into the window with a margin.
    const double left = std::min(0.0, px), top = std::min(0.0, py);
    const double right = std::max<double>(W, px + pw), bottom = std::max<double>(H, py + ph);
    const double margin = 8;
    const double scale = std::min((width() - 2 * margin) / std::max(1.0, right - left),
                                  (height() - 2 * margin) / std::max(1.0, bottom - top));
    const double ox = (width() - (right - left) * scale) / 2 - left * scale;
    const double oy = (height() - (bottom - top) * scale) / 2 - top * scale;
    const QRectF label(ox, oy, W * scale, H * scale);
    p.fillRect(label, Qt::white);
    if (!image_.isNull() && pw > 0 && ph > 0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(ox + px * scale, oy + py * scale, pw * scale, ph * scale), image_);
        // Outside the label the picture shows dimmed.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        outside.addRect(label);
        p.fillPath(outside, QColor(64, 64, 64, 140));
    }
    p.setPen(QPen(QColor(255, 0, 0), 1));
    p.drawRect(label.adjusted(0, 0, -1, -1));
}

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
    SetThumbnailSide(options_.thumbnailSide);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnItemClicked(item); });
    // A newly selected item counts as a click on it; focus alone picks nothing.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        QListWidgetItem* item = list_->currentItem();
        if (item && item->isSelected()) OnItemClicked(item);
    });
    middle->addWidget(list_, 1);
    auto* right = new QVBoxLayout();
    preview_ = new PlacementPreview(placement_, this);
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
            connect(fitButtons_[i], &QToolButton::clicked, this, [this, fit] { OnFitButton(fit); });
            buttons->addWidget(fitButtons_[i]);
            if (fit == Fit::Free && !options_.freeFit) fitButtons_[i]->hide();
        }
        turn_ = MakeButton(kTurn, VQ::Texts::FsTurn, true);
        connect(turn_, &QToolButton::clicked, this, [this](bool on) {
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
            connect(moves_[i], &QToolButton::clicked, this, [this, dx, dy] { OnMove(dx, dy); });
            buttons->addWidget(moves_[i]);
        }
        buttons->addStretch(1);
        right->addWidget(bar_);
    }
    middle->addLayout(right, 1);
    column->addLayout(middle, 1);
    SyncButtons();
}

QToolButton* FileSelectFrame::MakeButton(int id, const char* tip, bool checkable) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::number(id));
    b->setText(UiText(tip));
    b->setToolTip(UiText(tip));
    b->setCheckable(checkable);
    return b;
}

void FileSelectFrame::SetThumbnailSide(int side) {
    options_.thumbnailSide = std::clamp(side, 16, 512);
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
    const int side = options_.thumbnailSide;
    for (int i = 0; i < files_.Count(); ++i) {
        const std::string path = files_.Path(i);
        QImage image = thumbnail_ ? thumbnail_(path, side) : QImage();
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        if (!image.isNull()) {
            QPainter p(&pixmap);
            const QImage fitted = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted);
        }
        auto* item = new QListWidgetItem(QIcon(pixmap), QString::fromStdString(platform::SystemPathToDisplay(
                                                              std::string(platform::FileNamePart(path)))));
        item->setData(Qt::UserRole, i);
        list_->addItem(item);
    }
}

void FileSelectFrame::SetPreview(const QImage& image, int pictureWidth, int pictureHeight) {
    placement_.SetPicture(pictureWidth, pictureHeight);
    preview_->SetImage(image);
}

void FileSelectFrame::SyncButtons() {
    if (!bar_) return;
    const Fit fit = placement_.GetFit();
    const Fit order[4] = {Fit::Free, Fit::Just, Fit::Width, Fit::Height};
    for (int i = 0; i < 4; ++i) fitButtons_[i]->setChecked(order[i] == fit);
    moves_[0]->setEnabled(placement_.CanMoveX());
    moves_[2]->setEnabled(placement_.CanMoveX());
    moves_[1]->setEnabled(placement_.CanMoveY());
    moves_[3]->setEnabled(placement_.CanMoveY());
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

std::vector<std::string> FileSelectFrame::SelectedPaths() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected()) out.push_back(files_.Path(list_->item(i)->data(Qt::UserRole).toInt()));
    return out;
}

void FileSelectFrame::OnFitButton(Fit fit) {
    placement_.SetFit(fit);
    SyncButtons();
    preview_->update();
    if (onFit) onFit(fit);
}

void FileSelectFrame::OnMove(int dx, int dy) {
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    const int step = shift && ctrl ? 50 : shift ? 10 : ctrl ? 5 : 1;
    placement_.Move(dx * step, dy * step);
    preview_->update();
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

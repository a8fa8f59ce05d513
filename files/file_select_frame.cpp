/*
 * The file-picking frame: a thumbnail list of one folder beside a preview, with an optional
 * read-only folder row and browse button above, and an optional placement bar of fit, turn, move
 * and zoom buttons under the preview. The owner sets the callbacks onPick, onTurn, onFit, onMove
 * and onBrowsed, and the frame passes the user's actions on through them. The frame keeps the fit
 * buttons' checks and the move buttons' enabled states in step with the preview's mode through
 * SyncButtons. Thumbnails come from FileThumbnail, which reads label, template and sheet files by
 * their extension and other files through LoadPictureFile and TreeImage.
 */
#include "files/file_select_frame.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/image_access.h"
#include "document/image_buffer.h"
#include "document/image_dialogs.h"
#include "document/label_files.h"
#include "document/label_sheet_shell.h"
#include "document/shell_helpers.h"
#include "engine/core/err.h"
#include "engine/layers/records/engine_image_file.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/draw_bitmap.h"
#include "files/file_select_texts.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/spin_step.h"
#include "ui/qt_text.h"

namespace file_select {

namespace {

// Only ASCII A to Z are lowered; any other byte, including those of multibyte text, is kept as it
// is.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The extension runs from the last dot, dot included, in lower case: "b.JPEG" gives ".jpeg", and a
// name without a dot gives an empty string.
std::string ExtensionOf(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot));
}

}  // namespace

// Just breaks out of the switch to the final return, so kJustFit is also the result for any value
// the cases do not name.
int FitMode(Fit fit) {
    switch (fit) {
        case Fit::Free: return ImageViewModel::kFree;
        case Fit::Width: return ImageViewModel::kFitWidth;
        case Fit::Height: return ImageViewModel::kFitHeight;
        case Fit::Just: break;
    }
    return ImageViewModel::kJustFit;
}

// This is the inverse of FitMode; any mode other than the three fitted ones reads as Free.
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
    // A null image is returned for no tree, for a side under 1, or for an engine error; otherwise
    // the tree is rendered to a thumbnail within a maxSide square and flattened to a preview
    // block.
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

// The readers are tried in order, and each later one runs only if the earlier ones gave nothing;
// the caller owns the returned tree.
VQ::FBitmap* LoadPictureFile(const std::string& path, bool engineOnly) {
    if (path.empty()) return nullptr;
    std::unique_ptr<VQ::FBitmap> tree;
    try {
        if (IsEngineImageFile(path.c_str())) {
            FBitmapFileIO metadata;
            tree.reset(ReadEngineImageFile(path.c_str(), &metadata, false));
        }
        // This also covers an engine image file whose read returned nothing.
        if (!tree) tree.reset(LoadEngineBitmapFile(path, 0));
        // Other formats go through FImageAccess only when engineOnly is false, and the result is
        // kept only if the buffer is in engine mode and has a layer.
        if (!tree && !engineOnly) {
            std::unique_ptr<ImageBuffer> buffer(FImageAccess::LoadImageFile(path));
            if (buffer && buffer->engineMode && buffer->layer) {
                tree.reset(buffer->layer);
                // The layer now belongs to tree, so the buffer no longer holds it.
                buffer->layer = nullptr;
            }
        }
    } catch (VQ::Err) {
        // On any engine error, the partly read tree is freed by its unique_ptr and nothing is
        // returned.
        return nullptr;
    }
    // A tree with a zero width or height is refused, just as a failed read is.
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
        // A failed label preview counts as having no preview.
        block.reset();
    }
    QImage image;
    if (block) {
        image = PreviewBlockImage(block.get());
    } else if (ext != ".vlb" && ext != ".vla" && ext != ".vls") {
        std::unique_ptr<VQ::FBitmap> picture(LoadPictureFile(path, false));
        image = TreeImage(picture.get(), maxSide);
    }
    // Shrinks the image and keeps its aspect ratio. For example, 300 x 200 with maxSide 150
    // becomes 150 x 100; smaller images are never enlarged.
    if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// ---- FileSelectFrame --------------------------------------------------------------

FileSelectFrame::FileSelectFrame(const Options& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (options_.folderRow) column->addLayout(BuildFolderRow());
    auto* middle = new QHBoxLayout();
    list_ = new FShellThumbnailCtrl(this);
    // Each control's object name is its id as a number, so the control can be found by that id.
    list_->setObjectName(QString::number(kThumbnails));
    list_->SetMultiSelect(options_.multiSelect);
    list_->SetThumbnailSize(options_.thumbnailSide);
    list_->SetThumbnailMaker(FileThumbnail, true);
    // The pick is forwarded only if the owner has set onPick by then.
    list_->onPick = [this](int index) {
        if (onPick) onPick(index);
    };
    middle->addWidget(list_, 1);
    auto* right = new QVBoxLayout();
    preview_ = new CFileBackView2(this);
    preview_->CreateView(this);
    right->addWidget(preview_, 1);
    if (options_.placementBar) right->addWidget(BuildPlacementBar());
    // The list and the preview column each have a stretch of 1; HidePreview changes the second of
    // these.
    middle->addLayout(right, 1);
    column->addLayout(middle, 1);
    // Without a placement bar this returns at once.
    SyncButtons();
}

// The folder shown and its browse button.
QLayout* FileSelectFrame::BuildFolderRow() {
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(UiText(VQ::Texts::FsFolder), this);
    label->setObjectName(QString::number(kFolderLabel));
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QString::number(kFolderEdit));
    // The folder changes only through browsing or the list's own moves, and each of those updates
    // this field.
    folderEdit_->setReadOnly(true);
    auto* browseButton = new QPushButton(UiText(VQ::Texts::FsBrowse), this);
    browseButton->setObjectName(QString::number(kBrowse));
    connect(browseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });
    row->addWidget(label);
    row->addWidget(folderEdit_, 1);
    row->addWidget(browseButton);
    return row;
}

// Under the preview: the four fits, the turn, the four moves and the zoom.
QWidget* FileSelectFrame::BuildPlacementBar() {
    // bar_ stays null when no bar is built, and SyncButtons checks it before it touches
    // fitButtons_ or moves_.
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
    // The order here, Free, Just, Width, Height, must match the order array in SyncButtons.
    for (int i = 0; i < 4; ++i) {
        fitButtons_[i] = MakeButton(fits[i].id, fits[i].tip, true);
        const Fit fit = fits[i].fit;
        connect(fitButtons_[i], &QAbstractButton::clicked, this, [this, fit] { OnFitButton(fit); });
        buttons->addWidget(fitButtons_[i]);
        // A hidden Free button is still built and kept, so SyncButtons can index all four.
        if (fit == Fit::Free && !options_.freeFit) fitButtons_[i]->hide();
    }
    turn_ = MakeButton(kTurn, VQ::Texts::FsTurn, true);
    // onTurn receives the turn button's new checked state.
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
    // Index 0 is left, 1 up, 2 right and 3 down; SyncButtons relies on this split into across and
    // down.
    for (int i = 0; i < 4; ++i) {
        moves_[i] = MakeButton(moves[i].id, moves[i].tip, false);
        const int dx = moves[i].dx, dy = moves[i].dy;
        connect(moves_[i], &QAbstractButton::clicked, this, [this, dx, dy] { OnMove(dx, dy); });
        buttons->addWidget(moves_[i]);
    }
    AddZoom(buttons);
    buttons->addStretch(1);
    return bar_;
}

void FileSelectFrame::AddZoom(QHBoxLayout* buttons) {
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
    // Item 7 is the fit entry that follows the seven percentages, so the preview starts at fit.
    zoom_->setCurrentIndex(7);
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Each combo index maps straight into kZoomFactors, which must have an entry for all eight
        // items.
        if (index >= 0 && index < 8) preview_->SetZoom(static_cast<float>(kZoomFactors[index]), false, true);
    });
    buttons->addWidget(zoom_);
}

FileSelectFrame::~FileSelectFrame() = default;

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

void FileSelectFrame::ShowFolder(const std::string& folder) {
    list_->ShowFolder(folder);
    ShowFolderText();
}

void FileSelectFrame::ShowFolderText() {
    if (folderEdit_) folderEdit_->setText(QString::fromStdString(platform::SystemPathToDisplay(Files().Folder())));
}

bool FileSelectFrame::event(QEvent* event) {
    // The list moved to another folder: the field follows.
    if (event->type() == ThumbnailNotifyEvent::Type()) {
        auto* notify = static_cast<ThumbnailNotifyEvent*>(event);
        // A notification from another sender or with another code is reported as unhandled and
        // does not reach QWidget::event.
        if (notify->from != list_ || notify->code != FShellThumbnailCtrl::kNotifyFolderChanged) return false;
        ShowFolderText();
        notify->handled = true;
        return true;
    }
    return QWidget::event(event);
}

Fit FileSelectFrame::GetFit() const { return FitOfMode(preview_->View()->Model().Mode()); }

void FileSelectFrame::SetFit(Fit fit) {
    // The model's mode changes here, and GetFit and SyncButtons read it back right away.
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

void FileSelectFrame::HidePreview() {
    preview_->hide();
    // The list's row: the list, then the preview's column, which keeps its
    // share of the width while it has a stretch.
    auto* column = qobject_cast<QBoxLayout*>(layout());
    // This finds the row that holds list_ and zeroes the stretch of the item after it, the preview
    // column, so the list takes the freed width.
    for (int i = 0; column && i < column->count(); ++i) {
        auto* row = qobject_cast<QBoxLayout*>(column->itemAt(i)->layout());
        if (row && row->indexOf(list_) >= 0) row->setStretch(row->indexOf(list_) + 1, 0);
    }
}

void FileSelectFrame::OnFitButton(Fit fit) {
    WaitCursor wait;
    SetFit(fit);
    if (onFit) onFit(fit);
    // The mode is set with false before onFit, so the owner already sees the new fit there. It is
    // set again with true after the owner has reacted.
    preview_->View()->SetFitMode(FitMode(fit), true);
}

void FileSelectFrame::OnMove(int dx, int dy) {
    // With no bitmap in the preview, a move does nothing and onMove is not called.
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
    // A browse hook, if set, replaces the open dialog. Otherwise the dialog starts at
    // browseStart's folder, or at the list's current folder.
    const bool chosen = browse ? browse(folder)
                               : BrowseFolderWithOpenDialog(this, browseFormats,
                                                            browseStart ? browseStart() : Files().Folder(), folder);
    if (!chosen) return;
    ShowFolder(folder);
    if (onBrowsed) onBrowsed(folder);
}

bool BrowseFolderWithOpenDialog(QWidget* parent, int formatBits, const std::string& start, std::string& folder) {
    FStringArray files;
    // The user picks a file and its folder is taken; a cancel or an empty choice gives false and
    // leaves folder unchanged.
    if (!OpenImageFileDialog(formatBits, files, parent, VQ::Texts::FsChooseFolder, start, std::string(), 1) ||
        files.empty())
        return false;
    folder = std::string(platform::FolderPart(files.front()));
    // A backslash is appended when the folder part does not already end in a separator.
    if (!platform::EndsWithSeparator(folder)) folder += '\\';
    return true;
}

}  // namespace file_select

/*
 * Runs the file-choosing dialogs and the picture work behind them. It covers turning trees, tiling
 * a picture over a size (ComputeTileLayout sizes the repeat and MakeTiledPicture builds it by
 * doubling copies), and fitting a frame over a label (FrameResultRect, MakeFrameComposite).
 * FileFrameDialog wraps a FileSelectFrame over either base dialog, adding a refusal line and
 * OK/Cancel or Back/Next/Finish buttons. CFileSelectDlg1 chooses a background picture over two
 * pages, CFileSelectDlg2 a frame that can be turned and recoloured, and CFileSelectDlg4 a label
 * file. Each owns the trees it loads and hands one out through its Take method, which gives up its
 * own pointer. Page changes and rebuilds call ClearPreview before deleting trees the preview may
 * show.
 */
#include "files/file_select_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "document/image_access.h"
#include "document/image_buffer.h"
#include "document/label_files.h"
#include "document/label_sheet_shell.h"
#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_texts.h"
#include "files/insert_texts.h"
#include "platform/win_path.h"
#include "resources/app_texts.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/qt_text.h"

namespace file_select {

void TurnTree(VQ::FBitmap* tree, int quarterTurns) {
    // Whole turns, including negative multiples of four, leave the tree untouched.
    if (!tree || quarterTurns % 4 == 0) return;
    // The tree keeps its orientation when the turn cannot be made whole.
    VQ::CompleteDocumentOperation([&] { return VQ::RotateDocument(tree, quarterTurns, true, true, true, nullptr); });
}

namespace {

QPushButton* MakePush(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(UiText(text), parent);
    // The object name is the numeric id, which is how findChild locates buttons later, for example
    // in HideBarButton and ShowPage.
    b->setObjectName(QString::number(id));
    return b;
}

// Fills the list with the sub-folders of base and answers the folder to
// show: base + the first name, or base itself without sub-folders.
std::string FillSubfolderList(QListWidget* list, const std::string& base) {
    // Blocking signals keeps the clear and setCurrentRow from firing currentRowChanged, whose
    // handlers would show a folder. The caller shows the returned one itself.
    const QSignalBlocker block(list);
    list->clear();
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : platform::ListFolder(base))
        if (entry.isFolder) names.push_back(entry.name);
    for (const std::string& n : names) {
        auto* item = new QListWidgetItem(QString::fromStdString(platform::SystemPathToDisplay(n)), list);
        // The raw system name is kept in UserRole for building paths, while the item shows its
        // display form.
        item->setData(Qt::UserRole, QByteArray::fromStdString(n));
    }
    list->setEnabled(!names.empty());
    if (names.empty()) return base;
    list->setCurrentRow(0);
    // For example, base "X\" with a first folder "Oak" gives "X\Oak\", always ending in a
    // backslash.
    return platform::JoinPath(base, names.front()) + "\\";
}

std::string SubfolderOf(QListWidget* list, const std::string& base) {
    QListWidgetItem* item = list->currentItem();
    // Without a current item, the base folder is shown.
    if (!item) return base;
    return platform::JoinPath(base, item->data(Qt::UserRole).toByteArray().toStdString()) + "\\";
}

// A picture that is not a root is wrapped into one of its size.
VQ::FBitmap* AsRoot(VQ::FBitmap* picture) {
    // Null pictures and roots come back unchanged; anything else comes back inside a new root.
    if (!picture || dynamic_cast<VQ::FBitmapRoot*>(picture)) return picture;
    VQ::FBitmapRoot* root = VQ::NewRootLayer(picture->width, picture->height);
    root->AddChild(picture, false);
    return root;
}

std::vector<std::string> PictureExtensions() {
    FStringArray all;
    FImageAccess::GetImageExtensions(all, kImageFormatVqf | kImageFormatOther);
    std::vector<std::string> out;
    for (const std::string& e : all)
        if (e != ".vls" && e != ".vlb" && e != ".vla") out.push_back(e);
    // A fixed list stands in when the image access reports no extensions.
    if (out.empty()) out = {".vqf", ".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff"};
    return out;
}

void HideBarButton(FileSelectFrame& frame, int id) {
    // An id with no matching widget is simply skipped.
    if (QWidget* w = frame.findChild<QWidget*>(QString::number(id))) w->hide();
}

}  // namespace

// ---- tiling ----------------------------------------------------------------------------

float TileScaleOf(int index) {
    // Indices 0 to 4 match the scale combo's 400 down to 25 entries. Any other index, such as -1
    // from an empty combo, means 1.
    static constexpr float kScales[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};
    return index >= 0 && index < 5 ? kScales[index] : 1.0f;
}

// W and H are the frame's size, w and h the picture's, and s the chosen scale. An invalid input
// returns a default-constructed layout.
TileLayout ComputeTileLayout(Fit fit, int repetition, int W, int H, int w, int h, float s) {
    TileLayout t;
    if (W < 1 || H < 1 || w < 1 || h < 1 || s <= 0 || repetition < 1 || repetition > 3) return t;
    const double ws = static_cast<double>(w) * s, hs = static_cast<double>(h) * s;
    // The counts are rounded-up divisions: W = 1000, w = 300, s = 1 gives (1000+299)/300 = 4.33,
    // which truncates to 4 columns.
    const int cols = std::max(1, static_cast<int>((W + ws - 1) / ws));
    const int rows = std::max(1, static_cast<int>((H + hs - 1) / hs));
    // Repetition 1 repeats across only, 2 down only, and 3 both, matching the repeat combo's order
    // after None.
    const bool across = repetition != 2, down = repetition != 1;
    // Single precision as the scale list keeps them.
    auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    switch (fit) {
        case Fit::Just:
            // With Just, whole tiles fill the width exactly: 1000 / 4 / 300 = 0.8333. Without
            // repeating across, one tile spans the whole width.
            t.scaleX = single(across ? static_cast<double>(W) / cols / w : static_cast<double>(W) / w);
            t.scaleY = single(down ? static_cast<double>(H) / rows / h : static_cast<double>(H) / h);
            t.width = W;
            t.height = H;
            break;
        case Fit::Width:
            t.scaleX = single(across ? static_cast<double>(W) / cols / w : static_cast<double>(W) / w);
            t.scaleY = t.scaleX;
            t.width = W;
            // With Width, the height runs whole tiles past H. With H = 700, h = 200 and scale
            // 0.8333, a tile is 166.67 high; 700/166.67 truncates to 4, and 5 tiles give 833.
            t.height = down ? static_cast<int>((static_cast<int>(H / (h * t.scaleY)) + 1) * h * t.scaleY)
                            : static_cast<int>(h * t.scaleY);
            break;
        case Fit::Height:
            t.scaleY = single(down ? static_cast<double>(H) / rows / h : static_cast<double>(H) / h);
            t.scaleX = t.scaleY;
            t.height = H;
            t.width = across ? static_cast<int>((static_cast<int>(W / (w * t.scaleX)) + 1) * w * t.scaleX)
                             : static_cast<int>(w * t.scaleX);
            break;
        case Fit::Free:
            // With Free, the given scale is used and the size is whole tiles: 4 columns of 300
            // give 1200.
            t.scaleX = t.scaleY = s;
            t.width = static_cast<int>((across ? cols : 1) * ws);
            t.height = static_cast<int>((down ? rows : 1) * hs);
            break;
    }
    return t;
}

namespace {

// Doubles the filled part of a layer until it covers the size, in x or y.
std::unique_ptr<VQ::FBitmap> Repeat(std::unique_ptr<VQ::FBitmap> tile, int step, int width, int height,
                                    bool across) {
    // Each pass copies the current layer at 0 and at the filled length into a new full-size layer,
    // doubling the covered part. With step 250 and total 1000: the first pass covers 500, the
    // second covers 1000 and returns.
    int filled = step;
    const int total = across ? width : height;
    std::unique_ptr<VQ::FBitmap> current = std::move(tile);
    while (true) {
        std::unique_ptr<VQ::FBitmap> next(VQ::NewRGBLayer(width, height, false, false, 8));
        if (!next) return nullptr;
        next->ResetMask(0, 8);
        const VQ::TransferParams copy(VQ::TransferParams::kBlendNormal, -1);
        for (int at : {0, filled}) {
            // A second copy is skipped when its place is already past the size.
            if (at >= total) break;
            current->SetOffset(across ? VQ::TmpPoint<int>{at, 0} : VQ::TmpPoint<int>{0, at}, false);
            next->ComposeFrom(copy, current.get(), true);
        }
        current->SetOffset({0, 0}, false);
        current = std::move(next);
        // The loop stops once this pass's coverage, twice the old filled length, reaches the
        // total.
        if (filled * 2 >= total) return current;
        filled *= 2;
    }
}

}  // namespace

VQ::FBitmap* MakeTiledPicture(VQ::FBitmap* picture, const TileLayout& layout) {
    if (!picture || layout.width < 1 || layout.height < 1 || layout.width > 32768 || layout.height > 32768)
        return nullptr;
    try {
        // The tile: the picture flattened, scaled to its tile size.
        const int tw = std::max(1, static_cast<int>(std::lround(picture->width * layout.scaleX)));
        const int th = std::max(1, static_cast<int>(std::lround(picture->height * layout.scaleY)));
        std::unique_ptr<VQ::FBitmap> flat(VQ::NewRGBLayer(picture->width, picture->height, false, false, 8));
        if (!flat) return nullptr;
        flat->ResetMask(0, 8);
        // Composing the tree onto a fresh RGB layer flattens any layers into one image.
        flat->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), picture, true);
        // When no resize is needed, the flattened layer itself becomes the tile and flat gives up
        // its ownership.
        std::unique_ptr<VQ::FBitmap> tile(tw == flat->width && th == flat->height
                                              ? flat.release()
                                              : flat->Resize(tw, th, true, 3, nullptr, 0.0f, 0.0f));
        if (!tile) return nullptr;
        // Stepping in whole tiles keeps them whole; the doubling copies
        // place them at multiples of the tile size.
        std::unique_ptr<VQ::FBitmap> row = Repeat(std::move(tile), tw, layout.width, th, true);
        if (!row) return nullptr;
        std::unique_ptr<VQ::FBitmap> all = Repeat(std::move(row), th, layout.width, layout.height, false);
        return all.release();
    } catch (VQ::Err) {
        return nullptr;
    }
}

// ---- the frame's fit rule -----------------------------------------------------------

bool FrameFitApplies(Fit fit, int w, int h, int W, int H) {
    // The fit only applies when the fitted side differs, and Free never applies.
    switch (fit) {
        case Fit::Just: return w != W || h != H;
        case Fit::Width: return w != W;
        case Fit::Height: return h != H;
        case Fit::Free: break;
    }
    return false;
}

Rect FrameResultRect(Fit fit, int w, int h, int W, int H) {
    if (w < 1 || h < 1 || W < 1 || H < 1) return {};
    if (!FrameFitApplies(fit, w, h, W, H)) {
        // When not fitted, the label is centred on the frame. For a frame 600 wide and a label 500
        // wide, left is 50 and right is 550.
        const int left = (w - W) / 2, top = (h - H) / 2;
        return {left, top, left + W, top + H};
    }
    if (fit == Fit::Width) {
        // The label's height is scaled by the frame-to-label width ratio: w = 600, W = 500, H =
        // 400 gives d = 480, centred on the frame's height.
        const int d = static_cast<int>(static_cast<double>(w) / W * H);
        const int top = (h - d) / 2;
        return {0, top, w, top + d};
    }
    if (fit == Fit::Height) {
        const int d = static_cast<int>(static_cast<double>(h) / H * W);
        const int left = (w - d) / 2;
        return {left, 0, left + d, h};
    }
    // Just, when it applies, takes the whole frame.
    return {0, 0, w, h};
}

namespace {

// A copy of the tree scaled by the engine; null when it cannot be made.
std::unique_ptr<VQ::FBitmap> ScaledTreeCopy(VQ::FBitmap* tree, float sx, float sy) {
    // The scaling works on a copy so the caller's tree keeps its size. The copy is made visible so
    // it will be composed.
    std::unique_ptr<VQ::FBitmap> copy(tree->DeepCopy({}, nullptr));
    if (!copy) return nullptr;
    copy->visible = true;
    if (!VQ::CompleteDocumentOperation(
            [&] { return VQ::ScaleDocument(copy.get(), sx, sy, true, true, true, nullptr, 0, 0, 0); }))
        return nullptr;
    return copy;
}

// Composes the layer with its top left at (x, y), then puts it back at 0, 0.
void ComposeAt(VQ::FBitmap* canvas, VQ::FBitmap* layer, int x, int y) {
    // Visibility and offset are put back after the compose, so the layer ends as it was.
    const bool shown = layer->visible;
    layer->visible = true;
    layer->SetOffset({x, y}, false);
    canvas->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), layer, true);
    layer->SetOffset({0, 0}, false);
    layer->visible = shown;
}

}  // namespace

VQ::FBitmap* MakeFrameComposite(VQ::FBitmap* label, int W, int H, VQ::FBitmap* frame, Fit fit) {
    // Only the frame is required; a null label gives the frame over white.
    if (!frame || frame->width < 1 || frame->height < 1 || W < 1 || H < 1) return nullptr;
    const int w = frame->width, h = frame->height;
    try {
        int cw = 0, ch = 0;
        std::unique_ptr<VQ::FBitmap> scaledLabel, scaledFrame;
        VQ::FBitmap* under = label;
        VQ::FBitmap* over = frame;
        int lx = 0, ly = 0, fx = 0, fy = 0;
        if (!FrameFitApplies(fit, w, h, W, H)) {
            // The canvas is large enough for both, with each centred. A 600 x 400 frame and a 500
            // x 450 label give a 600 x 450 canvas, the label at (50, 0) and the frame at (0, 25).
            cw = std::max(w, W), ch = std::max(h, H);
            lx = (cw - W) / 2, ly = (ch - H) / 2;
            fx = (cw - w) / 2, fy = (ch - h) / 2;
        } else if (fit == Fit::Just) {
            cw = W, ch = H;
            scaledFrame = ScaledTreeCopy(frame, (W + 0.001f) / w, (H + 0.001f) / h);
            over = scaledFrame.get();
        } else if (fit == Fit::Width) {
            // A frame wider than the label is scaled down to the label's width. Otherwise the
            // label is scaled up to the frame's width. Either way the canvas is at least as tall
            // as the other tree.
            if (w >= W) {
                const float s = (W + 0.001f) / w;
                cw = W, ch = static_cast<int>(std::max(h * s, static_cast<float>(H)));
                scaledFrame = ScaledTreeCopy(frame, s, s);
                over = scaledFrame.get();
                ly = (ch - H) / 2;
                if (over) fx = (cw - over->width) / 2, fy = (ch - over->height) / 2;
            } else {
                const float s = (w + 0.001f) / W;
                cw = w, ch = static_cast<int>(std::max(H * s, static_cast<float>(h)));
                if (label) scaledLabel = ScaledTreeCopy(label, s, s);
                under = scaledLabel.get();
                if (under) lx = (cw - under->width) / 2, ly = (ch - under->height) / 2;
                fy = (ch - h) / 2;
            }
        } else {
            // Height mirrors Width: the taller tree is scaled so the heights match.
            if (h >= H) {
                const float s = (H + 0.001f) / h;
                cw = static_cast<int>(std::max(w * s, static_cast<float>(W))), ch = H;
                scaledFrame = ScaledTreeCopy(frame, s, s);
                over = scaledFrame.get();
                lx = (cw - W) / 2;
                if (over) fx = (cw - over->width) / 2, fy = (ch - over->height) / 2;
            } else {
                const float s = (h + 0.001f) / H;
                cw = static_cast<int>(std::max(W * s, static_cast<float>(w))), ch = h;
                if (label) scaledLabel = ScaledTreeCopy(label, s, s);
                under = scaledLabel.get();
                if (under) lx = (cw - under->width) / 2, ly = (ch - under->height) / 2;
                fx = (cw - w) / 2;
            }
        }
        // A failed frame scaling leaves over null and gives no result. A failed label scaling only
        // drops the label.
        if (!over || cw < 1 || ch < 1 || cw > 32768 || ch > 32768) return nullptr;
        std::unique_ptr<VQ::FBitmap> canvas(VQ::NewRGBLayer(cw, ch, false, false, 8));
        if (!canvas) return nullptr;
        canvas->ResetMask(0xFFFF, 8);
        VQ::ChannelValues white;
        for (int i = 0; i < 3; ++i) white.Add(0xFFFF);
        // The canvas is filled white before the label goes on, then the frame goes over it.
        canvas->Fill(white, false);
        if (under) ComposeAt(canvas.get(), under, lx, ly);
        ComposeAt(canvas.get(), over, fx, fy);
        return canvas.release();
    } catch (const VQ::Err&) {
        return nullptr;
    }
}

// ---- FileFrameDialog -----------------------------------------------------------------

template <class Base>
FileFrameDialog<Base>::FileFrameDialog(std::int32_t templateId, const char* title,
                                       const FileSelectFrame::Options& options, QWidget* parent)
    : Base(templateId, parent) {
    this->setWindowTitle(UiText(title));
    column_ = new QVBoxLayout(this);
    frame_ = new FileSelectFrame(options, this);
    column_->addWidget(frame_, 1);
    refusal_ = new QLabel(this);
    refusal_->setObjectName(QStringLiteral("refusal"));
    // It names a file: markup in a name would load the picture it names.
    refusal_->setTextFormat(Qt::PlainText);
    refusal_->setWordWrap(true);
    refusal_->setVisible(false);
    column_->addWidget(refusal_);
    // The dialog opens at 720 x 460, which the fixed-size base then keeps.
    this->resize(720, 460);
}

template <class Base>
void FileFrameDialog<Base>::ShowRefusal(const std::string& path, FileRefusal why) {
    // Nothing to say without a file or without a cause.
    const bool refused = !path.empty() && why != FileRefusal::None;
    // A refusal is only shown with both a path and a cause; otherwise the empty text hides the
    // line.
    ShowRefusalText(refused ? RefusalMessage(path, VQ::Texts::FileUnreadable, why) : std::string());
}

template <class Base>
void FileFrameDialog<Base>::ShowRefusalText(const std::string& message) {
    refusal_->setText(UiText(message.c_str()));
    // Empty text hides the line, so ShowRefusalText({}) clears any refusal.
    refusal_->setVisible(!message.empty());
}

template <class Base>
void FileFrameDialog<Base>::OnInitDialog() {
    Base::OnInitDialog();
    // The fixed-size base keeps the size the dialog opens at.
    if constexpr (std::is_same_v<Base, CTovDialog>) this->setFixedSize(this->size());
    CFileBackView2* preview = frame_->Preview();
    // engineRender and the frame fields are read only here, so they must be set before the dialog
    // initialises, as CFileSelectDlg4's constructor does.
    preview->View()->Cache().m_bEngineRender = engineRender;
    preview->SetFrame(frameShape, frameWidth, frameHeight, false);
    preview->SetInnerMargin(innerMargin, false);
    preview->JustFit(true);
    preview->SetZoom(0, true, false);
    // The preview starts with no picture.
    preview->SetBitmap(nullptr, true, false);
}

template <class Base>
void FileFrameDialog<Base>::AddButtons(bool paged, const char* okText, int nextId, int backId) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    if (paged) {
        // Only paged dialogs create back_ and next_, and ShowFramePage uses both.
        back_ = MakePush(this, backId, VQ::Texts::FsBack);
        next_ = MakePush(this, nextId, VQ::Texts::FsNext);
        row->addWidget(back_);
        row->addWidget(next_);
    }
    ok_ = MakePush(this, 1, okText);
    ok_->setDefault(true);
    auto* cancel = MakePush(this, 2, VQ::Texts::FsCancel);
    row->addWidget(ok_);
    row->addWidget(cancel);
    column_->addLayout(row);
    // QDialog::accept and reject are virtual, so the buttons reach the derived accept and reject.
    QObject::connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

template <class Base>
void FileFrameDialog<Base>::ShowInPreview(VQ::FBitmap* tree, bool turned) {
    frame_->Preview()->SetBitmap(tree, true, turned);
}

template <class Base>
void FileFrameDialog<Base>::ShowFramePage(bool second, bool chosen) {
    // The first page shows the list with Next, enabled once a file is chosen. The second shows the
    // preview and placement bar with Back and OK.
    frame_->List()->setVisible(!second);
    frame_->Preview()->setVisible(second);
    frame_->PlacementBar()->setVisible(second);
    next_->setVisible(!second);
    next_->setEnabled(!second && chosen);
    back_->setVisible(second);
    ok_->setVisible(second);
    ok_->setEnabled(second && chosen);
}

// The two explicit instantiations make these template bodies available to both bases.
template class FileFrameDialog<FResizeDialog>;
template class FileFrameDialog<CTovDialog>;

// ---- CFileSelectDlg1 ----------------------------------------------------------------

CFileSelectDlg1::CFileSelectDlg1(QWidget* parent)
    : FileDialogBase(160, VQ::Texts::FsTitleBackground, FileSelectFrame::Options{}, parent) {
    // AddButtons must run before ConnectBrowsing, which connects next_ and back_.
    BuildKindRow();
    BuildPlacementCells();
    AddButtons(true, VQ::Texts::FsFinish);
    ConnectBrowsing();
    BuildRepetition();
}

// The kind buttons, the subfolder list and the file types above the frame.
void CFileSelectDlg1::BuildKindRow() {
    auto* kinds = new QHBoxLayout();
    auto* label = new QLabel(UiText(VQ::Texts::FsBackKind), this);
    label->setObjectName(QStringLiteral("1345"));
    kinds->addWidget(label);
    const struct {
        int id;
        const char* text;
        const char* folder;
    } kindButtons[3] = {{kPhoto, VQ::Texts::FsPhoto, "Photo\\"},
                        {kTexture, VQ::Texts::FsTexture, "Texture\\"},
                        {kTile, VQ::Texts::FsTile, "Tile\\"}};
    for (const auto& k : kindButtons) {
        QPushButton* b = MakePush(this, k.id, k.text);
        // The folders are string literals, so capturing the pointer outlives the table.
        const char* folder = k.folder;
        connect(b, &QPushButton::clicked, this, [this, folder] { ChooseKind(folder); });
        kinds->addWidget(b);
    }
    kinds->addStretch(1);
    subfolders_ = new QListWidget(this);
    subfolders_->setObjectName(QString::number(kSubfolders));
    subfolders_->setMaximumHeight(70);
    auto* typeLabel = new QLabel(UiText(VQ::Texts::FsFileType), this);
    typeLabel->setObjectName(QStringLiteral("1217"));
    types_ = new QComboBox(this);
    types_->setObjectName(QString::number(kFileTypes));
    types_->addItem(UiText(VQ::Texts::FsAllTypes));
    types_->addItem(QStringLiteral(".VQF"));
    for (const std::string& e : PictureExtensions())
        if (e != ".vqf" && e != ".tiff" && e != ".jpeg") types_->addItem(QString::fromStdString(e));
    kinds->addWidget(typeLabel);
    kinds->addWidget(types_);
    connect(types_, &QComboBox::currentIndexChanged, this, [this](int index) { OnFileType(index); });
    // The kind row goes above the frame and the subfolder list just under it.
    Column()->insertLayout(0, kinds);
    Column()->insertWidget(1, subfolders_);
}

void CFileSelectDlg1::BuildPlacementCells() {
    // The placement's corners, refreshed after every painting of the preview.
    coords_ = new QWidget(this);
    auto* coords = new QHBoxLayout(coords_);
    coords->setContentsMargins(0, 0, 0, 0);
    const struct {
        int captionId;
        const char* caption;
        int valueId;
    } cells[4] = {{1346, VQ::Texts::ImageStartX, kPlacementLeft},
                  {1347, VQ::Texts::ImageY, kPlacementTop},
                  {1341, VQ::Texts::ImageEndX, kPlacementRight},
                  {1373, VQ::Texts::ImageY, kPlacementBottom}};
    for (int i = 0; i < 4; ++i) {
        auto* caption = new QLabel(UiText(cells[i].caption), coords_);
        caption->setObjectName(QString::number(cells[i].captionId));
        placement_[i] = new QLabel(QStringLiteral("0"), coords_);
        placement_[i]->setObjectName(QString::number(cells[i].valueId));
        placement_[i]->setMinimumWidth(48);
        placement_[i]->setFrameShape(QFrame::StyledPanel);
        coords->addWidget(caption);
        coords->addWidget(placement_[i]);
    }
    coords->addStretch(1);
    Column()->addWidget(coords_);
    // The placement figures are refreshed after each preview paint.
    frame_->Preview()->View()->onPainted = [this] { ShowPlacement(); };
}

void CFileSelectDlg1::ConnectBrowsing() {
    connect(subfolders_, &QListWidget::currentRowChanged, this, [this](int) {
        // Picking a row shows that subfolder of the current base.
        ShowFolder(SubfolderOf(subfolders_, baseFolder));
    });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(1); });
    connect(back_, &QPushButton::clicked, this, [this] { ShowPage(0); });
    frame_->onPick = [this](int) { OnPick(); };
    // Browsing opens the program's open dialog on pictures (engine image
    // files and every other picture type) in the base folder.
    frame_->browseFormats = kImageFormatVqf | kImageFormatOther;
    frame_->browseStart = [this] { return baseFolder; };
    frame_->onBrowsed = [this](const std::string& folder) {
        // Emptied without its row change, which would show the old base.
        const QSignalBlocker quiet(subfolders_);
        subfolders_->clear();
        subfolders_->setEnabled(false);
        baseFolder = folder;
        // Browsing leaves the material folders, so the next opening shows baseFolder itself.
        materialFlag = false;
        frame_->Files().ClearChosen();
        ShowRefusalText({});
        next_->setEnabled(false);
    };
}

void CFileSelectDlg1::OnPick() {
    const std::string path = frame_->Files().ChosenPath();
    std::string refusal;
    // A file whose thumbnail shows reads; any other is read now in small,
    // which meets the refusals a whole read would meet first (not a picture,
    // damaged, too large, too costly) and leaves their cause to tell.
    const int row = path.empty() ? -1 : frame_->Files().IndexOf(path);
    if (!path.empty() && (row < 0 || frame_->List()->ItemThumbState(row) != ThumbState::Shown)) {
        WaitCursor wait;
        std::int32_t info[3] = {};
        // The 16 x 16 result is freed at the end of the block; only its failure matters.
        std::unique_ptr<ImageBuffer> small(FImageAccess::LoadImageThumbnail(path, 16, 16, info));
        // A read stopped with Esc says nothing of the file.
        if (!small && !FImageAccess::PictureReadStopped(path)) refusal = FImageAccess::RefusedPictureMessage(path);
    }
    // A refused file is unchosen, so Next stays disabled.
    if (!refusal.empty()) frame_->Files().ClearChosen();
    ShowRefusalText(refusal);
    next_->setEnabled(!frame_->Files().ChosenPath().empty());
}

// Repetition and scale in the placement bar; they, the fit and the turn
// rebuild the preview.
void CFileSelectDlg1::BuildRepetition() {
    repeat_ = new QComboBox(frame_->PlacementBar());
    repeat_->setObjectName(QString::number(kRepetition));
    for (const char* text : {VQ::Texts::FsRepeatNone, VQ::Texts::FsRepeatAcross, VQ::Texts::FsRepeatDown,
                             VQ::Texts::FsRepeatBoth})
        repeat_->addItem(UiText(text));
    // The default is to repeat both ways, at the 100 scale.
    repeat_->setCurrentIndex(3);
    scale_ = new QComboBox(frame_->PlacementBar());
    scale_->setObjectName(QString::number(kTileScale));
    for (const char* text : {"400", "200", "100", "50", "25"}) scale_->addItem(QString::fromLatin1(text));
    scale_->setCurrentIndex(2);
    auto* bar = static_cast<QHBoxLayout*>(frame_->PlacementBar()->layout());
    // Both combos go before the bar's last item.
    bar->insertWidget(bar->count() - 1, repeat_);
    bar->insertWidget(bar->count() - 1, scale_);
    connect(repeat_, &QComboBox::currentIndexChanged, this, [this](int) { BuildPreview(); });
    connect(scale_, &QComboBox::currentIndexChanged, this, [this](int) { BuildPreview(); });
    frame_->onFit = [this](Fit) { BuildPreview(); };
    frame_->onTurn = [this](bool checked) {
        if (!picture_) return;
        // Checking turns three quarters and unchecking one, so on then off adds up to a whole turn
        // and the original orientation.
        TurnTree(picture_, checked ? 3 : 1);
        // An untiled picture at Free fit is simply re-shown turned. Any tiling or fit depends on
        // the picture's size, so it is rebuilt.
        if (repeat_->currentIndex() == 0 && frame_->GetFit() == Fit::Free && !tiled_) {
            ShowInPreview(picture_, true);
        } else {
            BuildPreview();
        }
    };
}

CFileSelectDlg1::~CFileSelectDlg1() {
    delete picture_;
    delete tiled_;
}

void CFileSelectDlg1::ShowPlacement() {
    const Rect r = frame_->Preview()->GetPlacementRect();
    const int values[4] = {r.left, r.top, r.right, r.bottom};
    for (int i = 0; i < 4; ++i) placement_[i]->setText(QString::number(values[i]));
}

void CFileSelectDlg1::BuildPreview() {
    WaitCursor wait;
    // The preview is cleared before tiled_ goes, since it may be showing it.
    ClearPreview();
    delete tiled_;
    tiled_ = nullptr;
    const int repetition = repeat_->currentIndex();
    // The scale is only offered when repeating, on the second page.
    scale_->setEnabled(repetition != 0 && page_ == 1);
    if (repetition != 0 && picture_) {
        const TileLayout layout =
            ComputeTileLayout(frame_->GetFit(), repetition, frameWidth, frameHeight, picture_->width,
                              picture_->height, TileScaleOf(scale_->currentIndex()));
        // A null tiling falls back to showing the plain picture.
        tiled_ = MakeTiledPicture(picture_, layout);
    }
    ShowInPreview(tiled_ ? tiled_ : picture_);
}

VQ::FBitmap* CFileSelectDlg1::TakePicture() {
    VQ::FBitmap* p = picture_;
    // The caller owns the returned picture, so the destructor no longer deletes it.
    picture_ = nullptr;
    return p;
}

void CFileSelectDlg1::OnInitDialog() {
    FileDialogBase::OnInitDialog();
    frame_->SetFit(Fit::Just);
    frame_->Files().SetExtensions(PictureExtensions());
    // After a kind button, the kind's subfolders are listed. Otherwise the base folder shows with
    // the list disabled.
    if (materialFlag) {
        FillSubfolders(baseFolder);
    } else {
        subfolders_->clear();
        subfolders_->setEnabled(false);
        ShowFolder(baseFolder);
    }
    ShowPage(0);
    subfolders_->setFocus();
}

void CFileSelectDlg1::OnFileType(int index) {
    std::vector<std::string> extensions;
    // Index 0 (all types), or -1 for no selection, takes every picture extension.
    if (index <= 0) {
        extensions = PictureExtensions();
    } else {
        // For example, ".TIF" becomes ".tif" and also takes ".tiff".
        std::string e = types_->itemText(index).toLower().toStdString();
        extensions.push_back(e);
        if (e == ".tif") extensions.push_back(".tiff");
        if (e == ".jpg") extensions.push_back(".jpeg");
    }
    frame_->Files().SetExtensions(extensions);
    frame_->Files().ClearChosen();
    frame_->Reload();
    ShowRefusalText({});
    next_->setEnabled(false);
}

void CFileSelectDlg1::FillSubfolders(const std::string& base) { ShowFolder(FillSubfolderList(subfolders_, base)); }

void CFileSelectDlg1::ShowFolder(const std::string& folder) {
    // The same folder with a complete list is left alone, so the chosen file stays chosen.
    if (folder == frame_->Files().Folder() && frame_->List()->count() == frame_->Files().Count()) return;
    frame_->Files().ClearChosen();
    frame_->ShowFolder(folder);
    ShowRefusalText({});
    // next_ exists only after AddButtons, and this may run before it.
    if (next_) next_->setEnabled(false);
}

void CFileSelectDlg1::ChooseKind(const char* kindFolder) {
    // For example, the material folder plus "Photo\".
    baseFolder = materialFolder + kindFolder;
    materialFlag = true;
    FillSubfolders(baseFolder);
}

void CFileSelectDlg1::ShowPage(int page) {
    // Any page other than 1 is treated as page 0.
    page_ = page == 1 ? 1 : 0;
    const bool second = page_ == 1;
    const bool chosen = !frame_->Files().ChosenPath().empty();
    // First-page controls are found by their numeric object names; any that do not exist are
    // skipped.
    for (int id : {1345, 1217, int(kFileTypes), int(kPhoto), int(kTexture), int(kTile), int(kSubfolders), int(kFolderLabel),
                   int(kFolderEdit), int(kBrowse)})
        if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setVisible(!second);
    ShowFramePage(second, chosen);
    coords_->setVisible(second);
    ClearPreview();
    // Both trees go on every page change, so the second page always reads the file anew.
    delete picture_;
    picture_ = nullptr;
    delete tiled_;
    tiled_ = nullptr;
    scale_->setEnabled(second && repeat_->currentIndex() != 0);
    if (second) {
        WaitCursor wait;
        const std::string path = frame_->Files().ChosenPath();
        picture_ = LoadPictureFile(path, false);
        // A checked turn button means three quarter turns, as in onTurn's checked case.
        if (picture_ && findChild<QAbstractButton*>(QString::number(kTurn))->isChecked()) TurnTree(picture_, 3);
        // A file that read in small but not whole says why under the
        // preview, and there is nothing to finish with.
        ShowRefusalText(picture_ || path.empty() || FImageAccess::PictureReadStopped(path)
                            ? std::string()
                            : FImageAccess::RefusedPictureMessage(path));
        ok_->setEnabled(picture_ != nullptr);
        BuildPreview();
        ok_->setFocus();
    } else {
        ShowRefusalText({});
        ShowInPreview(nullptr);
        next_->setFocus();
    }
}

void CFileSelectDlg1::accept() {
    // The source rectangle is taken from the preview before any tree is swapped.
    source_ = frame_->Preview()->GetSourceRect();
    // A tiled picture replaces the plain one, so the caller receives the tiling.
    if (tiled_) {
        delete picture_;
        picture_ = tiled_;
        tiled_ = nullptr;
    }
    picture_ = AsRoot(picture_);
    FileDialogBase::accept();
}

void CFileSelectDlg1::reject() {
    // The preview is cleared before the trees it may show are deleted.
    ClearPreview();
    delete picture_;
    picture_ = nullptr;
    delete tiled_;
    tiled_ = nullptr;
    FileDialogBase::reject();
}

// ---- CFileSelectDlg2 ----------------------------------------------------------------

CFileSelectDlg2::CFileSelectDlg2(QWidget* parent)
    : FileDialogBase(164, VQ::Texts::FsTitleFrame,
                     FileSelectFrame::Options{.folderRow = false, .placementBar = true, .freeFit = false}, parent) {
    subfolders_ = new QListWidget(this);
    subfolders_->setObjectName(QString::number(kSubfolders));
    subfolders_->setMaximumHeight(70);
    Column()->insertWidget(0, subfolders_);
    AddButtons(true, VQ::Texts::FsFinish);
    // The placement bar's four move buttons are hidden in this dialog.
    for (int id : {int(kMoveLeft), int(kMoveUp), int(kMoveRight), int(kMoveDown)}) HideBarButton(*frame_, id);
    // Two push buttons turn the frame each way.
    auto* turn = frame_->findChild<QAbstractButton*>(QString::number(kTurn));
    // The frame's turn button becomes a plain push button that turns three quarters, and the new
    // button turns one quarter.
    turn->setCheckable(false);
    turnRight_ = new CDlgBmpButton(frame_->PlacementBar());
    turnRight_->setObjectName(QString::number(kTurnRight));
    turnRight_->SetBitmapId(kTurnRight);
    turnRight_->setFixedSize(24, 22);
    turnRight_->setToolTip(UiText(VQ::Texts::FsTurnRight));
    static_cast<QHBoxLayout*>(frame_->PlacementBar()->layout())->insertWidget(5, turnRight_);
    frame_->onTurn = [this](bool) { TurnPicture(3); };
    connect(turnRight_, &QAbstractButton::clicked, this, [this] { TurnPicture(1); });
    colourButton_ = new CDlgBmpButton(frame_->PlacementBar());
    colourButton_->setObjectName(QString::number(kColourButton));
    colourButton_->SetBitmapId(kColourButton);
    colourButton_->setFixedSize(24, 22);
    colourButton_->setToolTip(UiText(VQ::Texts::FsChooseColour));
    // The swatch only shows the colour; the button beside it chooses.
    swatch_ = new CRGBButton(frame_->PlacementBar());
    swatch_->setObjectName(QString::number(kColourSwatch));
    swatch_->setFixedSize(20, 20);
    swatch_->setFocusPolicy(Qt::NoFocus);
    // The swatch ignores the mouse, so clicks only reach the colour button.
    swatch_->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QHBoxLayout*>(frame_->PlacementBar()->layout())->insertWidget(0, swatch_);
    // Both go in at index 0, so the colour button ends up first with the swatch after it.
    static_cast<QHBoxLayout*>(frame_->PlacementBar()->layout())->insertWidget(0, colourButton_);
    connect(colourButton_, &QAbstractButton::clicked, this, [this] { ChooseColour(); });
    ShowColour();
    connect(subfolders_, &QListWidget::currentRowChanged, this, [this](int) {
        // A new subfolder drops the chosen file and disables Next until another file is picked.
        frame_->Files().ClearChosen();
        frame_->ShowFolder(SubfolderOf(subfolders_, frameFolder));
        next_->setEnabled(false);
    });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(1); });
    connect(back_, &QPushButton::clicked, this, [this] { ShowPage(0); });
    frame_->onPick = [this](int) { next_->setEnabled(!frame_->Files().ChosenPath().empty()); };
}

CFileSelectDlg2::~CFileSelectDlg2() {
    // The preview is cleared before the composite it shows is deleted.
    ClearPreview();
    delete composite_;
    delete picture_;
}

VQ::FBitmap* CFileSelectDlg2::TakePicture() {
    VQ::FBitmap* p = picture_;
    picture_ = nullptr;
    return p;
}

void CFileSelectDlg2::OnInitDialog() {
    FileDialogBase::OnInitDialog();
    // The frame lies over the label as fitted: no outline, no dragging.
    frame_->Preview()->ShowOutline(false, false);
    frame_->Preview()->EnableDrag(false);
    frame_->SetFit(Fit::Just);
    // A fit change rebuilds the composite.
    frame_->onFit = [this](Fit) { ShowComposite(false); };
    frame_->Files().SetExtensions({".vqf"});
    // The first subfolder is shown, or frameFolder itself when it has none.
    frame_->ShowFolder(FillSubfolderList(subfolders_, frameFolder));
    ShowPage(0);
    subfolders_->setFocus();
}

void CFileSelectDlg2::ShowPage(int page) {
    page_ = page == 1 ? 1 : 0;
    const bool second = page_ == 1;
    const bool chosen = !frame_->Files().ChosenPath().empty();
    subfolders_->setVisible(!second);
    ShowFramePage(second, chosen);
    ClearPreview();
    delete composite_;
    composite_ = nullptr;
    delete picture_;
    picture_ = nullptr;
    // The colour controls only for a frame of layers of its own.
    const auto showColour = [this](bool on) {
        colourButton_->setVisible(on);
        swatch_->setVisible(on);
    };
    showColour(false);
    if (second) {
        WaitCursor wait;
        picture_ = LoadPictureFile(frame_->Files().ChosenPath(), true);  // frames are engine files
        // The colour controls show only when the frame tree has children.
        showColour(picture_ && picture_->GetChildCount() > 0);
        ShowColour();
        // colour_ is kept across pages, so a chosen colour is applied to each newly loaded frame.
        Recolour();
        ShowComposite(true);
        ok_->setFocus();
    } else {
        ShowInPreview(nullptr);
        next_->setFocus();
    }
}

void CFileSelectDlg2::ShowComposite(bool redraw) {
    WaitCursor wait;
    ClearPreview();
    delete composite_;
    // The composite is null without a picture or when it cannot be made.
    composite_ = picture_ ? MakeFrameComposite(labelTree, frameWidth, frameHeight, picture_, frame_->GetFit()) : nullptr;
    frame_->Preview()->SetBitmap(composite_, redraw, false);
}

void CFileSelectDlg2::ShowColour() {
    swatch_->SetColor(colour_.red, colour_.green, colour_.blue);
}

void CFileSelectDlg2::ChooseColour() {
    if (!picture_) return;
    std::optional<colour_choice::Colour> chosen;
    if (colour_choice::HasPalettePopup()) {
        // A palette colour: its red, green and blue; the alpha stays.
        const QPoint at = colourButton_->mapToGlobal(QPoint(0, colourButton_->height()));
        if (std::optional<colour_choice::Colour> picked = colour_choice::ChooseFromPalette(this, at)) {
            // Starting from colour_ keeps its alpha while taking the palette's red, green and
            // blue.
            chosen = colour_;
            chosen->red = picked->red;
            chosen->green = picked->green;
            chosen->blue = picked->blue;
        }
    } else {
        // Any other colour, its alpha included.
        colour_choice::Request request;
        request.parent = this;
        request.initial = colour_;
        request.withAlpha = true;
        chosen = colour_choice::Choose(request);
    }
    // A cancelled choice changes nothing.
    if (!chosen) return;
    colour_ = *chosen;
    ShowColour();
    Recolour();
    ShowComposite(true);
}

void CFileSelectDlg2::Recolour() {
    if (!picture_) return;
    VQ::ChannelValues rgb;
    rgb.Add(colour_.red);
    rgb.Add(colour_.green);
    rgb.Add(colour_.blue);
    // The frame's own layers carry a fixed mask; layers whose mask is
    // editable (or that have none) keep their pixels.
    auto paint = [&rgb](VQ::FBitmap* layer) {
        if (layer && layer->mask && !layer->mask->editable) layer->Fill(rgb, false);
    };
    // Children of the first child are painted as well as the top-level children.
    if (VQ::FBitmap* first = picture_->GetChild(0); first && first->GetChildCount() > 0)
        for (int i = 0; i < first->GetChildCount(); ++i) paint(first->GetChild(i));
    for (int i = 0; i < picture_->GetChildCount(); ++i) paint(picture_->GetChild(i));
}

void CFileSelectDlg2::TurnPicture(int quarterTurns) {
    if (!picture_) return;
    ClearPreview();
    // The frame tree itself is turned, and the composite is then rebuilt from it.
    TurnTree(picture_, quarterTurns);
    ShowComposite(true);
}

void CFileSelectDlg2::accept() {
    ClearPreview();
    // The result rectangle uses the picture's current, possibly turned, size. The picture stays
    // for TakePicture.
    source_ = picture_ ? FrameResultRect(frame_->GetFit(), picture_->width, picture_->height, frameWidth, frameHeight)
                       : Rect{};
    FileDialogBase::accept();
}

void CFileSelectDlg2::reject() {
    ClearPreview();
    delete picture_;
    picture_ = nullptr;
    FileDialogBase::reject();
}

// ---- CFileSelectDlg4 ----------------------------------------------------------------

CFileSelectDlg4::CFileSelectDlg4(QWidget* parent)
    : FileDialogBase(159, VQ::Texts::FsTitleLabel, FileSelectFrame::Options{}, parent) {
    // This is set before OnInitDialog, which copies it into the preview cache.
    engineRender = true;
    AddButtons(false, VQ::Texts::FsOk);
    frame_->onPick = [this](int index) { OnPick(index); };
    frame_->onTurn = [this](bool checked) { OnTurn(checked); };
    // Browsing opens the program's open dialog on label files in the shown folder.
    frame_->browseFormats = kImageFormatVlb;
    frame_->onBrowsed = [this](const std::string& chosen) { folder = chosen; };
}

CFileSelectDlg4::~CFileSelectDlg4() { delete picture_; }

VQ::FBitmap* CFileSelectDlg4::TakePreviewTree() {
    VQ::FBitmap* p = picture_;
    picture_ = nullptr;
    return p;
}

void CFileSelectDlg4::OnInitDialog() {
    FileDialogBase::OnInitDialog();
    frame_->SetFit(Fit::Just);
    frame_->Files().SetExtensions({".vlb"});
    frame_->ShowFolder(folder);
    ShowInPreview(nullptr);
    ok_->setEnabled(false);
    frame_->List()->setFocus();
}

void CFileSelectDlg4::OnPick(int index) {
    WaitCursor wait;
    const std::string path = frame_->Files().ChosenPath();
    ClearPreview();
    // With no choice, the tree is dropped and the dialog returns to an empty, disabled state.
    if (index < 0 || path.empty()) {
        delete picture_;
        picture_ = nullptr;
        ok_->setEnabled(false);
        ShowRefusal({}, FileRefusal::None);
        ShowInPreview(nullptr);
        return;
    }
    delete picture_;
    picture_ = nullptr;
    VQ::FBitmap* tree = nullptr;
    CLabelInfoData* texts = nullptr;
    FileRefusal why = FileRefusal::None;
    if (ReadLabelFile(path, &tree, &texts, nullptr, false, &why)) {
        picture_ = tree;
        // The texts are copied out and the returned object is freed here.
        if (texts) texts_ = *texts;
        delete texts;
    }
    // turned_ is remembered, so each newly read label gets the turn the button shows.
    if (picture_ && turned_) TurnTree(picture_, 3);
    if (!picture_) frame_->Files().ClearChosen();
    // A file that cannot be taken says why; the OK button waits for one that can.
    ShowRefusal(path, picture_ ? FileRefusal::None : why == FileRefusal::None ? FileRefusal::CannotOpen : why);
    ok_->setEnabled(picture_ != nullptr);
    ShowInPreview(picture_);
}

void CFileSelectDlg4::OnTurn(bool checked) {
    turned_ = checked;
    if (!picture_) return;
    // As in the background dialog, three quarters when checked and one when unchecked.
    TurnTree(picture_, checked ? 3 : 1);
    ShowInPreview(picture_, frame_->GetFit() == Fit::Free);
}

void CFileSelectDlg4::accept() {
    source_ = frame_->Preview()->GetSourceRect();
    // The folder is saved so the next opening, which shows folder in OnInitDialog, starts there.
    folder = frame_->Files().Folder();
    FileDialogBase::accept();
}

void CFileSelectDlg4::reject() {
    ClearPreview();
    delete picture_;
    picture_ = nullptr;
    FileDialogBase::reject();
}

}  // namespace file_select

/*
 * Shows a label-sheet picture fitted into a widget and lets the user move or resize a selection
 * over it, and wraps that preview in an open dialog that loads the picked sheet's picture.
 * CFileBackView keeps the picture twice, at full size and at the displayed size, plus the
 * selection in picture pixels. Layout's scale and origin map that selection to client pixels for
 * painting, hit tests and drags, and DraggedSelection computes each drag step. CFileSelectDlg3
 * owns the FBitmap loaded for the current pick, passes it to the preview, and frees it on a new
 * pick, on accept, on reject and on destruction.
 */
#include "files/open_document_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "document/image_access.h"
#include "document/image_dialogs.h"
#include "document/label_files.h"
#include "document/label_sheet_shell.h"
#include "document/user_folders.h"
#include "engine/layers/tree/fbitmap.h"
#include "files/file_select_texts.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace open_document_dialog {

// Layout takes this off both sides before it scales. A 220-pixel view leaves 200, so a 400 x 300
// picture is drawn at 0.5.
constexpr int kMargin = 10;   // around the fitted picture, on each side
// Painting and HitTest both use this, so the drawn boxes match the grab areas. Each box runs from
// 3 pixels before its corner point to 2 pixels after it.
constexpr int kBoxSide = 6;   // the corner boxes

// A box of the corner boxes' size centred on a point (right and bottom
// edges excluded, as QRect::contains has them).
QRect CornerBox(int x, int y) { return QRect(x - kBoxSide / 2, y - kBoxSide / 2, kBoxSide, kBoxSide); }

}  // namespace open_document_dialog

// ---- CFileBackView -------------------------------------------------------------------

CFileBackView::CFileBackView(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel itself (white margins and the picture, or all white), so Qt
    // need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
}

// A turned 100 x 50 card is treated as 50 x 100 for fitting, hole units and proportional drags.
QSize CFileBackView::SelectionSize() const {
    return turned ? selectionSize_.transposed() : selectionSize_;
}

// The bitmap is rendered at its larger side. A null or zero-sized bitmap gives a null QImage,
// which the other overload treats as a request to clear the view.
void CFileBackView::SetImage(VQ::FBitmap* picture, const QSize* selectionSize, int holeInset) {
    QImage drawn;
    if (picture && picture->width > 0 && picture->height > 0)
        drawn = file_select::TreeImage(picture, std::max(picture->width, picture->height));
    SetImage(drawn, selectionSize, holeInset);
}

void CFileBackView::SetImage(const QImage& picture, const QSize* selectionSize, int holeInset) {
    // Both images are cleared before the null check, so a null picture leaves HasPicture false and
    // the view paints white.
    full_ = QImage();
    display_ = QImage();
    // The scale, the selection and the hole inset from the last picture are left as they were.
    if (picture.isNull()) {
        update();
        return;
    }
    holeInset_ = holeInset;
    // A null or empty size keeps the previous selection size (100 x 100 at first), so a later call
    // with nullptr reuses the last card.
    if (selectionSize && !selectionSize->isEmpty()) selectionSize_ = *selectionSize;
    picture_ = picture.size();
    // This forces Layout to rebuild display_ even when the new picture comes out at the same
    // displayed size as the old one.
    displayed_ = QSize(-1, -1);
    // RGB32 has no alpha, so transparent parts of the picture end up white once it is drawn over
    // this fill.
    full_ = QImage(picture_, QImage::Format_RGB32);
    full_.fill(Qt::white);
    {
        QPainter p(&full_);
        p.drawImage(0, 0, picture);
    }
    Layout();
    // The selection: the selection size, or as large as its proportions
    // allow inside the picture; centred.
    const QSize s = SelectionSize();
    int w = s.width(), h = s.height();
    // Example: a 100 x 50 selection in a 400 x 300 picture gives f = min(4, 6) = 4, so the
    // selection is 400 x 200 and is placed at top 50. Without fitting, the selection keeps its own
    // size in picture pixels and is only centred.
    if (fitSelection && w > 0 && h > 0) {
        const double f = std::min(static_cast<double>(picture_.width()) / w, static_cast<double>(picture_.height()) / h);
        w = static_cast<int>(w * f);
        h = static_cast<int>(h * f);
    }
    const int left = (picture_.width() - w) / 2, top = (picture_.height() - h) / 2;
    // Right and bottom are exclusive, one past the last pixel (left + w).
    selection_ = {left, top, left + w, top + h};
    update();
}

// The scale is the smaller ratio of room to picture on the two axes. A 220 x 220 view and a 400 x
// 300 picture give min(0.5, 0.67) = 0.5, 200 x 150 shown, origin (10, 35).
void CFileBackView::Layout() {
    if (full_.isNull()) return;
    const int cx = width(), cy = height();
    scale_ = std::min(static_cast<double>(cx - 2 * open_document_dialog::kMargin) / picture_.width(),
                      static_cast<double>(cy - 2 * open_document_dialog::kMargin) / picture_.height());
    const QSize shown(static_cast<int>(picture_.width() * scale_), static_cast<int>(picture_.height() * scale_));
    origin_ = QPoint((cx - shown.width()) / 2, (cy - shown.height()) / 2);
    // The origin is already updated for the new view size. Only the scaled copy is skipped when
    // its size has not changed.
    if (shown == displayed_) return;
    displayed_ = shown;
    // A view no larger than its margins gives a zero or negative size. display_ is then null and
    // paintEvent paints white.
    display_ = shown.width() > 0 && shown.height() > 0
                   ? full_.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                   : QImage();
    ++rescales_;
}

// The picture-pixel selection is scaled, truncated and shifted by the origin. QRect's corner form
// is inclusive, hence r - 1 and b - 1. Example: {0, 0, 400, 300} at 0.5 and origin (10, 35) gives
// QRect(10, 35, 200, 150).
QRect CFileBackView::ClientSelection() const {
    const file_select::Rect& s = selection_;
    const int l = static_cast<int>(s.left * scale_) + origin_.x(), t = static_cast<int>(s.top * scale_) + origin_.y();
    const int r = static_cast<int>(s.right * scale_) + origin_.x(),
              b = static_cast<int>(s.bottom * scale_) + origin_.y();
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// holeInset_ counts in units of the selection size's width, converted to client pixels. Example:
// 200 client pixels / 400 units * 14 = 7 pixels on every side. A zero width means no inset.
QRect CFileBackView::HoleRect() const {
    const QRect c = ClientSelection();
    const int unit = SelectionSize().width();
    const int inset = unit > 0 ? static_cast<int>(static_cast<double>(c.width()) / unit * holeInset_) : 0;
    return c.adjusted(inset, inset, -inset, -inset);
}

void CFileBackView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Without a picture only the note is drawn, and onPainted is not called on this path.
    if (display_.isNull()) {
        p.fillRect(rect(), Qt::white);
        if (!emptyNote.isEmpty()) {
            p.setPen(QColor(0x60, 0x60, 0x60));
            p.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, emptyNote);
        }
        return;
    }
    // White around the picture only: the picture itself is copied over.
    const QRect shown(origin_, display_.size());
    // Only the region outside the picture is filled, because the picture covers its own pixels and
    // is not painted twice.
    QRegion margins(rect());
    margins -= shown;
    for (const QRect& r : margins) p.fillRect(r, Qt::white);
    p.drawImage(origin_, display_);
    if (showOutline) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        const QRect c = ClientSelection();
        // With a 1-pixel pen, drawRect covers one pixel beyond the width and height. Shrinking by
        // one puts the outline exactly on ClientSelection's pixels.
        p.drawRect(c.adjusted(0, 0, -1, -1));
        if (!noHole) p.drawEllipse(HoleRect().adjusted(0, 0, -1, -1));
        if (dragAllowed) {
            // Boxes are centred on the exclusive right and bottom edges, the same points HitTest
            // uses.
            for (const QPoint& corner : {c.topLeft(), QPoint(c.right() + 1, c.top()), QPoint(c.left(), c.bottom() + 1),
                                         QPoint(c.right() + 1, c.bottom() + 1)})
                p.drawRect(open_document_dialog::CornerBox(corner.x(), corner.y()).adjusted(0, 0, -1, -1));
        }
    }
    // The painter is finished before the callback runs, so the callback sees a completed painting.
    p.end();
    if (onPainted) onPainted();
}

void CFileBackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!full_.isNull()) Layout();
}

// A point inside the rectangle but within a corner's box counts as that corner, so grabbing near a
// corner resizes rather than moves.
int CFileBackView::HitTest(const QPoint& at) const {
    const QRect c = ClientSelection();
    const int l = c.left(), t = c.top(), r = c.right() + 1, b = c.bottom() + 1;
    int part = kNone;
    // The last box hit wins where boxes overlap.
    const struct {
        int x, y, part;
    } corners[4] = {{l, t, kTopLeft}, {r, t, kTopRight}, {l, b, kBottomLeft}, {r, b, kBottomRight}};
    for (const auto& corner : corners)
        if (open_document_dialog::CornerBox(corner.x, corner.y).contains(at)) part = corner.part;
    // contains is inclusive of c, so the exclusive corner points just outside c can only be hit
    // through their boxes.
    if (part == kNone && c.contains(at)) part = kInside;
    return part;
}

// Drags start only with drags allowed, a picture and the left button. Other presses go straight to
// QWidget.
void CFileBackView::mousePressEvent(QMouseEvent* event) {
    if (!dragAllowed || full_.isNull() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A press off the selection leaves part_ at kNone, so the following moves and release are
    // passed on untouched.
    part_ = HitTest(event->position().toPoint());
    if (part_ != kNone) {
        downAt_ = event->position();
        // Each move is computed from this press point and this selection, not added to the
        // previous step, so truncation errors do not pile up.
        downSelection_ = selection_;
    }
    QWidget::mousePressEvent(event);
}

void CFileBackView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragAllowed || part_ == kNone || scale_ <= 0) return QWidget::mouseMoveEvent(event);
    // Client movement is converted to picture pixels: 10 client pixels at scale 0.5 is 20 picture
    // pixels. The scale_ check above keeps this from dividing by zero.
    const QPointF d = (event->position() - downAt_) / scale_;
    selection_ = DraggedSelection(downSelection_, part_, d.x(), d.y(), SelectionSize(), freeProportions);
    // repaint paints at once, so the outline follows the mouse during the drag.
    repaint();
}

void CFileBackView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragAllowed || part_ == kNone) return QWidget::mouseReleaseEvent(event);
    part_ = kNone;
    file_select::Rect& s = selection_;
    // A corner dragged past the opposite side leaves left > right or top > bottom. The sides are
    // swapped back only on release, after the last DraggedSelection call.
    if (s.left > s.right) std::swap(s.left, s.right);
    if (s.top > s.bottom) std::swap(s.top, s.bottom);
    update();
}

file_select::Rect DraggedSelection(const file_select::Rect& start, int part, double dx, double dy, QSize size,
                                   bool freeProportions) {
    // The moves are truncated toward zero: -0.9 becomes 0 and 10.7 becomes 10.
    const int mx = static_cast<int>(dx), my = static_cast<int>(dy);
    file_select::Rect s = start;
    switch (part) {
        case CFileBackView::kInside: return {s.left + mx, s.top + my, s.right + mx, s.bottom + my};
        case CFileBackView::kTopLeft: s.left += mx, s.top += my; break;
        case CFileBackView::kTopRight: s.right += mx, s.top += my; break;
        case CFileBackView::kBottomLeft: s.left += mx, s.bottom += my; break;
        case CFileBackView::kBottomRight: s.right += mx, s.bottom += my; break;
        // kNone or any unknown part returns the start unchanged.
        default: return start;
    }
    const int sw = size.width(), sh = size.height();
    // Without proportions to keep, the corner's two sides stay where the mouse put them.
    if (freeProportions || sw <= 0 || sh <= 0) return s;
    int w = s.right - s.left, h = s.bottom - s.top;
    // The side that is longer relative to the size is cut to match the other. Example: 150 x 50
    // against 200 x 100 gives 0.75 > 0.5, so w = 200 * 50 / 100 = 100. The division is integer and
    // truncates.
    if (static_cast<double>(w) / sw > static_cast<double>(h) / sh)
        w = sw * h / sh;
    else
        h = sh * w / sw;
    // The corner opposite the grabbed one stays.
    const bool left = part == CFileBackView::kTopLeft || part == CFileBackView::kBottomLeft;
    const bool top = part == CFileBackView::kTopLeft || part == CFileBackView::kTopRight;
    // Only the grabbed corner's sides are recomputed. For top-left, a 140 x 90 drag becomes 140 x
    // 70 with top = 150 - 70 = 80.
    if (left)
        s.left = s.right - w;
    else
        s.right = s.left + w;
    if (top)
        s.top = s.bottom - h;
    else
        s.bottom = s.top + h;
    return s;
}

// ---- CFileSelectDlg3 -----------------------------------------------------------------

namespace open_document_dialog {

// The frame is built without its placement bar.
file_select::FileSelectFrame::Options FrameOptions() {
    file_select::FileSelectFrame::Options options;
    options.placementBar = false;
    return options;
}

// The numeric object name lets controls be found by id, for example 1 for OK and 2 for Cancel.
QPushButton* Button(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(UiText(text), parent);
    b->setObjectName(QString::number(id));
    return b;
}

}  // namespace open_document_dialog

// The dialog starts in the program folder unless the caller sets folder before it opens. The frame
// stretches on the left and the fixed preview sits at the bottom right, above OK and Cancel.
CFileSelectDlg3::CFileSelectDlg3(QWidget* parent)
    : CTovDialog(kDialogId, parent), folder(GetProgramFolder()) {
    setWindowTitle(UiText(VQ::Texts::FsTitleOpen));
    auto* column = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout();
    frame_ = new file_select::FileSelectFrame(open_document_dialog::FrameOptions(), this);
    // The frame's placement preview gives way to the document preview.
    frame_->HidePreview();
    // The name is cleared so that only the document preview carries the kPreview object name, and
    // a lookup by that id finds it.
    frame_->Preview()->setObjectName(QString());
    preview_ = new CFileBackView(this);
    preview_->setObjectName(QString::number(file_select::kPreview));
    preview_->setFixedSize(260, 260);
    middle->addWidget(frame_, 1);
    middle->addWidget(preview_, 0, Qt::AlignBottom);
    column->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ok_ = open_document_dialog::Button(this, 1, VQ::Texts::FsOk);
    ok_->setDefault(true);
    auto* cancel = open_document_dialog::Button(this, 2, VQ::Texts::FsCancel);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    frame_->onPick = [this](int index) { OnPick(index); };
    // A browseFolder callback, when set, answers instead of the open dialog. onBrowsed copies each
    // accepted folder into folder, so it is updated even if the dialog is later rejected.
    frame_->browse = [this](std::string& chosen) { return browseFolder ? browseFolder(chosen) : Browse(chosen); };
    frame_->onBrowsed = [this](const std::string& chosen) { folder = chosen; };
    // A click on empty space of the list picks nothing.
    frame_->List()->viewport()->installEventFilter(this);
    resize(660, 400);
    // The dialog is sized once and fixed, so the preview stays at 260 x 260.
    setFixedSize(size());
}

CFileSelectDlg3::~CFileSelectDlg3() { DropPicture(); }

// Only picture_ is owned. It is reset after delete, so repeated calls do no harm.
void CFileSelectDlg3::DropPicture() {
    delete picture_;
    picture_ = nullptr;
}

void CFileSelectDlg3::OnInitDialog() {
    CTovDialog::OnInitDialog();
    // Only ".vls" files are listed. The preview shows the picture without the selection or the
    // hole.
    frame_->Files().SetExtensions({".vls"});
    preview_->showOutline = false;
    frame_->ShowFolder(folder);
    // OK starts enabled only if a picture or a path is already held when the dialog opens.
    ok_->setEnabled(picture_ != nullptr || !path.empty());
    frame_->List()->setFocus();
}

bool CFileSelectDlg3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_->List()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release over no item clears the pick. The event still goes on to the base filter, so
        // the list handles it as usual.
        if (!frame_->List()->itemAt(mouse->position().toPoint())) frame_->PickIndex(-1);
    }
    return CTovDialog::eventFilter(watched, event);
}

void CFileSelectDlg3::OnPick(int index) {
    // Index -1 clears the path, the picture, the note and the preview, and disables OK.
    if (index < 0) {
        path.clear();
        DropPicture();
        ok_->setEnabled(false);
        preview_->emptyNote.clear();
        preview_->SetImage(nullptr, nullptr, kHoleInset);
        return;
    }
    const std::string picked = frame_->Files().Path(index);
    // Picking the current path again does nothing, so it reads no picture and Loads does not
    // change. An empty path never takes this shortcut.
    if (!picked.empty() && picked == path) return;
    path = picked;
    if (!path.empty()) {
        VQ::FBitmap* loaded = nullptr;
        {
            WaitCursor wait;
            // Every attempt counts in loads_, including one that returns no picture.
            loaded = LoadLabelSheetImage(path, false);
            ++loads_;
        }
        // The preview is cleared before the old bitmap is freed, and only then is the new one
        // adopted.
        preview_->SetImage(nullptr, nullptr, kHoleInset);
        DropPicture();
        picture_ = loaded;
    }
    // A file without a sheet picture may still be tried: opening it says
    // whether it can be read.
    ok_->setEnabled(!path.empty());
    preview_->emptyNote = path.empty() || picture_ ? QString() : UiText(VQ::Texts::FsNoPreview);
    if (picture_) {
        // The selection size is the picture's own size, so a fitted selection covers the whole
        // picture.
        const QSize own(picture_->width, picture_->height);
        preview_->SetImage(picture_, &own, kHoleInset);
    } else {
        preview_->SetImage(nullptr, nullptr, kHoleInset);
    }
}

bool CFileSelectDlg3::Browse(std::string& chosen) {
    // The front end's open dialog on label-sheet files; the folder of the
    // file it answers becomes the shown one.
    return file_select::BrowseFolderWithOpenDialog(this, kImageFormatVls, frame_->Files().Folder(), chosen);
}

void CFileSelectDlg3::accept() {
    // The picture is freed before closing. folder takes the frame's current folder, and path keeps
    // the last pick.
    preview_->SetImage(nullptr, nullptr, kHoleInset);
    DropPicture();
    folder = frame_->Files().Folder();
    CTovDialog::accept();
}

void CFileSelectDlg3::reject() {
    // folder is not copied here, but any folder accepted by Browse is already in folder through
    // onBrowsed.
    preview_->SetImage(nullptr, nullptr, kHoleInset);
    DropPicture();
    CTovDialog::reject();
}

/*
 * A combo box whose entries are cells of one furniture bitmap. CcBmpComboBox paints the selected
 * cell with a bevel and an arrow, and a left press opens a CBmpComboMenu popup listing its
 * entries. The menu draws rows from the bitmap, inverts the highlighted and default rows over a
 * fill, and reports a pick through onCommand as kFirstItemId plus the row. The box turns that into
 * its selection and calls onNotify. When the menu hides it calls onClosed, and the box then
 * schedules the menu's deletion.
 */
#include "ui/controls/bmp_combo_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/control_raster.h"
#include "ui/controls/furniture_hooks.h"

namespace {

// The three raster operations of a highlighted row on a fill: source-invert,
// source-erase, destination-invert, which leave black ink white and white
// paper the inverse of the fill.
QRgb InvertedOnFill(QRgb source, QRgb fill) {
    const std::uint32_t s = source & 0xFFFFFFu, f = fill & 0xFFFFFFu;
    // Black ink (s = 0) gives d1 = f and d2 = 0, so the answer is 0xFFFFFF; white (s = 0xFFFFFF)
    // gives d1 = ~f and d2 = f, so the answer is ~f.
    const std::uint32_t d1 = f ^ s;
    const std::uint32_t d2 = s & ~d1;
    return 0xFF000000u | (~d2 & 0xFFFFFFu);
}

// 0x7BFFFF and 0x7B7BFF of the original are blue-green-red.
constexpr QRgb kHighlightFill = 0xFFFFFF7Bu;
// Stored as 0xAARRGGBB with opaque alpha.
constexpr QRgb kDefaultFill = 0xFFFF7B7Bu;

}  // namespace

// ---------------------------------------------------------------- the menu

CBmpComboMenu::CBmpComboMenu(int bitmapId, int itemWidth, int itemHeight, QWidget* parent)
    : QWidget(parent, Qt::Popup), bitmapId_(bitmapId), itemWidth_(itemWidth), itemHeight_(std::max(1, itemHeight)) {
    // Tracking lets a plain pointer move change the highlight.
    setMouseTracking(true);
    // The box owns the menu through menu_, so a close must only hide it and never delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void CBmpComboMenu::Popup(QPoint global) {
    // One row for an empty menu, as a menu never has no height.
    const int rows = std::max(ItemCount(), 1);
    // A 2-pixel border on each side adds 4. With an item width of 100, rows 16 high and 3 items,
    // the menu is 86 x 52.
    resize(std::max(itemWidth_ - 18, 8) + 4, rows * itemHeight_ + 4);
    move(global);
    show();
}

QImage CBmpComboMenu::ItemImage(int position, bool highlighted) const {
    const int w = std::max(itemWidth_ - 18, 1);
    QImage row(w, itemHeight_, QImage::Format_RGB32);
    row.fill(Qt::white);
    // An out-of-range position gives a blank white row.
    if (position < 0 || position >= ItemCount()) return row;
    const QImage picture = furniture::Bitmap(bitmapId_, false).convertToFormat(QImage::Format_RGB32);
    // The cell picks a horizontal strip of the bitmap: cell 3 with rows 16 high starts at y 48.
    const int top = cells_[position] * itemHeight_;
    {
        QPainter p(&row);
        p.drawImage(0, 0, picture, 0, top, w, itemHeight_);
    }
    const bool isDefault = position == default_;
    if (!highlighted && !isDefault) return row;
    const QRgb fill = highlighted ? kHighlightFill : kDefaultFill;
    for (int y = 0; y < row.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(row.scanLine(y));
        for (int x = 0; x < row.width(); ++x) line[x] = InvertedOnFill(line[x], fill);
    }
    return row;
}

int CBmpComboMenu::RowAt(QPoint pos) const {
    if (pos.x() < 0 || pos.x() >= width() || pos.y() < 2) return -1;
    // Rows start under the 2-pixel border; with rows 16 high, y 2 to 17 is row 0 and y 18 is row
    // 1.
    const int row = (pos.y() - 2) / itemHeight_;
    return row < ItemCount() ? row : -1;
}

void CBmpComboMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int i = 0; i < ItemCount(); ++i) p.drawImage(2, 2 + i * itemHeight_, ItemImage(i, i == highlighted_));
}

void CBmpComboMenu::mouseMoveEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    // Repaints only when the highlighted row changes.
    if (row == highlighted_) return;
    highlighted_ = row;
    update();
}

void CBmpComboMenu::mouseReleaseEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    if (row < 0) {
        // A release outside the rows closes the menu without a choice.
        if (!rect().contains(event->position().toPoint())) close();
        return;
    }
    // hide runs onClosed first, and that may schedule this menu's deletion; deleteLater keeps the
    // object alive until the event returns, so onCommand is still reached.
    hide();
    if (onCommand) onCommand(kFirstItemId + row);
}

void CBmpComboMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape: hide(); return;
    // From no highlight (-1), Up and Down both move to row 0; on an empty menu, Down stays at -1.
    case Qt::Key_Up: highlighted_ = std::max(0, highlighted_ - 1); break;
    case Qt::Key_Down: highlighted_ = std::min(ItemCount() - 1, highlighted_ + 1); break;
    case Qt::Key_Return: case Qt::Key_Enter:
        if (highlighted_ >= 0) {
            // The row is read before hide, which runs onClosed.
            const int row = highlighted_;
            hide();
            if (onCommand) onCommand(kFirstItemId + row);
        }
        return;
    default: QWidget::keyPressEvent(event); return;
    }
    update();
}

void CBmpComboMenu::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Runs on every hide: a pick, Escape, or Qt closing the popup.
    if (onClosed) onClosed();
}

// ---------------------------------------------------------------- the box

CcBmpComboBox::CcBmpComboBox(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

// Clears the callbacks so that a menu hidden while the box is destroyed calls nothing in the dying
// box.
CcBmpComboBox::~CcBmpComboBox() {
    if (menu_) {
        menu_->onClosed = nullptr;
        menu_->onCommand = nullptr;
    }
}

// The second argument is unused; the menu's width comes from the box's width in OpenList.
void CcBmpComboBox::SetBitmap(int bitmapId, int, int itemHeight, int cellOffset) {
    bitmapId_ = bitmapId;
    itemHeight_ = itemHeight;
    cellOffset_ = cellOffset;
}

void CcBmpComboBox::ResetContent() {
    entries_.clear();
    selection_ = -1;
}

// No range check here; paintEvent treats an out-of-range selection as none.
int CcBmpComboBox::SetCurSel(int entry) {
    selection_ = entry;
    repaint();
    return entry;
}

void CcBmpComboBox::paintEvent(QPaintEvent*) {
    const int w = width(), h = height();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QPalette& pal = palette();
    const QRgb black = qRgb(0, 0, 0);
    // With no selection, only a raised bevel on white is drawn: light top and left, dark bottom
    // and right.
    if (selection_ < 0 || selection_ >= Count()) {
        controls::FillRect(image, 0, 0, w, 1, pal.color(QPalette::Light).rgb());
        controls::FillRect(image, 0, 0, 1, h, pal.color(QPalette::Light).rgb());
        controls::FillRect(image, 0, h - 1, w, h, pal.color(QPalette::Dark).rgb());
        controls::FillRect(image, w - 1, 0, w, h, pal.color(QPalette::Dark).rgb());
        QPainter(this).drawImage(0, 0, image);
        return;
    }
    const bool open = menu_ != nullptr;
    const QImage picture = furniture::Bitmap(bitmapId_, false);
    // With rows 16 high, cell 2 and offset 0, the picture starts at source row 31.
    const int source = itemHeight_ * entries_[selection_] - cellOffset_ - 1;
    // Clipped to the box's inner height; std::max keeps a tiny box from asking for a negative
    // height.
    const int rows = std::min(itemHeight_, h - (open ? 3 : 2));
    // While open, the picture shifts one pixel right and down to look pressed.
    const QPoint at = open ? QPoint(3, 2) : QPoint(2, 1);
    {
        QPainter p(&image);
        p.drawImage(at, picture, QRect(0, source, w - at.x() - 1, std::max(rows, 0)));
    }
    if (open) {
        controls::FillRect(image, 0, 0, w, 1, pal.color(QPalette::Button).rgb());
        controls::FillRect(image, 0, 0, 1, h, pal.color(QPalette::Button).rgb());
    } else {
        controls::FillRect(image, 0, h - 1, w, h, black);
        controls::FillRect(image, w - 1, 0, w, h, black);
    }
    const int shift = open ? 1 : 0;
    // Four arrow rows 7, 5, 3 and 1 pixels wide; a 40-pixel closed box starts the arrow at x 29, y
    // 7.
    const int left = w - 11 + shift, top = 7 + shift;
    for (int k = 0; k < 4; ++k) controls::FillRect(image, left + k, top + k, left + 7 - k, top + k + 1, black);
    QPainter(this).drawImage(0, 0, image);
}

// Mouse tracking makes any move over the box count.
void CcBmpComboBox::mouseMoveEvent(QMouseEvent*) { hovered_ = true; }

// A press counts only after the pointer moved over the box: a click that
// arrives without a move (replayed, or the pointer was already there when
// the pane appeared) is ignored.
void CcBmpComboBox::mousePressEvent(QMouseEvent* event) {
    if (!hovered_ || event->button() != Qt::LeftButton) return;
    // Cleared so that the next press needs another move first.
    hovered_ = false;
    pressed_ = true;
    if (!menu_) OpenList();
}

void CcBmpComboBox::mouseReleaseEvent(QMouseEvent*) {
    if (!pressed_) return;
    pressed_ = false;
    // While the menu is open, focus stays with it.
    if (!menu_) furniture::FocusFrame();
}

void CcBmpComboBox::OpenList() {
    menu_ = std::make_unique<CBmpComboMenu>(bitmapId_, width(), itemHeight_, this);
    for (int cell : entries_) menu_->AddItem(cell);
    // The current selection is drawn on the default fill in the menu.
    menu_->SetDefaultItem(selection_);
    menu_->onCommand = [this](int id) { OnCommand(id); };
    menu_->onClosed = [this] { OnMenuClosed(); };
    // menu_ is set now, so this repaint draws the open style.
    update();
    menu_->Popup(mapToGlobal(QPoint(0, height() + 1)));
}

void CcBmpComboBox::OnCommand(int id) {
    // Ids beyond kFirstItemId + 100 are ignored; the row becomes the index into entries_.
    if (id < CBmpComboMenu::kFirstItemId || id > CBmpComboMenu::kFirstItemId + 100) return;
    selection_ = id - CBmpComboMenu::kFirstItemId;
    repaint();
    if (onNotify) onNotify({this, id_, 0});
    furniture::FocusFrame();
}

void CcBmpComboBox::OnMenuClosed() {
    // The menu is inside its own hide: it goes once the event is done.
    if (menu_) {
        // Cleared so that a hide during the later deletion does not come back here.
        menu_->onClosed = nullptr;
        // release hands the menu to deleteLater and leaves menu_ null, so the repaint draws the
        // closed style.
        menu_.release()->deleteLater();
    }
    repaint();
}

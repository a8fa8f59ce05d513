/*
 * Owner-draws a Qt menu bar whose top-level items look like embossed buttons, while QMenuBar
 * itself keeps all hover tracking, popups and keyboard handling. MenuBarStyle bends Qt's own item
 * geometry to match what MenuBarLayout computes: items start 5 pixels apart, each is its text's
 * width plus 4, and the bar is the font height plus 6. CMenuDlgBar rebuilds its actions through
 * the filler only when the menu id changes. Action, resize and font changes mark the cached layout
 * dirty, and Layout() recomputes it on the next request. Triggered actions become onCommand calls
 * carrying the integer stored in the action's data.
 */
#include "app/furniture/menu_bar.h"

#include <QActionEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "furniture_art/furniture_bitmaps.h"

// ---- layout -----------------------------------------------------------------

QChar MenuBarLayout::MnemonicOf(const QString& text) {
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    // Only the first ampersand counts, and the character after it is returned as it stands;
    // "Tail&" has nothing after the ampersand, so it yields a null QChar.
    if (amp < 0 || amp + 1 >= text.size()) return {};
    return text.at(amp + 1);
}

void MenuBarLayout::Recalc(const std::vector<QString>& texts, int height,
                           const std::function<int(const QString&)>& measure) {
    // Cleared on every call, so an empty text list leaves an empty layout and no stale items.
    items_.clear();
    // Items are placed left to right: width = measure + 4, and the next left edge is the previous
    // left edge + width + 5. At 7 pixels per character, "&File" gives (5, 0, 39, 21) and the next
    // item starts at 49.
    int left = 5;
    for (const QString& text : texts) {
        const int width = measure(text) + 4;
        items_.push_back({text, QRect(left, 0, width, height), MnemonicOf(text)});
        left += width + 5;
    }
}

// QRect::contains counts the right edge left + width - 1, so x = 44 after a 39-wide item at 5
// falls in the gap and gives -1.
int MenuBarLayout::HitTest(QPoint point) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].rect.contains(point)) return static_cast<int>(i);
    return -1;
}

int MenuBarLayout::FindMnemonic(QChar key) const {
    // Rejecting a null key first keeps it from matching the null mnemonic of items that have none.
    if (key.isNull()) return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].mnemonic.isNull() && items_[i].mnemonic.toUpper() == key.toUpper()) return static_cast<int>(i);
    return -1;
}

// ---- the bar ----------------------------------------------------------------

namespace {

// Gives Qt's menu bar the item geometry of the layout: no margins, 5-pixel
// gaps before every item, items as wide as their whole text plus 4 and as
// high as the bar; Alt alone enters keyboard mode.
class MenuBarStyle : public QProxyStyle {
public:
    // Zero margins and panel width keep Qt's item rectangles in line with MenuBarLayout's, which
    // begin at x = 5 with no frame.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_MenuBarItemSpacing: return 5;
        case PM_MenuBarHMargin:
        case PM_MenuBarVMargin:
        case PM_MenuBarPanelWidth: return 0;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_MenuBarItem && widget) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            const QFontMetrics fm(widget->font());
            // Measures the whole text, ampersand included, exactly as Relayout does, so both
            // geometries agree; a failed cast measures an empty text and gives width 4.
            const int width = fm.horizontalAdvance(item ? item->text : QString()) + 4;
            return {width, fm.height() + 6};
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Draws a one-pixel frame. The top and left edges stop one short of the far corners, so the
// bottom-right colour owns both corners. White top-left reads as raised, and a dark top-left reads
// as sunken.
void MenuFrame3D(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

CMenuDlgBar::CMenuDlgBar(QWidget* parent) : QMenuBar(parent) {
    // Parenting the style to the bar ties its lifetime to the bar's, since setStyle does not take
    // ownership.
    auto* style = new MenuBarStyle;
    style->setParent(this);
    setStyle(style);
    setNativeMenuBar(false);
    // Data that does not convert to an int, such as that of a submenu's own action, is ignored, as
    // is any command when no handler is set.
    connect(this, &QMenuBar::triggered, this, [this](QAction* action) {
        bool ok = false;
        const int id = action->data().toInt(&ok);
        if (ok && onCommand) onCommand(id);
    });
}

CMenuDlgBar::~CMenuDlgBar() = default;

bool CMenuDlgBar::SetMenuResource(int menuId) {
    // A fresh bar holds id 0, so SetMenuResource(0) does nothing there and returns false.
    if (menuId == menuId_) return false;
    menuId_ = menuId;
    // (setActiveAction(nullptr) would leave Qt's bar in popup state: the
    // next hover would open a popup. Clearing the actions drops the hot item.)
    // The popups are the bar's children; the filler builds new ones.
    const QList<QAction*> old = actions();
    clear();
    for (QAction* action : old)
        if (QMenu* menu = action->menu(); menu && menu->parent() == this) menu->deleteLater();
    // Without a filler the bar stays empty, but the new id is still recorded.
    if (filler_) filler_(menuId, this);
    dirty_ = true;
    update();
    return true;
}

const MenuBarLayout& CMenuDlgBar::Layout() {
    if (dirty_) Relayout();
    return layout_;
}

void CMenuDlgBar::Relayout() {
    std::vector<QString> texts;
    // Invisible actions and separators are skipped here, in HotItem and in paintEvent alike, so
    // layout indices and hot indices refer to the same items.
    for (QAction* action : actions())
        if (action->isVisible() && !action->isSeparator()) texts.push_back(action->text());
    const QFontMetrics fm(font());
    layout_.Recalc(texts, height(), [&fm](const QString& t) { return fm.horizontalAdvance(t); });
    dirty_ = false;
}

int CMenuDlgBar::HotItem() const {
    // Counts visible, non-separator actions up to the active one. Returns -1 when nothing is
    // active or the active action is filtered out.
    QAction* hot = activeAction();
    if (!hot) return -1;
    int index = 0;
    for (QAction* action : actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        if (action == hot) return index;
        ++index;
    }
    return -1;
}

bool CMenuDlgBar::DroppedDown() const {
    QAction* hot = activeAction();
    // A plain top-level command has no menu, so it never counts as dropped down.
    return hot && hot->menu() && hot->menu()->isVisible();
}

QSize CMenuDlgBar::sizeHint() const {
    // The frame's full width, the menu font's height plus 6.
    return {QMenuBar::sizeHint().width(), QFontMetrics(font()).height() + 6};
}

// Zero width lets the bar shrink freely; the height still follows the font.
QSize CMenuDlgBar::minimumSizeHint() const { return {0, QFontMetrics(font()).height() + 6}; }

void CMenuDlgBar::actionEvent(QActionEvent* event) {
    QMenuBar::actionEvent(event);
    // Every action added, changed or removed invalidates the cached layout, and so do resize and
    // font changes below, because the height and text widths feed Recalc.
    dirty_ = true;
}

void CMenuDlgBar::resizeEvent(QResizeEvent* event) {
    QMenuBar::resizeEvent(event);
    dirty_ = true;
}

void CMenuDlgBar::changeEvent(QEvent* event) {
    QMenuBar::changeEvent(event);
    if (event->type() == QEvent::FontChange) dirty_ = true;
}

void CMenuDlgBar::paintEvent(QPaintEvent* event) {
    if (event->rect().isEmpty()) return;
    QPainter p(this);
    // The top row is light, and the rest of the bar is filled with the bar colour.
    p.fillRect(QRect(0, 0, width(), 1), QColor(241, 239, 234));
    p.fillRect(QRect(0, 1, width(), height() - 1), QColor(193, 211, 225));
    const QColor edge(125, 122, 114);
    const QImage face = furniture::Bitmap(239);
    const QAction* hot = activeAction();
    const bool dropped = DroppedDown();
    for (QAction* action : actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        // Painting uses Qt's actionGeometry rather than layout_; the style keeps the two equal.
        const QRect item = actionGeometry(action);
        if (item.isEmpty()) continue;
        const bool isHot = action == hot;
        QRect r = item;
        // The hot item looks sunken: an outer frame with a dark top-left (black while its popup is
        // open, shifted one pixel down) and white bottom-right, then an inner edge-coloured line
        // on top and left. A 1×14 strip of the face bitmap is stretched over the rest.
        if (isHot) {
            if (dropped) r.setTop(r.top() + 1);
            MenuFrame3D(p, r, dropped ? QColor(Qt::black) : edge, Qt::white);
            r.adjust(1, 1, -1, -1);
            p.setPen(edge);
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            r.adjust(1, 1, 0, 0);
            if (!face.isNull()) p.drawImage(r, face, QRect(0, 0, 1, 14));
        } else {
            // Other items start one pixel lower, get a raised frame, and have the whole face
            // bitmap scaled into their interior.
            r.setTop(r.top() + 1);
            MenuFrame3D(p, r, Qt::white, edge);
            r.adjust(1, 1, -1, -1);
            if (!face.isNull()) p.drawImage(r, face);
        }
        QRect text = item;
        // The text of an open item moves by (1, 1) so it looks pressed.
        if (isHot && dropped) text.translate(1, 1);
        const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        p.setFont(font());
        p.setPen(Qt::white);
        // A white copy offset by (1, 1) sits under the real text to give an engraved look;
        // disabled items draw the top copy in the edge grey. TextShowMnemonic underlines the
        // mnemonic letter.
        p.drawText(text.translated(1, 1), flags, action->text());
        p.setPen(action->isEnabled() ? QColor(Qt::black) : QColor(125, 122, 114));
        p.drawText(text, flags, action->text());
    }
}

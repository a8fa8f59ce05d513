/*
 * Fills a font list with the scalable system families plus extra names, and draws each row with a
 * mark picture and the family name. ScalableFamilies builds the sorted list that FillFamilies
 * loads, and FontRowDelegate paints and sizes each row using MarkImage. SelectFace picks an entry
 * by prefix, or leaves the name in the edit when no entry matches.
 */
#include "ui/controls/font_combo_box.h"

#include <QFontDatabase>
#include <QPainter>
#include <QStyledItemDelegate>

#include "furniture_art/furniture_bitmaps.h"

namespace {

class FontRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Each row is painted by hand: the background by selection, the mark at the left edge + 4
    // centred vertically, and the name starting 20 pixels in.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        const QImage mark = CFontComboBox::MarkImage();
        const QRect r = option.rect;
        if (!mark.isNull()) painter->drawImage(r.left() + 4, r.top() + (r.height() - mark.height()) / 2, mark);
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        painter->setFont(option.font);
        painter->drawText(r.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics metrics(option.font);
        // The height is the font height, at least 12, plus 2. The width is the 20-pixel indent,
        // the name's advance and 4 more, so a 100-pixel name gives 124.
        const int h = std::max(metrics.height(), 12) + 2;
        return {20 + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4, h};
    }
};

}  // namespace

CFontComboBox::CFontComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // NoInsert keeps typed text out of the list; it stays only as edit text.
    setInsertPolicy(QComboBox::NoInsert);
    setItemDelegate(new FontRowDelegate(this));
}

QImage CFontComboBox::MarkImage() {
    // ARGB32 provides an alpha channel. The test below compares only the low 24 bits, so every
    // magenta (0xFF00FF) pixel, whatever its alpha, becomes 0, fully transparent.
    QImage mark = furniture::Bitmap(348, false).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < mark.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(mark.scanLine(y));
        for (int x = 0; x < mark.width(); ++x)
            if ((row[x] & 0xFFFFFFu) == 0xFF00FFu) row[x] = 0;
    }
    return mark;
}

QStringList CFontComboBox::ScalableFamilies(const QStringList& extra) {
    QStringList families;
    for (const QString& family : QFontDatabase::families())
        if (!family.startsWith(QLatin1Char('@')) && QFontDatabase::isScalable(family) && !families.contains(family))
            families << family;
    for (const QString& name : extra)
        if (!name.startsWith(QLatin1Char('@')) && !families.contains(name)) families << name;
    families.sort(Qt::CaseInsensitive);
    return families;
}

void CFontComboBox::FillFamilies(const QStringList& extra) {
    clear();
    addItems(ScalableFamilies(extra));
}

int CFontComboBox::SelectFace(const QString& name) {
    int found = -1;
    // Matches by prefix in list order: with Arial sorted before Arial Black, "ari" picks Arial.
    for (int i = 0; i < count() && found < 0; ++i)
        if (itemText(i).startsWith(name, Qt::CaseInsensitive)) found = i;
    if (found >= 0) {
        setCurrentIndex(found);
    } else {
        setCurrentIndex(-1);
        // The edit text is set after the index is cleared, so the name passed in is what the combo
        // shows.
        setEditText(name);
    }
    return found;
}

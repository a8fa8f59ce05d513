/*
 * Builds the cursor for a preview kind from the program's drawing when that resource loads, and
 * otherwise falls back to a Qt shape.
 */
#include "files/preview_cursor.h"

#include <QFile>
#include <QPixmap>
#include <QString>

QCursor PreviewCursor(int kind) {
    const QString name = QStringLiteral(":/art/preview_cursor_%1.png").arg(kind);
    if (QFile::exists(name)) {
        const QPixmap pixmap(name);
        if (!pixmap.isNull()) return QCursor(pixmap, 15, kind == 212 ? 16 : 15);
    }
    return QCursor(kind == 212 ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
}

// Renders the cursors and the application icon into PNG files and writes the
// Qt resource list that compiles them into the program.
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "app/art/draw_art.h"

// Exits with 2 on wrong usage. Exits with 1 when the list can't be opened or any PNG fails to
// save, which leaves the list unfinished. On success, app_art.qrc names every image under the /art
// prefix.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_app_art OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QFile list(out.filePath("app_art.qrc"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream qrc(&list);
    qrc << "<RCC><qresource prefix=\"/art\">\n";
    // Each name is relative to the output folder, so the list only resolves while it sits beside
    // the PNGs.
    for (int id : kCursorIds) {
        const QString name = QString("cursor_%1.png").arg(id);
        if (!DrawCursorImage(id).save(out.filePath(name), "PNG")) return 1;
        qrc << "<file>" << name << "</file>\n";
    }
    for (int id : kPreviewCursorIds) {
        const QString name = QString("preview_cursor_%1.png").arg(id);
        if (!DrawPreviewCursor(id).save(out.filePath(name), "PNG")) return 1;
        qrc << "<file>" << name << "</file>\n";
    }
    for (int side : kIconSides) {
        const QString name = QString("icon_%1.png").arg(side);
        if (!DrawAppIcon(side).save(out.filePath(name), "PNG")) return 1;
        qrc << "<file>" << name << "</file>\n";
    }
    qrc << "</qresource></RCC>\n";
    return 0;
}

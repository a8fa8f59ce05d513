// Renders the furniture pictures into PNG files and writes the Qt resource
// list that compiles them into the program.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

#include "furniture_art/furniture_art.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_furniture_art OUTPUT_FOLDER\n");
        return 2;
    }
    // Text on the pictures needs the font database, hence an application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QFile list(out.filePath("furniture_art.qrc"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream qrc(&list);
    qrc << "<RCC><qresource prefix=\"/furniture\">\n";
    for (const FurnitureBitmap& b : kFurnitureBitmaps) {
        const QString name = QString("%1.png").arg(b.id);
        const QImage image = DrawFurnitureBitmap(b.id);
        if (image.size() != QSize(b.width, b.height) || !image.save(out.filePath(name), "PNG")) {
            std::fprintf(stderr, "make_furniture_art: cannot write picture %d\n", b.id);
            return 1;
        }
        qrc << "<file>" << name << "</file>\n";
    }
    qrc << "</qresource></RCC>\n";
    return 0;
}

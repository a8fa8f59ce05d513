// Another program on the clipboard, for the window tests: offers the bytes
// of a file under one MIME type as the X server's CLIPBOARD owner, says
// "offered" on its standard output once it owns it, and keeps answering
// requests until it is ended (or its parent ends, or the clipboard changes
// hands).
//   clipboard_offer FILE MIME-TYPE
#include <sys/prctl.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: clipboard_offer FILE MIME-TYPE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "clipboard_offer: cannot read %s\n", argv[1]);
        return 2;
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(argv[2]), file.readAll());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard()) {
        std::fprintf(stderr, "clipboard_offer: the clipboard was not taken\n");
        return 1;
    }
    QObject::connect(clipboard, &QClipboard::changed, &app, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) app.quit();
    });
    // Never longer than a test.
    QTimer::singleShot(10 * 60 * 1000, &app, &QCoreApplication::quit);
    std::printf("offered\n");
    std::fflush(stdout);
    return app.exec();
}

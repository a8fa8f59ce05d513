#include "app/frame/qhx_global_env.h"

#include <iconv.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/cp932.h"
#include "platform/platform_texts.h"

namespace {

// Writes CP932 text to stderr as UTF-8. Uses a fixed buffer only: this also
// runs while memory is short. Falls back to the raw bytes.
void PrintText(const char* text) {
    char out[1024];
    bool converted = false;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        char* in = const_cast<char*>(text);
        std::size_t inLeft = std::strlen(text);
        char* dst = out;
        std::size_t outLeft = sizeof out - 1;
        converted = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1);
        *dst = '\0';
        iconv_close(cd);
    }
    const char* shown = converted ? out : text;
    std::fputs(shown, stderr);
    const std::size_t n = std::strlen(shown);
    if (n == 0 || shown[n - 1] != '\n') std::fputc('\n', stderr);
}

QApplication* WidgetApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

void ShowBox(QWidget* parent, const QString& text) {
    QWidget* owner = parent ? parent : VQ::WGlobalEnv::BoxParent();
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::NoIcon, QString::fromStdString(platform::Cp932ToUtf8(VQ::Texts::AppCaption)), text.trimmed(),
        QMessageBox::Ok, owner);
    box->exec();
    delete box.data();
}

// Memory warnings come from inside an allocation, in the middle of an engine
// edit: a modal box there would run the event loop (timers, redraws) inside
// the edit. They are shown once control is back in the event loop, one box
// per kind with its latest text.
std::mutex gWarningMutex;
QString gPendingWarning[3];

bool gShowingWarnings = false;  // interface thread only

// Shows the waiting warnings one after the other, never one box inside
// another's event loop.
void ShowPendingWarnings() {
    if (gShowingWarnings) return;
    gShowingWarnings = true;
    for (;;) {
        QString text;
        {
            std::lock_guard<std::mutex> lock(gWarningMutex);
            for (QString& pending : gPendingWarning) {
                if (pending.isEmpty()) continue;
                text = std::exchange(pending, QString());
                break;
            }
        }
        if (text.isEmpty()) break;
        ShowBox(nullptr, text);
    }
    gShowingWarnings = false;
}

}  // namespace

void ShowPlainMessage(QWidget* parent, const char* textCp932) {
    if (!textCp932) return;
    QApplication* app = WidgetApp();
    if (!app) {
        PrintText(textCp932);
        return;
    }
    const QString text = QString::fromStdString(platform::Cp932ToUtf8(textCp932));
    if (QThread::currentThread() == app->thread()) {
        ShowBox(parent, text);
        return;
    }
    // Off the user-interface thread: shown there later, over the window
    // that is then active (the parent may be gone by then).
    QPointer<QWidget> owner(parent);
    QMetaObject::invokeMethod(app, [owner, text] { ShowBox(owner.data(), text); }, Qt::QueuedConnection);
}

QHXGlobalEnv::~QHXGlobalEnv() = default;

void QHXGlobalEnv::MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max) {
    const char* text = FormatMemoryWarning(type, level, max);
    if (!text || !*text || type < 0 || type > 2) return;
    QApplication* app = WidgetApp();
    if (!app) {
        PrintText(text);
        return;
    }
    const QString shown = QString::fromStdString(platform::Cp932ToUtf8(text));
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(gWarningMutex);
        post = gPendingWarning[type].isEmpty();
        gPendingWarning[type] = shown;
    }
    if (post) QMetaObject::invokeMethod(app, [] { ShowPendingWarnings(); }, Qt::QueuedConnection);
}

void QHXGlobalEnv::ErrorBox(const char* text) {
    if (!text) return;
    ShowPlainMessage(nullptr, text);
}

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame/label_maker_app.h"
#include "app/frame/main_frame.h"
#include "platform/heap_reuse.h"
#include "platform/picture_helper_start.h"

namespace {

// Printing from the command line shows no window, so it needs no display:
// without one (and without a platform chosen) it runs offscreen.
void ChooseWindowlessPlatform(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
    std::vector<std::string> raw;
    for (int i = 1; i < argc; ++i) raw.emplace_back(argv[i]);
    const ShellCommand command = ParseShellCommand(ShellArguments(raw));
    if (command.kind == ShellCommand::Print || command.kind == ShellCommand::PrintTo)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit then fails (EFBIG) and is told as a
    // failed print or save, old file kept, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    platform::KeepFreedMemoryForReuse();
    ChooseWindowlessPlatform(argc, argv);
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Marrowby3");
    QApplication::setOrganizationName("Velquor");
    std::vector<std::string> raw;
    for (int i = 1; i < argc; ++i) raw.emplace_back(argv[i]);
    const std::vector<std::string> args = ShellArguments(raw);
    CLabelMakerApp app;
    // A start that ends early (command-line printing among them) answers
    // the application's own exit code.
    if (!app.InitInstance(args)) return app.ExitInstance();
    // The picture helper starts once the window is drawn: its start costs
    // the window's nothing, and it is ready long before a first picture.
    platform::StartPictureHelperOnceDrawn(app.MainFrame());
    const int code = QApplication::exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}

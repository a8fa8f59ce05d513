#include <QApplication>
#include <string>
#include <vector>

#include "app/label_maker_app.h"

int main(int argc, char** argv) {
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
    const int code = QApplication::exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}

#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/label_maker_app.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Marrowby3");
    QApplication::setOrganizationName("Velquor");
    std::vector<std::string> args;
    int plain = 0;  // non-switch arguments so far
    bool printTo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg(argv[i]);
        const bool isSwitch = arg.size() > 1 && (arg[0] == '/' || arg[0] == '-');
        if (isSwitch) {
            printTo = printTo || platform::ToLowerAscii(arg.substr(1)) == "pt";
            args.push_back(arg);
            continue;
        }
        // Print-to's printer, driver and port after the path are names.
        if (printTo && plain > 0) {
            args.push_back(platform::Utf8ToCp932(arg));
        } else {
            std::error_code ignored;
            args.push_back(platform::ToSystemPath(std::filesystem::absolute(arg, ignored).string()));
        }
        ++plain;
    }
    CLabelMakerApp app;
    // A start that ends early (command-line printing among them) answers
    // the application's own exit code.
    if (!app.InitInstance(args)) return app.ExitInstance();
    const int code = QApplication::exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}

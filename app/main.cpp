#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/label_maker_app.h"
#include "platform/win_path.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Marrowby3");
    QApplication::setOrganizationName("Velquor");
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg(argv[i]);
        const bool isSwitch = arg.size() > 1 && (arg[0] == '/' || arg[0] == '-');
        std::error_code ignored;
        args.push_back(isSwitch ? arg : platform::ToSystemPath(std::filesystem::absolute(arg, ignored).string()));
    }
    CLabelMakerApp app;
    int code = 1;
    if (app.InitInstance(args)) code = QApplication::exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}

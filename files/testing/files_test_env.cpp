/*
 * One offscreen QApplication, registered as a gtest global environment when the program starts,
 * serves every test. Each DialogTest points the engine's global state at its own recording host
 * and the dialog-position store at its own store, then undoes both in the reverse order in
 * TearDown. The free helpers show and grab widgets and convert text between CP932 and UTF-8.
 */
#include "files/testing/files_test_env.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "engine/core/vq_global.h"
#include "platform/cp932.h"
#include "ui/window_placement.h"
#include "ui/testing/offscreen_application.h"

namespace files_testing {

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ui_testing::OffscreenApplication("files_tests"));

}  // namespace

void DialogTest::SetUp() {
    VQ::VQGlobal::Init(&host, 0);
    SetDialogPosStore(&store);
}

void DialogTest::TearDown() {
    SetDialogPosStore(nullptr);
    VQ::VQGlobal::Init(nullptr, 0);
}

void Open(QWidget& dialog) {
    dialog.show();
    dialog.activateWindow();
    // Pending show and activation events are handled here, so the dialog's controls are laid out
    // and visible before a test reads or clicks them.
    QApplication::processEvents();
}

QImage GrabAndSave(QWidget& widget, const std::string& name) {
    // Pending layout and paint events are flushed first, so the grab shows the state the test just
    // set.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    image.save(QString::fromStdString((std::filesystem::temp_directory_path() / (name + ".png")).string()));
    return image;
}

std::string Utf8(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }
std::string Cp932(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

}  // namespace files_testing

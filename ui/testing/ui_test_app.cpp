// One QApplication for the ui tests.
#include "ui/testing/offscreen_application.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ui_testing::OffscreenApplication("ui_tests"));

}  // namespace

// One QApplication for the artfilters tests.
#include "ui/testing/offscreen_application.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ui_testing::OffscreenApplication("artfilters_tests"));

}  // namespace

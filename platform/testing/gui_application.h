#pragma once
// One GUI application object for the whole test run (the clipboard needs
// it); made on first use and kept until the process ends.

namespace platform::testing_gui {

void EnsureGuiApplication();

}  // namespace platform::testing_gui

/*
 * Creates one QGuiApplication unless one already exists, from static argc and argv that outlive
 * it; it is never deleted.
 */
#include "platform/testing/gui_application.h"

#include <QGuiApplication>

namespace platform::testing_gui {

void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace platform::testing_gui

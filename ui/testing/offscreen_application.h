#pragma once
// One QApplication for a test program, on the offscreen platform unless the
// caller chose another; none when the program already has one. Register it
// once per test program:
//   const auto* const kApp = ::testing::AddGlobalTestEnvironment(new ui_testing::OffscreenApplication("x_tests"));
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace ui_testing {

class OffscreenApplication : public ::testing::Environment {
public:
    // `name` must live as long as the program (a string literal).
    explicit OffscreenApplication(const char* name) : name_(name) {}

    void SetUp() override {
        if (QCoreApplication::instance()) return;
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char* argv[] = {nullptr, nullptr};
        argv[0] = const_cast<char*>(name_);
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    const char* name_;
    QApplication* app_ = nullptr;
};

}  // namespace ui_testing

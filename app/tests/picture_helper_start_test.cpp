// The picture helper starts once the window is drawn, never before: a
// window not yet shown starts none however long the loop runs; shown and
// painted, a helper is started as the loop waits next and serves the first
// picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/image_codec.h"
#include "platform/picture_helper_start.h"
#include "platform/picture_process.h"

namespace picture_helper_start_test {

namespace fs = std::filesystem;

// Live picture helpers among this process's children.
int HelpersRunning() {
    int helpers = 0;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream list(task.path() / "children");
        for (int pid; list >> pid;) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            std::getline(comm, name);
            // The kernel keeps 15 characters of the name.
            if (name.rfind("marrowby3-pict", 0) == 0 && ::kill(pid, 0) == 0) {
                std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                std::string skip, state;
                stat >> skip >> skip >> state;
                helpers += state != "Z";
            }
        }
    }
    return helpers;
}

// Runs the event loop as the program's does (waiting for events) until
// done() or the limit; whether done() came true.
template <class Done>
bool RunLoopUntil(Done done, int limitMs) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > limitMs) loop.quit();
    });
    look.start(20);
    loop.exec();
    return done();
}

TEST(PictureHelperStart, StartsOnlyOnceTheWindowIsDrawn) {
    platform::StopPictureHelpers();
    ASSERT_EQ(HelpersRunning(), 0);
    auto window = std::make_unique<QWidget>();
    window->resize(200, 120);
    platform::StartPictureHelperOnceDrawn(window.get());
    // Not shown: the loop runs and waits, and nothing starts.
    EXPECT_FALSE(RunLoopUntil([] { return HelpersRunning() > 0; }, 300));
    window->show();
    EXPECT_TRUE(RunLoopUntil([] { return HelpersRunning() == 1; }, 5000));
    // Painted again, no second helper.
    window->update();
    RunLoopUntil([] { return false; }, 200);
    EXPECT_EQ(HelpersRunning(), 1);
    // The started helper serves the first picture.
    const fs::path folder = fs::temp_directory_path() / ("picture_helper_start_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "first.png";
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 90));
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    platform::ImageFileInfo info;
    ASSERT_TRUE(platform::ProbeImageFile(file.string(), &info));
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(HelpersRunning(), 1);
    platform::StopPictureHelpers();
    window.reset();
    fs::remove_all(folder);
}

}  // namespace picture_helper_start_test

// The folder watcher: what it refuses, what Stop answers, an identical
// request, and the changes it reports (a file rewritten in place with the
// same size included) to a window that receives them on its own thread.
#include "files/folder_watcher.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "files/testing/files_test_env.h"
#include "platform/win_path.h"

namespace folder_watcher_test {

using file_select::FFolderWatcher;
using file_select::FolderChangedEvent;

class Receiver : public QObject {
public:
    int changes = 0;
    long long lastWParam = -1;

protected:
    void customEvent(QEvent* event) override {
        if (event->type() != static_cast<QEvent::Type>(QEvent::User + 7)) return;
        ++changes;
        lastWParam = static_cast<FolderChangedEvent*>(event)->wParam;
    }
};

class FolderWatcherTest : public files_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("folder_watcher_test_" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "sub");
        folder = platform::ToSystemPath(dir.string()) + "\\";
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        DialogTest::TearDown();
    }
    void Write(const char* name, const char* bytes) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::filesystem::path dir;
    std::string folder;
};

TEST_F(FolderWatcherTest, RefusalsStopAnswersAndTheSameRequest) {
    Receiver window;
    FFolderWatcher w;
    EXPECT_FALSE(w.Stop());
    EXPECT_FALSE(w.Start(nullptr, folder.c_str(), false, false, 7, 0));
    EXPECT_FALSE(w.Start(&window, nullptr, false, false, 7, 0));
    EXPECT_FALSE(w.Start(&window, "\\", false, false, 7, 0));
    EXPECT_FALSE(w.Start(&window, (folder + "missing\\").c_str(), false, false, 7, 0));
    EXPECT_FALSE(w.Watching());
    ASSERT_TRUE(w.Start(&window, folder.c_str(), false, false, 7, 3));
    EXPECT_EQ(w.Filter(), 31u);
    // Without the trailing separator: the same watch, kept as it is.
    std::string bare = folder;
    bare.pop_back();
    EXPECT_TRUE(w.Start(&window, bare.c_str(), false, false, 7, 3));
    EXPECT_EQ(w.Folder(), folder);
    // A refused start leaves the running watch alone.
    EXPECT_FALSE(w.Start(&window, (folder + "missing").c_str(), false, false, 7, 3));
    EXPECT_TRUE(w.Watching());
    // The filter is no part of the comparison: the first one stays.
    EXPECT_TRUE(w.Start(&window, folder.c_str(), false, true, 7, 3));
    EXPECT_EQ(w.Filter(), 31u);
    EXPECT_TRUE(w.Stop());
    EXPECT_FALSE(w.Stop());
    EXPECT_TRUE(w.Start(&window, (folder + "sub\\").c_str(), false, true, 7, 4));
    EXPECT_EQ(w.Filter(), 2u);
}

TEST_F(FolderWatcherTest, ChangesReachTheWindowAndNothingReachesAGoneOne) {
    Write("a.txt", "1234");
    auto window = std::make_unique<Receiver>();
    FFolderWatcher w;
    ASSERT_TRUE(w.Start(window.get(), folder.c_str(), false, false, 7, 9));
    // Written over in place with the same size.
    Write("a.txt", "abcd");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->changes > 0; }, 10000));
    EXPECT_EQ(window->lastWParam, 9);
    // Folder names only: a file's change says nothing, a new folder does.
    ASSERT_TRUE(w.Start(window.get(), folder.c_str(), false, true, 7, 10));
    QCoreApplication::processEvents();
    window->changes = 0;
    Write("a.txt", "wxyz");
    std::filesystem::create_directories(dir / "new");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->changes > 0; }, 10000));
    EXPECT_EQ(window->lastWParam, 10);
    // The window goes while the watch runs: later changes post nothing.
    window.reset();
    std::filesystem::create_directories(dir / "later");
    QTest::qWait(50);
    EXPECT_TRUE(w.Stop());
}

}  // namespace folder_watcher_test

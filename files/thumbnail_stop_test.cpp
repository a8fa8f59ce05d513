// The thumbnail worker never waits for a read: its end and a cancel end the
// picture helper of the read under way. A thumbnail that failed is tried
// again when the items in view are asked for again, and a failure is not
// kept.
#include <QApplication>
#include <QImage>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "files/shell_thumbnail_ctrl.h"
#include "files/testing/files_test_env.h"
#include "files/thumbnail_loader.h"
#include "platform/picture_process.h"
#include "platform/win_path.h"

namespace thumbnail_stop_test {

using namespace file_select;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class ThumbnailStop : public files_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ThumbnailCache::Shared().Clear();
        ::setenv(platform::kPictureFaultsVariable, "1", 1);
        platform::StopPictureHelpers();
        dir = fs::temp_directory_path() / ("thumbnail_stop_test_" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The test build's helper reads a picture with this text a byte
        // at a time for a minute before decoding it.
        QImage slowPicture(200, 100, QImage::Format_RGB32);
        slowPicture.fill(qRgb(200, 30, 30));
        slowPicture.setText("Comment", "MARROWBY TEST PICTURE SLOW");
        ASSERT_TRUE(slowPicture.save(QString::fromStdString((dir / "slow.png").string()), "PNG"));
        QImage goodPicture(60, 40, QImage::Format_RGB32);
        goodPicture.fill(qRgb(30, 30, 200));
        ASSERT_TRUE(goodPicture.save(QString::fromStdString((dir / "good.png").string()), "PNG"));
        slow = platform::ToSystemPath((dir / "slow.png").string());
        good = platform::ToSystemPath((dir / "good.png").string());
    }
    void TearDown() override {
        platform::SetPictureHelperPath({});
        ::unsetenv(platform::kPictureFaultsVariable);
        platform::StopPictureHelpers();
        ThumbnailCache::Shared().Clear();
        fs::remove_all(dir);
        DialogTest::TearDown();
    }
    ThumbnailWorker::Job JobOf(const std::string& path, int index) { return {1, index, {path, 64, FileStamp(path)}}; }

    fs::path dir;
    std::string slow, good;
};

TEST_F(ThumbnailStop, TheWorkersEndAndACancelEndTheReadUnderWay) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ThumbnailWorker::Result> results;
    auto worker = std::make_unique<ThumbnailWorker>([&](ThumbnailWorker::Result r) {
        std::lock_guard<std::mutex> hold(mutex);
        results.push_back(std::move(r));
        arrived.notify_all();
    });
    const auto waitFor = [&](std::size_t count, std::chrono::seconds limit) {
        std::unique_lock<std::mutex> hold(mutex);
        return arrived.wait_for(hold, limit, [&] { return results.size() >= count; });
    };
    // A cancel: the slow read ends, is not delivered, and the next job
    // comes at once (the slow one would hold the worker for a minute).
    worker->Submit({JobOf(slow, 0)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // under way (the bounds hold either way)
    const Clock::time_point cancelled = Clock::now();
    worker->Cancel();
    worker->Submit({JobOf(good, 1)});
    ASSERT_TRUE(waitFor(1, std::chrono::seconds(10)));
    EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(3));
    {
        std::lock_guard<std::mutex> hold(mutex);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].job.index, 1);
        EXPECT_FALSE(results[0].image.isNull());
    }
    // Nothing of the stopped read is kept as the file's failure.
    EXPECT_FALSE(ThumbnailCache::Shared().Find(JobOf(slow, 0).key).has_value());
    // The end: the destructor ends the slow read's helper, not waits for it.
    worker->Submit({JobOf(slow, 2)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point ending = Clock::now();
    worker.reset();
    EXPECT_LT(Clock::now() - ending, std::chrono::milliseconds(1000));
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ThumbnailStop, AFailedThumbnailIsTriedAgainWhenAskedForAgain) {
    // Without the helper nothing reads: the item fails.
    platform::SetPictureHelperPath((dir / "gone" / "marrowby3-picture").string());
    FShellThumbnailCtrl ctrl;
    ctrl.resize(320, 200);
    ctrl.show();
    ctrl.SetExtensionFilter({".png"});
    fs::remove(dir / "slow.png");
    ctrl.ShowFolder(platform::ToSystemPath(dir.string()));
    ASSERT_EQ(ctrl.count(), 1);
    ASSERT_TRUE(ctrl.WaitForThumbnails());
    ASSERT_EQ(ctrl.ItemThumbState(0), ThumbState::Failed);
    EXPECT_EQ(ThumbnailCache::Shared().Size(), 0u);
    // A failure asks for no drawing that would try it again by itself.
    QApplication::processEvents();
    EXPECT_EQ(ctrl.PendingThumbnails(), 0);
    // With the helper back, the next request of the items in view reads it.
    platform::SetPictureHelperPath({});
    ASSERT_TRUE(ctrl.WaitForThumbnails());
    EXPECT_EQ(ctrl.ItemThumbState(0), ThumbState::Shown);
    const QImage grab = ctrl.viewport()->grab().toImage();
    grab.save(QString::fromStdString((fs::temp_directory_path() / "thumbnail_tried_again.png").string()));
    const QRect cell = ctrl.visualItemRect(ctrl.item(0));
    EXPECT_EQ(grab.pixelColor(cell.left() + cell.width() / 2, cell.top() + 2 + 40), QColor(30, 30, 200));
}

}  // namespace thumbnail_stop_test

// The application host's memory warnings and error boxes: plain boxes with
// the program's caption and the texts with their numbers, nothing for
// unknown types, and a warning raised on a worker thread shown later on the
// user-interface thread without holding the worker.
#include "app/frame/qhx_global_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <string>
#include <thread>
#include <vector>

namespace qhx_global_env_test {

struct Box {
    std::string title;
    std::string text;
    QMessageBox::Icon icon;
};

// Answers every box that comes up, keeping what it showed.
class BoxCloser {
public:
    BoxCloser() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon()});
                box->accept();
            }
        });
        timer_.start();
    }
    std::vector<Box> boxes;

private:
    QTimer timer_;
};

void RunEventLoopUntil(const BoxCloser& closer, std::size_t boxes) {
    QElapsedTimer clock;
    clock.start();
    while (closer.boxes.size() < boxes && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Warnings wait for the event loop (they come from inside an edit); several
// of one kind before it show as one box with the latest numbers.
TEST(QHXGlobalEnv, MemoryWarningsArePlainBoxesWithTheirNumbers) {
    QHXGlobalEnv host;
    BoxCloser closer;
    host.MemoryWarning(0, 0, 0);
    host.MemoryWarning(1, 1, 3);
    host.MemoryWarning(1, 2, 3);
    host.MemoryWarning(2, 0, 0);
    host.MemoryWarning(3, 0, 0);   // unknown: nothing
    host.MemoryWarning(-1, 0, 0);  // unknown: nothing
    EXPECT_TRUE(closer.boxes.empty());
    RunEventLoopUntil(closer, 3);
    host.ErrorBox("Disk full");  // an error box shows at once
    ASSERT_EQ(closer.boxes.size(), 4u);
    EXPECT_EQ(closer.boxes[0].text, "作業用メモリが不足しています。");
    EXPECT_EQ(closer.boxes[1].text, "メモリ不足です。必要なデータを保護し終了して下さい。警告レベル=2 / 3");
    EXPECT_EQ(closer.boxes[2].text, "メモリが極端に不足しています。ただちに終了して下さい。");
    EXPECT_EQ(closer.boxes[3].text, "Disk full");
    for (const Box& box : closer.boxes) {
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.title, "マロウビー");
    }
}

TEST(QHXGlobalEnv, WarningFromAWorkerThreadIsShownOnTheInterfaceThread) {
    QHXGlobalEnv host;
    BoxCloser closer;
    std::thread worker([&host] { host.MemoryWarning(1, 5, 9); });
    worker.join();  // the worker did not wait for the box
    EXPECT_TRUE(closer.boxes.empty());
    RunEventLoopUntil(closer, 1);
    ASSERT_EQ(closer.boxes.size(), 1u);
    EXPECT_EQ(closer.boxes[0].text, "メモリ不足です。必要なデータを保護し終了して下さい。警告レベル=5 / 9");
}

}  // namespace qhx_global_env_test

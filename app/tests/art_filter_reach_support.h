#pragma once
// The window-test base of the art filters: a CD label of a shipped sheet
// whose background is a picture loaded with File > load background, read
// back on a grid, and a filter item run through its dialog with a preview,
// Cancel, OK as one undo step and a reopening.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_dialogs.h"
#include "files/file_select_frame.h"
#include "files/testing/file_select_clicks.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

namespace art_filter_reach {

namespace fs = std::filesystem;
using namespace app_testing;
using files_testing::Click;
using files_testing::ClickItem;

// The ceiling of a whole filter run: a high-precision run over the label
// takes several seconds in the sanitizer build, and many times that on a
// busy machine.
inline constexpr int kFilterRunMs = 120000;

// Polls the event loop until done() or two minutes: a busy machine may take
// many times what a quiet one does, and only a failing wait spends it all.
inline bool WaitFor(const std::function<bool()>& done, int ms = kFilterRunMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Gives the widget the keyboard focus as a user's click would: its window
// active first, since a busy machine activates a new dialog late and a
// window that is not active sends no focus-out (the edits clamp on it).
inline bool FocusForTyping(QWidget* widget) {
    QWidget* window = widget->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 20000)) return false;
    widget->setFocus(Qt::OtherFocusReason);
    return WaitFor([widget] { return widget->hasFocus(); });
}

// Drags the slider's thumb from where it is to the value with real mouse
// events.
inline void DragSlider(FCustomSimpleSlider& slider, int value) {
    const FCustomSimpleSlider::Layout layout = slider.ComputeLayout();
    const int y = (layout.inner.top + layout.inner.bottom) / 2;
    const QPoint from(slider.ValueToPos(layout, slider.value[0]), y);
    const QPoint to(slider.ValueToPos(layout, value), y);
    QTest::mousePress(&slider, Qt::LeftButton, {}, from);
    QTest::mouseMove(&slider, (from + to) / 2);
    QTest::mouseMove(&slider, to);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, to);
}

// The picture of the background: gradients, a black and white frame of
// hard edges, small bright points and a transparent corner.
inline QImage TestPicture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, 160 - x * 100 / w, 255));
    QPainter painter(&image);
    painter.fillRect(w / 8, h / 8, w / 4, h / 16, Qt::black);
    painter.fillRect(w / 8, h / 8 + h / 16, w / 4, h / 16, Qt::white);
    for (int y = 20; y < h; y += 37)
        for (int x = 20; x < w; x += 41) painter.fillRect(x, y, 2, 2, QColor(255, 255, 240));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(w * 3 / 4, h * 3 / 4, w / 4, h / 4, Qt::transparent);
    return image;
}

class ArtFiltersReach : public ShellTest {
protected:
    void StartLabel() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        W = label->tree->width;
        H = label->tree->height;
        fs::create_directories(Root() / "Back/Photo/Test");
        app->BackFolder = Sys(Root() / "Back") + "\\";
        ASSERT_TRUE(TestPicture(W, H).save(QString::fromStdString((Root() / "Back/Photo/Test/pic.png").string()), "PNG"));
        Frame().runFileLabelDialog = [](QWidget& w) {
            auto& dialog = dynamic_cast<file_select::CFileSelectDlg1&>(w);
            dialog.show();
            QApplication::processEvents();
            ClickItem(dialog.Frame(), 0);
            Click<QPushButton>(dialog, file_select::kNextPage);
            dialog.findChild<QComboBox*>(QString::number(file_select::kRepetition))->setCurrentIndex(0);
            auto* fit = dialog.findChild<QAbstractButton*>(QString::number(file_select::kJustFit));
            if (fit) QTest::mouseClick(fit, Qt::LeftButton, {}, fit->rect().center());
            Click<QPushButton>(dialog, 1);
            return dialog.result() == QDialog::Accepted;
        };
        ASSERT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
        label->undo.Clear();
        Frame().UpdateCommandUi();
        out = fs::path(APP_TEST_OUTPUT_DIR) / grabFolder;
        fs::create_directories(out);
    }
    VQ::FBitmap* Background() { return label->tree->GetChild(0); }
    // The background's colours and mask on a grid of every third pixel.
    std::vector<std::uint16_t> Bytes() {
        std::vector<std::uint16_t> bytes;
        VQ::FBitmap* layer = Background();
        VQ::ChannelValues v;
        for (int y = 0; y < H; y += 3)
            for (int x = 0; x < W; x += 3) {
                layer->GetPixelRaw({x, y}, v);
                bytes.insert(bytes.end(), v.values, v.values + v.count);
                if (layer->mask) bytes.push_back(layer->GetMaskValue({x, y}));
            }
        return bytes;
    }
    bool Idle() { return !Frame().Document().busy && !Frame().View()->WorkerFilterRunning(); }
    void SaveGrab(const QImage& image, const std::string& name) {
        EXPECT_TRUE(image.save(QString::fromStdString((out / (name + ".png")).string())));
    }
    void SaveView(const std::string& name) {
        Render();
        SaveGrab(GrabView(), name);
    }

    // Runs the filter's item with its dialog three times: a dragged slider
    // previews and Cancel gives the label back; then OK keeps one step that
    // undoes and redoes; then reopening shows the stored value.
    template <class Dlg>
    void PreviewCancelOkReopen(int id, const std::string& name, const std::function<void(Dlg&)>& setUp,
                               const std::function<FCustomSimpleSlider&(Dlg&)>& slider, int value,
                               const std::function<QCheckBox&(Dlg&)>& previewBox,
                               const std::function<QString(Dlg&)>& shown) {
        DriveCancelOkReopen<Dlg>(
            id, name, setUp, [&](Dlg& dialog) { DragSlider(slider(dialog), value); }, previewBox, shown);
    }

    // The same for any change: setUp(dialog) before the preview is switched
    // on, drive(dialog) after it (real mouse events on the dialog's control);
    // the preview counts once settled(dialog) holds as well.
    template <class Dlg>
    void DriveCancelOkReopen(int id, const std::string& name, const std::function<void(Dlg&)>& setUp,
                             const std::function<void(Dlg&)>& drive,
                             const std::function<QCheckBox&(Dlg&)>& previewBox,
                             const std::function<QString(Dlg&)>& shown,
                             const std::function<bool(Dlg&)>& settled = {}) {
        SCOPED_TRACE(name);
        Frame().UpdateCommandUi();
        ASSERT_TRUE(Frame().IsCommandEnabled(id));
        ASSERT_TRUE(Frame().Action(id)->isEnabled());
        const std::vector<std::uint16_t> before = Bytes();
        const int steps = label->undo.UndoCount();
        bool previewed = false;
        WhenModal<Dlg>([&](Dlg& dialog) {
            if (setUp) setUp(dialog);
            QCheckBox& box = previewBox(dialog);
            QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(4, box.height() / 2));
            EXPECT_TRUE(box.isChecked());
            drive(dialog);
            previewed = WaitFor([&] { return (!settled || settled(dialog)) && Idle() && Bytes() != before; },
                                kFilterRunMs);
            SaveGrab(dialog.grab().toImage(), name + "_dialog");
            SaveView(name + "_preview");
            Click<QPushButton>(dialog, 2);
        });
        Frame().Action(id)->trigger();
        EXPECT_TRUE(previewed);
        ASSERT_TRUE(WaitFor([&] { return Idle(); }, kFilterRunMs));
        EXPECT_TRUE(Bytes() == before);
        EXPECT_EQ(label->undo.UndoCount(), steps);

        QString stored;
        WhenModal<Dlg>([&](Dlg& dialog) {
            if (setUp) setUp(dialog);
            drive(dialog);
            stored = shown(dialog);
            Click<QPushButton>(dialog, 1);
        });
        Frame().Action(id)->trigger();
        ASSERT_TRUE(WaitFor([&] { return Idle(); }, kFilterRunMs));
        ASSERT_EQ(label->undo.UndoCount(), steps + 1);
        const std::vector<std::uint16_t> after = Bytes();
        EXPECT_TRUE(after != before);
        SaveView(name + "_after");
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        EXPECT_TRUE(Bytes() == before);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
        EXPECT_TRUE(Bytes() == after);

        WhenModal<Dlg>([&](Dlg& dialog) {
            EXPECT_EQ(shown(dialog), stored);
            EXPECT_FALSE(previewBox(dialog).isChecked());  // the preview starts off
            Click<QPushButton>(dialog, 2);
        });
        Frame().Action(id)->trigger();
        ASSERT_TRUE(WaitFor([&] { return Idle(); }, kFilterRunMs));
        EXPECT_TRUE(Bytes() == after);
        EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    }

    // Where the grabs go, under the build tree.
    std::string grabFolder = "art_filters";
    // A run started from a dialog's OK that goes on with the status bar's
    // progress: the progress shows, ends with the run, and the run is one
    // undo step; the view is saved as grab.
    void ExpectProgressShownAndEnded(const std::string& grab) {
        bool shown = false;
        ASSERT_TRUE(WaitFor([&] {
            shown |= Frame().StatusBar()->ProgressShown() && Frame().StatusBar()->ProgressPosition() > 0;
            return shown || Idle();
        }));
        EXPECT_TRUE(shown);
        ASSERT_TRUE(WaitFor([&] { return Idle(); }, kFilterRunMs));
        EXPECT_FALSE(Frame().StatusBar()->ProgressShown());
        EXPECT_EQ(label->undo.UndoCount(), 1);
        SaveView(grab);
    }

    CLabelBitmap* label = nullptr;
    int W = 0, H = 0;
    fs::path out;
};

template <class W>
W& Child(QWidget& dialog, int id) {
    W* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return *w;
}

}  // namespace art_filter_reach

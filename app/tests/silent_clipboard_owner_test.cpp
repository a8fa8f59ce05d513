// Another program holds the X clipboard and does not answer, as a hung
// program does: Edit > Paste waits once, about two seconds, and says that
// the program holding the clipboard does not answer; from then on until the
// clipboard changes nothing waits on it, the menu's and the idle pass's
// checks least of all. Run in a child process on an X server of its own.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "app/tests/x_server_support.h"
#include "dialogs/styled_char_edit.h"
#include "platform/host_clipboard.h"
#include "platform/picture_process.h"
#include "platform/platform_texts.h"

namespace silent_clipboard_owner_test {

using namespace app_testing;

const char* kSilentOwnerChild = "MARROWBY_SILENT_CLIPBOARD_X11_CHILD";

// Seconds a call takes.
double Seconds(const std::function<void()>& call) {
    QElapsedTimer clock;
    clock.start();
    call();
    return clock.nsecsElapsed() / 1e9;
}

// Starts a stand-in other program and waits until it says `word` (it owns
// the clipboard then).
::testing::AssertionResult StartOwner(QProcess& owner, const char* program, const QStringList& args,
                                      const char* word) {
    owner.start(QString::fromLatin1(program), args);
    if (!owner.waitForStarted(10000)) return ::testing::AssertionFailure() << program << " did not start";
    QByteArray said;
    QDeadlineTimer deadline(30000);
    const QByteArray line = QByteArray(word) + "\n";
    while (!said.contains(line) && owner.state() == QProcess::Running && !deadline.hasExpired()) {
        owner.waitForReadyRead(100);
        said += owner.readAllStandardOutput();
    }
    if (said.contains(line)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << program << ": " << said.toStdString()
                                         << owner.readAllStandardError().toStdString();
}

// The window's own waiter; once a wait begins, Esc is pressed (in the
// queue, as a key pressed meanwhile) and the cursor of that moment noted.
class EscOnWaitBegin : public platform::PictureWaiter {
public:
    explicit EscOnWaitBegin(QWidget& frame) : frame_(frame), inner_(platform::ThreadPictureWaiter()) {}
    void Begin() override {
        inner_->Begin();
        if (pressed) return;
        pressed = true;
        waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &frame_;
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    }
    void End() override { inner_->End(); }
    bool Stop() override { return inner_->Stop(); }
    bool pressed = false;
    bool waitCursor = false;

private:
    QWidget& frame_;
    platform::PictureWaiter* inner_;
};

class SilentClipboardOwner : public ShellTest {
protected:
    void Open() {
        ASSERT_TRUE(StartOnPlatform(platform));
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Render();
    }
    int Steps() { return Frame().CurrentLabelRecord()->undo.UndoCount(); }
    struct Paste {
        bool enabled = false;
        bool taken = false;
        std::vector<std::string> boxes;
        double seconds = 0;
    };
    Paste PasteIn(int mode) {
        Frame().SetEditMode(mode);
        Render();
        platform.boxes.clear();
        const int before = Steps();
        Paste p;
        p.seconds = Seconds([&] { p.enabled = MenuItem(cmd::kEditPaste); });
        p.taken = Steps() > before;
        for (const std::string& b : platform.boxes) p.boxes.push_back(Utf8(b));
        return p;
    }
    // The window's checks: the menus' update, the paste's own check and
    // the idle passes; each returns at once, whatever holds the clipboard.
    void ExpectChecksWaitOnNothing(const char* when) {
        bool pasteOn = false;
        const double menu = Seconds([&] { Frame().UpdateCommandUi(); });
        const double check = Seconds([&] { pasteOn = Frame().IsCommandEnabled(cmd::kEditPaste); });
        const double idle = Seconds([&] {
            app->OnIdle(0);
            app->OnIdle(1);
            app->OnIdle(100);
        });
        // The text dialog's box: its context menu's paste check (an empty
        // box enables nothing else).
        CEditTextChip box;
        bool textPasteOn = false;
        const double textMenu = Seconds([&] {
            std::unique_ptr<QMenu> menuOfBox(box.BuildContextMenu());
            for (QAction* action : menuOfBox->actions()) textPasteOn |= action->isEnabled();
        });
        std::printf("  %s: menu update %.4f s, paste check %.4f s, idle passes %.4f s, text box menu %.4f s\n", when,
                    menu, check, idle, textMenu);
        EXPECT_LT(menu, 0.5) << when;
        EXPECT_LT(check, 0.5) << when;
        EXPECT_LT(idle, 0.5) << when;
        EXPECT_LT(textMenu, 0.5) << when;
        EXPECT_TRUE(textPasteOn) << when;
        // Enabled, so that a paste can tell why it takes nothing.
        EXPECT_TRUE(pasteOn) << when;
    }

    QuietPlatformHost platform;
};

TEST_F(SilentClipboardOwner, PasteSaysTheOwnerDoesNotAnswerUnderXChild) {
    if (!std::getenv(kSilentOwnerChild)) GTEST_SKIP() << "run under an X server by SilentClipboardOwnerUnderX";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Open();
    const std::string silent = Utf8(VQ::Texts::ClipboardOwnerSilent);
    // Silent on everything, then silent on the picture only (its types told).
    for (const char* way : {"", "types"}) {
        SCOPED_TRACE(way);
        std::printf("owner silent on %s\n", *way ? "the picture" : "every question");
        QProcess owner;
        ASSERT_TRUE(StartOwner(owner, APP_TEST_SILENT_CLIPBOARD_OWNER,
                               *way ? QStringList{QString::fromLatin1(way)} : QStringList{}, "silent"));
        ExpectChecksWaitOnNothing("the owner just came");
        const Paste first = PasteIn(mode::kBackground);
        std::printf("  first paste: %.3f s\n", first.seconds);
        EXPECT_TRUE(first.enabled);
        EXPECT_FALSE(first.taken);
        EXPECT_LT(first.seconds, 3.0);
        ASSERT_EQ(first.boxes.size(), 1u);
        EXPECT_EQ(first.boxes.front(), silent);
        ExpectChecksWaitOnNothing("after the paste");
        // Remembered: the next pastes, in any layer, say it at once.
        for (int layer : {mode::kBackground, mode::kFrame, mode::kShape}) {
            const Paste again = PasteIn(layer);
            std::printf("  paste again in mode %d: %.3f s\n", layer, again.seconds);
            EXPECT_TRUE(again.enabled) << layer;
            EXPECT_FALSE(again.taken) << layer;
            EXPECT_LT(again.seconds, 0.5) << layer;
            ASSERT_EQ(again.boxes.size(), 1u) << layer;
            EXPECT_EQ(again.boxes.front(), silent);
        }
        ExpectChecksWaitOnNothing("after the pastes");
        EndProcess(owner);
    }
    // An owner that sends its picture a byte every 200 ms for ever: Esc
    // ends the wait at once, nothing is pasted and no box is shown; the next
    // paste of that content says it does not answer.
    {
        QProcess slow;
        ASSERT_TRUE(StartOwner(slow, APP_TEST_SILENT_CLIPBOARD_OWNER, {QStringLiteral("dribble")}, "silent"));
        EscOnWaitBegin esc(Frame());
        Paste stopped;
        {
            platform::ScopedPictureWaiter scope(&esc);
            stopped = PasteIn(mode::kBackground);
        }
        std::printf("a slow owner's picture stopped at Esc: %.3f s\n", stopped.seconds);
        EXPECT_TRUE(esc.pressed);
        EXPECT_TRUE(esc.waitCursor);
        EXPECT_FALSE(stopped.taken);
        EXPECT_TRUE(stopped.boxes.empty()) << stopped.boxes.front();
        EXPECT_LT(stopped.seconds, 3.0);
        const Paste again = PasteIn(mode::kBackground);
        EXPECT_FALSE(again.taken);
        EXPECT_LT(again.seconds, 0.5);
        ASSERT_EQ(again.boxes.size(), 1u);
        EXPECT_EQ(again.boxes.front(), silent);
        EndProcess(slow);
    }
    // Programs that answer are asked afresh at each change: a text in
    // UTF-8, and bytes longer than one X request, which come in pieces.
    {
        const std::filesystem::path file = DocsDir() / "text.txt";
        std::ofstream(file, std::ios::binary) << "ラベル 12 \xC3\xA9";  // e acute: not in CP932
        QProcess text;
        ASSERT_TRUE(StartOwner(text, APP_TEST_CLIPBOARD_OFFER,
                               {QString::fromStdString(file.string()), QStringLiteral("text/plain")}, "offered"));
        EXPECT_TRUE(platform.IsClipboardText());
        std::unique_ptr<char[]> got(platform.GetClipboardText(&Frame()));
        ASSERT_TRUE(got);
        EXPECT_EQ(Utf8(got.get()), "ラベル 12 ?");
        EndProcess(text);
    }
    {
        std::string noise(std::size_t{20} << 20, '\0');
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
        const std::filesystem::path file = DocsDir() / "long.png";
        std::ofstream(file, std::ios::binary) << noise;
        QProcess longer;
        ASSERT_TRUE(StartOwner(longer, APP_TEST_CLIPBOARD_OFFER,
                               {QString::fromStdString(file.string()), QStringLiteral("image/png")}, "offered"));
        std::optional<platform::OfferedPicture> offered;
        const double seconds = Seconds([&] { offered = platform::HostClipboard::Instance().GetOfferedPicture(); });
        std::printf("20 MB from another program: %.3f s\n", seconds);
        ASSERT_TRUE(offered);
        EXPECT_EQ(offered->mime, "image/png");
        EXPECT_FALSE(offered->tooLarge);
        EXPECT_TRUE(offered->bytes.size() == noise.size() &&
                    std::equal(noise.begin(), noise.end(), offered->bytes.begin(), [](char a, std::uint8_t b) {
                        return static_cast<std::uint8_t>(a) == b;
                    }));
        EndProcess(longer);
        // Offered again, to a reader that takes at most 1 MB: stopped there.
        ASSERT_TRUE(StartOwner(longer, APP_TEST_CLIPBOARD_OFFER,
                               {QString::fromStdString(file.string()), QStringLiteral("image/png")}, "offered"));
        offered = platform::HostClipboard::Instance().GetOfferedPicture(std::size_t{1} << 20);
        ASSERT_TRUE(offered);
        EXPECT_TRUE(offered->tooLarge);
        EXPECT_TRUE(offered->bytes.empty());
        EndProcess(longer);
    }
    // The clipboard changes hands: a program that answers is asked afresh
    // and its picture pasted.
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(30, 140, 220));
    const std::filesystem::path file = DocsDir() / "answered.png";
    ASSERT_TRUE(photo.save(QString::fromStdString(file.string()), "PNG"));
    QProcess answering;
    ASSERT_TRUE(StartOwner(answering, APP_TEST_CLIPBOARD_OFFER,
                           {QString::fromStdString(file.string()), QStringLiteral("image/png")}, "offered"));
    const Paste taken = PasteIn(mode::kBackground);
    std::printf("an answering owner's picture: %s in %.3f s\n", taken.taken ? "pasted" : "not pasted", taken.seconds);
    EXPECT_TRUE(taken.taken);
    EXPECT_TRUE(taken.boxes.empty()) << taken.boxes.front();
    EXPECT_LT(taken.seconds, 10.0);
    EndProcess(answering);
}

TEST(SilentClipboardOwnerUnderX, PasteReturnsWithinThreeSecondsAndSaysSo) {
    if (std::getenv(kSilentOwnerChild)) GTEST_SKIP() << "the child pastes";
    const XServerRound round =
        RunTestOnOwnXServer(kSilentOwnerChild, "SilentClipboardOwner.PasteSaysTheOwnerDoesNotAnswerUnderXChild", 300000);
    if (!round.skipped.empty()) GTEST_SKIP() << round.skipped;
    ASSERT_TRUE(round.child.finished) << round.child.output.toStdString();
    EXPECT_TRUE(round.child.Passed()) << round.child.output.toStdString();
}

}  // namespace silent_clipboard_owner_test

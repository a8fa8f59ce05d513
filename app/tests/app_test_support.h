#pragma once
// Shared by the shell's tests (see app_test_support_test.cpp).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/label_maker_app.h"
#include "document/sheet_records.h"
#include "engine/testing/recording_host.h"
#include "platform/w_global_env.h"
#include "platform/win_path.h"
#include "ui/testing/test_scoped_timer.h"

class LFBaseData;
namespace VQ::FStroke {
class Bitmap;
}

namespace app_testing {

std::string Utf8(const std::string& cp932);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// Records every message (as UTF-8) and answers as told.
class RecordingPrompts : public CLabelMakerApp::Prompts {
public:
    void Message(const char* text) override { messages.push_back(Utf8(text)); }
    void ErrorMessage(const char* text) override { errors.push_back(Utf8(text)); }
    Answer YesNoCancel(const char* text) override {
        questions.push_back(Utf8(text));
        return yesNoCancel;
    }
    bool OkCancel(const char* text) override {
        questions.push_back(Utf8(text));
        return okCancel;
    }
    bool ChooseSaveFile(const char* title, const std::string& folder, const std::string& fileName,
                        std::string& chosen) override {
        saveDialogs.push_back({Utf8(title), Utf8(folder), Utf8(fileName)});
        if (saveAnswer.empty()) return false;
        chosen = saveAnswer;
        return true;
    }
    // Answers openAnswer (its folder becomes the folder), or with
    // realOpenDialog runs the program's own dialog.
    bool ChooseOpenFile(std::string& folder, std::string& chosen) override {
        openFolders.push_back(folder);
        if (realOpenDialog) return CLabelMakerApp::Prompts::ChooseOpenFile(folder, chosen);
        if (openAnswer.empty()) return false;
        chosen = openAnswer;
        folder = std::string(platform::FolderPart(chosen)) + "\\";
        return true;
    }

    struct SaveDialog {
        std::string title, folder, fileName;
    };
    std::vector<std::string> messages, errors, questions, openFolders;
    std::vector<SaveDialog> saveDialogs;
    Answer yesNoCancel = Answer::No;
    bool okCancel = true;
    std::string saveAnswer;  // system path; empty cancels
    std::string openAnswer;
    bool realOpenDialog = false;
};

// The platform's host (its real clipboard, keys and fonts) with its boxes
// noted instead of shown.
class QuietPlatformHost : public VQ::WGlobalEnv {
public:
    void ErrorBox(const char* text) override { boxes.emplace_back(text ? text : ""); }
    int InfoBox(const char* text) override {
        boxes.emplace_back(text ? text : "");
        return 0;
    }
    std::vector<std::string> boxes;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the application with the arguments (system paths).
    bool Start(const std::vector<std::string>& args = {});
    // The same on the platform's host in place of the recording one.
    bool StartOnPlatform(VQ::WGlobalEnv& platform);
    // Started, on a new document of the last sheet, in a shown 900 x 700 window.
    bool StartOnLastSheet();
    // The first label's background layer filled with one colour: a design to print.
    void FillFirstLabel(std::uint16_t r, std::uint16_t g, std::uint16_t b);
    // Insert > picture on the file (a real path), its dialogs confirmed;
    // false when the command did not run.
    bool InsertPictureFile(const std::filesystem::path& file);
    // An item of the window's menus as a menu runs it: enabled by the
    // window's own update, then triggered; what it queued runs too. False
    // when the item is missing or disabled.
    bool MenuItem(int id);
    // The picture objects of the current label's shape layer.
    std::vector<VQ::FStroke::Bitmap*> LabelPictures();
    // The label load and template dialogs answered with their first file,
    // confirmed.
    void PickFirstLabelFile();
    // The template dialog answered with its first design, confirmed; with
    // *exclude set, the label's own texts are kept.
    void PickFirstTemplate(const bool* exclude = nullptr);
    // A design of w x h, its background of one colour and its first title
    // given, written under Root() as a template (".vla") or a label file.
    void WriteDesign(const std::string& relative, int w, int h, std::uint16_t r, std::uint16_t g, std::uint16_t b,
                     const char* title);
    void Stop();
    CMainFrame& Frame();
    // Lets the timers draw, then draws what is left.
    void Render();
    // A mouse event at a point of the label view's viewport: the left button
    // pressed or released, no button for a move.
    void ViewMouse(QEvent::Type type, QPoint at, Qt::MouseButtons held,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The viewport point of a fraction of the current label, rounded.
    QPoint LabelAt(float fx, float fy);
    // A left-button gesture from one fraction of the label to another in the
    // given number of moves, and a click at a fraction.
    void ViewStroke(float x0, float y0, float x1, float y1, int moves = 8);
    void ViewClick(float fx, float fy);
    // A new text typed into the text tool's dialog at a fraction of the label.
    void NewTextAt(const char* text, float fx, float fy);
    // The select tool's band from corner to corner, picking every unit.
    void BandPickAll();
    QImage GrabView();
    // A file dropped on the main window as the desktop drops it (drag enter,
    // then drop), then drawn.
    void DropOnWindow(const std::filesystem::path& file);
    // The open sheet as the writer gives it: its second write (the first
    // settles a flag of the trees that later writes keep).
    std::vector<std::uint8_t> SheetBytes();
    std::vector<std::string> HostBoxes() const;
    // The status bar's prompt once the pointer rests on the command's menu
    // entry (UTF-8); fails the test for a command without one.
    std::string MenuHoverPrompt(int command);
    // The first sheet of the category in the program folder's catalogue
    // (with a section name, that sheet), or null.
    std::unique_ptr<LFBaseData> ShippedSheet(int category, const char* section = nullptr);
    // Puts the sheet on the open document as the sheet dialog does, label 0
    // current.
    void PlaceSheet(const LFBaseData& sheet);

    // Copies the plug-in into the program's plug-in folder and closes that
    // folder and the program folder to others, as the loader wants.
    void InstallPlugin(const std::filesystem::path& plugin, const char* name);
    std::filesystem::path ProgramDir() const { return root_ / "program"; }
    std::filesystem::path DocsDir() const { return root_ / "docs"; }
    std::filesystem::path ConfigDir() const { return root_ / "config"; }
    std::filesystem::path Root() const { return root_; }
    static std::string Sys(const std::filesystem::path& p) { return platform::ToSystemPath(p.string()); }

    // Set in a test's constructor: the home of a first start, with no sheet
    // remembered (otherwise SetUp stores the built-in sheet as the last one).
    bool freshHome = false;
    std::unique_ptr<CLabelMakerApp> app;
    RecordingPrompts prompts;
    VQ::Testing::RecordingHost host;

private:
    std::filesystem::path root_;
};

// What WhenModal does with a message box that comes before the dialog.
enum class BoxesOnTheWay { AnswerNo, Fail };

// Runs the action once the modal dialog of type D is up (within thirty
// seconds). A message box on the way is answered No (its text noted in
// answered when given) or counts as a failure; anything else that turns up
// modal, or nothing at all, fails the test and is closed so that it ends.
// The watch ends with the test (ShellTest::TearDown), so the action may
// capture the test's locals.
template <class D>
void WhenModal(std::function<void(D&)> action, BoxesOnTheWay boxes = BoxesOnTheWay::AnswerNo,
               std::vector<std::string>* answered = nullptr) {
    QTimer* timer = ui_testing::TestScopedTimer();
    timer->setInterval(10);
    const QDeadlineTimer deadline(30000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, boxes, answered, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        bool done = false;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (auto* dialog = dynamic_cast<D*>(modal)) {
            timer->stop();
            action(*dialog);
            done = true;
        } else if (box && boxes == BoxesOnTheWay::AnswerNo) {
            if (answered) answered->push_back(box->text().toStdString());
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->done(0);
        } else if ((modal && boxes == BoxesOnTheWay::Fail) || deadline.hasExpired()) {
            ADD_FAILURE() << "modal: " << (modal ? modal->metaObject()->className() : "none");
            if (auto* other = qobject_cast<QDialog*>(modal)) other->done(0);
            done = true;
        }
        if (done) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Hands the first popup menu that opens while it lives to the action, which
// closes it. A menu runs its own loop inside the event that opened it, so
// once that event is sent the answer is known; declare the watch after the
// locals its action writes, so that it goes first.
class PopupWatch {
public:
    explicit PopupWatch(std::function<void(QMenu&)> action) {
        // Not before the popup is the focus window: the platform activates it
        // through a queued event, and one handled after the menu closed left
        // the closed menu as the active window, so the next key's shortcut
        // was lost (Shift+F10 after the Apps key on a busy machine).
        deadline_.setRemainingTime(10000);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, action] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            const QWindow* handle = menu->windowHandle();
            if (QGuiApplication::focusWindow() != handle && !deadline_.hasExpired()) return;
            timer_.stop();
            seen_ = true;
            action(*menu);
            if (menu->isVisible()) menu->close();
        });
        timer_.start();
    }
    bool Seen() const { return seen_; }

private:
    QTimer timer_;
    QDeadlineTimer deadline_;
    bool seen_ = false;
};

// A rectangular label area of a free sheet, in millimetres (the sheet owns it
// once added).
inline LabelRect* RectArea(float x, float y, float w, float h) {
    auto* r = new LabelRect;
    r->shape = kShapeRect;
    r->shapeIndex = 1;
    r->x = x;
    r->y = y;
    r->width = w;
    r->height = h;
    return r;
}

}  // namespace app_testing

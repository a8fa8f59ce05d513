// What the shell's tests share: one QApplication on the offscreen platform,
// temporary program, data, documents and settings folders with the shipped
// data files, recording prompts and a recording engine host.
#include "app/tests/app_test_support.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/commands/insert_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "dialogs/text_edit_dlg.h"
#include "document/label_files.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/safe_save.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "files/file_select_dialogs.h"
#include "files/template_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "files/insert_image_dialog.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "platform/cp932.h"
#include "sheets/placed_sheet.h"
#include "sheets/sheet_catalogue.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/qt_text.h"

namespace app_testing {
namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Another test file's environment may have made it first.
        if (QCoreApplication::instance()) return;
        // The offscreen platform is set only when the variable is unset, so a platform chosen by
        // whoever runs the tests still wins.
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // argc and argv are static because QApplication keeps referring to them for as long as it
        // lives, so they must outlive this function.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    // Deletes only the application this environment made; when another environment made it first,
    // app_ is null and the delete does nothing.
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// Registered during static initialisation, so the application exists before the first test. Google
// Test takes ownership of the environment object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

std::string Utf8(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

void ShellTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per process and test: for process 4242 running ShellTest.Opens, it is the
    // temporary folder's app_test_4242_ShellTest_Opens. Removing it first clears anything a
    // crashed run of the same name left behind.
    root_ = std::filesystem::temp_directory_path() /
            ("app_test_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(root_);
    // create_directories also makes each parent, so "program" exists before its Env and Sheet
    // folders.
    for (const char* dir : {"program/Env", "program/Sheet", "data", "docs", "config"})
        std::filesystem::create_directories(root_ / dir);
    // The shipped data files (the tests run in app/).
    for (const auto& entry : std::filesystem::directory_iterator("../resources/Env"))
        std::filesystem::copy_file(entry.path(), ProgramDir() / "Env" / entry.path().filename());
    // copy_file fails on an existing target, which cannot happen here because the folder was just
    // emptied.
    for (const auto& entry : std::filesystem::directory_iterator("../resources/Sheet"))
        std::filesystem::copy_file(entry.path(), ProgramDir() / "Sheet" / entry.path().filename());
    ::setenv("MARROWBY3_PROGRAM_DIR", ProgramDir().c_str(), 1);
    ::setenv("MARROWBY3_DATA_DIR", (root_ / "data").c_str(), 1);
    ::setenv("MARROWBY3_DOCUMENTS_DIR", DocsDir().c_str(), 1);
    ::setenv("MARROWBY3_CONFIG_DIR", ConfigDir().c_str(), 1);
    // Set here and again in TearDown, so a capacity that one test changes never reaches the next.
    SetSaveCapacityForTesting(-1);
    // The shell's tests start from a home where a sheet was chosen before:
    // the built-in sheet, remembered under a section name so that the last
    // sheet command keeps it (a nameless sheet would make it take the
    // catalogue's first).
    if (!freshHome) {
        CLabelFormData remembered;
        // Both the sheet and its placed copy get the same section name.
        remembered.sheet->sectionName.Assign("BUILTIN");
        remembered.placedSheet->sectionName.Assign("BUILTIN");
    }
}

void ShellTest::TearDown() {
    // The WhenModal and other scoped timers end first, so none can fire into the stopped
    // application or into locals of the finished test.
    ui_testing::EndTestScopedTimers();
    Stop();
    SetSaveCapacityForTesting(-1);
    VQ::VQGlobal::Init(nullptr, 0);
    // The folders go only after the application has been stopped.
    std::filesystem::remove_all(root_);
}

// A running application is stopped first, so calling Start again replaces it. prompts and host are
// members and outlive each application they serve.
bool ShellTest::Start(const std::vector<std::string>& args) {
    Stop();
    app = std::make_unique<CLabelMakerApp>();
    app->SetPrompts(&prompts);
    app->testHost = &host;
    return app->InitInstance(args);
}

bool ShellTest::StartOnLastSheet() {
    // The window is sized and shown only when both the start and the last-sheet command succeed.
    if (!Start() || !Frame().RunCommand(cmd::kFileNewLastSheet)) return false;
    Frame().resize(900, 700);
    Frame().show();
    return true;
}

void ShellTest::FillFirstLabel(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    VQ::FBitmap* tree = Frame().LabelSheet()->GetLabel(0)->tree;
    VQ::ChannelValues colour;
    colour.count = 3;
    colour.values[0] = r, colour.values[1] = g, colour.values[2] = b;
    // Fills every row, from 0 to height minus 1, across the full width of child 0.
    for (int y = 0; y < tree->height; ++y) tree->GetChild(0)->FillRow({0, y}, tree->width, colour, true);
}

// Differs from Start only in the host it hands over and in passing no arguments.
bool ShellTest::StartOnPlatform(VQ::WGlobalEnv& platform) {
    Stop();
    app = std::make_unique<CLabelMakerApp>();
    app->SetPrompts(&prompts);
    app->testHost = &platform;
    return app->InitInstance({});
}

bool ShellTest::InsertPictureFile(const std::filesystem::path& file) {
    // Both hooks are set just for this command and cleared after it, so later commands meet the
    // real dialogs again.
    Frame().insertPictureFileRun = [file](std::string& chosen) {
        chosen = Sys(file);
        return true;
    };
    Frame().insertPictureRun = [](CFileSelectDlg& dialog) {
        dialog.show();
        dialog.accept();
        return true;
    };
    const bool ran = Frame().RunCommand(cmd::kInsertPicture);
    Frame().insertPictureFileRun = nullptr;
    Frame().insertPictureRun = nullptr;
    // Drawn afterwards so that the inserted picture shows in a later grab.
    Render();
    return ran;
}

bool ShellTest::MenuItem(int id) {
    // The enabled state is refreshed from the current document first; a stale state could trigger
    // a command the menu would refuse.
    Frame().UpdateCommandUi();
    QAction* action = Frame().Action(id);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    Render();
    return true;
}

std::vector<VQ::FStroke::Bitmap*> ShellTest::LabelPictures() {
    std::vector<VQ::FStroke::Bitmap*> out;
    // Child 2 is walked through First and After, keeping only bitmap kinds; the pointers stay
    // owned by the tree.
    VQ::FStroke::Basis* shapes = VectorContent(Frame().CurrentLabelRecord()->tree->GetChild(2));
    for (VQ::FStroke::Base* b = shapes->First(); b; b = shapes->After(b))
        if (b->Kind() == VQ::FStroke::KindBitmap) out.push_back(static_cast<VQ::FStroke::Bitmap*>(b));
    return out;
}

void ShellTest::PickFirstLabelFile() {
    // Only installs the hook; it runs when a later command opens the label dialog. It clicks item
    // 0, then button 1, and reports whether the dialog ended accepted.
    Frame().runFileLabelDialog = [](QWidget& w) {
        auto& dialog = dynamic_cast<file_select::CFileSelectDlg4&>(w);
        dialog.show();
        files_testing::ClickItem(dialog.Frame(), 0);
        files_testing::Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
}

void ShellTest::PickFirstTemplate(const bool* exclude) {
    // exclude is read when the dialog runs, not now, so the bool it points to must live until then
    // and may still be changed before that.
    Frame().runFileLabelDialog = [exclude](QWidget& w) {
        auto& dialog = dynamic_cast<file_select::CFileTemplateDlg&>(w);
        dialog.show();
        // The shown dialog handles its pending events before Next is clicked.
        QApplication::processEvents();
        files_testing::Click<QPushButton>(dialog, file_select::kTemplateNext);
        files_testing::ClickItem(dialog.Frame(), 0);
        if (exclude && *exclude) files_testing::Click<QCheckBox>(dialog, file_select::kExcludeText);
        files_testing::Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
}

void ShellTest::WriteDesign(const std::string& relative, int w, int h, std::uint16_t r, std::uint16_t g,
                            std::uint16_t b, const char* title) {
    std::filesystem::create_directories((Root() / relative).parent_path());
    std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(w, h));
    VQ::ChannelValues colour;
    for (std::uint16_t value : {r, g, b}) colour.Add(value);
    tree->GetChild(0)->Fill(colour, false);
    CLabelInfoData texts;
    texts.title1.Assign(title);
    const std::string path = Sys(Root() / relative);
    // A name ending in ".vla" with at least one character before it makes a template, for example
    // "t/a.vla", whose size is 7. Any other name makes a label file. Each writer must return 1; a
    // failed ASSERT ends this helper.
    if (relative.size() > 4 && relative.substr(relative.size() - 4) == ".vla")
        ASSERT_EQ(WriteTemplateFile(path, tree.get(), &texts, nullptr, false), 1);
    else
        ASSERT_EQ(WriteLabelFile(path, tree.get(), &texts, nullptr), 1);
}

void ShellTest::Stop() {
    // Does nothing without an application; otherwise ExitInstance runs before the object is
    // destroyed.
    if (!app) return;
    app->ExitInstance();
    app.reset();
}

CMainFrame& ShellTest::Frame() { return *app->MainFrame(); }

void ShellTest::ViewMouse(QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
    QWidget* port = Frame().View()->viewport();
    // The changing button is left for a press or release and none for a move, while held carries
    // the buttons down. The global position is mapped from the viewport.
    QMouseEvent event(type, QPointF(at), port->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, modifiers);
    QApplication::sendEvent(port, &event);
}

QPoint ShellTest::LabelAt(float fx, float fy) {
    const CLabelBitmap* label = Frame().CurrentLabelRecord();
    const LabelViewLayout& layout = Frame().View()->Layout();
    const float lx = fx * static_cast<float>(label->tree->width), ly = fy * static_cast<float>(label->tree->height);
    // The half pixel aims at the centre of the label pixel. For example, with width 400, fx 0.5,
    // origin 10 and zoom 2: lx is 200, and 10 + 200.5 × 2 gives 411.
    return QPoint(static_cast<int>(std::lround(layout.OriginX() + (lx + 0.5) * layout.appliedZoom)),
                  static_cast<int>(std::lround(layout.OriginY() + (ly + 0.5) * layout.appliedZoom)));
}

void ShellTest::InstallPlugin(const std::filesystem::path& plugin, const char* name) {
    namespace fs = std::filesystem;
    fs::create_directories(ProgramDir() / "Plugin");
    fs::copy_file(plugin, ProgramDir() / "Plugin" / name);
    // Write access for group and others is removed from both the plug-in folder and the program
    // folder.
    constexpr auto kOthersWrite = fs::perms::group_write | fs::perms::others_write;
    fs::permissions(ProgramDir() / "Plugin", kOthersWrite, fs::perm_options::remove);
    fs::permissions(ProgramDir(), kOthersWrite, fs::perm_options::remove);
}

void ShellTest::ViewStroke(float x0, float y0, float x1, float y1, int moves) {
    ViewMouse(QEvent::MouseButtonPress, LabelAt(x0, y0), Qt::LeftButton);
    for (int i = 1; i <= moves; ++i)
        ViewMouse(QEvent::MouseMove, LabelAt(x0 + (x1 - x0) * i / moves, y0 + (y1 - y0) * i / moves), Qt::LeftButton);
    ViewMouse(QEvent::MouseButtonRelease, LabelAt(x1, y1), Qt::NoButton);
}

void ShellTest::ViewClick(float fx, float fy) {
    ViewMouse(QEvent::MouseButtonPress, LabelAt(fx, fy), Qt::LeftButton);
    ViewMouse(QEvent::MouseButtonRelease, LabelAt(fx, fy), Qt::NoButton);
}

void ShellTest::NewTextAt(const char* text, float fx, float fy) {
    QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1070), Qt::LeftButton);
    // Armed before the press on the label, so the watch is already waiting when the text dialog
    // comes up.
    WhenModal<EditAttrString2Dlg>([text](EditAttrString2Dlg& dialog) {
        auto* edit = dialog.findChild<QPlainTextEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setPlainText(QString::fromUtf8(text));
        dialog.accept();
    });
    ViewMouse(QEvent::MouseButtonPress, LabelAt(fx, fy), Qt::LeftButton);
    ViewMouse(QEvent::MouseButtonRelease, LabelAt(fx, fy), Qt::NoButton);
}

void ShellTest::BandPickAll() {
    QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1069), Qt::LeftButton);
    ViewMouse(QEvent::MouseButtonPress, LabelAt(0.01f, 0.01f), Qt::LeftButton);
    for (int i = 1; i <= 8; ++i) {
        // 0.01 + 0.1225 × 8 = 0.99, so the eighth move reaches the release point; drawing after
        // each move lets the band follow the pointer.
        ViewMouse(QEvent::MouseMove, LabelAt(0.01f + 0.1225f * i, 0.01f + 0.1225f * i), Qt::LeftButton);
        Render();
    }
    ViewMouse(QEvent::MouseButtonRelease, LabelAt(0.99f, 0.99f), Qt::NoButton);
}

void ShellTest::DropOnWindow(const std::filesystem::path& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &enter);
    // If the window refuses the drag enter, the ASSERT ends the helper and no drop is sent.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &drop);
    Render();
}

std::vector<std::uint8_t> ShellTest::SheetBytes() {
    const std::filesystem::path file = Root() / "check.vls";
    // The same file, check.vls under Root(), is written twice, the second write replacing the
    // first. EXPECT lets the read go ahead even when a write fails.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
    return ReadBytes(file);
}

void ShellTest::Render() {
    CLabelMakerView* view = Frame().View();
    // Pending events first; then the view draws what is left, so the grab
    // is complete without waiting for its timers.
    QCoreApplication::processEvents();
    // A shown selection keeps animating, so drawing never runs dry: stop
    // after a few passes with nothing new but the animation.
    QElapsedTimer clock;
    clock.start();
    // The empty loop repeats while a pass still reports drawing left to do, giving up after 1.5
    // seconds.
    while (view->DrawVisibleArea(200, false) > 0 && clock.elapsed() < 1500) {
    }
    // Handles what the drawing passes queued.
    QCoreApplication::processEvents();
}

// Converted to RGB32 so that pixel comparisons do not depend on the format the grab produced.
QImage ShellTest::GrabView() { return Frame().View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

std::string ShellTest::MenuHoverPrompt(int command) {
    QAction* action = Frame().Action(command);
    QMenu* menu = nullptr;
    // The first menu among the action's owners is taken; a missing action leaves menu null and
    // fails the test.
    if (action)
        for (QObject* owner : action->associatedObjects())
            if ((menu = qobject_cast<QMenu*>(owner))) break;
    if (!menu) {
        ADD_FAILURE() << "no menu entry for " << command;
        return {};
    }
    // The hover signal is emitted directly, as the menu would on a pointer rest, and the status
    // prompt is read back right after.
    emit menu->hovered(action);
    return Utf8(SystemText(Frame().StatusPrompt()));
}

std::vector<std::string> ShellTest::HostBoxes() const {
    std::vector<std::string> texts;
    // Only InfoBox calls are gathered; ErrorBox calls are left out.
    for (const auto& call : host.CallsOf("InfoBox")) texts.push_back(Utf8(call.text));
    return texts;
}

std::unique_ptr<LFBaseData> ShellTest::ShippedSheet(int category, const char* section) {
    SheetCatalogue catalogue;
    // Each folder is given with a trailing backslash.
    catalogue.SetFolders(Sys(ProgramDir()) + "\\", Sys(Root() / "data") + "\\");
    VQ::Array<LFBaseData*> list{0, 16};
    EXPECT_EQ(catalogue.ReadCatalogue(list, category, SheetCategoryWords[category]), 0) << category;
    std::unique_ptr<LFBaseData> sheet;
    // Keeps the first entry that matches (any entry when no section is given) and deletes every
    // other one, so nothing read is leaked. When nothing matches, the result is null.
    for (LFBaseData* s : list) {
        if (!sheet && (!section || std::string(s->sectionName.Text()) == section))
            sheet.reset(s);
        else
            delete s;
    }
    return sheet;
}

void ShellTest::PlaceSheet(const LFBaseData& sheet) {
    SheetChoiceState state;
    // The view caches are invalidated after the sheet is chosen and before the label sheet is set
    // up on it. Label 0 is then selected before relayout and the command bar reset.
    const LFBaseData* placed = SetCurrentSheet(state, sheet);
    ASSERT_NE(placed, nullptr);
    Frame().InvalidateViewCaches();
    ASSERT_TRUE(Frame().LabelSheet()->SetUpSheet(&sheet, placed, true));
    Frame().SelectLabel(0);
    Frame().Relayout();
    Frame().ResetCommandBar();
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode; a file that cannot be opened gives an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace app_testing

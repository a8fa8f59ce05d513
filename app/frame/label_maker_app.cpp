// The application object's start-up, exit, idle processing and the File
// commands that replace the document.
#include "app/frame/label_maker_app.h"

#include <algorithm>
#include <QGuiApplication>

#include "app/furniture/splash.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QEvent>
#include <QKeyEvent>
#include <functional>
#include <cstdio>

#include "app/frame/command_ids.h"
#include "app/frame/engine_slots.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "help/help_launcher.h"
#include "ui/window_placement.h"
#include "ui/qt_text.h"
#include "app/frame/shell_functions.h"
#include "document/image_access.h"
#include "document/image_dialogs.h"
#include "document/label_files.h"
#include "document/label_sheet_model.h"
#include "document/shell_helpers.h"
#include "document/undo_history.h"
#include "engine/core/err.h"
#include "engine/pixels/pix_blk.h"
#include "engine/tools/tool_object.h"
#include "platform/picture_guard.h"
#include "platform/picture_guard.h"
#include "platform/tablet.h"
#include "platform/cp932.h"
#include "platform/file_dialog_details.h"
#include "platform/picture_bytes.h"
#include "platform/plugin_module.h"
#include "platform/plugin_trial.h"
#include "platform/w_global_env.h"
#include "platform/win_path.h"
#include "files/disc_title_reader.h"
#include "files/open_document_dialog.h"
#include "files/template_category.h"
#include "resources/app_texts.h"
#include "sheets/label_printing.h"
#include "sheets/print_data.h"
#include "sheets/print_texts.h"
#include "sheets/sheet_thumbnail.h"

namespace {

CLabelMakerApp* gApp = nullptr;

// Message boxes and file dialogs of the running program.
void PromptToStandardError(const char* cp932) { std::fprintf(stderr, "%s\n", platform::Cp932ToUtf8(cp932).c_str()); }

// A box of the program's text as plain text: a file name in it that looks
// like markup ("<img src=...>") would otherwise load and decode the picture
// it names, here, with no budget.
int PlainBox(QMessageBox::Icon icon, const char* text, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton preferred = QMessageBox::NoButton) {
    // The main frame's (never the splash's), and watched: a window deleted
    // while the box waits takes the box along.
    QPointer<QMessageBox> box =
        new QMessageBox(icon, UiText(VQ::Texts::ProductName), UiText(text), buttons, VQ::WGlobalEnv::BoxParent());
    box->setTextFormat(Qt::PlainText);
    if (preferred != QMessageBox::NoButton) box->setDefaultButton(preferred);
    const int answer = box->exec();
    delete box.data();
    return answer;
}

class BoxPrompts : public CLabelMakerApp::Prompts {
public:
    void Message(const char* text) override {
        if (windowless) return PromptToStandardError(text);
        PlainBox(QMessageBox::Information, text, QMessageBox::Ok);
    }
    void ErrorMessage(const char* text) override {
        if (windowless) return PromptToStandardError(text);
        PlainBox(QMessageBox::Critical, text, QMessageBox::Ok);
    }
    // No window is shown (printing from the command line): a script reads
    // the texts on stderr, nobody has to click them away.
    bool windowless = false;
    Answer YesNoCancel(const char* text) override {
        const int button =
            PlainBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                     QMessageBox::Yes);
        return button == QMessageBox::Yes ? Answer::Yes : button == QMessageBox::No ? Answer::No : Answer::Cancel;
    }
    bool OkCancel(const char* text) override {
        return PlainBox(QMessageBox::Warning, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }
    bool ChooseSaveFile(const char* title, const std::string& folder, const std::string& fileName,
                        std::string& chosen) override {
        return SelectSheetFileDialog(0, chosen, QApplication::activeWindow(), title, folder, fileName);
    }
};

// The pattern is CP932: the path goes in as the user reads it, in CP932 too.
std::string Formatted(const char* pattern, const std::string& path) {
    const std::string shown = platform::Utf8ToCp932(platform::SystemPathToDisplay(path));
    std::string text(pattern);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, shown);
    return text;
}

// A refusal whose message names the file itself: the cause on the next line.
std::string FormattedRefusal(const char* pattern, const std::string& path, FileRefusal why) {
    return RefusalMessage({}, Formatted(pattern, path).c_str(), why);
}

bool OpensForReading(const std::string& systemPath) {
    const auto real = platform::ToRealPath(systemPath);
    if (!real) return false;
    std::FILE* file = std::fopen(real->c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// The disc-title reader of the application; a test may have installed its own.
std::unique_ptr<CdDiscTitleReader> gDiscTitles;

void InstallDiscTitleReader(const std::string& profile) {
    if (GetDiscTitleReader() && GetDiscTitleReader() != gDiscTitles.get()) return;
    gDiscTitles = std::make_unique<CdDiscTitleReader>(profile);
    SetDiscTitleReader(gDiscTitles.get());
}

}  // namespace

CLabelMakerApp* GetApp() { return gApp; }

static bool MayBeShortcut(const QKeyEvent& key) {
    return (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
           (key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35);
}

// Input of any kind starts idle processing again from count 0. A key that
// may be a shortcut first brings every command's state up to date, so that
// the shortcut acts on the document as it is now.
class IdleInputFilter : public QObject {
public:
    IdleInputFilter(std::function<void()> reset, std::function<void()> beforeShortcut)
        : reset_(std::move(reset)), beforeShortcut_(std::move(beforeShortcut)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                // Only keys that can be shortcuts: typing stays typing.
                if (MayBeShortcut(*static_cast<QKeyEvent*>(event))) beforeShortcut_();
                break;
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
            case QEvent::TabletMove:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            // A dropped file changes the document as a click does.
            case QEvent::Drop:
                reset_();
                break;
            default:
                break;
        }
        return false;
    }

private:
    std::function<void()> reset_;
    std::function<void()> beforeShortcut_;
};

CLabelMakerApp::CLabelMakerApp() : ownPrompts_(std::make_unique<BoxPrompts>()), prompts_(ownPrompts_.get()) {
    gApp = this;
}

CLabelMakerApp::~CLabelMakerApp() {
    VQ::WGlobalEnv::SetBoxesToStandardError(false);
    if (idleInput_) qApp->removeEventFilter(idleInput_.get());
    idleInput_.reset();
    idleTimer_.reset();
    frame_.reset();
    if (GetDialogPosStore() == &dialogPos) SetDialogPosStore(nullptr);
    if (gDiscTitles && GetDiscTitleReader() == gDiscTitles.get()) SetDiscTitleReader(nullptr);
    // A start that ended before the plug-in lists leaves no trial running.
    platform::FinishPluginTrials();
    if (gApp == this) gApp = nullptr;
}

void CLabelMakerApp::SetPrompts(Prompts* prompts) { prompts_ = prompts ? prompts : ownPrompts_.get(); }

int CLabelMakerApp::EditMode() const { return frame_ ? frame_->State().editMode : mode::kStartScreen; }

// Qt's own dialogs and buttons (file, print and colour dialogs, Yes, No,
// Cancel) speak the program's language. Installed once per application;
// without the translations installed they stay in English.
static void InstallQtJapanese() {
    // Sizes, dates and file kinds in Qt's widgets (the file dialogs' detail
    // view among them) follow the program's language, not the desktop's;
    // the program's own kinds go by the names its type list gives them.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    std::vector<std::pair<std::string, std::string>> ownTypes;
    for (const ImageTypeRecord& type : FImageAccess::TypeTable())
        if (!type.extension.empty() && type.formatBit != kImageFormatOther)
            ownTypes.emplace_back(type.extension, platform::Cp932ToUtf8(type.description));
    platform::SetOwnFileTypeNames(std::move(ownTypes));
    constexpr const char* kName = "marrowby_qt_ja";
    if (!qApp || qApp->findChild<QTranslator*>(kName)) return;
    auto* translator = new QTranslator(qApp);
    translator->setObjectName(kName);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

bool CLabelMakerApp::InitInstance(const std::vector<std::string>& args) {
    // Pictures from outside are decoded by the picture helper only.
    platform::KeepPictureDecodingOut();
    platform::RemoveLeftPictureFolders();
    StartScreenShown = true;
    InstallQtJapanese();
    if (!CheckInstallation()) {
        prompts_->ErrorMessage(VQ::Texts::InstallationMissing);
        exitCode = 1;
        return false;
    }
    const ShellCommand command = ParseShellCommand(args);
    // Printing from the command line shows no window: what start-up has to
    // say (the settings) goes to standard error too, no box waits for a click.
    if (command.kind == ShellCommand::Print || command.kind == ShellCommand::PrintTo) {
        static_cast<BoxPrompts*>(ownPrompts_.get())->windowless = true;
        VQ::WGlobalEnv::SetBoxesToStandardError(true);
    }
    // The trials of new plug-in files run while the services and the window
    // are built; the plug-in lists below collect them.
    platform::StartPluginFolderTrials();
    StartServices();
    frame_ = std::make_unique<CMainFrame>(*this);
    // Every box belongs to the main frame (or the dialog over it), never
    // to the splash, which goes on its own while a box may still wait.
    VQ::WGlobalEnv::SetBoxOwner(frame_.get());
    FImageAccess::RegisterImageFormats(GetProgramFolder(), GetProgramFolder() + "Plugin\\");
    frame_->StartFilterHelp(ProfilePath());
    // No splash for printing from the command line, nor for tests and
    // windowless automation.
    const bool automated = testHost != nullptr || QGuiApplication::platformName() == QLatin1String("offscreen");
    splash::SetProfilePath(ProfilePath());
    CSplashWnd::EnableSplashScreen(command.splash && !automated);
    if (!ProcessShellCommand(command)) {
        // Printing from the command line ends here with the job's result.
        if (command.kind != ShellCommand::Print && command.kind != ShellCommand::PrintTo) exitCode = 1;
        return false;
    }
    // Started for a shell conversation ("/dde"), the window stays hidden.
    PlaceFrame(command.kind != ShellCommand::Dde);
    CSplashWnd::ShowSplashScreen(frame_.get());

    if (command.kind != ShellCommand::New) {
        StartScreenShown = false;
    } else {
        frame_->SetEditMode(mode::kStartScreen);  // the sheet set up without a dialog
        frame_->Relayout();
        StartScreenShown = true;
    }
    frame_->TitleChanged();
    StartIdle();
    return true;
}

void CLabelMakerApp::StartServices() {
    InitSettings();
    SetUndoBudget(UndoMax * 1024);
    InitColorManagement(testHost);
    VQ::InstallEngineSlots();  // after the engine started
    // Label-sheet files carry a picture of the whole sheet; printing finds
    // a category's template folder through the files' table.
    InstallSheetThumbnailPainter();
    SetTemplateFolderLookup([](std::int32_t category) { return std::string(TemplateCategoryFolder(category).Text()); });
    dialogPos.LoadDialogPos();
    // Every dialog keeps its place and settings in the application's store.
    SetDialogPosStore(&dialogPos);
    InitImageDocDefaults(imageDocDefaults);
    InstallDiscTitleReader(ProfilePath());

    if (!VQ::TabletLib::Driver()) VQ::TabletLib::InstallDriver(VQ::QtTabletDriver());
    // The about box links the same home page as the Help menu.
    HomePage = VQ::Help::WebPageAddress(VQ::Help::WebPage::Home, ProfilePath());
}

void CLabelMakerApp::PlaceFrame(bool show) {
    const std::uint8_t* record = nullptr;
    std::int32_t length = 0;
    dialogPos.GetPosRecordData(kFrameRecordId, &record, &length);
    // The stored frame (title bar included) inside the screen's available
    // area (without panels and docks), in that area's coordinates.
    const QRect area = frame_->screen() ? frame_->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    const FrameRect placed =
        KeepFrameInArea(PlaceFrameWindow(area.width(), area.height(), record, length), area.width(), area.height());
    PlaceWindowFrame(frame_.get(), QRect(area.left() + placed.left, area.top() + placed.top, placed.width, placed.height));
    if (show) {
        if (RecordAsksMaximized(record, length))
            frame_->showMaximized();
        else
            frame_->show();
    }
}

void CLabelMakerApp::StartIdle() {
    // Idle: a zero-interval timer whose count input resets.
    idleTimer_ = std::make_unique<QTimer>();
    idleTimer_->setInterval(0);
    QObject::connect(idleTimer_.get(), &QTimer::timeout, [this] {
        if (!OnIdle(idleCount_++)) idleTimer_->stop();
    });
    idleInput_ = std::make_unique<IdleInputFilter>(
        [this] { RestartIdle(); },
        [this] {
            if (frame_) frame_->UpdateCommandUi();
        });
    qApp->installEventFilter(idleInput_.get());
    idleTimer_->start();
}

bool CLabelMakerApp::ProcessShellCommand(const ShellCommand& command) {
    switch (command.kind) {
        case ShellCommand::New:
            OnFileNew();
            return frame_ != nullptr;
        case ShellCommand::Open: {
            OnFileNew();
            if (!frame_) return false;
            WaitCursor wait;
            if (!OpensForReading(command.path)) {
                prompts_->Message(Formatted(VQ::Texts::CommandLineMissing, command.path).c_str());
                return false;
            }
            FileRefusal why = FileRefusal::None;
            if (!frame_->Document().OnOpenDocument(command.path, &why)) {
                prompts_->Message(FormattedRefusal(VQ::Texts::CommandLineUnreadable, command.path, why).c_str());
                return false;
            }
            StartScreenShown = false;
            frame_->TitleChanged();
            return true;
        }
        case ShellCommand::Dde:
            return true;
        case ShellCommand::Unregister:
            return false;
        case ShellCommand::Print:
        case ShellCommand::PrintTo: {
            // The window stays hidden: open, print, end with the job's result.
            exitCode = 1;
            if (!frame_) return false;
            static_cast<BoxPrompts*>(ownPrompts_.get())->windowless = true;
            VQ::WGlobalEnv::SetBoxesToStandardError(true);
            if (!OpensForReading(command.path)) {
                prompts_->Message(Formatted(VQ::Texts::CommandLineMissing, command.path).c_str());
                return false;
            }
            // A file printed from the command line was not opened by the
            // user: it does not join the recent files.
            const RecentFileList recent = recentFiles;
            FileRefusal why = FileRefusal::None;
            // Nobody can be asked whether damaged labels open blank: the
            // sheet is not printed, as a script expects of one it cannot
            // print whole, and the message says how to print the others.
            PrintOutcome damaged;
            const bool opened =
                frame_->Document().OnOpenDocument(command.path, &why, [&damaged](const std::vector<int>& labels) {
                    damaged.damagedLabels = labels;
                    return false;
                });
            recentFiles = recent;
            frame_->RebuildRecentMenu();
            if (!opened && !damaged.damagedLabels.empty()) {
                const std::string told = platform::Utf8ToCp932(platform::SystemPathToDisplay(command.path)) + "\n" +
                                         PrintOutcomeMessage(damaged, true, VQ::Texts::PrintOthersInTheWindow);
                prompts_->Message(told.c_str());
                return false;
            }
            if (!opened) {
                prompts_->Message(FormattedRefusal(VQ::Texts::CommandLineUnreadable, command.path, why).c_str());
                return false;
            }
            StartScreenShown = false;
            const std::string printer =
                command.kind == ShellCommand::PrintTo ? platform::Cp932ToUtf8(command.printer) : std::string();
            exitCode = frame_->OnFilePrintDirect(printer, true);
            return false;
        }
        case ShellCommand::Nothing:
            return true;
    }
    return true;
}

int CLabelMakerApp::ExitInstance() {
    if (idleInput_) qApp->removeEventFilter(idleInput_.get());
    idleInput_.reset();
    if (idleTimer_) idleTimer_->stop();
    frame_.reset();
    if (settingsRead_) {
        dialogPos.SaveDialogPos();
        SaveSettingsAtExit();
    }
    dialogPos.FreeDialogPosRecords();
    return exitCode;
}

void CLabelMakerApp::RestartIdle() {
    idleCount_ = 0;
    if (idleTimer_ && !idleTimer_->isActive()) idleTimer_->start();
}

bool CLabelMakerApp::OnIdle(long count) {
    // The first pass after input brings the bars' buttons up to date.
    if (count == 0) {
        if (frame_) frame_->UpdateBarsUi();
        return true;
    }
    if (count == 100 && frame_) {
        VQ::Pinsel& engine = frame_->Pinsel();
        VQ::Pinsel::Aid* aid = engine.CurrentAid();
        const bool busy = (aid && aid->BlocksInput()) || engine.busyActive || (engine.command && engine.command->IsBusy());
        CLabelMakerView* view = frame_->View();
        // A filter's worker (a dialog's preview too) holds the engine while
        // the document is busy.
        if (!busy && !frame_->Document().busy && view && !view->WorkerFilterRunning()) {
            const QPoint local = view->viewport()->mapFromGlobal(QCursor::pos());
            if (!view->viewport()->rect().contains(local)) {
                try {
                    engine.Idle(frame_->CurrentLabelRecord());
                } catch (const VQ::Err&) {
                    engine.ResetAfterError();
                }
            }
        }
        return true;
    }
    // Long idle: the engine's block pages are compacted, a few ms at a time.
    if (count == 1000 && frame_ && !frame_->Document().busy) VQ::CompactBlockPages(5);
    return count < 1000;
}

void CLabelMakerApp::OnFileNew() {
    if (!frame_) return;
    const int before = frame_->State().editMode;
    if (!frame_->Document().SaveModified()) return;
    frame_->Document().OnNewDocument();
    if (before == mode::kStartScreen) {
        // Start-up switches back to the start screen when nothing was opened.
        StartScreenShown = false;
        frame_->SetEditMode(mode::kBackground);
        frame_->Relayout();
    }
}

void CLabelMakerApp::OnFileNewLastSheet() {
    if (!frame_ || !frame_->Document().SaveModified()) return;
    // With no sheet chosen before, the first of the catalogue is the one the
    // sheet dialog would offer; the command then opens a real sheet.
    frame_->TakeFirstSheetWhenNameless();
    frame_->Document().SetModifiedFlag(false);
    frame_->Document().OnNewDocument();
    StartScreenShown = false;
    frame_->SetEditMode(mode::kBackground);
    frame_->Relayout();
}

void CLabelMakerApp::ShowOpenedDocument(const std::string&) {
    StartScreenShown = false;
    frame_->SetEditMode(mode::kBackground);
    frame_->Relayout();
    if (RemovedObjectsFlag()) prompts_->Message(VQ::Texts::UnsupportedObjectsRemoved);
}

bool CLabelMakerApp::Prompts::ChooseOpenFile(std::string& folder, std::string& chosen) {
    CFileSelectDlg3 dialog(QApplication::activeWindow());
    dialog.folder = folder;
    if (dialog.exec() != QDialog::Accepted || dialog.path.empty()) return false;
    folder = dialog.folder;
    chosen = dialog.path;
    return true;
}

void CLabelMakerApp::OnFileOpen() {
    if (!frame_ || (frame_->View() && frame_->View()->WholeSheetDisplay())) return;
    if (!frame_->Document().ConfirmDiscard()) return;
    std::string chosen;
    std::string folder = DocOpenFolder;
    if (!prompts_->ChooseOpenFile(folder, chosen)) return;
    if (!platform::EndsWithSeparator(folder)) folder += '\\';
    DocOpenFolder = folder;
    FileRefusal why = FileRefusal::None;
    if (!frame_->Document().OnOpenDocument(chosen, &why)) {
        prompts_->Message(RefusalMessage(chosen, VQ::Texts::FileUnreadable, why).c_str());
        return;
    }
    ShowOpenedDocument(chosen);
}

bool CLabelMakerApp::OpenDocumentFile(const std::string& path, FileRefusal* why) {
    if (!frame_ || (frame_->View() && frame_->View()->WholeSheetDisplay()) || !IsLabelSheetFileName(path)) return false;
    if (!frame_->Document().SaveModified()) return false;
    if (!frame_->Document().OnOpenDocument(path, why)) return false;
    ShowOpenedDocument(path);
    return true;
}

void CLabelMakerApp::OnOpenRecentFile(int id) {
    const int index = id - cmd::kRecentFirst;
    if (index < 0 || index >= recentFiles.Count()) return;
    const std::string path = recentFiles.At(index);
    if (!OpensForReading(path)) {
        prompts_->Message(Formatted(VQ::Texts::RecentFileUnreadable, path).c_str());
        recentFiles.Remove(index);
        if (frame_) frame_->RebuildRecentMenu();
        return;
    }
    FileRefusal why = FileRefusal::None;
    if (!OpenDocumentFile(path, &why)) {
        if (why != FileRefusal::None)
            prompts_->Message(FormattedRefusal(VQ::Texts::RecentFileUnreadable, path, why).c_str());
        recentFiles.Remove(index);
        if (frame_) frame_->RebuildRecentMenu();
    }
}

bool CLabelMakerApp::IsCommandEnabled(int id) const { return frame_ && frame_->IsCommandEnabled(id); }

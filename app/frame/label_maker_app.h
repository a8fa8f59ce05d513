#pragma once
// The application object: start-up, the folders every file dialog and
// material command uses, the "Status" profile, the undo budget, the stored
// dialog state, the command line, idle processing, the File commands that
// replace the document, the recent-file list and the help-id mapping.
// Everything that edits a label lives in the main frame.
//
// Paths are system paths (CP932, '\\'), folders end with a backslash. The
// profile is an INI file in the settings folder ("Marrowby3.INI" in
// $XDG_CONFIG_HOME/Velquor); an empty stored string counts as absent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/dialog_pos_store.h"
#include "document/label_maker_doc.h"
#include "engine/core/vq_global.h"

class CMainFrame;
class QApplication;
class QTimer;
class IdleInputFilter;

// The default image-document information (the record flat engine image
// files carry).
struct ImageDocDefaults {
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t resolution = -1;
    std::int32_t paperWidth = -1;   // 1/100 mm
    std::int32_t paperHeight = 0;   // 1/100 mm
    std::int32_t values1[10] = {};
    std::uint16_t colour[3] = {};
    std::uint16_t zero16 = 0;
    std::int32_t values2[12] = {};
    std::string text1;
    std::string text2;
    std::string fontFace;
    std::int32_t values3[3] = {};
    float placeholderComponents[3] = {-1.0f, -1.0f, -1.0f};
};

// The parsed command line.
struct ShellCommand {
    enum Kind { New, Open, Print, PrintTo, Dde, Unregister, Nothing };
    Kind kind = New;
    std::string path;  // system path
    std::string printer, driver, port;
    bool splash = true;
};
// argv[1..]: no argument is New, a path is Open, "/p" path is Print, "/pt"
// path printer driver port is PrintTo, "/dde" is Dde, "/unregister" is
// Unregister; switches start with '/' or '-', case-insensitive.
ShellCommand ParseShellCommand(const std::vector<std::string>& args);
// The program's arguments (UTF-8, real paths) as ParseShellCommand takes
// them: switches as they are ("/" starts only the known ones, so absolute
// paths stay paths), paths made absolute system paths, and print-to's
// printer, driver and port after the path as CP932 names.
std::vector<std::string> ShellArguments(const std::vector<std::string>& raw);

// The ten most recent documents, newest first.
class RecentFileList {
public:
    static constexpr int kSize = 10;
    void Add(const std::string& path);
    void Remove(int index);
    int Count() const { return static_cast<int>(paths_.size()); }
    const std::string& At(int index) const { return paths_[static_cast<std::size_t>(index)]; }
    // Section "Recent File List", keys "File1" to "File10".
    void Load(const std::string& profile);
    bool Save(const std::string& profile) const;

private:
    std::vector<std::string> paths_;
};

// The undo budget in kilobytes from the physical memory: one eighth of it in
// whole 4 MiB steps (256 MiB gives 32,768).
std::int64_t UndoBudgetFromMemory(std::uint64_t physicalBytes);
// The machine's physical memory in bytes (0 when unknown).
std::uint64_t PhysicalMemoryBytes();

// The help-id mapping: the id and command to pass on, or false when the
// request opens the contents (contents true) or does nothing.
struct HelpRequest {
    bool pass = false;
    bool contents = false;
    std::uint32_t id = 0;
    std::uint32_t command = 0;
};
HelpRequest MapHelpRequest(std::uint32_t id, std::uint32_t command, int editMode);

class CLabelMakerApp {
public:
    // Not shown; the recording prompts of the tests take its place.
    struct Prompts : DocumentPrompts {
        // The open dialog "開く" on folder; false when cancelled. On OK folder
        // is the one the dialog showed last.
        virtual bool ChooseOpenFile(std::string& folder, std::string& chosen);
        virtual void ErrorMessage(const char* text) { Message(text); }
    };

    CLabelMakerApp();
    ~CLabelMakerApp();
    CLabelMakerApp(const CLabelMakerApp&) = delete;
    CLabelMakerApp& operator=(const CLabelMakerApp&) = delete;

    // ---- start-up ----------------------------------------------------------
    // The installed data files exist at absolute paths in the program folder.
    // Nothing is loaded or run.
    static bool CheckInstallation();
    // Steps 7 to 18: folders, profile, undo budget (physicalBytes 0: the
    // machine's memory).
    void InitSettings(std::uint64_t physicalBytes = 0);
    static std::string GetDocumentFolder();
    static std::string GetUserEnvFolder();
    std::string ProfilePath() const;
    void LoadStatusProfile();
    // A profile that cannot be used (far too large, unreadable, no plain
    // file) is moved aside to the first free name of "Marrowby3.INI.damaged",
    // "Marrowby3.INI.damaged.1", "Marrowby3.INI.damaged.2" ..., so that the
    // copies of earlier starts stay.
    struct ProfileAside {
        bool unusable = false;
        std::string name;  // the name it now has; empty when it could not be moved
        int error = 0;     // why it could not be moved (errno)
    };
    ProfileAside SetUnusableProfileAside();
    // False when any value could not be written.
    bool SaveStatusProfile();
    // Writes the "Status" section and the recent files at the end; says so
    // when they could not be written, unless start-up said they would not be.
    void SaveSettingsAtExit();
    // The whole start-up; false ends the program (exit code 1).
    bool InitInstance(const std::vector<std::string>& args);
    bool ProcessShellCommand(const ShellCommand& command);
    // Writes the dialog state and the profile when they were read.
    int ExitInstance();

    // ---- commands ------------------------------------------------------------
    bool OnIdle(long count);
    // Idle processing starts again from count 0, as after input.
    void RestartIdle();
    void OnFileNew();
    void OnFileNewLastSheet();
    void OnFileOpen();
    void OnOpenRecentFile(int id);
    // Refuses in whole-sheet display and for names that are not ".vls"; a
    // file that could not be read gives why its cause.
    bool OpenDocumentFile(const std::string& path, FileRefusal* why = nullptr);
    bool IsCommandEnabled(int id) const;

    // ---- state -----------------------------------------------------------------
    CMainFrame* MainFrame() const { return frame_.get(); }
    Prompts& UserPrompts() { return *prompts_; }
    // The tests' prompts (or null for the message boxes of the program).
    void SetPrompts(Prompts* prompts);
    DialogPosStore& DialogPos() { return dialogPos; }
    int EditMode() const;

    std::string DocumentFolder, UserEnvFolder;
    std::string MaterialRoot, MaterialRootCopy;
    std::string ProgramStampFolder, ProgramFrameFolder, ProgramBackFolder;
    std::string DocLastSaveName;
    std::string DocSaveFolder, DocOpenFolder, LabelSaveFolder, LabelLoadFolder;
    std::string BmpLoadPath, InsFieldLoadPath, InsBarcodeLoadPath, ID3LoadPath;
    std::string TemplateFolder, MaterialTemplateFolder, CD1LoadPath;
    std::string BackFolder, FrameFolder, StampFolder;
    std::string DocLoadSavePath;
    bool DisplayHighDither = true;
    bool DdisplayCorrectReduce = true;
    bool StretchCorrect = true;
    bool MoveClip = true;
    std::int64_t UndoMax = 0;  // kilobytes
    // The maker's home page (the about box's link).
    std::string HomePage;
    // Stamp, Back and Frame folders and the material templates from CD1LoadPath.
    void RecomputeMaterialFolders();
    // Tests: the engine host in place of the message-box host.
    VQ::VQGlobal::Env* testHost = nullptr;
    bool StartScreenShown = true;
    ImageDocDefaults imageDocDefaults;
    DialogPosStore dialogPos;
    RecentFileList recentFiles;
    int exitCode = 0;

private:
    void ShowOpenedDocument(const std::string& path);
    // InitInstance's steps: the settings, the engine and the stores every
    // window uses; the frame placed from its stored record (and shown, unless
    // hidden for a shell conversation); the idle passes.
    void StartServices();
    void PlaceFrame(bool show);
    void StartIdle();

    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<QTimer> idleTimer_;
    std::unique_ptr<IdleInputFilter> idleInput_;
    long idleCount_ = 0;
    bool settingsRead_ = false;
    // Said at start-up that this run's settings will not be kept: not said
    // again at the end.
    bool settingsNotKeptSaid_ = false;
    // Why the last SaveStatusProfile failed, as the sentence the user reads
    // (CP932); null when it did not or no sentence fits.
    const char* settingsWriteFailure_ = nullptr;
    // Says once, after the settings were read, when they could not be set
    // aside or will not be kept.
    void SayWhetherSettingsAreKept(const ProfileAside& aside);
};

// The one application object (null before it exists).
CLabelMakerApp* GetApp();

#pragma once
// The main window: it owns the label sheet, the user's system information,
// the tool engine host, the cached view of the current label and the label
// shapes for the life of the program; it switches the edit mode, drives the
// two timers that draw the view and animate the selection, builds the menus
// from their tables, shows prompts and status texts, takes dropped files,
// keeps its title and stores its placement on close. Its state without
// widgets is MainFrameState.
#include <QMainWindow>
#include <QPointer>
#include <map>
#include <chrono>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/engine_host.h"
#include "app/frame/frame_commands.h"
#include "app/frame/main_frame_state.h"
#include "document/label_info.h"
#include "document/label_maker_doc.h"
#include "document/label_sheet_shell.h"
#include "platform/tablet.h"
#include "ui/ccache_view.h"

class CLabelFormData;
class CommandGroup;
namespace VQ {
struct LabelCommandState;
class FBitmapRoot;
}
class CLabelForm;
class CPrintToolBar;
class CTovPreviewView;
class CLabelMakerApp;
class CLabelMakerView;
class CCommandBar;
class CModeSelectWnd;
class CMenuDlgBar;
class CMyStatusBar;
class CSubCommandBar;
class CSubToolBar;
class CGaugeH;
class CLabelFormWnd;
class CStartUpDlg;
class CAboutDlg;
class CAppSetupDlg;
class CGaugeV;
class FilterViewSide;
struct PluginFilterEntry;
namespace VQ {
class FilterPlugin;
}
class QToolBar;
class CLabelBitmap;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QDialog;
class QProgressBar;
class QTimer;

class CMainFrame : public QMainWindow, public DocumentFrame, public LabelSheetShell, public EngineHostShell {
public:
    static constexpr int kRedrawTimerMs = 20;
    static constexpr int kSelectionTimerMs = 100;
    static constexpr int kRedrawBudgetMs = 50;

    explicit CMainFrame(CLabelMakerApp& app);
    ~CMainFrame() override;

    // ---- editing state -----------------------------------------------------
    void SetEditMode(int mode) override;
    void ApplyEditMode();
    void SelectLabel(int index) override;
    int SyncLayerVisibility();
    // The status bar's layer switches follow the frame's layer flags.
    void SyncLayerButtons();
    void ApplyGridPitch();
    void SetProgress(int range, int position) override;
    // The tool engine's status values into the status panes.
    void UpdateStatusTexts();
    // The current tool's prompt in the status bar, where it has one.
    void ShowToolPrompt();
    // The pen's eraser end swaps the eraser in while it is held.
    void BeginPenSwapTool();
    void EndPenSwapTool();
    // One tick of each timer (the timers call them; tests may too).
    void OnRedrawTick();
    void OnSelectionTick();
    // A file dropped on the window (system path); the first of several counts.
    void OnDropFile(const std::string& path);
    void OnReopenLastDocument();
    // A sheet file opened over the window's document (asked before); a
    // refusal names the file and its cause and changes nothing.
    void OpenSheetHere(const std::string& path);
    // Builds record 128 and stores it in the dialog state.
    void StoreFramePlacement();
    // Runs a menu command; false when it is disabled or unknown.
    bool RunCommand(int id);
    bool IsCommandEnabled(int id);
    bool IsCommandChecked(int id);
    // Enables and checks every action of the menus.
    void UpdateCommandUi();
    // The bars' buttons only: what the first idle pass after input updates.
    void UpdateBarsUi();
    // The item of a command on the bar shown, else in the first menu
    // resource (128, 248, 222, 231) that has it; null in none.
    QAction* Action(int id) const;
    // Only the bar shown, and only across all resources.
    QAction* ShownAction(int id) const;
    QAction* AnyAction(int id) const;

    // ---- printing, the whole sheet and the sheet commands --------------------
    // 32780: the view's whole-sheet display on or off, under a wait cursor.
    void OnWholeSheetDisplay();
    // 57607: the print dialog, then the job; 57608: the default printer, or
    // the named one (UTF-8) for the command line. The direct print answers
    // the exit code (0 printed, 1 unknown printer or failure).
    bool OnFilePrint();
    // Windowless (the command line) it asks nothing.
    int OnFilePrintDirect(const std::string& printerUtf8 = std::string(), bool windowless = false);
    // 32914: the print adjustment dialog on the frame's values.
    void OnPrintAdjust();
    // 57609: the preview in place of the label view, with its tool bar, in
    // mode 1594; EndPrintPreview puts the label view back.
    bool OnFilePrintPreview();
    void EndPrintPreview();
    CTovPreviewView* PreviewView() const { return previewView_; }
    CPrintToolBar* PreviewBar() const { return previewBar_; }
    // 32848 and 32955: the sheet selection; false when cancelled.
    bool RunSheetSelection(int flag);
    // A sheet without a name (the built-in one of a home where no sheet was
    // ever chosen) is replaced by the catalogue's first sheet; true when the
    // labels were rebuilt.
    bool TakeFirstSheetWhenNameless();
    // 32845: the document's placement turned.
    void OnRotateDocument();
    // The sheet information and system information dialogs.
    void OnSheetInformation();
    void OnSystemInformation();
    // 57664: the about box; 32774: the environment settings. run replaces
    // the modal run (tests); it answers whether OK was chosen.
    void OnAppAbout(const std::function<void(CAboutDlg&)>& run = {});
    bool OnEnvironmentSettings(const std::function<bool(CAppSetupDlg&)>& run = {});

    // A switch of the layer-mode pane that changed the mode.
    void OnModeButton(int mode);
    CLabelMakerApp& App() { return app_; }
    MainFrameState& State() { return state_; }
    CLabelMakerDoc& Document() { return doc_; }
    CLabelMakerView* View() const { return view_; }
    CCommandBar* CommandBar() const { return commandBar_; }
    CModeSelectWnd* ModePane() const { return modePane_; }
    CMenuDlgBar* MenuBar() const { return menuBar_; }
    CMyStatusBar* StatusBar() const { return status_; }
    CSubToolBar* ToolBar() const { return subTool_; }
    CLabelFormWnd* Miniature() const { return miniature_; }
    bool MiniatureVisible() const;
    // The start panel while the start screen is shown, else null.
    CStartUpDlg* StartPanel() const;
    // Centres the start panel in the view.
    void PlaceStartPanel();
    CGaugeH* RulerH() const { return gaugeH_; }
    CGaugeV* RulerV() const { return gaugeV_; }
    // The rulers' scales from the view's layout (the view calls it when it
    // is laid out, resized or scrolled), and their markers to the pointer.
    void UpdateRulerScales();
    void MoveRulerMarkers();
    // Shows the rulers when switched on in an editing mode.
    void ShowRulers();
    VQ::CCacheView& CacheView() { return cacheView_; }
    MyPinsel& Pinsel() { return pinsel_; }
    VQ::Tablet& Tablet() { return tablet_; }
    CLabelBitmap* CurrentLabelRecord() const;
    // What the label commands' enable rules look at: engine, current label,
    // mode and whole-sheet display.
    VQ::LabelCommandState CommandState();
    int CurrentLabelIndex() const { return currentLabel_; }
    QString StatusPrompt() const;
    QString PaneText(int index) const;
    const std::string& StatusText(int index) const { return state_.statusTexts[static_cast<std::size_t>(index)]; }

    // ---- DocumentFrame ---------------------------------------------------------
    CLabelFormData* LabelSheet() override { return labelSheet_.get(); }
    CSystemInfoData* SystemInfo() override { return &systemInfo_; }
    bool HasCommandBar() override { return true; }
    void InvalidateViewCaches() override;
    void Relayout() override;
    void ResetCommandBar() override;
    void ShowAllLayers() override;
    void AddRecentFile(const std::string& path) override;
    // The File menu's recent entries follow the application's list.
    void RebuildRecentMenu();
    void TitleChanged() override;
    std::string DocumentDialogFolder() override;
    void DocumentSaved(const std::string& folder, const std::string& path) override;

    // ---- LabelSheetShell ---------------------------------------------------------
    int CurrentLabel() override { return currentLabel_; }
    void SetCurrentLabelIndex(int index) override;
    void SetNoFramePrint(bool noFrame) override { state_.printHideFrame = noFrame; }
    CLabelForm* LabelForm() override { return labelShapes_.get(); }
    void SetWaitCursor(bool on) override;

    // ---- EngineHostShell ---------------------------------------------------------
    void RedrawLabelRect(int left, int top, int right, int bottom, int budgetMs) override;
    QWidget* ActiveView() override;
    void SetDocumentModified() override { doc_.SetModifiedFlag(true); }
    QWidget* MessageParent() override { return this; }
    void SetDocumentBusy(bool busy) override { doc_.busy = busy ? 1 : 0; }
    bool DrawCurrentLabel(int budgetMs) override;
    void EnableMenuBar(bool enable) override;
    void CommandStatesChanged() override { UpdateCommandUi(); }
    void ShowStatusNote(const char* text) override;
    // The path-text tool's dialogs: a new text (the record is the list of
    // text attributes) and the editing of existing text units.
    bool RunNewPathTextDialog(std::intptr_t textRecord) override;
    bool RunPathTextDialog(void* textObject, std::intptr_t flag) override;
    // A new text starts with the option pane's text settings.
    void ApplyCommandBarTextAttributes(void* textObject) override;
    // The text layer's re-edit (1071) and the view's double click: the
    // selected texts in the text editing dialog, one undo step. Nothing for
    // a selected serial-number field ("-number", which keeps its own
    // dialog) or inserted field ("-insField"); false when nothing opened.
    bool EditSelectedTexts();
    // The tool row's vertical writing (1036) and circular arrangement (1037)
    // on the selected texts, each one undo step; the buttons follow.
    void SwitchSelectedTextsVertical();
    void SwitchSelectedTextsCircular(bool on);

    // ---- command groups, each in a file of its own ----------------------------
    // The frame makes the groups of CommandGroupTable() (command_group.h);
    // RunCommand, IsCommandEnabled and IsCommandChecked ask them in turn.
    // Adds an item to the menu (nothing for a null menu) of the resource
    // being built and answers it.
    QAction* AddCommand(QMenu* menu, int id, const char* textCp932, bool checkable = false);
    // The view's context menu, filled by the groups.
    void FillViewContextMenu(QMenu& menu);
    // Handlers a group keeps as the frame's members go in its section below.

    // File > wizard, template, picture and label loads (file_label_commands.cpp)
    // 32847: the current label saved.
    bool OnSaveLabel();
    // Runs one of these commands' dialogs modally; tests drive the dialog
    // instead. Answers whether it ended with OK.
    std::function<bool(QWidget& dialog)> runFileLabelDialog;
    // Asks where the label is saved (system path); tests answer instead.
    std::function<bool(const std::string& folder, const std::string& name, std::string& chosen)> chooseLabelSavePath;
    // The background dialog's folder and material flag, kept while the
    // program runs (empty: the background material's photos).
    std::string backgroundFolder;
    bool backgroundMaterial = true;
    // The sheet selection's wizard: run for the placed sheet and its chosen
    // label (0 finished, 1 back to the sheets, 2 cancelled), then its
    // designs placed once the labels are on the new sheet; answers whether
    // a Japanese font had to be chosen.
    int RunSheetWizard(const class LFBaseData* placed, int labelIndex);
    bool PlaceSheetWizardDesigns();
    struct SheetWizardDesigns;
    std::shared_ptr<SheetWizardDesigns> sheetWizard_;
    bool RunFileLabelDialog(QWidget& dialog);
    bool PlaceDesign(int index, VQ::FBitmap* tree, CLabelInfoData* texts, const int crop[4], int quarterTurns,
                     bool& japaneseFont);
    void FinishDesigns(bool japaneseFont);
    // A label file's design (read from path, fitted) made the design of label
    // index with its texts, as one undo step. A throw while it is installed
    // (a damaged block of the label it replaces, memory) ends as a refusal
    // that names the file: the label and its undo history stay as they were.
    bool InstallLabelDesign(const std::string& path, int index, std::unique_ptr<VQ::FBitmapRoot> tree,
                            std::unique_ptr<CLabelInfoData> texts);
    // -- end of file label commands

    // Insert > fields, texts, pictures, stamps (insert_commands.cpp)
    // Stand-ins for the modal runs of the insert commands (tests); an empty
    // one runs the real dialog. Each answers whether the user chose OK.
    std::function<bool(std::string& chosenPath)> insertPictureFileRun;
    std::function<bool(class CFileSelectDlg&)> insertPictureRun;
    // The stamp dialog, also where the pictures-along-the-edge dialog opens it.
    std::function<bool(class CFileSelectDlg5&)> insertStampsRun;
    std::function<bool(class CId3Dialog&)> insertTagTextRun;
    // Gives every text unit of the current label's text layer named by a
    // key its text, as one undo step (the system and label information).
    void FillNamedTextUnits(const char* const* keys, const VQ::String* const* texts, int count);
    // -- end of insert commands

    // 3D text picture (text3d_command.cpp)
    // 32852: the 3D text dialog on the target layer's size; on "完了" its
    // picture becomes one floating layer of the target (one undo step). run
    // replaces the modal run (tests) and answers the dialog's result. True
    // when a picture was inserted.
    bool OnInsert3DText(const std::function<int(class Tool3DStringDlg&)>& run = {});
    // -- end of 3D text command

    // Arrange, object and grid commands (arrange_frame_commands.cpp)
    // Runs a dialog of these commands modally; true for OK. Tests put their
    // own run here (show, drive, accept or reject).
    std::function<bool(QDialog&)> arrangeDialogRun;
    // -- end of arrange commands

    // Filters, plug-ins, help and web pages (filter_help_commands.cpp)
    std::optional<bool> FilterHelpCommand(int id, CommandAsk ask);
    void FillFilterHelpMenus(FrameMenus& menus);
    // Start-up: the plug-in list from the program's plug-in folder, the
    // plug-in commands' match keys and the image browser, from the profile.
    void StartFilterHelp(const std::string& profilePath);
    struct FilterHelpState;
    FilterHelpState& FilterHelp();
    // The plug-in entries read at start-up: those of the module the profile
    // names (the two plug-in commands match among them), and every entry of
    // every vetted module (one item each under the correction menu).
    std::vector<std::unique_ptr<PluginFilterEntry>>& PluginFilters();
    std::vector<std::unique_ptr<PluginFilterEntry>>& AllPluginFilters();
    // The status-bar prompt of a filter menu entry (CP932), or null.
    static const char* FilterMenuPrompt(int id);
    // Tells the user that a filter's worker thread could not be started.
    void ReportFilterStartFailed();
    // The filter runner's view of the frame and the current label.
    FilterViewSide& FilterSide();
    // Tests: the value a plug-in's dialog call passes (its answer stands in
    // for the user's).
    std::function<std::intptr_t(VQ::FilterPlugin&)> pluginDialogValue;

private:
    struct FilterHelpStateDeleter {
        void operator()(FilterHelpState* state) const;
    };
    std::unique_ptr<FilterHelpState, FilterHelpStateDeleter> filterHelp_;
    // The command bar's whole-sheet and raster-layer rule of the filter items.
    bool FilterCommandsEnabled();
    bool RunPluginCommand(int id);
    bool RunPluginEntry(PluginFilterEntry& entry);
    void AddPluginEntryItems();
    void RotateLabel180();
    bool InstallTurnedLabel(VQ::FBitmapRoot* root);
    void OpenHelpPage(bool keywords);

public:
    // -- end of filter and help commands

    // Keys and help (accelerators.cpp, shell_help.cpp)
    static constexpr std::uint32_t kMainWindowHelp = 0x20000 + 128;
    // The accelerator table's keys on the window.
    void InstallAccelerators();
    // A key of the table: its command, when enabled, unless the keys belong
    // to a worker filter.
    void RunAccelerator(int id);
    // True while the document is busy or a worker filter runs.
    bool KeysBelongToWorker() const;
    // The help route's handler and Shift+F1.
    void InstallHelpRoute();
    // The colour chooser every window's colour button asks.
    void InstallColourChoice();
    // Every help request: the help-id mapping, then the topic or the
    // contents; a page that does not open is said.
    void OnHelpRequest(std::uint32_t id, std::uint32_t command);
    // Tests: asked with each command about to run (its enable rule already
    // held); false keeps it from running.
    std::function<bool(int id)> beforeCommand;
    // -- end of keys and help

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Builds a menu resource once, into a hidden holder bar; the command
    // groups fill it. FillMenuBar puts its top-level menus on the bar.
    void BuildMenus(int resource);
    void FillMenuBar(int resource, QMenuBar* bar);
    std::optional<bool> AskCommandGroups(int id, CommandAsk ask);
    void ReadSystemInfo();
    void WriteSystemInfo();
    void ShowPrompt(int id);
    void DropLabelFile(const std::string& path);
    void BuildBars();
    void BuildToolBar();
    void BuildRulers();
    void BuildMiniature();
    // The miniature's labels for the sheet as it now is.
    void RebuildMiniature();
    // The start panel on the start screen, gone in every other mode.
    void SyncStartPanel();
    void RunPaste();
    // RunCommand's steps for the frame's own File, Edit and View ids: false
    // when the id is none of theirs.
    bool RunFileCommand(int id);
    bool RunEditCommand(int id);
    // Edit > undo or redo of the label's step; a step that fails to be put
    // back is told, never thrown out of the command.
    void RunUndoStep(CLabelBitmap& label, bool undo);
    bool RunViewCommand(int id);
    // 32913: the fifth (label image) layer shown or hidden on every label.
    void ToggleLabelImage();
    // Places a dropped picture in the shape layer, shrunk into the label
    // when larger, as one undo step.
    void DropPicture(const std::string& path);
    // Binds the engine's vector edit context to a vector layer (null: none).
    void BindDrafter(VQ::FBitmap* vectorLayer);
    // What the layer-mode pane needs of the frame.
    void ConnectModePane();
    // The tool row's text commands run here.
    void ConnectTextRow();
    // The option pane's text group reaches the engine and the tool bar.
    void ConnectOptionPane();
    // The sheet commands' common end: labels shown, mode 1590, modified.
    void AfterSheetChange();

    CLabelMakerApp& app_;
    std::vector<std::unique_ptr<CommandGroup>> groups_;
    CSystemInfoData systemInfo_;
    MyPinsel pinsel_;
    VQ::CCacheView cacheView_;
    VQ::Tablet tablet_;
    std::unique_ptr<CLabelForm> labelShapes_;
    std::unique_ptr<CLabelFormData> labelSheet_;
    MainFrameState state_;
    CLabelMakerDoc doc_;
    int currentLabel_ = 0;
    int redrawTicks_ = 0;
    int waitDepth_ = 0;
    // The tool prompt last shown in the status bar (CP932), or none.
    const char* toolPrompt_ = nullptr;
    std::chrono::steady_clock::time_point noteUntil_;  // a status note stays till then
    CLabelMakerView* view_ = nullptr;
    CModeSelectWnd* modePane_ = nullptr;
    CCommandBar* commandBar_ = nullptr;
    QToolBar* modeBar_ = nullptr;
    CSubCommandBar* subCommand_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    CMenuDlgBar* menuBar_ = nullptr;
    CMyStatusBar* status_ = nullptr;
    QToolBar* subToolStrip_ = nullptr;
    CSubToolBar* subTool_ = nullptr;
    QToolBar* rulerTop_ = nullptr;
    QToolBar* rulerLeft_ = nullptr;
    CGaugeH* gaugeH_ = nullptr;
    CGaugeV* gaugeV_ = nullptr;
    CLabelFormWnd* miniature_ = nullptr;
    QPointer<CStartUpDlg> startPanel_;
    QTimer* redrawTimer_ = nullptr;
    QTimer* selectionTimer_ = nullptr;
    // One built menu resource: its hidden holder bar and its items by id
    // (an id may stand in several places).
    struct MenuSet {
        QMenuBar* holder = nullptr;
        std::multimap<int, QAction*> actions;
    };
    std::map<int, MenuSet> menuSets_;
    // The steps of BuildMenus: the frame's own menus, then the popups' update
    // and prompt signals.
    QMenu* BuildFileMenu(MenuSet& set, bool layers);
    QMenu* BuildEditMenu(QMenuBar* bar);
    QMenu* BuildViewMenu(QMenuBar* bar);
    void ConnectMenuPopups(QMenuBar* bar);
    int buildingResource_ = 0;
    QWidget* preview_ = nullptr;  // the preview's bar and view while it runs
    CTovPreviewView* previewView_ = nullptr;
    CPrintToolBar* previewBar_ = nullptr;
};

// The application's main frame (null before it exists).
CMainFrame* GetMainFrame();

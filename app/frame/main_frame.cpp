/*
 * Builds and runs the main window. The constructor wires together the document, the label sheet,
 * the tool engine (pinsel_), the cached view and the single view, restores the frame record and
 * the system information, and starts two timers: one for incremental redraw and one for the
 * selection's animation. Each menu resource is built into a hidden holder bar and lent to the
 * owner-drawn bar according to the editing mode, and every action sends its id to RunCommand, with
 * command groups adding items and prompts. SetEditMode retargets the engine to a layer of the
 * current label and switches the menus, bars, rulers and start panel. The destructor makes the
 * engine and the view let go of the label trees before the sheet is freed.
 */
#include "app/frame/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <map>

#include "app/frame/command_group.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/furniture/menu_bar.h"
#include "app/furniture/status_bar.h"
#include "app/furniture/rulers.h"
#include "app/furniture/label_form_wnd.h"
#include "app/furniture/start_panel.h"
#include "app/furniture/about_dialog.h"
#include "dialogs/path_text_dlg.h"
#include "dialogs/text_edit_dlg.h"
#include "app/furniture/splash.h"
#include "ui/controls/furniture_hooks.h"
#include "app/furniture/app_setup_dialog.h"
#include "document/undo_history.h"
#include "files/template_category.h"
#include "app/furniture/furniture_texts.h"
#include "app/furniture/tool_bar.h"
#include "app/furniture/tool_bar_model.h"
#include "generators/selected_text_style.h"
#include "ui/qt_text.h"
#include "app/frame/view_cursors.h"
#include "app/frame/worker_filter.h"
#include "document/image_access.h"
#include "document/label_files.h"
#include "document/label_vector_model.h"
#include "document/detached_view.h"
#include "document/label_form.h"
#include "document/label_sheet_model.h"
#include "document/safe_save.h"
#include "document/shell_helpers.h"
#include "document/user_folders.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/display/display_conversion.h"
#include "platform/w_global_env.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/aid_path.h"
#include "engine/tools/drafter.h"
#include "engine/tools/status_info.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/render_stroke_fbitmap.h"
#include "engine/tools/tool_object.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "palettes/bar/palette_state.h"
#include "resources/app_texts.h"
#include "ui/ui_fonts.h"
#include "ui/window_placement.h"
#include "engine/tools/fan_command.h"
#include "engine/vector/edit_command.h"

namespace {

// GetMainFrame answers this pointer. The constructor sets it, and the destructor clears it only
// while it still points at that frame.
CMainFrame* gMainFrame = nullptr;

// The menu resources of the bar, in the order a command's text is looked up.
constexpr int kFrameMenuResources[] = {128, 248, 222, 231};

// Read in the constructor and written in the destructor, inside the user environment folder.
constexpr const char* kSystemInfoFile = "SystemInfo.INI";

// A case-insensitive suffix test. A path shorter than the extension never matches, which also
// keeps substr's start in range.
bool EndsWithNoCase(const std::string& path, const char* extension) {
    const std::string ext(extension);
    return path.size() >= ext.size() && platform::EqualNoCase(path.substr(path.size() - ext.size()), ext);
}

// Copies both values of a pair record of this kind. For a record of another kind it answers false
// and changes nothing, so the chain in ToStatusValue stops at the first kind that matches.
template <int Kind>
bool TakePair(VQ::Pinsel::Info& info, StatusValue& value) {
    auto* pair = dynamic_cast<VQ::Pinsel::InfoPair<Kind>*>(&info);
    if (!pair) return false;
    value.a = pair->first;
    value.b = pair->second;
    return true;
}

template <int Kind>
bool TakeSingle(VQ::Pinsel::Info& info, StatusValue& value) {
    auto* single = dynamic_cast<VQ::Pinsel::InfoSingle<Kind>*>(&info);
    if (!single) return false;
    value.a = single->value;
    return true;
}

// Flattens an engine readout record for the status bar. The kind, the changed flag and the label
// are always taken, with a null label read as empty. The RGB values are taken for a colour record.
// Then at most one pair or single value is taken, from the first kind whose cast succeeds.
StatusValue ToStatusValue(VQ::Pinsel::Info& info) {
    StatusValue value;
    value.kind = info.GetKind();
    value.changed = info.changed != 0;
    value.label = info.GetLabel() ? info.GetLabel() : "";
    if (auto* rgb = dynamic_cast<VQ::Pinsel::InfoRGB*>(&info)) {
        value.rgb[0] = rgb->red;
        value.rgb[1] = rgb->green;
        value.rgb[2] = rgb->blue;
    }
    using namespace VQ;
    (void)(TakePair<InfoKindPoint>(info, value) || TakePair<InfoKindPoint1>(info, value) ||
           TakePair<InfoKindPoint2>(info, value) || TakePair<InfoKindDist>(info, value) ||
           TakePair<InfoKindSize>(info, value) || TakePair<InfoKindSizeSrc>(info, value) ||
           TakePair<InfoKindSizeDst>(info, value) || TakePair<InfoKindRate>(info, value) ||
           TakePair<InfoKindMove>(info, value) || TakeSingle<InfoKindDegree>(info, value) ||
           TakeSingle<InfoKindLength>(info, value) || TakeSingle<InfoKindR>(info, value));
    return value;
}

}  // namespace

CMainFrame* GetMainFrame() { return gMainFrame; }

CMainFrame::CMainFrame(CLabelMakerApp& app)
    : app_(app), labelShapes_(std::make_unique<CLabelForm>()), labelSheet_(std::make_unique<CLabelFormData>()),
      doc_(*this, app.UserPrompts()) {
    // Set before anything else runs, so GetMainFrame answers this frame for the rest of
    // construction.
    gMainFrame = this;
    CreateUiFonts(logicalDpiX());
    SetLabelSheetShell(this);
    systemInfo_.SetCaptions();
    const std::uint8_t* record = nullptr;
    std::int32_t length = 0;
    // The stored frame record may carry the clip-layer flag. The flag is written back only when
    // the record applies; otherwise the sheet keeps its own value.
    if (app_.dialogPos.GetPosRecordData(kFrameRecordId, &record, &length)) {
        bool fifth = labelSheet_->clipLayerVisible != 0;
        if (state_.ApplyRecord(record, length, &fifth)) labelSheet_->clipLayerVisible = fifth ? 1 : 0;
    }
    ReadSystemInfo();

    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    setMinimumSize(300, 300);
    // The view exists before the menus and bars are built, and their callbacks reach it through
    // view_.
    view_ = new CLabelMakerView(*this);
    setCentralWidget(view_);
    menuBar_ = new CMenuDlgBar(this);
    setMenuBar(menuBar_);
    // The bar asks for a resource's menus when it switches, and FillMenuBar builds them on first
    // use.
    menuBar_->SetMenuFiller([this](int resource, QMenuBar* bar) { FillMenuBar(resource, bar); });
    // The command groups must exist before any menu is built, because BuildMenus lets every group
    // fill every resource.
    for (CommandGroupMaker make : CommandGroupTable()) groups_.push_back(make(*this));
    for (int resource : kFrameMenuResources) BuildMenus(resource);
    // All four resources are built up front, and the start-screen resource is the one shown first.
    menuBar_->SetMenuResource(MenuResourceForMode(mode::kStartScreen));
    BuildBars();
    // The owner-drawn status bar fills the whole strip; it paints its own grip.
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setContentsMargins(0, 0, 0, 0);
    statusBar()->setStyleSheet("QStatusBar::item { border: 0px; }");
    status_ = new CMyStatusBar(statusBar());
    statusBar()->addWidget(status_, 1);
    // A layer toggle on the status bar updates the kept buttons, applies them to the layers of
    // every label, and redraws the view from scratch.
    status_->onLayerButtons = [this](const std::array<bool, 4>& visible) {
        state_.layerButtons = visible;
        SyncLayerVisibility();
        if (view_) view_->RepaintAll();
    };

    // A click on a bar or panel button gives the keys back to the view.
    furniture::SetFocusFrameHook([this] {
        if (view_ && view_->isVisible())
            view_->setFocus();
        else
            setFocus();
    });
    pinsel_.SetShell(this);
    // The engine reports to this frame, and other code reaches the engine as the main host.
    SetMainEngineHost(&pinsel_);
    // Delayed clipboard formats render when another program asks for them.
    if (auto* host = dynamic_cast<VQ::WGlobalEnv*>(VQ::VQGlobal::GetHost())) {
        // An engine error while one format renders is swallowed, so it never leaves the host's
        // callback.
        host->SetRenderRequestHandler([this](std::uint32_t format) {
            try {
                pinsel_.RenderClipboardFormat(CurrentLabelRecord(), format);
            } catch (const VQ::Err&) {
            }
        });
    }
    // Dithering helps only screens of at most 23 bits a pixel.
    const int depth = screen() ? screen()->depth() : 24;
    // The same four display settings are applied again in OnEnvironmentSettings after the user
    // changes them. Without a screen the depth counts as 24, which turns 8-bit dithering off.
    VQ::SetDisplayDither16(false);
    VQ::SetDisplayDither8(depth <= 23 && app_.DisplayHighDither);
    cacheView_.SetReductionMode(app_.DdisplayCorrectReduce);
    VQ::PictureResampling() = app_.StretchCorrect ? 0 : 1;

    tablet_.Open(this);
    // The redraw timer drives incremental drawing through OnRedrawTick. The selection timer drives
    // the engine's timer step and the marching ants through OnSelectionTick.
    redrawTimer_ = new QTimer(this);
    connect(redrawTimer_, &QTimer::timeout, this, &CMainFrame::OnRedrawTick);
    redrawTimer_->start(kRedrawTimerMs);
    selectionTimer_ = new QTimer(this);
    connect(selectionTimer_, &QTimer::timeout, this, &CMainFrame::OnSelectionTick);
    selectionTimer_->start(kSelectionTimerMs);
    InstallAccelerators();
    InstallHelpRoute();
    InstallColourChoice();
    TitleChanged();
}

CMainFrame::~CMainFrame() {
    // A filter still running after its dialog stops first: what follows
    // touches the layers it writes.
    if (view_) view_->WorkerMessages().Disconnect();
    // The tool records own the engine's command; the engine lets go first.
    pinsel_.SetCommand(nullptr, 0);
    // The palette's block goes into the store before the application writes it.
    ThePaletteState().SaveTo(app_.dialogPos);
    CSplashWnd::HideSplashScreen();
    furniture::SetFocusFrameHook(nullptr);
    // The timers stop before anything they read is torn down.
    redrawTimer_->stop();
    selectionTimer_->stop();
    // The handler holds this frame, so it is removed before the engine and the sheet go.
    if (auto* host = dynamic_cast<VQ::WGlobalEnv*>(VQ::VQGlobal::GetHost())) host->SetRenderRequestHandler(nullptr);
    // Without "MoveClip" the delayed clipboard data goes with the program.
    if (app_.MoveClip) {
        try {
            // A render error is swallowed, and the window closes either way.
            pinsel_.RenderAllClipboardFormats(CurrentLabelRecord(), this);
        } catch (const VQ::Err&) {
        }
    }
    // The cached view and the engine drop their pointers into the label trees before the sheet
    // that owns those trees is reset below.
    cacheView_.Detach(true);
    pinsel_.rootFallback = nullptr;
    pinsel_.target = pinsel_.guideLayer = nullptr;
    pinsel_.colourReadoutLayer.Bind(nullptr);
    pinsel_.SetCommand(nullptr, 0);
    WriteSystemInfo();
    tablet_.Close();
    // While a print preview is the central widget, it is taken out and deleted and its three
    // pointers are cleared, before the view is deleted.
    if (preview_) {
        delete takeCentralWidget();
        preview_ = nullptr;
        previewView_ = nullptr;
        previewBar_ = nullptr;
    }
    // The view is deleted explicitly, before the label sheet and shapes it draws from.
    delete view_;
    view_ = nullptr;
    labelSheet_.reset();  // stores the user's sheets
    labelShapes_.reset();
    // Each global registration is cleared only while it still points at this frame, so a
    // registration made by someone else in the meantime is kept.
    if (GetLabelSheetShell() == this) SetLabelSheetShell(nullptr);
    if (GetMainEngineHost() == &pinsel_) SetMainEngineHost(nullptr);
    pinsel_.SetShell(nullptr);
    if (gMainFrame == this) gMainFrame = nullptr;
}

// Reads into a fresh record and copies it over only when the read succeeds, so a missing or
// damaged file keeps the captions set in the constructor.
void CMainFrame::ReadSystemInfo() {
    ReadUserFile(UserEnvFile(kSystemInfoFile), [this](VQ::ARCBase& archive) {
        CSystemInfoData read;
        read.SetCaptions();
        if (read.Read(archive)) systemInfo_ = read;
    });
}

void CMainFrame::WriteSystemInfo() {
    // Errors are ignored: the details are asked again next time.
    WriteFileSafely(UserEnvFile(kSystemInfoFile), [this](VQ::ARCBase& archive) { systemInfo_.Write(archive); });
}

// Null without a sheet; otherwise whatever the sheet answers for the current index.
CLabelBitmap* CMainFrame::CurrentLabelRecord() const {
    return labelSheet_ ? labelSheet_->GetLabel(currentLabel_) : nullptr;
}

// ---- menus ------------------------------------------------------------------
//
// Each menu resource is built once, into a hidden holder bar of its own; the
// owner-drawn bar shows the top-level menus of the resource of the editing
// mode. What each resource holds follows what its modes can act on:
//   128 (background and frame layers): File, Edit, View, Insert, Arrange
//       with the transforms of the floating selection, Filter, Help;
//   248 (figure layer): as 128 without Filter; Arrange adds the object
//       commands, the picture-size reset and the pictures along the edge;
//   222 (text layer): as 248, with the text's keep-shape, advance reversal,
//       mesh transform and the serial-number field's edit in their place;
//   231 (start screen and every other mode): File with new, open, settings
//       and the recent files, and Help.
// Command groups see the resource in FrameMenus::resource and get null for
// the menus it leaves out.

QMenu* FrameMenus::Sub(QMenu* parent, const char* textCp932) {
    // Finds an existing submenu by its shown title, so command groups that ask for the same
    // submenu share it. Only the first call creates it.
    const QString title = UiText(textCp932);
    for (QAction* action : parent->actions())
        if (action->menu() && action->text() == title) return action->menu();
    return parent->addMenu(title);
}

// The action runs RunCommand with its id and is recorded under the resource being built, so the
// same id can have one action in each resource. A null menu, as for a menu the resource leaves
// out, adds nothing and answers null.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const char* textCp932, bool checkable) {
    if (!menu) return nullptr;
    QAction* action = menu->addAction(UiText(textCp932));
    action->setData(id);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    // BuildMenus sets buildingResource_ before any command is added, and this line depends on
    // that.
    menuSets_[buildingResource_].actions.emplace(id, action);
    return action;
}

void CMainFrame::BuildMenus(int resource) {
    namespace T = VQ::Texts;
    MenuSet& set = menuSets_[resource];
    // Each resource is built once. Later calls, such as the ones from FillMenuBar, find the holder
    // and return.
    if (set.holder) return;
    buildingResource_ = resource;
    // Never shown: the shown bar borrows its top-level menus.
    set.holder = new QMenuBar(this);
    set.holder->setNativeMenuBar(false);
    set.holder->hide();
    QMenuBar* bar = set.holder;
    // Resource 231 has no layers to act on, so it gets the short File menu and no Edit, View,
    // Insert or Arrange menu.
    const bool layers = resource != 231;

    FrameMenus menus;
    menus.resource = resource;
    menus.bar = bar;
    menus.file = BuildFileMenu(set, layers);
    if (layers) {
        menus.edit = BuildEditMenu(bar);
        menus.view = BuildViewMenu(bar);
        menus.insert = bar->addMenu(UiText(T::MenuInsert));
        menus.arrange = bar->addMenu(UiText(T::MenuArrange));
        // Only resource 128 gets the Filter menu.
        if (resource == 128) menus.filter = bar->addMenu(UiText(T::MenuFilter));
    }
    menus.help = bar->addMenu(UiText(T::MenuHelp));
    AddCommand(menus.help, cmd::kAppAbout, T::MenuHelpAbout);

    // The command groups add their own items (and menus, before Help).
    for (const std::unique_ptr<CommandGroup>& group : groups_) group->FillMenus(menus);
    // Connected after the groups have added their menus, so the groups' popups are reached too.
    ConnectMenuPopups(bar);
}

QMenu* CMainFrame::BuildFileMenu(MenuSet& set, bool layers) {
    namespace T = VQ::Texts;
    QMenu* file = set.holder->addMenu(UiText(T::MenuFile));
    AddCommand(file, cmd::kFileNew, T::MenuFileNew)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    AddCommand(file, cmd::kFileNewLastSheet, T::MenuFileNewLastSheet);
    AddCommand(file, cmd::kFileOpen, T::MenuFileOpen)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    if (layers) {
        AddCommand(file, cmd::kFileSave, T::MenuFileSave)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        AddCommand(file, cmd::kFileSaveAs, T::MenuFileSaveAs);
        file->addSeparator();
        AddCommand(file, cmd::kSelectLabelSheet, T::MenuFileSelectSheet);
        AddCommand(file, cmd::kChangeLabelSheet, T::MenuFileChangeSheet);
        AddCommand(file, cmd::kRotateSheetMenu, T::MenuFileRotateSheet);
        AddCommand(file, cmd::kSheetInfoMenu, T::MenuFileSheetInfo);
    } else {
        file->addSeparator();
    }
    AddCommand(file, cmd::kAppSetup, T::FurnMenuFileSetup)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    file->addSeparator();
    if (layers) {
        AddCommand(file, cmd::kPrintAdjust, T::MenuFilePrintAdjust);
        AddCommand(file, cmd::kFilePrintPreview, T::MenuFilePrintPreview);
        AddCommand(file, cmd::kFilePrint, T::MenuFilePrint)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
        file->addSeparator();
    }
    // The recent-file slots start hidden with empty texts, and RebuildRecentMenu shows and names
    // the used ones. They do not go through AddCommand but are still recorded in the set being
    // built.
    for (int id = cmd::kRecentFirst; id < cmd::kRecentFirst + RecentFileList::kSize; ++id) {
        QAction* action = file->addAction(QString());
        action->setData(id);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        set.actions.emplace(id, action);
    }
    file->addSeparator();
    AddCommand(file, cmd::kAppExit, T::MenuFileExit);
    return file;
}

QMenu* CMainFrame::BuildEditMenu(QMenuBar* bar) {
    namespace T = VQ::Texts;
    QMenu* edit = bar->addMenu(UiText(T::MenuEdit));
    AddCommand(edit, cmd::kEditUndo, T::MenuEditUndo)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    AddCommand(edit, cmd::kEditRedo, T::MenuEditRedo)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    edit->addSeparator();
    AddCommand(edit, cmd::kEditCut, T::MenuEditCut);
    AddCommand(edit, cmd::kEditCopy, T::MenuEditCopy);
    AddCommand(edit, cmd::kEditPaste, T::MenuEditPaste);
    AddCommand(edit, cmd::kEditClear, T::MenuEditClear);
    AddCommand(edit, cmd::kEditDuplicate, T::MenuEditDuplicate);
    edit->addSeparator();
    AddCommand(edit, cmd::kEditSelectAll, T::MenuEditSelectAll);
    AddCommand(edit, cmd::kEditInvertSelection, T::MenuEditInvert);
    AddCommand(edit, cmd::kEditDeselect, T::MenuEditDeselect);
    return edit;
}

QMenu* CMainFrame::BuildViewMenu(QMenuBar* bar) {
    namespace T = VQ::Texts;
    QMenu* show = bar->addMenu(UiText(T::MenuView));
    // Whole sheet, the four layer entries, the label image and the rulers are checkable, and
    // UpdateCommandUi sets their checks from IsCommandChecked.
    AddCommand(show, cmd::kViewWholeSheet, T::MenuViewWholeSheet, true);
    show->addSeparator();
    AddCommand(show, cmd::kViewFit, T::MenuViewFit);
    AddCommand(show, cmd::kViewZoomIn, T::MenuViewZoomIn);
    AddCommand(show, cmd::kViewZoomOut, T::MenuViewZoomOut);
    show->addSeparator();
    AddCommand(show, cmd::kViewLayer0, T::MenuViewLayer0, true);
    AddCommand(show, cmd::kViewLayer1, T::MenuViewLayer1, true);
    AddCommand(show, cmd::kViewLayer2, T::MenuViewLayer2, true);
    AddCommand(show, cmd::kViewLayer3, T::MenuViewLayer3, true);
    show->addSeparator();
    AddCommand(show, cmd::kViewLabelImage, T::MenuViewLabelImage, true);
    AddCommand(show, cmd::kViewRulers, T::FurnMenuViewRulers, true);
    show->addSeparator();
    AddCommand(show, cmd::kPreviousLabel, T::FurnMenuViewPreviousLabel);
    AddCommand(show, cmd::kNextLabel, T::FurnMenuViewNextLabel);
    return show;
}

void CMainFrame::ConnectMenuPopups(QMenuBar* bar) {
    // Every popup of the resource, whoever made it: update before showing,
    // prompts while the pointer is over an item.
    std::vector<QMenu*> popups;
    // A depth-first walk over nested menus. A menu already seen is skipped, so each popup is
    // connected once. The lambda passes itself as a parameter in order to recurse.
    const auto collect = [&popups](const QList<QAction*>& actions, auto&& self) -> void {
        for (QAction* action : actions) {
            QMenu* menu = action->menu();
            if (!menu || std::find(popups.begin(), popups.end(), menu) != popups.end()) continue;
            popups.push_back(menu);
            self(menu->actions(), self);
        }
    };
    collect(bar->actions(), collect);
    for (QMenu* menu : popups) {
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
        connect(menu, &QMenu::hovered, this, [this](QAction* action) {
            // Separators and submenu entries ask for the prompt of id 0.
            ShowPrompt(action->isSeparator() || action->menu() ? 0 : action->data().toInt());
        });
        // When a menu closes, ShowPrompt(-1) puts the tool prompt back.
        connect(menu, &QMenu::aboutToHide, this, [this] { ShowPrompt(-1); });
    }
}

void CMainFrame::FillMenuBar(int resource, QMenuBar* bar) {
    BuildMenus(resource);
    // The shown bar receives the holder's top-level actions and shares them with the holder. The
    // recent-file names are refreshed on every switch.
    for (QAction* action : menuSets_[resource].holder->actions()) bar->addAction(action);
    RebuildRecentMenu();
}

void CMainFrame::ShowPrompt(int id) {
    // A negative id restores the tool prompt, or an empty line when the tool has none.
    if (id < 0) {
        status_->SetPrompt(toolPrompt_ ? UiText(toolPrompt_) : QString());
        return;
    }
    const int promptId = MenuPromptId(id, false, id == 0);
    // Later sources win: first the default single space, then the whole-sheet text, then the last
    // group that has a prompt, then the label-sheet prompt.
    const char* text = " ";
    if (promptId == cmd::kViewWholeSheet) text = VQ::Texts::PromptViewWholeSheet;
    for (const std::unique_ptr<CommandGroup>& group : groups_)
        if (const char* own = group->Prompt(promptId)) text = own;
    if (const char* label = miniature::LabelCommandPrompt(promptId)) text = label;
    status_->SetPrompt(UiText(text));
}

QString CMainFrame::StatusPrompt() const { return status_->Prompt(); }

QString CMainFrame::PaneText(int index) const {
    // Only panes 0 to 3 are answered; any other index gives an empty string.
    return index >= 0 && index < 4 ? status_->Pane(index)->text() : QString();
}

// The shown resource's action comes first. Otherwise the first resource in kFrameMenuResources
// order that has the id answers.
QAction* CMainFrame::Action(int id) const { return ShownAction(id) ? ShownAction(id) : AnyAction(id); }

QAction* CMainFrame::ShownAction(int id) const {
    const auto set = menuSets_.find(menuBar_ ? menuBar_->MenuResource() : 0);
    if (set == menuSets_.end()) return nullptr;
    const auto found = set->second.actions.find(id);
    return found == set->second.actions.end() ? nullptr : found->second;
}

QAction* CMainFrame::AnyAction(int id) const {
    for (int resource : kFrameMenuResources) {
        const auto set = menuSets_.find(resource);
        if (set == menuSets_.end()) continue;
        const auto found = set->second.actions.find(id);
        if (found != set->second.actions.end()) return found->second;
    }
    return nullptr;
}

void CMainFrame::RebuildRecentMenu() {
    for (auto& [resource, set] : menuSets_) {
        for (int i = 0; i < RecentFileList::kSize; ++i) {
            const auto found = set.actions.find(cmd::kRecentFirst + i);
            if (found == set.actions.end()) continue;
            QAction* action = found->second;
            // A slot is shown only while its index is below the count of recent files. Its text
            // carries a mnemonic numbered from 1, so slot 0 reads "&1" followed by the display
            // path.
            const bool used = i < app_.recentFiles.Count();
            action->setVisible(used);
            if (used)
                action->setText(
                    QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(platform::SystemPathToDisplay(app_.recentFiles.At(i)))));
        }
    }
}

void CMainFrame::UpdateCommandUi() {
    // One answer per command for every menu set (the bars ask the same).
    std::map<int, bool> enabled;
    const auto enabledOf = [&](int id) {
        const auto found = enabled.find(id);
        // Memoises IsCommandEnabled per id, because the same id appears once in each menu set.
        return found != enabled.end() ? found->second : enabled.emplace(id, IsCommandEnabled(id)).first->second;
    };
    for (auto& [resource, set] : menuSets_) {
        for (auto& [id, action] : set.actions) {
            // Hidden recent-file slots are not asked.
            if (id >= cmd::kRecentFirst && id <= cmd::kRecentLast && !action->isVisible()) continue;
            action->setEnabled(enabledOf(id));
            if (action->isCheckable()) action->setChecked(IsCommandChecked(id));
        }
    }
    UpdateBarsUi();
}

void CMainFrame::UpdateBarsUi() {
    if (subTool_) subTool_->OnUpdateCmdUI();
}

void CMainFrame::BuildBars() {
    // The layer-mode pane stands in its 45-pixel strip across the window.
    modeBar_ = addToolBar(QString());
    modeBar_->setMovable(false);
    modeBar_->setContentsMargins(0, 0, 0, 0);
    modeBar_->layout()->setContentsMargins(0, 0, 0, 0);
    subCommand_ = new CSubCommandBar(modeBar_);
    subCommand_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    modeBar_->addWidget(subCommand_);
    // The mode pane lives inside the sub-command bar, and ConnectModePane needs it to be set.
    modePane_ = &subCommand_->Pane();
    ConnectModePane();
    // A break puts the next top bar on its own row.
    addToolBarBreak();
    // The command bar is the tool column on the left of the view.
    toolBar_ = new QToolBar(this);
    toolBar_->setMovable(false);
    addToolBar(Qt::LeftToolBarArea, toolBar_);
    commandBar_ = new CCommandBar(&app_.dialogPos, toolBar_);
    toolBar_->addWidget(commandBar_);
    // A tool change retargets the engine with a new command, then refreshes the prompt.
    commandBar_->onToolChanged = [this] {
        ApplyEditMode();
        ShowToolPrompt();
    };
    commandBar_->onResetForDocument = [this] {
        ShowAllLayers();
        RebuildMiniature();
    };
    ConnectTextRow();
    // BuildToolBar also builds the rulers and the miniature, and the miniature needs the
    // commandBar_ made above.
    BuildToolBar();
    ConnectOptionPane();
}

void CMainFrame::BuildToolBar() {
    addToolBarBreak();
    subToolStrip_ = addToolBar(QString());
    subToolStrip_->setMovable(false);
    subTool_ = new CSubToolBar(subToolStrip_);
    subTool_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    subToolStrip_->addWidget(subTool_);
    ToolBarHost& host = subTool_->Pane().host;
    host.command = [this](int id) { RunCommand(id); };
    host.applyZoom = [this](double factor) {
        // The zoom list's index is stored in the frame state before the view takes the factor.
        state_.zoomListIndex = subTool_->Pane().Model().ZoomIndex();
        if (view_) view_->SetZoom(static_cast<float>(factor));
    };
    host.currentZoom = [this]() -> std::optional<double> {
        // Without a view or a cached view there is no answer. Under zoom-to-fit the answer is the
        // cached view's actual zoom; otherwise it is the fixed zoom that was asked for.
        if (!view_ || !cacheView_.View()) return std::nullopt;
        return view_->Layout().zoomToFit ? cacheView_.GetZoom() : static_cast<double>(view_->Layout().zoom);
    };
    host.enabled = [this](int button) {
        // These four buttons need a label with more than three layers. Every other button follows
        // its command, and a button without a command is always enabled.
        if (button >= 1636 && button <= 1639) {
            CLabelBitmap* label = CurrentLabelRecord();
            return label && label->tree && label->tree->GetChildCount() > 3;
        }
        const int id = toolbar::ButtonCommand(button);
        return id == 0 || IsCommandEnabled(id);
    };
    host.wholeSheet = [this] { return view_ && view_->WholeSheetDisplay(); };
    // The text buttons act on the selected text units of the text layer,
    // each change one undo step of the current label.
    host.toggleStyle = [this](int button) -> std::optional<bool> {
        // Only two buttons toggle a style, and any other button answers no value. The document is
        // marked modified only when a flag comes back.
        if (button != 1636 && button != 1637) return std::nullopt;
        const std::optional<bool> flag = selected_text::ToggleSelectedTextStyle(pinsel_, CurrentLabelRecord(), button == 1636);
        if (flag) doc_.SetModifiedFlag(true);
        return flag;
    };
    host.setAlignment = [this](bool horizontal, int value) {
        const bool changed = selected_text::SetSelectedTextAlignment(pinsel_, CurrentLabelRecord(), horizontal, value);
        if (changed) doc_.SetModifiedFlag(true);
        return changed;
    };
    host.setFontSize = [this](double pixels) {
        const bool changed = selected_text::SetSelectedTextSize(pinsel_, CurrentLabelRecord(), pixels);
        if (changed) doc_.SetModifiedFlag(true);
        return changed;
    };
    host.selectedTextStyle = [this]() -> std::optional<ToolBarHost::TextStyle> {
        const std::optional<selected_text::SelectedTextStyle> read = selected_text::ReadSelectedTextStyle(pinsel_);
        if (!read) return std::nullopt;
        // A selection without a size reads as size 0.
        return ToolBarHost::TextStyle{read->bold, read->italic, read->sizePixels.value_or(0.0)};
    };
    // The sub-tool bar starts in the current mode. The rulers and the miniature are built last.
    subTool_->SetMode(state_.editMode);
    BuildRulers();
    BuildMiniature();
}

void CMainFrame::BuildMiniature() {
    // The sheet miniature is the command bar's label-sheet pane.
    miniature_ = new CLabelFormWnd(commandBar_);
    commandBar_->SetLabelSheetPane(miniature_);
    MiniatureHost& host = miniature_->host;
    host.selectLabel = [this](int index) {
        // The miniature is asked from its own click: the view follows later.
        QTimer::singleShot(0, this, [this, index] {
            // A click on the label already shown does nothing. Otherwise the caches are
            // invalidated before the index changes, so no view keeps the old label's tree, and the
            // layout follows.
            if (index == currentLabel_) return;
            InvalidateViewCaches();
            SelectLabel(index);
            Relayout();
        });
    };
    // Also posted, so the command runs after the miniature's own handler has returned.
    host.rotateSheet = [this] { QTimer::singleShot(0, this, [this] { RunCommand(cmd::kRotateDocument); }); };
    host.showSheetInfo = [this](const miniature::SheetInfoTexts&) { OnSheetInformation(); };
    host.categoryFolder = [](int category) { return std::string(TemplateCategoryFolder(category).Text()); };
    RebuildMiniature();
}

bool CMainFrame::MiniatureVisible() const { return toolBar_ && !toolBar_->isHidden(); }

void CMainFrame::RebuildMiniature() {
    // Rebuilt from the sheet, then the current label is selected again.
    if (!miniature_) return;
    miniature_->BuildLabels();
    miniature_->SelectLabel(currentLabel_);
}

void CMainFrame::SyncStartPanel() {
    // The start panel exists only in the start-screen mode. It is made once on entering that mode,
    // and hidden and deleted on leaving it.
    if (state_.editMode == mode::kStartScreen) {
        if (startPanel_ || !view_) return;
        CStartUpDlg::Host host;
        // Posted: a command may leave the start screen, which deletes the panel.
        host.command = [this](int id) { QTimer::singleShot(0, this, [this, id] { RunCommand(id); }); };
        host.lastDocumentExists = [this] {
            // The reopen entry needs a remembered path that still exists on disk.
            return !app_.DocLastSaveName.empty() && platform::PathExists(app_.DocLastSaveName);
        };
        host.menuBarHot = [this] { return menuBar_ && menuBar_->activeAction() != nullptr; };
        startPanel_ = CStartUpDlg::CreatePanel(view_, std::move(host));
        return;
    }
    if (startPanel_) {
        startPanel_->hide();
        // Deleted later, so an event of the panel that is still being handled can finish first.
        startPanel_->deleteLater();
        startPanel_ = nullptr;
    }
}

CStartUpDlg* CMainFrame::StartPanel() const { return startPanel_; }

void CMainFrame::PlaceStartPanel() {
    // Centres the panel in the view; a panel larger than the view gets a negative offset.
    if (startPanel_ && view_) startPanel_->move((view_->width() - startPanel_->width()) / 2,
                                                (view_->height() - startPanel_->height()) / 2);
}

void CMainFrame::BuildRulers() {
    // The vertical ruler stands in a column of its own between the command
    // bar and the view.
    addToolBarBreak(Qt::LeftToolBarArea);
    rulerLeft_ = new QToolBar(this);
    rulerLeft_->setMovable(false);
    rulerLeft_->setContentsMargins(0, 0, 0, 0);
    gaugeV_ = new CGaugeV(rulerLeft_);
    gaugeV_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    rulerLeft_->addWidget(gaugeV_);
    addToolBar(Qt::LeftToolBarArea, rulerLeft_);
    addToolBarBreak();
    rulerTop_ = addToolBar(QString());
    rulerTop_->setMovable(false);
    rulerTop_->setContentsMargins(0, 0, 0, 0);
    gaugeH_ = new CGaugeH(rulerTop_);
    gaugeH_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rulerTop_->addWidget(gaugeH_);
    // Both rulers start hidden, and ShowRulers decides when they appear.
    rulerLeft_->hide();
    rulerTop_->hide();
}

void CMainFrame::ShowRulers() {
    if (!rulerTop_) return;
    const int mode = state_.editMode;
    const bool editing = mode >= mode::kBackground && mode <= mode::kText;
    // The rulers show only when the user asked for them, in an editing mode, outside the print
    // preview and outside the whole-sheet display.
    const bool show = state_.rulersShown && editing && !preview_ && !(view_ && view_->WholeSheetDisplay());
    const bool wasShown = !rulerTop_->isHidden();
    rulerTop_->setVisible(show);
    rulerLeft_->setVisible(show);
    if (show) {
        UpdateRulerScales();
        // The markers move only when the rulers have just appeared.
        if (!wasShown) MoveRulerMarkers();
    }
}

void CMainFrame::UpdateRulerScales() {
    if (!gaugeH_ || !view_ || rulerTop_->isHidden()) return;
    const int mode = state_.editMode;
    // Uses the same split of modes as ApplyGridPitch.
    const int unit = mode == mode::kBackground || mode == mode::kFrame ? 0 : 1;
    const float zoom = static_cast<float>(cacheView_.GetZoom());
    // Each scale starts at the label coordinate of the view pixel under its
    // own first pixel, so the marks line up with the picture.
    QWidget* port = view_->viewport();
    const QPoint h = port->mapFromGlobal(gaugeH_->Meter().mapToGlobal(QPoint(0, 0)));
    const QPoint v = port->mapFromGlobal(gaugeV_->Meter().mapToGlobal(QPoint(0, 0)));
    // Only the top meter's x and the left meter's y are converted; the other coordinate of each is
    // a dummy 0.
    float hx = static_cast<float>(h.x()), hy = 0.0f, vx = 0.0f, vy = static_cast<float>(v.y());
    view_->ClientToLabel(hx, hy);
    view_->ClientToLabel(vx, vy);
    gaugeH_->SetScale(unit, hx, zoom, 180);
    gaugeV_->SetScale(unit, vy, zoom, 180);
}

void CMainFrame::MoveRulerMarkers() {
    if (!gaugeH_ || rulerTop_->isHidden()) return;
    gaugeH_->MoveMarker();
    gaugeV_->MoveMarker();
}

void CMainFrame::ConnectModePane() {
    ModeSelectHost& host = modePane_->Host();
    host.setBareTitle = [this](bool bare) { app_.StartScreenShown = bare; };
    host.refreshTitle = [this] { TitleChanged(); };
    host.layerButtonPressed = [this](int layer) { return state_.layerButtons[static_cast<std::size_t>(layer)]; };
    host.pressLayerButton = [this](int layer) {
        state_.layerButtons[static_cast<std::size_t>(layer)] = true;
        SyncLayerButtons();
    };
    // True when any of the first four layers of the current label differs from its button. False
    // without a label or a tree.
    host.layerVisibilityDiffers = [this] {
        CLabelBitmap* label = CurrentLabelRecord();
        if (!label || !label->tree) return false;
        const int count = std::min(4, label->tree->GetChildCount());
        for (int layer = 0; layer < count; ++layer)
            if (label->tree->GetChild(layer)->visible != state_.layerButtons[static_cast<std::size_t>(layer)])
                return true;
        return false;
    };
    host.syncLayerVisibility = [this] {
        SyncLayerVisibility();
        if (view_) view_->RepaintAll();
    };
    // The pane may close the document only when the save question allows it.
    host.mayCloseDocument = [this] { return doc_.SaveModified(); };
    host.clearModified = [this] { doc_.SetModifiedFlag(false); };
    // Posted: closing runs the save question and may delete the pane.
    host.postExit = [this] { QTimer::singleShot(0, this, [this] { RunCommand(cmd::kAppExit); }); };
    host.setReturnMode = [this](int mode) { state_.modeBeforePreview = mode; };
    host.closePreview = [this] { EndPrintPreview(); };
    host.modeChanged = [this](int mode) { OnModeButton(mode); };
}

void CMainFrame::OnModeButton(int mode) {
    if (mode == mode::kPrintPreview) {
        // If the preview does not open, the pane's buttons show the current mode again.
        if (!OnFilePrintPreview()) modePane_->ShowMode(state_.editMode);
        return;
    }
    // The start-screen button starts a new, empty document first.
    if (mode == mode::kStartScreen) doc_.OnNewDocument();
    // Leaving the preview switched the mode already.
    if (mode != state_.editMode) SetEditMode(mode);
    // Every button other than the preview ends with a relayout, even when the mode is unchanged.
    Relayout();
}

void CMainFrame::BeginPenSwapTool() {
    // Pen swap acts only in the background and frame modes, and only once the command bar exists.
    if (!commandBar_ || (state_.editMode != mode::kBackground && state_.editMode != mode::kFrame)) return;
    commandBar_->BeginPenSwap();
}

void CMainFrame::EndPenSwapTool() {
    if (!commandBar_ || (state_.editMode != mode::kBackground && state_.editMode != mode::kFrame)) return;
    commandBar_->EndPenSwap();
}

void CMainFrame::ResetCommandBar() {
    if (commandBar_) commandBar_->ResetForDocument();
}

// ---- edit mode -----------------------------------------------------------------

void CMainFrame::SetEditMode(int mode) {
    // Stored first, because ApplyGridPitch, ApplyEditMode, ShowRulers and SyncStartPanel below all
    // read state_.editMode.
    state_.editMode = mode;
    if (modePane_) modePane_->ShowMode(mode);
    // The exit-button mode is never passed to the command bar or to the sub-tool bar.
    if (commandBar_ && mode != mode::kExitButton) commandBar_->SetMode(mode);
    // A mode switch changes the grid's unit: pixels or millimetres.
    ApplyGridPitch();
    menuBar_->SetMenuResource(MenuResourceForMode(mode));
    // An editing mode has left the start screen, whichever road came here
    // (the start panel's sheet selection too): the title names the sheet.
    if (mode >= mode::kBackground && mode <= mode::kText) app_.StartScreenShown = false;
    if (mode == mode::kStartScreen) {
        InvalidateViewCaches();
        // The caches are dropped before the sheet is set up empty, so nothing keeps pointing into
        // the old trees.
        labelSheet_->SetUpSheet(nullptr, nullptr, true);
        // Every road here asked first; the empty sheet is no change of the user's.
        doc_.SetModifiedFlag(false);
    }
    const ModeBars bars = BarsForMode(mode);
    // The menu bar hides only in the print preview, and only when that mode's bars leave it out.
    menuBar()->setVisible(bars.menuBar || mode != mode::kPrintPreview);
    if (toolBar_) toolBar_->setVisible(bars.commandBar);
    if (subTool_ && mode != mode::kExitButton) subTool_->SetMode(mode);
    if (subToolStrip_) subToolStrip_->setVisible(bars.subToolBar);
    ApplyEditMode();
    ShowRulers();
    SyncStartPanel();
    TitleChanged();
}

void CMainFrame::ApplyEditMode() {
    CLabelBitmap* label = CurrentLabelRecord();
    VQ::FBitmapRoot* tree = label ? label->tree : nullptr;
    pinsel_.rootFallback = tree;
    const int mode = state_.editMode;
    VQ::FBitmap* target = nullptr;
    // The editing modes map in order onto the tree's children, with child 0 for the background
    // mode. Other modes, or a missing tree, leave the engine without a target.
    if (tree && mode >= mode::kBackground && mode <= mode::kText) target = tree->GetChild(mode - mode::kBackground);
    pinsel_.target = pinsel_.guideLayer = target;
    // The colour readout shows the label as the user sees it, all layers composed.
    pinsel_.colourReadoutLayer.Bind(tree);
    // Only the shape and text modes are vector modes; the drafter and the cached view's stroke
    // display follow them. Selections show only in the background and frame modes.
    const bool vector = mode == mode::kShape || mode == mode::kText;
    BindDrafter(vector ? target : nullptr);
    cacheView_.SetActiveStrokeLayer(vector ? target : nullptr);
    cacheView_.SetShowActiveStrokes(vector);
    cacheView_.SetShowSelection(mode == mode::kBackground || mode == mode::kFrame);
    DataCmdParaBase* record = commandBar_ ? commandBar_->CurrentRecord() : nullptr;
    // A fresh command is made each time from the command bar's current record, brush and colour.
    // Without a record the engine's command is cleared with id 0.
    VQ::Pinsel::Cmd* command =
        record ? record->MakeCommand(&pinsel_, commandBar_->CurrentBrush(), commandBar_->CurrentColour(), nullptr)
               : nullptr;
    pinsel_.SetCommand(command, record ? record->Id() : 0);
}

void CMainFrame::SelectLabel(int index) {
    SetCurrentLabelIndex(index);
    TitleChanged();
}

void CMainFrame::SetCurrentLabelIndex(int index) {
    // An index out of range, or a missing sheet, falls back to label 0.
    if (!labelSheet_ || index < 0 || index >= labelSheet_->LabelCount()) index = 0;
    currentLabel_ = index;
    if (miniature_) miniature_->SelectLabel(index);
}

int CMainFrame::SyncLayerVisibility() {
    // Labels with fewer than four layers are skipped, yet the answer is the full label count.
    const int count = labelSheet_->LabelCount();
    for (int i = 0; i < count; ++i) {
        CLabelBitmap* label = labelSheet_->GetLabel(i);
        if (!label || !label->tree || label->tree->GetChildCount() < 4) continue;
        for (int layer = 0; layer < 4; ++layer)
            label->tree->GetChild(layer)->SetVisible(state_.layerButtons[static_cast<std::size_t>(layer)]);
    }
    return count;
}

void CMainFrame::ApplyGridPitch() {
    if (state_.editMode == mode::kBackground || state_.editMode == mode::kFrame) {
        // The pixel modes take the grid pitch in pixels; the other modes take it in millimetres,
        // converted by MmToDots180.
        cacheView_.SetGridSpacingX(static_cast<float>(state_.gridPixelX));
        cacheView_.SetGridSpacingY(static_cast<float>(state_.gridPixelY));
    } else {
        cacheView_.SetGridSpacingX(MmToDots180(static_cast<float>(state_.gridMmX)));
        cacheView_.SetGridSpacingY(MmToDots180(static_cast<float>(state_.gridMmY)));
    }
}

void CMainFrame::ShowAllLayers() {
    // The buttons are set first, then the layers follow them.
    state_.layerButtons = {true, true, true, true};
    SyncLayerButtons();
    SyncLayerVisibility();
}

void CMainFrame::SyncLayerButtons() {
    if (!status_) return;
    for (int i = 0; i < 4; ++i) status_->LayerButton(i)->SetCheck(state_.layerButtons[static_cast<std::size_t>(i)]);
}

void CMainFrame::SetProgress(int range, int position) {
    // Only the window's thread draws: a picture read for a thumbnail on a
    // loader thread shows no progress.
    if (QThread::currentThread() != thread()) return;
    status_->SetProgress(range, position);
}

void CMainFrame::SetWaitCursor(bool on) {
    // Nested calls count up. Only the first "on" sets the override cursor, and only the matching
    // last "off" restores it. An "off" with nothing pending is ignored.
    if (on) {
        if (waitDepth_++ == 0) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (waitDepth_ > 0 && --waitDepth_ == 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void CMainFrame::ShowStatusNote(const char* text) {
    if (!status_ || !text) return;
    status_->SetPrompt(UiText(text));
    // The next tool prompt replaces it once it has been read.
    toolPrompt_ = text;
    // For four seconds ShowToolPrompt leaves the note in place.
    noteUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(4);
}

void CMainFrame::ShowToolPrompt() {
    if (!status_ || std::chrono::steady_clock::now() < noteUntil_) return;
    // The arc tool's gesture has steps a user cannot guess: its prompt tells.
    const char* prompt = nullptr;
    // Only a fan creation inside an edit command has a prompt; any other state gives none.
    if (pinsel_.drafter)
        if (auto* edit = dynamic_cast<VQ::FStroke::CmdEdit2*>(pinsel_.drafter->command))
            if (auto* fan = dynamic_cast<VQ::FStroke::CmdFan2*>(edit->creation)) prompt = fan->Prompt();
    // The line is rewritten only when the prompt pointer changes.
    if (prompt == toolPrompt_) return;
    toolPrompt_ = prompt;
    status_->SetPrompt(prompt ? UiText(prompt) : QString());
}

void CMainFrame::UpdateStatusTexts() {
    ShowToolPrompt();
    const bool vectorMode = state_.editMode == mode::kShape || state_.editMode == mode::kText;
    // At most four slots are shown. Pane i takes slot i, and its text is kept in statusTexts at
    // index i + 1.
    const int count = std::min(4, pinsel_.infoSlots.Count());
    for (int i = 0; i < count; ++i) {
        VQ::Pinsel::Info* info = pinsel_.infoSlots[i];
        if (!info) continue;
        StatusValue value = ToStatusValue(*info);
        std::string& text = state_.statusTexts[static_cast<std::size_t>(i + 1)];
        const int width = FormatStatusValue(value, vectorMode, text);
        // The record's changed flag is written back from the value after formatting.
        info->changed = value.changed ? 1 : 0;
        status_->SetPane(i, UiText(text), width);
    }
}

// ---- timers --------------------------------------------------------------------

void CMainFrame::OnRedrawTick() {
    static int ticks = 0;
    // Every fifth tick is skipped: ticks 1 to 4 may draw, and the fifth resets the count and
    // returns.
    if (++ticks == 5) {
        ticks = 0;
        return;
    }
    if (doc_.busy) return;
    CLabelBitmap* label = CurrentLabelRecord();
    // Nothing draws while the document is busy, while a worker filter runs, or without a current
    // label tree. Force is false, so only pending tiles of the visible area are drawn.
    if (view_ && !view_->WorkerFilterRunning() && label && label->tree) view_->DrawVisibleArea(kRedrawBudgetMs, false);
}

void CMainFrame::OnSelectionTick() {
    // The command bar's idle refresh: its panes take the selection's options.
    if (pinsel_.toolOptionsChanged) {
        if (commandBar_) commandBar_->IdleRefresh();
        pinsel_.toolOptionsChanged = false;
    }
    CLabelBitmap* label = CurrentLabelRecord();
    if (!label || !label->tree) return;
    // An engine error in the timer step or the ants' advance resets the engine instead of leaving
    // the tick.
    try {
        pinsel_.Timer(label);
        label->tree->AdvanceMarchingAnts();
    } catch (const VQ::Err&) {
        pinsel_.ResetAfterError();
    }
}

// ---- document links ----------------------------------------------------------------

void CMainFrame::InvalidateViewCaches() {
    // Nothing may keep pointing into trees that are about to be replaced.
    if (view_) view_->InvalidateCaches();
    cacheView_.Detach(false);
    pinsel_.target = pinsel_.guideLayer = nullptr;
    pinsel_.colourReadoutLayer.Bind(nullptr);
    pinsel_.rootFallback = nullptr;
    // The drafter stops listening to the old vector layer.
    BindDrafter(nullptr);
}

void CMainFrame::Relayout() {
    if (view_) view_->Relayout();
}

void CMainFrame::AddRecentFile(const std::string& path) {
    app_.recentFiles.Add(path);
    RebuildRecentMenu();
}

void CMainFrame::TitleChanged() {
    // The title names the document only once the document has a path; an unsaved document passes
    // an empty name.
    setWindowTitle(UiText(FrameTitle(app_.StartScreenShown, doc_.GetPathName().empty() ? std::string() : doc_.GetTitle(),
                                     currentLabel_)));
}

std::string CMainFrame::DocumentDialogFolder() { return app_.DocSaveFolder; }

void CMainFrame::DocumentSaved(const std::string& folder, const std::string& path) {
    // Later save dialogs open in this folder, and the start panel's reopen entry uses this path.
    app_.DocSaveFolder = folder;
    app_.DocLastSaveName = path;
}

void CMainFrame::StoreFramePlacement() {
    // The outer rectangle (the title bar's corner, the frame's size) in the
    // work area's coordinates, where the next start puts the frame back.
    const QRect area = screen() ? screen()->availableGeometry() : QRect();
    const QRect normal = NormalFrameGeometry(this).translated(-area.topLeft());
    const FrameRect rect{normal.x(), normal.y(), normal.width(), normal.height()};
    // The record also carries the clip-layer flag, which the constructor reads back.
    const auto record = state_.MakeRecord(rect, isMaximized() ? kShowMaximized : kShowNormal,
                                          labelSheet_->clipLayerVisible != 0);
    app_.dialogPos.SetPosRecordData(kFrameRecordId, record.data(), kFrameRecordBytes);
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // The tablet follows the window's activation. Losing activation ends held keys and drags in
    // the view, and an engine error there resets the engine.
    tablet_.Activate(isActiveWindow());
    if (!isActiveWindow() && view_) {
        try {
            view_->OnDeactivate();
        } catch (const VQ::Err&) {
            pinsel_.ResetAfterError();
        }
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The placement is stored even when the save question then refuses the close.
    StoreFramePlacement();
    if (!doc_.SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- engine host links ----------------------------------------------------------------

void CMainFrame::RedrawLabelRect(int left, int top, int right, int bottom, int budgetMs) {
    // A label-pixel rectangle from the engine is drawn at once, and the view's result is dropped.
    if (view_) view_->DrawRect(VQ::TmpRect<int>(left, top, right, bottom), budgetMs);
}

QWidget* CMainFrame::ActiveView() { return view_ ? view_->viewport() : nullptr; }

bool CMainFrame::DrawCurrentLabel(int budgetMs) {
    CLabelBitmap* label = CurrentLabelRecord();
    // True when there is nothing to draw.
    if (!view_ || !label || !label->tree) return true;
    // The whole label rectangle is drawn, and only a negative answer from the view means failure.
    return view_->DrawRect(VQ::TmpRect<int>(0, 0, label->tree->width, label->tree->height), budgetMs) >= 0;
}

bool CMainFrame::RunNewPathTextDialog(std::intptr_t textRecord) {
    // The record arrives as an integer handle and is read as the text array. A zero handle answers
    // false without a dialog.
    auto* texts = reinterpret_cast<VQ::Array<VQ::FStroke::AttrString*>*>(textRecord);
    return texts && RunEditAttrStringDlg(*texts, this);
}

bool CMainFrame::RunPathTextDialog(void* textObject, std::intptr_t) {
    auto* edit = static_cast<VQ::FStroke::PathTextEdit*>(textObject);
    return edit && RunEditAttrString2Dlg(*edit, this);
}

void CMainFrame::EnableMenuBar(bool enable) { menuBar_->setEnabled(enable); }

// ---- dropped files ---------------------------------------------------------------------

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted here; dropEvent then checks for a local file.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts, and only when it is a local file. Anything else is ignored
    // without accepting the drop.
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    OnDropFile(platform::ToSystemPath(urls.front().toLocalFile().toStdString()));
    // A drop changes the document as a command does.
    UpdateCommandUi();
}

// Chooses by extension, case-insensitively. A ".vlb" file replaces the current label's design, in
// editing modes only. A ".vls" file opens as the sheet in any mode, after the discard question.
// Any other file is inserted as a picture, in editing modes only.
void CMainFrame::OnDropFile(const std::string& path) {
    const int mode = state_.editMode;
    const bool editing = mode >= mode::kBackground && mode <= mode::kText;
    if (EndsWithNoCase(path, ".vlb")) {
        if (!editing) {
            app_.UserPrompts().Message(VQ::Texts::NotInThisScreen);
            return;
        }
        DropLabelFile(path);
        return;
    }
    if (EndsWithNoCase(path, ".vls")) {
        if (!doc_.ConfirmDiscard()) return;
        OpenSheetHere(path);
        return;
    }
    if (!editing) {
        app_.UserPrompts().Message(VQ::Texts::NotInThisScreen);
        return;
    }
    DropPicture(path);
}

// Moves the drafter's listener registration. The old layer's listener is cleared only while it is
// still the drafter, and the new layer's listener is set. Rebinding the same layer, or having no
// drafter, does nothing.
void CMainFrame::BindDrafter(VQ::FBitmap* vectorLayer) {
    VQ::Pinsel::Drafter* drafter = pinsel_.drafter;
    if (!drafter) return;
    VQ::FStroke::Basis* content = vectorLayer ? VectorContent(vectorLayer) : nullptr;
    if (drafter->layer == content) return;
    if (drafter->layer && drafter->layer->listener == drafter) drafter->layer->listener = nullptr;
    drafter->layer = content;
    if (content) content->listener = drafter;
}

void CMainFrame::DropPicture(const std::string& path) {
    CLabelBitmap* label = CurrentLabelRecord();
    // The shape layer is child 2, so at least three layers are needed.
    if (!label || !label->tree || label->tree->GetChildCount() < 3) return;
    // Too large: said with the size and the limit, as Insert > picture says it.
    if (FImageAccess::PictureBeyondLimit(path, nullptr, nullptr)) {
        app_.UserPrompts().Message(FImageAccess::RefusedPictureMessage(path).c_str());
        return;
    }
    // Stopped with Esc: the status line has said so.
    if (FImageAccess::PictureReadStopped(path)) return;
    std::unique_ptr<VQ::FBitmap> picture;
    {
        WaitCursor wait;
        picture.reset(FImageAccess::LoadImageAsRGB(path));
    }
    // Checked again after loading, because the read itself may have been stopped.
    if (FImageAccess::PictureReadStopped(path)) return;
    if (!picture) {
        app_.UserPrompts().Message(FImageAccess::RefusedPictureMessage(path).c_str());
        return;
    }
    // Pictures are objects of the shape layer.
    if (state_.editMode != mode::kShape) SetEditMode(mode::kShape);
    // The engine is pointed at the shape layer for the insert and set back afterwards, even after
    // an error.
    VQ::FBitmap* savedTarget = pinsel_.target;
    VQ::FBitmap* layer = label->tree->GetChild(2);
    pinsel_.target = pinsel_.guideLayer = layer;
    BindDrafter(layer);
    const VQ::TmpPoint<float> centre(static_cast<float>(layer->width / 2), static_cast<float>(layer->height / 2));
    try {
        // A picture larger than the layer is inserted and then scaled down, both inside one undo
        // group. For example, a 1000 x 500 picture on a 500 x 400 layer gets min(0.5, 0.8) = 0.5.
        // A picture that fits is inserted at full size, centred.
        if (picture->width > layer->width || picture->height > layer->height) {
            const float scale = std::min(static_cast<float>(layer->width) / static_cast<float>(picture->width),
                                         static_cast<float>(layer->height) / static_cast<float>(picture->height));
            pinsel_.UndoGroup(label, true);
            pinsel_.RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, centre, picture.get())),
                           0);
            // The new picture is the selection: its corners scaled about the
            // centre; the picture keeps its pixels (as Insert does).
            auto* shrink = new VQ::FStroke::AidModifyScale(label, false, 0.0f, scale, scale, nullptr, 0.0f, 0.0f,
                                                           nullptr, 0.0f, 0.0f, &centre, false);
            pinsel_.RunAid(new VQ::AidPath(label, shrink), 0);
            pinsel_.UndoGroup(label, false);
        } else {
            pinsel_.RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, centre, picture.get())),
                           0);
        }
    } catch (const VQ::Err&) {
        // An error closes an open undo group before the engine is reset.
        if (pinsel_.IsHostGroupOpen()) pinsel_.UndoGroup(label, false);
        pinsel_.ResetAfterError();
    }
    pinsel_.target = pinsel_.guideLayer = savedTarget;
    if (view_) view_->RepaintAll();
}

void CMainFrame::DropLabelFile(const std::string& path) {
    CLabelBitmap* label = CurrentLabelRecord();
    if (!label || !label->tree) return;
    WaitCursor wait;
    VQ::FBitmap* read = nullptr;
    CLabelInfoData* texts = nullptr;
    FileRefusal why = FileRefusal::None;
    // A failed read deletes whatever came back, a partial result too, then tells the user why.
    if (!ReadLabelFile(path, &read, &texts, nullptr, false, &why) || !read) {
        delete read;
        delete texts;
        app_.UserPrompts().Message(RefusalMessage(path, VQ::Texts::FileUnreadable, why).c_str());
        return;
    }
    // A file without texts gets an empty text record.
    std::unique_ptr<CLabelInfoData> ownTexts(texts ? texts : new CLabelInfoData());
    // The read bitmap is taken as a root tree and owned from here on.
    std::unique_ptr<VQ::FBitmapRoot> tree(static_cast<VQ::FBitmapRoot*>(read));
    const VQ::TmpPoint<int> box(label->tree->width, label->tree->height);
    const VQ::TmpRect<int> crop(0, 0, tree->width, tree->height);
    // The error starts as no memory, which is what a fit that answers null without throwing
    // reports.
    VQ::Err fitError = VQ::ErrNoMemory;
    bool fitted = false;
    try {
        // The dropped design is fitted to the current label's size, with its whole area as the
        // crop.
        fitted = FitBitmapToBox(tree.get(), &box, &crop, 0, true, true, &fitError) != nullptr;
    } catch (const VQ::Err& error) {
        fitError = error;
    }
    if (!fitted) {
        app_.UserPrompts().ErrorMessage(LabelFitRefusal(path, fitError).c_str());
        return;
    }
    // On failure InstallLabelDesign has already told the user.
    if (!InstallLabelDesign(path, currentLabel_, std::move(tree), std::move(ownTexts))) return;
    doc_.SetModifiedFlag(true);
    Relayout();
    // All layers are shown again once the new design is in.
    ShowAllLayers();
}

bool CMainFrame::InstallLabelDesign(const std::string& path, int index, std::unique_ptr<VQ::FBitmapRoot> tree,
                                    std::unique_ptr<CLabelInfoData> texts) {
    FileRefusal why = FileRefusal::None;
    try {
        // The label's tree is replaced: no view may keep it.
        DetachedView<CMainFrame> detached(this);
        // The texts are released into the call. The tree is released only after the sheet has
        // accepted it, and a false answer returns without a message.
        if (!labelSheet_->SetLabelBitmapAndInfo(index, tree.get(), texts.release(), true, 0, false, false, true))
            return false;
        tree.release();
        detached.Commit();
        return true;
    } catch (const VQ::Err& error) {
        why = InstallRefusalOf(error);
    }
    // Nothing was installed: the label and its undo history are as they
    // were, and the window shows them again before it tells.
    app_.UserPrompts().Message(RefusalMessage(path, VQ::Texts::FileUnreadable, why).c_str());
    return false;
}

void CMainFrame::OnAppAbout(const std::function<void(CAboutDlg&)>& run) {
    CAboutDlg dialog(this);
    dialog.SetHomePage(QUrl(QString::fromStdString(app_.HomePage)));
    // With run, the caller drives the dialog instead of exec.
    if (run)
        run(dialog);
    else
        dialog.exec();
}

namespace {

// Adds a backslash to a non-empty path that lacks a trailing separator; an empty path stays empty.
std::string WithTrailingBackslash(std::string path) {
    if (!path.empty() && !platform::EndsWithSeparator(path)) path += '\\';
    return path;
}

}  // namespace

bool CMainFrame::OnEnvironmentSettings(const std::function<bool(CAppSetupDlg&)>& run) {
    AppSetupFields fields;
    fields.displayHighDither = app_.DisplayHighDither;
    fields.displayCorrectReduce = app_.DdisplayCorrectReduce;
    fields.stretchCorrect = app_.StretchCorrect;
    fields.moveClip = app_.MoveClip;
    // The undo limit is clamped to 0..INT32_MAX so it fits the dialog's 32-bit field.
    fields.undoKb = static_cast<std::int32_t>(std::clamp<std::int64_t>(app_.UndoMax, 0, INT32_MAX));
    fields.materialFolder = app_.CD1LoadPath;
    fields.documentFolder = app_.DocLoadSavePath;
    CAppSetupDlg::Host host;
    // Clearing undo drops the budget to zero, purges, then restores the budget as the setting
    // times 1024.
    host.clearUndo = [this] {
        SetUndoBudget(0);
        PurgeAllUndo();
        SetUndoBudget(app_.UndoMax * 1024);
    };
    host.resetTools.resetCommandBar = [this] {
        if (!commandBar_) return;
        commandBar_->ResetAll();
        ApplyEditMode();
    };
    host.resetTools.resetPrintAdjustment = [this] { state_.ResetPrintAdjust(); };
    host.resetTools.editMode = [this] { return state_.editMode; };
    host.resetTools.setModeButtons = [this](int mode) {
        if (modePane_) modePane_->ShowMode(mode);
    };
    host.resetTools.applyMode = [this](int mode) { SetEditMode(mode); };
    host.resetTools.showAllLayers = [this] { ShowAllLayers(); };
    host.defaultMaterialFolder = [this] { return app_.MaterialRootCopy; };
    host.defaultDocumentFolder = [this] { return app_.DocumentFolder; };
    CAppSetupDlg dialog(fields, std::move(host), this);
    // With run, the caller decides acceptance; otherwise the dialog must end with Accepted.
    // Cancelling changes nothing.
    const bool accepted = run ? run(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted) return false;
    const AppSetupFields& chosen = dialog.Fields();
    app_.DisplayHighDither = chosen.displayHighDither;
    app_.DdisplayCorrectReduce = chosen.displayCorrectReduce;
    app_.StretchCorrect = chosen.stretchCorrect;
    app_.MoveClip = chosen.moveClip;
    app_.CD1LoadPath = WithTrailingBackslash(chosen.materialFolder);
    app_.DocLoadSavePath = WithTrailingBackslash(chosen.documentFolder);
    app_.UndoMax = chosen.undoKb;
    app_.RecomputeMaterialFolders();
    // All four document and label folders are reset to the chosen document folder.
    app_.DocSaveFolder = app_.DocOpenFolder = app_.LabelSaveFolder = app_.LabelLoadFolder = app_.DocLoadSavePath;
    // The display settings again, as when the window was made; a smaller
    // undo limit counts from the next step pushed.
    const int depth = screen() ? screen()->depth() : 24;
    VQ::SetDisplayDither16(false);
    VQ::SetDisplayDither8(depth <= 23 && app_.DisplayHighDither);
    cacheView_.SetReductionMode(app_.DdisplayCorrectReduce);
    VQ::PictureResampling() = app_.StretchCorrect ? 0 : 1;
    SetUndoBudget(app_.UndoMax * 1024);
    if (view_) view_->RepaintAll();
    return true;
}

void CMainFrame::OnReopenLastDocument() {
    // The discard question comes first, and a refusal keeps the current document.
    if (!doc_.ConfirmDiscard()) return;
    OpenSheetHere(app_.DocLastSaveName);
}

void CMainFrame::OpenSheetHere(const std::string& path) {
    FileRefusal why = FileRefusal::None;
    // A successful open leaves the start screen for the background mode and lays the view out. A
    // failure tells the user why and keeps the mode.
    if (doc_.OnOpenDocument(path, &why)) {
        app_.StartScreenShown = false;
        SetEditMode(mode::kBackground);
        Relayout();
    } else {
        app_.UserPrompts().Message(RefusalMessage(path, VQ::Texts::FileUnreadable, why).c_str());
    }
}

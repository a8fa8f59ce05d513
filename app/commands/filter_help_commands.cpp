// The filter menu and its plug-ins, help, web pages, the image browser and
// the label commands forwarded to the sheet miniature.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/frame/command_ids.h"
#include "app/frame/engine_host.h"
#include "app/commands/command_groups.h"
#include "app/commands/filter_help_ids.h"
#include "app/commands/filter_help_plugin.h"
#include "app/commands/filter_help_texts.h"
#include "app/furniture/label_form_wnd.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/frame/worker_filter.h"
#include "artfilters/framework/filter_runner.h"
#include "document/detached_view.h"
#include "document/label_sheet_model.h"
#include "document/susie_plugins.h"
#include "document/user_folders.h"
#include "engine/core/err.h"
#include "engine/filters/plugin_host.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "generators/generated_pictures.h"
#include "help/help_launcher.h"
#include "help/help_texts.h"
#include "help/help_topics.h"
#include "help/image_browser_link.h"
#include "palettes/bar/command_bar.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/plugin_module.h"
#include "platform/private_profile.h"
#include "platform/win_path.h"
#include "ui/help_route.h"
#include "ui/qt_text.h"

namespace {

// Profile section of the plug-in commands and the image browser.
constexpr const char* kPluginSection = "PluginFilter";
constexpr const char* kBrowserSection = "ImageBrowser";

// The entries of the project's own tone plug-in answer these by default;
// another plug-in is chosen by changing the settings.
constexpr const char* kDefaultModule = "vq_tone.vpf";
constexpr const char* kMatchKeys[2] = {"CorrectName", "WizardName"};
constexpr const char* kDefaultMatch[2] = {VQ::Texts::FhPluginMatchCorrect, VQ::Texts::FhPluginMatchWizard};

std::string ProfileText(const std::string& profile, const char* section, const char* key, const char* fallback) {
    return platform::GetPrivateProfileText(section, key, fallback, profile.c_str());
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The modules the list is read from: the one the profile names ("*" for
// every module of the folder), always one the folder listing vetted.
std::vector<std::string> ChosenPluginModules(const std::string& profile, const std::vector<std::string>& vetted) {
    const std::string wanted = platform::Cp932ToUtf8(ProfileText(profile, kPluginSection, "Module", kDefaultModule));
    std::vector<std::string> chosen;
    for (const std::string& path : vetted)
        if (wanted == "*" || FileNameOf(path) == wanted) chosen.push_back(path);
    return chosen;
}

// The plug-in files of both kinds that start-up left out, system names: the
// picture plug-ins the image front end scanned, then the filter modules.
std::vector<std::string> LeftOutPlugins(const std::vector<std::string>& pictureNames,
                                        const std::vector<std::string>& moduleNames) {
    std::vector<std::string> names = pictureNames;
    for (const std::string& name : moduleNames) names.push_back(platform::RealNameToSystem(name));
    return names;
}

// The program folder as a file-system path (empty when it does not exist).
std::string RealProgramFolder() { return platform::ToRealPath(platform::ProgramFolder()).value_or(std::string()); }

bool IsFilterMenuCommand(int id) {
    return (id >= cmd::kFilterNegative && id <= cmd::kFilterPenDrawing && id != 32829 && id != 32834) ||
           id == cmd::kFilterMosaic || id == cmd::kFilterSepia;
}

// The filters of the menu that exist; the others stay disabled.
bool FilterBuilt(int id) { return FilterCommandBuilt(id); }

// The status-bar prompt of a filter menu entry; null for other ids.
const char* FilterPrompt(int id) {
    namespace T = VQ::Texts;
    switch (id) {
        case cmd::kFilterNegative: return T::FhPromptNegative;
        case cmd::kFilterTwoTone: return T::FhPromptTwoTone;
        case cmd::kFilterSepia: return T::FhPromptSepia;
        case cmd::kFilterGrey: return T::FhPromptGrey;
        case cmd::kFilterSingleHue: return T::FhPromptSingleHue;
        case cmd::kFilterSoft: return T::FhPromptSoft;
        case cmd::kFilterMotionBlur: return T::FhPromptMotionBlur;
        case cmd::kFilterZoomBlur: return T::FhPromptZoomBlur;
        case cmd::kFilterBacklight: return T::FhPromptBacklight;
        case cmd::kFilterCross: return T::FhPromptCross;
        case cmd::kFilterEmboss: return T::FhPromptEmboss;
        case cmd::kFilterWind: return T::FhPromptWind;
        case cmd::kFilterWrinkle: return T::FhPromptWrinkle;
        case cmd::kFilterSpike: return T::FhPromptSpike;
        case cmd::kFilterKaleidoscope: return T::FhPromptKaleidoscope;
        case cmd::kFilterTile: return T::FhPromptTile;
        case cmd::kFilterOilPaint: return T::FhPromptOilPaint;
        case cmd::kFilterGlass: return T::FhPromptGlass;
        case cmd::kFilterTornPaper: return T::FhPromptTornPaper;
        case cmd::kFilterStainedGlass: return T::FhPromptStainedGlass;
        case cmd::kFilterCarpet: return T::FhPromptCarpet;
        case cmd::kFilterPenDrawing: return T::FhPromptPenDrawing;
        case cmd::kFilterMosaic: return T::FhPromptMosaic;
        default: return nullptr;
    }
}

bool IsPluginEntryCommand(int id) { return id >= cmd::kPluginEntryFirst && id <= cmd::kPluginEntryLast; }

// A plug-in entry's name as a menu item's text: plain text, an "&" is shown
// as itself and makes no shortcut.
QString PlainMenuText(const std::string& cp932) { return UiText(cp932.c_str()).replace(u'&', QStringLiteral("&&")); }

// The frame's events and the view's message receiver as the filter runner
// sees them.
class FrameFilterRunHost : public FilterRunHost {
public:
    FrameFilterRunHost(CMainFrame& frame, std::shared_ptr<WorkerFilterLink> link)
        : frame_(frame), link_(std::move(link)) {}

    std::intptr_t Send(int message, std::intptr_t wParam, std::intptr_t lParam) override {
        return link_->Send(message, wParam, lParam);
    }
    bool SendProgress(int range, int position) override { return link_->SendProgress(range, position); }
    bool TestStop() override { return link_->cancel.TryWait(); }
    void RequestRedraw(int left, int top, int right, int bottom) override {
        link_->AddRedraw(left, top, right, bottom);
    }
    void WorkerFailed() override { frame_.ReportFilterStartFailed(); }
    void SetStop() override { link_->cancel.Set(); }
    void ResetStop() override { link_->cancel.Reset(); }
    void ResetCancelled() override { link_->cancelled.Reset(); }
    void PumpMessages(bool workerOnly) override {
        QCoreApplication::processEvents(workerOnly ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // True as a worker starts, false when it could not start.
    void SetBusy(bool busy) override {
        if (busy)
            link_->WorkerStarted();
        else
            link_->WorkerNotStarted();
        frame_.SetDocumentBusy(link_->Workers() > 0);
    }
    void InvalidateAll(int redraw) override { frame_.CacheView().InvalidateAll(redraw != 0); }

private:
    CMainFrame& frame_;
    std::shared_ptr<WorkerFilterLink> link_;
};

// A command still running after its dialog, held by the view's receiver
// until its end message; by then its worker has left the run state.
class HandedOverFilter : public WorkerFilterRun {
public:
    explicit HandedOverFilter(CFilterBase* command) : command_(command) {}
    // A run that refused its layer changed nothing and leaves no step.
    VQ::FBitmap::UndoBase* TakeUndoRecord() override { return command_->Environment().TakeUndoStep(); }
    // The receiver is gone, so the worker's messages no longer wait: no
    // pumping, only waiting (the frame is being torn down).
    void AwaitWorker() override {
        while (command_->RunState() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::unique_ptr<CFilterBase> command_;
};

class FrameFilterSide : public FilterViewSide {
public:
    explicit FrameFilterSide(CMainFrame& frame) : frame_(frame) {}

    void ToolColors(FilterColor& first, FilterColor& second, FilterColor& background) override {
        first = background = FilterColor{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        second = FilterColor{0, 0, 0, 0xFFFF};
        // The raster colour's drawing, second and background colours.
        if (CCommandBar* bar = frame_.CommandBar()) {
            DataColorParaBase& colour = bar->RasterColour();
            const auto take = [](const VQ::WRGBColor& c) { return FilterColor{c.red, c.green, c.blue, 0xFFFF}; };
            first = take(colour.GetDrawRGB());
            second = take(colour.GetSecondRGB());
            background = take(colour.GetBackRGB());
        }
    }
    VQ::Pinsel* MainPinsel() override { return &frame_.Pinsel(); }
    std::string ProgramFolder() override { return GetProgramFolder(); }
    std::string UserEnvFolder() override { return ::UserEnvFolder(); }
    VQ::FBitmapRoot* CurrentLabelTree() override {
        CLabelBitmap* label = frame_.CurrentLabelRecord();
        return label ? label->tree : nullptr;
    }
    std::shared_ptr<FilterRunHost> RunHost() override {
        if (!frame_.View()) return nullptr;
        return std::make_shared<FrameFilterRunHost>(frame_, frame_.View()->WorkerMessages().Link());
    }
    void HandOverRunningFilter(CFilterBase* command) override {
        if (!frame_.View()) {
            delete command;
            return;
        }
        frame_.View()->WorkerMessages().SetRunningFilter(new HandedOverFilter(command));
        frame_.SetDocumentBusy(true);
        frame_.EnableMenuBar(false);
    }
    void PushLabelUndo(UTovUndoBase* entry) override {
        frame_.PushCurrentLabelUndo(entry);
        frame_.SetDocumentModified();
    }
    void SetProgress(int range, int position) override { frame_.SetProgress(range, position); }

private:
    CMainFrame& frame_;
};

// The filter menu's sub-menus and their items, top to bottom.
struct FilterMenuItem {
    int id;
    const char* text;
};
struct FilterSubMenu {
    const char* title;
    std::vector<FilterMenuItem> items;
};

const std::vector<FilterSubMenu>& FilterSubMenus() {
    namespace T = VQ::Texts;
    static const std::vector<FilterSubMenu> kSubMenus = {
        {T::FhMenuCorrection, {{cmd::kPluginCorrect, T::FhMenuPluginCorrect}, {cmd::kPluginWizard, T::FhMenuPluginWizard}}},
        {T::FhMenuColour,
         {{cmd::kFilterNegative, T::FhMenuNegative},
          {cmd::kFilterGrey, T::FhMenuGrey},
          {cmd::kFilterSepia, T::FhMenuSepia},
          {cmd::kFilterTwoTone, T::FhMenuTwoTone},
          {cmd::kFilterSingleHue, T::FhMenuSingleHue}}},
        {T::FhMenuPhoto,
         {{cmd::kFilterSoft, T::FhMenuSoft},
          {cmd::kFilterMotionBlur, T::FhMenuMotionBlur},
          {cmd::kFilterZoomBlur, T::FhMenuZoomBlur},
          {cmd::kFilterBacklight, T::FhMenuBacklight},
          {cmd::kFilterCross, T::FhMenuCross}}},
        {T::FhMenuExpression,
         {{cmd::kFilterEmboss, T::FhMenuEmboss},
          {cmd::kFilterWind, T::FhMenuWind},
          {cmd::kFilterWrinkle, T::FhMenuWrinkle},
          {cmd::kFilterSpike, T::FhMenuSpike},
          {cmd::kFilterKaleidoscope, T::FhMenuKaleidoscope},
          {cmd::kFilterTile, T::FhMenuTile}}},
        {T::FhMenuPicture,
         {{cmd::kFilterOilPaint, T::FhMenuOilPaint},
          {cmd::kFilterGlass, T::FhMenuGlass},
          {cmd::kFilterTornPaper, T::FhMenuTornPaper},
          {cmd::kFilterStainedGlass, T::FhMenuStainedGlass},
          {cmd::kFilterCarpet, T::FhMenuCarpet},
          {cmd::kFilterPenDrawing, T::FhMenuPenDrawing}}},
    };
    return kSubMenus;
}

}  // namespace

struct CMainFrame::FilterHelpState {
    PluginFilterList plugins;
    // Every entry of every vetted module, one menu item each.
    PluginFilterList allPlugins;
    std::vector<QPointer<QAction>> pluginItems;
    std::string matchKeys[2];
    std::string browserPath;  // empty: no browser
    std::string profilePath;
    std::unique_ptr<FilterViewSide> side;
};

void CMainFrame::FilterHelpStateDeleter::operator()(FilterHelpState* state) const { delete state; }

CMainFrame::FilterHelpState& CMainFrame::FilterHelp() {
    if (!filterHelp_) filterHelp_.reset(new FilterHelpState);
    return *filterHelp_;
}

std::vector<std::unique_ptr<PluginFilterEntry>>& CMainFrame::PluginFilters() { return FilterHelp().plugins; }
std::vector<std::unique_ptr<PluginFilterEntry>>& CMainFrame::AllPluginFilters() { return FilterHelp().allPlugins; }

const char* CMainFrame::FilterMenuPrompt(int id) { return FilterPrompt(id); }

void CMainFrame::ReportFilterStartFailed() { app_.UserPrompts().ErrorMessage(VQ::Texts::FhFilterStartFailed); }

FilterViewSide& CMainFrame::FilterSide() {
    FilterHelpState& state = FilterHelp();
    if (!state.side) state.side = std::make_unique<FrameFilterSide>(*this);
    return *state.side;
}

void CMainFrame::StartFilterHelp(const std::string& profilePath) {
    FilterHelpState& state = FilterHelp();
    state.profilePath = profilePath;
    std::vector<std::string> damagedModules, failedModules;
    const std::vector<std::string> modules = platform::ListPluginModules(&damagedModules, &failedModules);
    state.plugins = ReadPluginFilters(ChosenPluginModules(profilePath, modules));
    state.allPlugins = ReadPluginFilters(modules);
    AddPluginEntryItems();
    for (int i = 0; i < 2; ++i) state.matchKeys[i] = ProfileText(profilePath, kPluginSection, kMatchKeys[i], kDefaultMatch[i]);
    const std::string browser = platform::Cp932ToUtf8(ProfileText(profilePath, kBrowserSection, "Path", ""));
    state.browserPath = VQ::ImageBrowser::FindBrowser(browser);
    // Told once, all names in one box; the program starts without them.
    const SusiePluginList& pictures = GetSusiePluginList();
    const std::string leftOut =
        LeftOutPluginsMessage(LeftOutPlugins(pictures.DamagedFiles(), damagedModules),
                              LeftOutPlugins(pictures.FailedAtStartFiles(), failedModules));
    if (!leftOut.empty()) app_.UserPrompts().Message(leftOut.c_str());
}

// ---- menus ------------------------------------------------------------------------

// Under the correction menu of every menu bar, after a separator: one item
// per plug-in entry, in the list's order (modules by file name, entries in
// their order).
void CMainFrame::AddPluginEntryItems() {
    FilterHelpState& state = FilterHelp();
    for (QPointer<QAction>& item : state.pluginItems) delete item.data();
    state.pluginItems.clear();
    const int count = static_cast<int>(
        std::min<std::size_t>(state.allPlugins.size(), cmd::kPluginEntryLast - cmd::kPluginEntryFirst + 1));
    for (auto& [resource, set] : menuSets_) {
        for (int i = 0; i < count; ++i) set.actions.erase(cmd::kPluginEntryFirst + i);
        const auto anchor = set.actions.find(cmd::kPluginCorrect);
        if (anchor == set.actions.end() || count == 0) continue;
        QMenu* menu = nullptr;
        for (QObject* owner : anchor->second->associatedObjects())
            if ((menu = qobject_cast<QMenu*>(owner))) break;
        if (!menu) continue;
        state.pluginItems.emplace_back(menu->addSeparator());
        for (int i = 0; i < count; ++i) {
            const int id = cmd::kPluginEntryFirst + i;
            QAction* action = menu->addAction(PlainMenuText(state.allPlugins[static_cast<std::size_t>(i)]->menuName));
            action->setData(id);
            connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
            set.actions.emplace(id, action);
            state.pluginItems.emplace_back(action);
        }
    }
}

void CMainFrame::FillFilterHelpMenus(FrameMenus& menus) {
    namespace T = VQ::Texts;
    if (QMenu* filter = menus.filter) {
        for (const FilterSubMenu& sub : FilterSubMenus()) {
            QMenu* menu = FrameMenus::Sub(filter, sub.title);
            for (const FilterMenuItem& item : sub.items) AddCommand(menu, item.id, item.text);
        }
        AddCommand(filter, cmd::kFilterMosaic, T::FhMenuMosaic);
    }
    if (QMenu* edit = menus.edit) {
        edit->addSeparator();
        AddCommand(edit, cmd::kLabelCut, T::FhMenuLabelCut);
        AddCommand(edit, cmd::kLabelCopy, T::FhMenuLabelCopy);
        AddCommand(edit, cmd::kLabelPaste, T::FhMenuLabelPaste);
        AddCommand(edit, cmd::kLabelClear, T::FhMenuLabelClear);
        AddCommand(edit, cmd::kRotateLabel180, T::FhMenuLabelRotate180);
    }
    if (QMenu* help = menus.help) {
        // Our items come before what the menu holds (the about box).
        const QList<QAction*> before = help->actions();
        AddCommand(help, cmd::kHelpKeywordSearch, T::FhMenuKeywordSearch);
        help->addSeparator();
        AddCommand(help, cmd::kImageBrowser, T::FhMenuImageBrowser);
        help->addSeparator();
        AddCommand(help, cmd::kHomePage, T::FhMenuHomePage);
        AddCommand(help, cmd::kPaperMakerPage1, T::FhMenuPaperMaker1);
        AddCommand(help, cmd::kPaperMakerPage2, T::FhMenuPaperMaker2);
        help->addSeparator();
        for (QAction* action : before) {
            help->removeAction(action);
            help->addAction(action);
        }
    }
    // F1 asks for the main window's own help (the contents).
    if (!Action(cmd::kHelpIndex)) {
        auto* index = new QAction(this);
        index->setData(cmd::kHelpIndex);
        index->setShortcut(QKeySequence(Qt::Key_F1));
        index->setShortcutContext(Qt::WindowShortcut);
        addAction(index);
        connect(index, &QAction::triggered, this, [] { help_route::Request(kMainWindowHelp); });
        menuSets_[buildingResource_].actions.emplace(cmd::kHelpIndex, index);
    }
}

// ---- enable rules -------------------------------------------------------------------

bool CMainFrame::FilterCommandsEnabled() {
    return !doc_.busy && VQ::RasterCommandEnabled(CommandState());
}

std::optional<bool> CMainFrame::FilterHelpCommand(int id, CommandAsk ask) {
    const bool filter = IsFilterMenuCommand(id);
    const bool plugin = id == cmd::kPluginCorrect || id == cmd::kPluginWizard;
    const bool pluginEntry = IsPluginEntryCommand(id);
    const bool help = id == cmd::kHelpKeywordSearch || id == cmd::kHelpIndex || id == cmd::kImageBrowser ||
                      id == cmd::kHomePage || id == cmd::kPaperMakerPage1 || id == cmd::kPaperMakerPage2;
    const bool label = (id >= cmd::kLabelCut && id <= cmd::kLabelClear) || id == cmd::kRotateLabel180;
    if (!filter && !plugin && !pluginEntry && !help && !label) return std::nullopt;
    if (ask == CommandAsk::Checked) return false;
    FilterHelpState& state = FilterHelp();
    const bool wholeSheet = view_ && view_->WholeSheetDisplay();
    if (ask == CommandAsk::Enabled) {
        if (filter) return FilterCommandsEnabled() && FilterBuilt(id);
        if (plugin)
            return FilterCommandsEnabled() &&
                   MatchPluginFilter(state.plugins, state.matchKeys[id - cmd::kPluginCorrect]) != nullptr;
        if (pluginEntry)
            return FilterCommandsEnabled() &&
                   static_cast<std::size_t>(id - cmd::kPluginEntryFirst) < state.allPlugins.size();
        if (id == cmd::kImageBrowser) return !state.browserPath.empty();
        if (help) return true;
        if (id == cmd::kRotateLabel180) {
            CLabelBitmap* current = CurrentLabelRecord();
            return !wholeSheet && current && current->tree;
        }
        // The miniature's label commands, kept out of whole-sheet display
        // and the preview like its previous and next.
        return miniature_ && !wholeSheet && preview_ == nullptr;
    }

    if (filter) {
        try {
            RunFilterCommand(FilterSide(), id, -1, FilterCommandHasDialog(id));
        } catch (const VQ::Err&) {
            // An engine failure ends the command; nothing was pushed.
        }
        return true;
    }
    if (plugin) return RunPluginCommand(id);
    if (pluginEntry) return RunPluginEntry(*state.allPlugins[static_cast<std::size_t>(id - cmd::kPluginEntryFirst)]);
    switch (id) {
        case cmd::kHelpKeywordSearch: OpenHelpPage(true); break;
        case cmd::kHelpIndex: OpenHelpPage(false); break;
        case cmd::kImageBrowser: VQ::ImageBrowser::OpenBrowser(state.browserPath, RealProgramFolder()); break;
        case cmd::kHomePage: VQ::Help::OpenWebPage(VQ::Help::WebPage::Home, state.profilePath); break;
        case cmd::kPaperMakerPage1:
            VQ::Help::OpenWebPage(VQ::Help::WebPage::PaperMakerSheets1, state.profilePath);
            break;
        case cmd::kPaperMakerPage2:
            VQ::Help::OpenWebPage(VQ::Help::WebPage::PaperMakerSheets2, state.profilePath);
            break;
        case cmd::kLabelCut: miniature_->CutLabel(); break;
        case cmd::kLabelCopy: miniature_->CopyLabel(); break;
        case cmd::kLabelPaste: miniature_->PasteLabel(); break;
        case cmd::kLabelClear: miniature_->ClearLabel(); break;
        case cmd::kRotateLabel180: RotateLabel180(); break;
        default: return false;
    }
    return true;
}

// ---- commands -----------------------------------------------------------------------

void CMainFrame::OpenHelpPage(bool keywords) {
    // The contents go the way of every help request (help id 0).
    constexpr std::uint32_t kHelpFinder = 11;
    if (!keywords && help_route::Request(0, kHelpFinder)) return;
    const std::string folder = RealProgramFolder();
    const std::string topic = keywords ? VQ::Help::kKeywordIndexPage : VQ::Help::kContentsPage;
    if (!VQ::Help::OpenHelpTopic(folder, topic))
        app_.UserPrompts().ErrorMessage(VQ::Help::HelpFailureText(folder, topic).c_str());
}

bool CMainFrame::RunPluginCommand(int id) {
    FilterHelpState& state = FilterHelp();
    PluginFilterEntry* entry = MatchPluginFilter(state.plugins, state.matchKeys[id - cmd::kPluginCorrect]);
    if (!entry || entry->kind != 2) return false;
    return RunPluginEntry(*entry);
}

bool CMainFrame::RunPluginEntry(PluginFilterEntry& entry) {
    // A plug-in run starts from blank identification records: all zero, and
    // all -1 for the second.
    VQ::Pinsel::FilterIdRecord blank;
    pinsel_.SetFilterRecord(blank);
    std::fill(std::begin(blank.values), std::end(blank.values), -1);
    std::fill(std::begin(blank.field), std::end(blank.field), 0xFF);
    blank.code = -1;
    pinsel_.SetSecondFilterRecord(blank);
    auto plugin = std::make_unique<VQ::FilterPlugin>(entry.modulePath.c_str(), 0, entry.entryIndex);
    if (!plugin->HasModule() || !plugin->Selected()) return false;
    auto* command = new (std::nothrow) CFPFilterBase(std::move(plugin), pluginDialogValue);
    if (!command) return false;
    try {
        RunPluginFilter(FilterSide(), command, entry.parameters, true);
    } catch (const VQ::Err&) {
        // A plug-in that failed on its parameters or dialog ends the command.
    }
    return true;
}

void CMainFrame::RotateLabel180() {
    CLabelBitmap* label = CurrentLabelRecord();
    if (!label || !label->tree) return;
    // The turn works on a copy; one that fails part-way leaves the label as
    // it was and says so.
    std::unique_ptr<VQ::FBitmap> copy;
    bool turned = false;
    try {
        copy.reset(label->tree->DeepCopy({}, nullptr));
        auto* root = dynamic_cast<VQ::FBitmapRoot*>(copy.get());
        turned = root && VQ::CompleteDocumentOperation([root] { return VQ::RotateDocument(root, 2, true, true, true, nullptr); });
        if (turned) turned = InstallTurnedLabel(static_cast<VQ::FBitmapRoot*>(copy.get()));
        if (turned) copy.release();
    } catch (const VQ::Err&) {
        turned = false;
    }
    if (!turned) {
        app_.UserPrompts().ErrorMessage(VQ::Texts::FhRotateFailed);
        return;
    }
    doc_.SetModifiedFlag(true);
    Relayout();
    ApplyEditMode();
}

bool CMainFrame::InstallTurnedLabel(VQ::FBitmapRoot* root) {
    // A label whose old tree cannot be read throws as the turned one goes in;
    // the window then goes on showing the label as it was.
    DetachedView<CMainFrame> detached(this);
    if (!labelSheet_->SetLabelBitmap(currentLabel_, root, true, false, false, true)) return false;
    detached.Commit();
    return true;
}

namespace filter_help_commands {

// The group's menu items and answers are the frame's members of this file.
class FilterHelpCommands final : public CommandGroup {
public:
    explicit FilterHelpCommands(CMainFrame& frame) : frame_(frame) {}
    std::optional<bool> Answer(int id, CommandAsk ask) override { return frame_.FilterHelpCommand(id, ask); }
    void FillMenus(FrameMenus& menus) override { frame_.FillFilterHelpMenus(menus); }
    const char* Prompt(int id) const override { return CMainFrame::FilterMenuPrompt(id); }

private:
    CMainFrame& frame_;
};

}  // namespace filter_help_commands

std::unique_ptr<CommandGroup> MakeFilterHelpCommands(CMainFrame& frame) { return std::make_unique<filter_help_commands::FilterHelpCommands>(frame); }

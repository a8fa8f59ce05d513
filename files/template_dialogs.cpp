/*
 * Provides the template chooser and the template wizard on top of the shared file-select frame,
 * plus helpers that locate template folders and read .vla files. CFileTemplateDlg walks genre,
 * kind and theme lists down to a folder, then shows that folder's templates on its second page.
 * CFileWizardDlg picks a theme under the sheet's genre and part folder, then edits the nine label
 * texts and chooses a scope. Both dialogs read the picked file through FollowTemplatePick into a
 * tree they own until TakeTemplate hands it out. Both switch to the disc's twin folder when the
 * local folder holds no .vla file.
 */
#include "files/template_dialogs.h"

#include <cctype>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cctype>
#include <cstring>

#include "document/file_refusal.h"
#include "document/label_files.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "document/shell_helpers.h"
#include "document/sheet_records.h"
#include "document/units.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_basis.h"
#include "files/disc_title_dlg.h"
#include "files/file_select_texts.h"
#include "files/label_text_dialogs.h"
#include "files/label_text_models.h"
#include "files/template_category.h"
#include "platform/win_path.h"
#include "resources/app_texts.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/small_controls.h"
#include "ui/qt_text.h"

namespace file_select {

namespace {

// The numeric id becomes the object name. Sorting is on, so rows stay ordered by their shown text
// whatever order the folder listing gives.
QListWidget* MakeList(QWidget* parent, int id) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::number(id));
    list->setSortingEnabled(true);
    return list;
}

// Fills the list with the sub-folder names (sorted); the first is selected.
// Answers the number of names.
// A genre folder is named "X_genre": the letter sorts the list, the user
// sees the genre.
std::string GenreShown(const std::string& folderName) {
    // Only names of at least three characters that start with a letter followed by '_' are cut:
    // "M_CD" shows "CD", while "M_" and "1_x" stay whole.
    if (folderName.size() > 2 && folderName[1] == '_' && std::isalpha(static_cast<unsigned char>(folderName[0])))
        return folderName.substr(2);
    return folderName;
}

// Rebuilds the list from the sub-folders of folder, skips files, and returns how many rows were
// added. Signals are blocked, so neither the clear nor the selection of row 0 fires
// currentRowChanged; callers refill the lower lists themselves. The raw name is stored in UserRole
// for NameOf, and with genres only the shown text is shortened.
int FillNames(QListWidget* list, const std::string& folder, bool genres = false) {
    const QSignalBlocker block(list);
    list->clear();
    int count = 0;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        if (!entry.isFolder) continue;
        const std::string shown = genres ? GenreShown(entry.name) : entry.name;
        auto* item = new QListWidgetItem(QString::fromStdString(platform::SystemPathToDisplay(shown)));
        item->setData(Qt::UserRole, QByteArray::fromStdString(entry.name));
        list->addItem(item);
        ++count;
    }
    // An empty list is disabled and has no current row, so NameOf then gives an empty name.
    list->setEnabled(count > 0);
    if (count > 0) list->setCurrentRow(0);
    return count;
}

std::string NameOf(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

// Only ASCII A to Z are folded, so CP932 bytes must match exactly. A prefix longer than s fails at
// once, and an empty prefix matches any name.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    if (prefix.size() > s.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Selects the first entry whose name begins with prefix; false when none.
bool SelectPrefix(QListWidget* list, const std::string& prefix) {
    // Rows are tried in their sorted order and the first match wins. setCurrentRow emits
    // currentRowChanged unless the caller has blocked signals.
    for (int i = 0; i < list->count(); ++i)
        if (StartsWithNoCase(NameOf(list->item(i)), prefix)) {
            list->setCurrentRow(i);
            return true;
        }
    return false;
}

std::string WithBackslash(std::string s) {
    if (!s.empty() && !platform::EndsWithSeparator(s)) s += '\\';
    return s;
}

// Both comparisons are strict, so a square is neither; in TurnForArea's size test a square area or
// tree never causes a turn.
bool Landscape(int w, int h) { return w > h; }
bool Portrait(int w, int h) { return w < h; }

}  // namespace

std::string DiscTwinFolder(const std::string& folder, const std::string& localRoot, const std::string& discRoot) {
    if (localRoot.empty() || folder.size() < localRoot.size() || folder.compare(0, localRoot.size(), localRoot) != 0)
        return folder;
    return discRoot + folder.substr(localRoot.size());
}

std::string ShownTemplateFolder(const std::string& folder, const std::string& localRoot,
                                const std::string& discRoot) {
    // The local folder is kept when it holds any .vla file or when no disc root is known; only a
    // folder without templates is redirected.
    if (!platform::ListFolder(folder, "*.vla").empty() || discRoot.empty()) return folder;
    return DiscTwinFolder(folder, localRoot, discRoot);
}

// The sheet's part name for the label comes first. Without a sheet, or with an empty part name,
// the genre minus its first two characters is used, so "M_x" gives "x". A genre of two characters
// or fewer gives an empty name.
std::string PartFolderName(const LFBaseData* sheet, int labelIndex, const std::string& genre) {
    std::string part;
    if (sheet) part = sheet->GetLabelPartInfo(labelIndex).partName.Text();
    if (part.empty() && genre.size() > 2) part = genre.substr(2);
    return part;
}

// Reads a template into a new tree that the caller owns, copies the texts that were read into
// texts, and frees the copy ReadTemplateFile returned. An empty path is never read and counts as a
// failure. On failure it returns nullptr and leaves texts unchanged.
VQ::FBitmap* ReadTemplate(const std::string& path, CLabelInfoData& texts, FileRefusal* why) {
    VQ::FBitmap* tree = nullptr;
    CLabelInfoData* read = nullptr;
    FileRefusal failed = FileRefusal::None;
    const bool ok = !path.empty() && ReadTemplateFile(path, &tree, &read, nullptr, false, &failed);
    // A file that could not even be opened is refused all the same.
    if (why) *why = ok ? FileRefusal::None : failed == FileRefusal::None ? FileRefusal::CannotOpen : failed;
    if (!ok) return nullptr;
    // texts is overwritten only when a texts block was read; a template without one leaves the
    // caller's earlier texts in place.
    if (read) texts = *read;
    delete read;
    return tree;
}

namespace {

enum class TemplatePick { kSame, kNone, kRead };

// Follows a pick in the template list: the template held goes (release lets
// the preview go of it first) and the picked one is read with its texts;
// kSame when the pick is the one held.
template <class Release>
TemplatePick FollowTemplatePick(int index, const std::string& path, std::string& heldPath, VQ::FBitmap*& held,
                                CLabelInfoData& texts, FileRefusal& why, Release release) {
    // Picking empty space, or a pick with no chosen path, drops the held tree and clears the
    // refusal, so the callers' OK or Next buttons end up disabled.
    if (index < 0 || path.empty()) {
        why = FileRefusal::None;
        heldPath.clear();
        release();
        delete held;
        held = nullptr;
        return TemplatePick::kNone;
    }
    // Picking the loaded file again keeps its tree as it is, including any turn or texts already
    // applied. When the held read had failed (held is null), the file is read again.
    if (path == heldPath && held) return TemplatePick::kSame;
    heldPath = path;
    // release runs before the delete, so the preview lets go of the old tree before it is freed.
    // heldPath is set even if the read then fails, so a refusal message can name the file.
    release();
    delete held;
    held = ReadTemplate(path, texts, &why);
    return TemplatePick::kRead;
}

}  // namespace

// ---- CFileTemplateDlg ---------------------------------------------------------------

CFileTemplateDlg::CFileTemplateDlg(QWidget* parent)
    : FileDialogBase(220, VQ::Texts::FsTitleTemplate,
                     FileSelectFrame::Options{.folderRow = false, .placementBar = true}, parent) {
    engineRender = true;
    // Page 0 holds the three sorted folder lists side by side under their captions, with the
    // change-genre box spanning the row below.
    page1_ = new QGroupBox(UiText(VQ::Texts::FsGenreGroup), this);
    page1_->setObjectName(QStringLiteral("1398"));
    auto* grid = new QGridLayout(page1_);
    change_ = new QCheckBox(UiText(VQ::Texts::FsChangeGenre), page1_);
    change_->setObjectName(QString::number(kChangeGenre));
    genres_ = MakeList(page1_, kGenreList);
    kinds_ = MakeList(page1_, kKindList);
    themes_ = MakeList(page1_, kThemeList);
    const struct {
        int id;
        const char* text;
    } labels[3] = {{1291, VQ::Texts::FsGenre}, {1368, VQ::Texts::FsKind}, {1369, VQ::Texts::FsTheme}};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(UiText(labels[i].text), page1_);
        l->setObjectName(QString::number(labels[i].id));
        grid->addWidget(l, 0, i);
    }
    grid->addWidget(genres_, 1, 0);
    grid->addWidget(kinds_, 1, 1);
    grid->addWidget(themes_, 1, 2);
    grid->addWidget(change_, 2, 0, 1, 3);
    Column()->insertWidget(0, page1_, 1);
    exclude_ = new QCheckBox(UiText(VQ::Texts::FsExcludeText), this);
    exclude_->setObjectName(QString::number(kExcludeText));
    Column()->insertWidget(2, exclude_);
    AddButtons(true, VQ::Texts::FsFinish, kTemplateNext, kTemplateBack);
    // Before switching pages, the folder to show is chosen: the theme folder, or its disc twin
    // when it has no .vla file.
    connect(next_, &QPushButton::clicked, this, [this] {
        m_shownFolder = ShownTemplateFolder(m_currentFolder, m_templateRoot, discTemplateRoot);
        ShowPage(1);
    });
    connect(back_, &QPushButton::clicked, this, [this] { ShowPage(0); });
    // The box only unlocks the genre and kind lists and their captions; an empty list stays
    // disabled even when the box is checked, and the theme list is not touched.
    connect(change_, &QCheckBox::toggled, this, [this](bool on) {
        m_changeGenre = on;
        for (int id : {1291, 1368}) findChild<QWidget*>(QString::number(id))->setEnabled(on);
        genres_->setEnabled(on && genres_->count() > 0);
        kinds_->setEnabled(on && kinds_->count() > 0);
    });
    // A genre change cascades: refilling the kind list also refills the theme list and sets
    // m_currentFolder, and then the held template is dropped.
    connect(genres_, &QListWidget::currentRowChanged, this, [this](int) {
        FillKindList(platform::JoinPath(m_genreRoot, NameOf(genres_->currentItem())));
        ListChanged();
    });
    connect(kinds_, &QListWidget::currentRowChanged, this, [this](int) {
        FillThemeList(platform::JoinPath(m_kindFolder, NameOf(kinds_->currentItem())));
        ListChanged();
    });
    connect(themes_, &QListWidget::currentRowChanged, this, [this](int) {
        m_currentFolder = platform::JoinPath(m_themeFolder, NameOf(themes_->currentItem()));
        ListChanged();
    });
    frame_->onPick = [this](int index) { OnPick(index); };
    frame_->onTurn = [this](bool checked) { OnTurn(checked); };
    frame_->Files().SetExtensions({".vla"});
}

CFileTemplateDlg::~CFileTemplateDlg() { delete m_template; }

VQ::FBitmap* CFileTemplateDlg::TakeTemplate() {
    VQ::FBitmap* t = m_template;
    m_template = nullptr;
    return t;
}

// Each level records its folder and fills its list. When a level has no sub-folders, that folder
// becomes m_currentFolder and the lower lists are emptied and disabled. Otherwise the first row
// feeds the next level, so m_currentFolder ends at genre\kind\theme.
void CFileTemplateDlg::FillGenreList(const std::string& root) {
    m_genreRoot = root;
    if (FillNames(genres_, root, true) == 0) {
        kinds_->clear();
        themes_->clear();
        kinds_->setEnabled(false);
        themes_->setEnabled(false);
        m_currentFolder = root;
        return;
    }
    FillKindList(platform::JoinPath(root, NameOf(genres_->currentItem())));
}

void CFileTemplateDlg::FillKindList(const std::string& path) {
    m_kindFolder = path;
    if (FillNames(kinds_, path) == 0) {
        themes_->clear();
        themes_->setEnabled(false);
        m_currentFolder = path;
        return;
    }
    FillThemeList(platform::JoinPath(path, NameOf(kinds_->currentItem())));
}

void CFileTemplateDlg::FillThemeList(const std::string& path) {
    m_themeFolder = path;
    if (FillNames(themes_, path) == 0) {
        m_currentFolder = path;
        return;
    }
    m_currentFolder = platform::JoinPath(path, NameOf(themes_->currentItem()));
}

// Any list change drops the held template: the preview is released first, then the tree is freed,
// and the path is cleared so the next pick is read again.
void CFileTemplateDlg::ListChanged() {
    ClearPreview();
    delete m_template;
    m_template = nullptr;
    m_templatePath.clear();
    ShowInPreview(nullptr);
}

// Starts at the template root. The genre matching the sheet category is preselected by prefix; a
// match clears m_changeGenre, which locks the genre and kind lists. Without a match the first
// genre is taken with changes allowed. The label's part name then preselects a kind. Signals are
// blocked on each list, so the lower levels are refilled explicitly, once each.
void CFileTemplateDlg::OnInitDialog() {
    FileDialogBase::OnInitDialog();
    frame_->SetFit(Fit::Just);
    m_currentFolder = m_shownFolder = m_templateRoot;
    FillGenreList(m_templateRoot);
    // Without a sheet, or for a category without a genre, the genre is empty and no genre is
    // preselected.
    const std::string genre = sheet ? TemplateCategoryFolder(sheet->category).Text() : std::string();
    m_changeGenre = true;
    if (genres_->count() > 0) {
        const QSignalBlocker block(genres_);
        if (!genre.empty() && SelectPrefix(genres_, genre)) m_changeGenre = false;
        else genres_->setCurrentRow(0);
        FillKindList(platform::JoinPath(m_genreRoot, NameOf(genres_->currentItem())));
    }
    const std::string part = PartFolderName(sheet, labelIndex, genre);
    if (!part.empty()) {
        const QSignalBlocker block(kinds_);
        if (SelectPrefix(kinds_, part)) FillThemeList(platform::JoinPath(m_kindFolder, NameOf(kinds_->currentItem())));
    }
    // This is only a starting value; Next recomputes m_shownFolder with the disc fallback before
    // the second page shows it.
    m_shownFolder = m_currentFolder;
    ShowPage(0);
    themes_->setFocus();
}

// Any page other than 1 is treated as page 0. The change box is set with its signals blocked, so
// its toggled handler does not run; the enabled states are worked out here instead. OK is enabled
// only on page 1 and only with a tree or a refusal to report.
void CFileTemplateDlg::ShowPage(int page) {
    m_page = page == 1 ? 1 : 0;
    const bool second = m_page == 1;
    page1_->setVisible(!second);
    const QSignalBlocker block(change_);
    change_->setChecked(m_changeGenre);
    for (int id : {1291, 1368}) findChild<QWidget*>(QString::number(id))->setEnabled(!second && m_changeGenre);
    genres_->setEnabled(!second && m_changeGenre && genres_->count() > 0);
    kinds_->setEnabled(!second && m_changeGenre && kinds_->count() > 0);
    themes_->setEnabled(!second && themes_->count() > 0);
    frame_->setVisible(second);
    exclude_->setVisible(second);
    next_->setVisible(!second);
    back_->setVisible(second);
    ok_->setVisible(second);
    ok_->setEnabled(second && (m_template || m_templateRefusal != FileRefusal::None));
    if (second) {
        frame_->ShowFolder(m_shownFolder);
        if (m_template) ok_->setFocus();
        else back_->setFocus();
    } else {
        next_->setFocus();
    }
}

// A repeat pick of the held file returns early with nothing changed. A fresh read reports any
// refusal, applies the system texts to the tree, and unchecks the turn button (when it is found).
// OK is then updated and the preview redrawn.
void CFileTemplateDlg::OnPick(int index) {
    WaitCursor wait;
    const TemplatePick pick = FollowTemplatePick(index, frame_->Files().ChosenPath(), m_templatePath, m_template,
                                                 m_templateInfo, m_templateRefusal, [this] { ClearPreview(); });
    if (pick == TemplatePick::kSame) return;
    ShowRefusal(m_templatePath, m_templateRefusal);
    if (pick == TemplatePick::kRead) {
        // The preview is what placing the design gives.
        if (m_template && systemInfo) ApplyLabelInfoText(m_template, nullptr, nullptr, systemInfo);
        if (auto* turn = frame_->findChild<QAbstractButton*>(QString::number(kTurn))) turn->setChecked(false);
    }
    // A refused template leaves 完了 to say which file and why.
    ok_->setEnabled(m_template != nullptr || m_templateRefusal != FileRefusal::None);
    ShowInPreview(m_template);
}

// Calls TurnTree with 3 when checked and 1 when cleared, then redraws; the extra ShowInPreview
// argument is true only in the free fit.
void CFileTemplateDlg::OnTurn(bool checked) {
    if (!m_template) return;
    TurnTree(m_template, checked ? 3 : 1);
    ShowInPreview(m_template, frame_->GetFit() == Fit::Free);
}

// Finishing works only on the second page. Without a tree, a refusal shows its message and the
// dialog stays open. Otherwise the preview's source rectangle and the exclude-text choice are
// stored before closing.
void CFileTemplateDlg::accept() {
    if (m_page != 1) return;
    if (!m_template) {
        if (m_templateRefusal != FileRefusal::None)
            VQ::VQGlobal::InfoBox(RefusalMessage(m_templatePath, VQ::Texts::FileUnreadable, m_templateRefusal).c_str());
        return;
    }
    m_placement = frame_->Preview()->GetSourceRect();
    m_excludeText = exclude_->isChecked();
    FileDialogBase::accept();
}

// ---- CFileWizardDlg -----------------------------------------------------------------

CFileWizardDlg::CFileWizardDlg(QWidget* parent)
    : FixedFileDialog(170, VQ::Texts::FsTitleWizard,
                     FileSelectFrame::Options{.folderRow = false, .placementBar = false, .thumbnailSide = 64},
                     parent) {
    // The thumbnails start at 64 pixels, matching the size box's first entry (small).
    engineRender = true;
    caption_ = new QLabel(this);
    caption_->setObjectName(QString::number(kWizardCaption));
    Column()->insertWidget(0, caption_);
    BuildThemePage();
    BuildTextsPage();
    BuildScopePage();
    AddButtons(true, VQ::Texts::FsFinish, kTemplateNext, kTemplateBack);
    ConnectWizard();
}

void CFileWizardDlg::BuildThemePage() {
    // Page 0: the themes, the thumbnail size and the way back to the sheets.
    page0_ = new QWidget(this);
    auto* row0 = new QHBoxLayout(page0_);
    row0->setContentsMargins(0, 0, 0, 0);
    themes_ = MakeList(page0_, kThemeList);
    themes_->setMaximumWidth(180);
    row0->addWidget(themes_);
    auto* sizeLabel = new QLabel(UiText(VQ::Texts::FsThumbSize), page0_);
    sizeLabel->setObjectName(QStringLiteral("1434"));
    thumbSize_ = new QComboBox(page0_);
    thumbSize_->setObjectName(QString::number(kThumbSize));
    thumbSize_->addItem(UiText(VQ::Texts::FsSmall));
    thumbSize_->addItem(UiText(VQ::Texts::FsLarge));
    toSheets_ = new QPushButton(UiText(VQ::Texts::FsToSheets), page0_);
    toSheets_->setObjectName(QString::number(kToSheets));
    auto* side = new QVBoxLayout();
    side->addWidget(sizeLabel);
    side->addWidget(thumbSize_);
    side->addStretch(1);
    side->addWidget(toSheets_);
    row0->addLayout(side);
    // The pages go into the column after the caption: this one at index 1, the texts page at 2 and
    // the scope group at 4.
    Column()->insertWidget(1, page0_);
}

void CFileWizardDlg::BuildTextsPage() {
    // Page 1: the nine texts, each with its not-used toggle.
    page1_ = new QWidget(this);
    auto* grid = new QGridLayout(page1_);
    for (int k = 0; k < kLabelTextCount; ++k) {
        captions_[k] = new QLabel(page1_);
        captions_[k]->setObjectName(QString::number(label_texts::kCaptionIds[k]));
        // Texts 5 and 6 use CcEditCtrl and the others a 40-pixel-high QPlainTextEdit. SetEdits and
        // GetEdits treat an edit that casts to QLineEdit as a line edit and any other edit as a
        // QPlainTextEdit.
        QWidget* edit = (k == 5 || k == 6) ? static_cast<QWidget*>(new CcEditCtrl(page1_))
                                           : static_cast<QWidget*>(new QPlainTextEdit(page1_));
        if (auto* box = qobject_cast<QPlainTextEdit*>(edit)) box->setFixedHeight(40);
        edit->setObjectName(QString::number(label_texts::kEditIds[k]));
        edits_[k] = edit;
        static constexpr int kToggleIds[kLabelTextCount] = {1262, 1263, 1270, 1272, 1273, 1274, 1275, 1276, 1277};
        // The ring and the cross of one picture: used, or left out.
        toggles_[k] = new CDlgBmpChkButton(page1_);
        toggles_[k]->setObjectName(QString::number(kToggleIds[k]));
        toggles_[k]->SetBitmapId(210);
        toggles_[k]->SetTwoImages(true);
        toggles_[k]->setFixedSize(16, 16);
        // Each toggle calls OnToggle, which disables its edit while the toggle is checked (checked
        // means the text is left out).
        connect(toggles_[k], &QAbstractButton::toggled, this, [this, k](bool) { OnToggle(k); });
        captions_[k]->setBuddy(edit);  // "(&M)" and the like are mnemonics, not text
        grid->addWidget(captions_[k], k, 0);
        grid->addWidget(edits_[k], k, 1);
        grid->addWidget(toggles_[k], k, 2);
    }
    auto* fetchLabel = new QLabel(UiText(VQ::Texts::FsFetchGroup), page1_);
    fetchLabel->setObjectName(QStringLiteral("1533"));
    source_ = new QComboBox(page1_);
    source_->setObjectName(QString::number(kSourceCombo));
    auto* fetch = new QPushButton(UiText(VQ::Texts::FsFetch), page1_);
    fetch->setObjectName(QString::number(kFetchTexts));
    connect(fetch, &QPushButton::clicked, this, [this] { OnFetch(); });
    auto* fetchRow = new QHBoxLayout();
    fetchRow->addWidget(fetchLabel);
    fetchRow->addWidget(source_, 1);
    fetchRow->addWidget(fetch);
    grid->addLayout(fetchRow, kLabelTextCount + 1, 0, 1, 3);
    auto* revert = new QPushButton(UiText(VQ::Texts::FsRevert), page1_);
    revert->setObjectName(QString::number(kRevert));
    // Revert puts back the texts last read from the template.
    connect(revert, &QPushButton::clicked, this, [this] { SetEdits(m_templateInfo); });
    grid->addWidget(revert, kLabelTextCount, 1, Qt::AlignRight);
    Column()->insertWidget(2, page1_, 1);
}

void CFileWizardDlg::BuildScopePage() {
    // Page 2: the scope.
    page2_ = new QGroupBox(UiText(VQ::Texts::FsScope), this);
    page2_->setObjectName(QStringLiteral("1440"));
    auto* scope = new QHBoxLayout(page2_);
    all_ = new QRadioButton(UiText(VQ::Texts::FsAllLabels), page2_);
    all_->setObjectName(QString::number(kAllLabels));
    this_ = new QRadioButton(UiText(VQ::Texts::FsThisLabel), page2_);
    this_->setObjectName(QString::number(kThisLabel));
    this_->setChecked(true);
    scope->addWidget(all_);
    scope->addWidget(this_);
    Column()->insertWidget(4, page2_);
}

void CFileWizardDlg::ConnectWizard() {
    connect(next_, &QPushButton::clicked, this, [this] { Next(); });
    connect(back_, &QPushButton::clicked, this, [this] { Back(); });
    // Returning to the sheets rejects the dialog with m_backToSheets set, which sets this close
    // apart from a plain cancel.
    connect(toSheets_, &QPushButton::clicked, this, [this] {
        m_backToSheets = true;
        reject();
    });
    connect(themes_, &QListWidget::currentRowChanged, this, [this](int) { OnTheme(); });
    // Index 1 means 128 pixels and any other index means 64. After the frame relists, the held
    // template's row is reselected with the list's signals blocked, and only when a tree is held.
    connect(thumbSize_, &QComboBox::currentIndexChanged, this, [this](int index) {
        frame_->SetThumbnailSide(index == 1 ? 128 : 64);
        const std::string keep = m_templatePath;
        frame_->Reload();
        const int row = frame_->Files().IndexOf(keep);
        if (row >= 0 && m_template) {
            const QSignalBlocker block(frame_->List());
            frame_->List()->setCurrentRow(row);
        }
    });
    frame_->onPick = [this](int index) { OnPick(index); };
    frame_->Files().SetExtensions({".vla"});
}

CFileWizardDlg::~CFileWizardDlg() { delete m_template; }

VQ::FBitmap* CFileWizardDlg::TakeTemplate() {
    VQ::FBitmap* t = m_template;
    m_template = nullptr;
    return t;
}

// labelInfos may be null, in which case the count is forced to 0. Only the pointer is kept, and
// OnFetch uses it later.
void CFileWizardDlg::SetTargetLabel(const CLabelInfoData* const* labelInfos, int count, int labelIndex) {
    m_labelInfos = labelInfos;
    m_labelInfoCount = labelInfos ? count : 0;
    m_labelIndex = labelIndex;
}

void CFileWizardDlg::OnInitDialog() {
    FixedFileDialog::OnInitDialog();
    m_category = m_sheet ? m_sheet->category : -1;
    // A free-layout sheet counts its designs (at least 1); any other sheet, or no sheet, counts
    // one label, which later locks the scope.
    m_labelCount = m_sheet && m_sheet->layout == kLayoutFree ? std::max(1, m_sheet->DesignCount()) : 1;
    const std::string genre = TemplateCategoryFolder(m_category).Text();
    localRoot_ = WithBackslash(m_partFolder);
    m_partFolder = localRoot_ + (genre.empty() ? std::string() : genre + "\\");
    m_genreFolder = m_partFolder;
    const std::string part = PartFolderName(m_sheet, m_labelIndex, genre);
    if (!part.empty()) m_partFolder += part + "\\";
    caption_->setText(UiText(label_texts::LabelInfoModel::EditingCaption(part, m_labelIndex)));
    m_cardLabels = label_texts::UsesCardCaptions(m_category);
    for (int k = 0; k < kLabelTextCount; ++k) captions_[k]->setText(UiText(label_texts::FieldCaption(k, m_cardLabels)));
    toSheets_->setVisible(m_fromSheetSelection);
    source_->clear();
    // The other-labels source appears only when the dialog was not opened from the sheet
    // selection; OnFetch adds one to the index in that case, so 0 always means other labels.
    if (!m_fromSheetSelection) source_->addItem(UiText(VQ::Texts::FsOtherLabels));
    source_->addItem(QStringLiteral("CDDB"));
    source_->addItem(QStringLiteral("CD TEXT"));
    source_->setCurrentIndex(0);
    FillThemeList(m_partFolder);
    m_shownFolder = ShownTemplateFolder(m_currentFolder, localRoot_, discTemplateRoot);
    frame_->ShowFolder(m_shownFolder);
    m_page = 0;
    ShowPage(0);
    themes_->setFocus();
}

// Signals are blocked, so filling does not call OnTheme. The first theme, or the folder itself
// when it has no sub-folders, becomes m_currentFolder and sets the orientation codes.
void CFileWizardDlg::FillThemeList(const std::string& folder) {
    m_themeFolder = folder;
    const QSignalBlocker block(themes_);
    if (FillNames(themes_, folder) == 0) {
        m_currentFolder = folder;
        UpdateOrientationCodes({});
        return;
    }
    UpdateOrientationCodes(NameOf(themes_->currentItem()));
    m_currentFolder = platform::JoinPath(folder, NameOf(themes_->currentItem()));
}

// A new theme drops the held template, disables Next until the next pick, and shows the theme
// folder or its disc twin.
void CFileWizardDlg::OnTheme() {
    const std::string theme = NameOf(themes_->currentItem());
    m_currentFolder = platform::JoinPath(m_themeFolder, theme);
    UpdateOrientationCodes(theme);
    ClearPreview();
    delete m_template;
    m_template = nullptr;
    m_templatePath.clear();
    next_->setEnabled(false);
    ShowInPreview(nullptr);
    m_shownFolder = ShownTemplateFolder(m_currentFolder, localRoot_, discTemplateRoot);
    frame_->ShowFolder(m_shownFolder);
}

// The codes apply only to category 13 when a sheet exists; otherwise both are 0, and TurnForArea
// then compares shapes. For part kind 28, orientations 1 and 3 give label code 2 and orientations
// 2 and 4 give 1; part kind 24 maps them the other way. The theme code is 2 when the theme name
// contains the portrait mark, otherwise 1.
void CFileWizardDlg::UpdateOrientationCodes(const std::string& theme) {
    constexpr std::int32_t kIndexCategory = 13;
    if (m_category != kIndexCategory || !m_sheet) {
        m_labelOrientation = m_themeOrientation = 0;
        return;
    }
    if (const LabelRect* area = m_sheet->Area(m_sheet->layout == kLayoutFree ? m_labelIndex : 0)) {
        const int v = area->orientation;
        if (area->partKind == 28) {
            if (v == 1 || v == 3) m_labelOrientation = 2;
            else if (v == 2 || v == 4) m_labelOrientation = 1;
        } else if (area->partKind == 24) {
            if (v == 1 || v == 3) m_labelOrientation = 1;
            else if (v == 2 || v == 4) m_labelOrientation = 2;
        }
    }
    m_themeOrientation = theme.find(VQ::Texts::FsPortraitMark) != std::string::npos ? 2 : 1;
}

// When both codes are known, the tree turns if they differ. Otherwise the area's millimetres times
// 1000 (or the frame size when no area is given) are compared with the tree. For example, a 40 x
// 20 area with a 100 x 300 tree is landscape against portrait, so the tree turns.
bool CFileWizardDlg::TurnForArea(VQ::FBitmap* tree, const LabelRect* area) const {
    if (!tree) return false;
    if (m_labelOrientation != 0 && m_themeOrientation != 0) return m_labelOrientation != m_themeOrientation;
    int W = frameWidth, H = frameHeight;
    if (area) {
        W = static_cast<int>(area->width * 1000);
        H = static_cast<int>(area->height * 1000);
    }
    return (Landscape(W, H) && Portrait(tree->width, tree->height)) ||
           (Portrait(W, H) && Landscape(tree->width, tree->height));
}

// Works like the template dialog's pick, but a fresh tree is also turned (code 3) when its shape
// differs from the frame's, and its texts fill the edits.
void CFileWizardDlg::OnPick(int index) {
    WaitCursor wait;
    const TemplatePick pick = FollowTemplatePick(index, frame_->Files().ChosenPath(), m_templatePath, m_template,
                                                 m_templateInfo, m_templateRefusal, [this] { ClearPreview(); });
    if (pick == TemplatePick::kSame) return;
    ShowRefusal(m_templatePath, m_templateRefusal);
    if (m_template) {
        // The preview is what placing the design gives.
        if (systemInfo) ApplyLabelInfoText(m_template, nullptr, nullptr, systemInfo);
        if (TurnForArea(m_template, nullptr)) TurnTree(m_template, 3);
        SetEdits(m_templateInfo);
    }
    // A refused template leaves the next step to say which file and why.
    next_->setEnabled(m_template != nullptr || m_templateRefusal != FileRefusal::None);
    ShowInPreview(m_template);
}

void CFileWizardDlg::SetEdits(const CLabelInfoData& texts) {
    for (int k = 0; k < kLabelTextCount; ++k) {
        const QString t = UiText(texts.Text(k).Text());
        if (auto* line = qobject_cast<QLineEdit*>(edits_[k])) line->setText(t);
        else static_cast<QPlainTextEdit*>(edits_[k])->setPlainText(t);
    }
}

// Each text is converted to the system encoding and cut to MaxTextBytes before it is stored.
void CFileWizardDlg::GetEdits(CLabelInfoData& texts) const {
    for (int k = 0; k < kLabelTextCount; ++k) {
        QString t;
        if (auto* line = qobject_cast<QLineEdit*>(edits_[k])) t = line->text();
        else t = static_cast<QPlainTextEdit*>(edits_[k])->toPlainText();
        texts.Text(k).Assign(label_texts::LimitText(SystemText(t), label_texts::MaxTextBytes()).c_str());
    }
}

void CFileWizardDlg::OnToggle(int k) {
    edits_[k]->setEnabled(!toggles_[k]->isChecked());
}

void CFileWizardDlg::OnFetch() {
    // 0 another label, 1 the title database, 2 the disc's own text.
    const int source = source_->currentIndex() + (m_fromSheetSelection ? 1 : 0);
    // When runSubDialog is set, it runs the sub-dialog and reports whether it was accepted,
    // instead of exec.
    auto run = [this](QDialog& dialog) { return runSubDialog ? runSubDialog(dialog) : dialog.exec() == QDialog::Accepted; };
    // This source needs the label list and is skipped when the dialog was opened from the sheet
    // selection; an accepted copy replaces all the edits.
    if (source == 0) {
        if (m_fromSheetSelection || !m_labelInfos) return;
        CCopyLabelInfo other(this);
        other.UseStoredSettings(true, true);
        const QPoint corner = frameGeometry().topLeft();
        other.SetOpenerCorner(corner.x(), corner.y());
        other.SetCategory(m_category);
        other.SetLabelInfos(m_labelInfos, m_labelInfoCount, m_labelIndex);
        if (!run(other)) return;
        CLabelInfoData fetched;
        other.GetTexts(fetched);
        SetEdits(fetched);
        return;
    }
    // The disc sources merge into the current edits: the edits are read out, ApplyDiscTitles
    // updates the fields from the dialog's pairs, and the fields are written back. This happens
    // only when the dialog is accepted with transfer set.
    CDDBDialog disc(this);
    disc.RestoreParams(true, true);
    disc.m_cardLabels = m_cardLabels ? 1 : 0;
    disc.m_source = source == 2 ? 1 : 0;
    if (!run(disc) || !disc.m_transfer) return;
    CLabelInfoData texts;
    GetEdits(texts);
    std::string fields[kLabelTextCount];
    for (int k = 0; k < kLabelTextCount; ++k) fields[k] = texts.Text(k).Text();
    label_texts::LabelInfoModel::ApplyDiscTitles(disc.Pairs(), fields);
    for (int k = 0; k < kLabelTextCount; ++k) texts.Text(k).Assign(fields[k].c_str());
    SetEdits(texts);
}

// Page 1 opens only for a held tree whose fourth child, the text layer, contains the field key of
// at least one text; a false return lets Next skip to page 2 and Back drop to page 0.
bool CFileWizardDlg::ShowPage(int page) {
    if (page == 1) {
        // The texts page needs a template whose text layer names a field.
        if (m_templatePath.empty() || !m_template || m_template->GetChildCount() < 4) return false;
        VQ::FBitmap* textLayer = m_template->GetChild(3);
        textLayer->SetVisible(true);
        VQ::FStroke::Basis* vectors = VectorContent(textLayer);
        CLabelInfoData keys;
        keys.SetFieldKeys();
        bool any = false;
        for (int k = 0; k < kLabelTextCount; ++k) {
            VQ::FStroke::BaseList found{0, 16};
            if (vectors) vectors->FindUnits(found, keys.Text(k).Text());
            const bool used = found.Count() > 0;
            any = any || used;
            // OnToggle is called directly so the edit's enabled state follows even when the
            // checked state did not change.
            const QSignalBlocker block(toggles_[k]);
            toggles_[k]->setChecked(!used);
            OnToggle(k);
        }
        if (!any) return false;
    }
    m_page = page;
    static const char* const kTitles[3] = {VQ::Texts::FsWizardPage1, VQ::Texts::FsWizardPage2,
                                           VQ::Texts::FsWizardPage3};
    setWindowTitle(UiText(kTitles[m_page]));
    page0_->setVisible(m_page == 0);
    frame_->List()->setVisible(m_page == 0);
    frame_->Preview()->setVisible(m_page == 2);
    frame_->setVisible(m_page != 1);
    page1_->setVisible(m_page == 1);
    page2_->setVisible(m_page == 2);
    // With a single label, the scope is fixed to this label and both choices are disabled.
    if (m_page == 2 && m_labelCount < 2) {
        this_->setChecked(true);
        all_->setEnabled(false);
        this_->setEnabled(false);
    }
    next_->setVisible(m_page < 2);
    back_->setVisible(m_page > 0);
    ok_->setVisible(m_page == 2);
    if (m_page == 0) {
        next_->setEnabled(m_template != nullptr || m_templateRefusal != FileRefusal::None);
        if (m_template) next_->setFocus();
    } else if (m_page == 1) {
        next_->setEnabled(true);
        next_->setFocus();
    } else {
        // Page 2 previews the finished result: the edited texts are applied to the tree and the
        // fit is reset to Just.
        if (m_template) {
            WaitCursor wait;
            CLabelInfoData texts;
            GetEdits(texts);
            ApplyLabelInfoText(m_template, nullptr, &texts, systemInfo);
            frame_->SetFit(Fit::Just);
        }
        ShowInPreview(m_template);
        ok_->setEnabled(m_template != nullptr);
        ok_->setFocus();
    }
    return true;
}

void CFileWizardDlg::Next() {
    if (m_page >= 2) return;
    // On page 0, a pick that was refused reports its message instead of advancing.
    if (m_page == 0 && !m_template && m_templateRefusal != FileRefusal::None) {
        VQ::VQGlobal::InfoBox(RefusalMessage(m_templatePath, VQ::Texts::FileUnreadable, m_templateRefusal).c_str());
        return;
    }
    if (!ShowPage(m_page + 1)) ShowPage(2);
}

void CFileWizardDlg::Back() {
    if (m_page <= 0) return;
    if (!ShowPage(m_page - 1)) ShowPage(0);
}

// Rebuilds the held file's path under another label's part folder: genre folder, then the part,
// then the current theme, then the file name. When that file is missing locally, the disc twin
// path is used.
std::string CFileWizardDlg::BuildPartTemplatePath(int label) const {
    const std::string genre = TemplateCategoryFolder(m_category).Text();
    const std::string part = PartFolderName(m_sheet, label, genre);
    const std::string theme = NameOf(themes_->currentItem());
    std::string folder = m_genreFolder + (part.empty() ? std::string() : part + "\\") + theme;
    const std::string name(platform::FileNamePart(m_templatePath));
    std::string path = platform::JoinPath(folder, name);
    if (!platform::PathExists(path) && !discTemplateRoot.empty()) path = DiscTwinFolder(path, localRoot_, discTemplateRoot);
    return path;
}

// Finishing works only on page 2. For all labels of a free-layout sheet, one entry is added per
// design, in design order. Designs in the current label's part group get a tree: the held tree for
// the current label, and a fresh read from each other design's part folder, turned to fit. Every
// other design gets an entry without a tree.
void CFileWizardDlg::accept() {
    if (m_page != 2) return;
    GetEdits(m_templateInfo);
    m_placement = frame_->Preview()->GetSourceRect();
    m_results.clear();
    if (all_->isChecked() && m_sheet && m_sheet->layout == kLayoutFree) {
        const int group = m_sheet->GetLabelPartInfo(m_labelIndex).partKind;
        for (int a = 0; a < m_sheet->DesignCount(); ++a) {
            LabelTemplateEntry entry;
            entry.group = m_sheet->GetLabelPartInfo(a).partKind;
            const LabelRect* area = m_sheet->Area(a);
            if (entry.group == group && area) {
                if (a == m_labelIndex) {
                    entry.tree.reset(TakeTemplate());
                } else {
                    CLabelInfoData unused;
                    entry.tree.reset(ReadTemplate(BuildPartTemplatePath(a), unused));
                    if (entry.tree && TurnForArea(entry.tree.get(), area)) TurnTree(entry.tree.get(), 3);
                }
            }
            if (entry.tree && area) {
                const double W = MmToDots180(area->width + 2 * area->bleed);
                const double H = MmToDots180(area->height + 2 * area->bleed);
                // Each side is scaled by the area's whole dots over its exact dots, bleed
                // included. For example, W = 283.46 turns a 1000-wide tree into a placement width
                // of 998.
                entry.placement = {0, 0,
                                   static_cast<int>(entry.tree->width * static_cast<double>(static_cast<int>(W)) / W),
                                   static_cast<int>(entry.tree->height * static_cast<double>(static_cast<int>(H)) / H)};
            }
            m_results.push_back(std::move(entry));
        }
    }
    FixedFileDialog::accept();
}

}  // namespace file_select

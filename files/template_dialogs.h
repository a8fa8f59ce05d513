#pragma once
// Ready-made label designs: the template dialog (genre, kind and theme
// folders, then the theme's templates with their placement on the label) and
// the new-label wizard (a template of the edited label's part, its label
// texts, and whether it applies to this label or to every label of the same
// part). Both read templates with the document's template reader and hand
// the caller the tree, its texts and the rectangle the label covers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/label_info.h"
#include "files/file_select_dialogs.h"

class CDlgBmpChkButton;
class CSystemInfoData;
class LFBaseData;
class LabelRect;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace file_select {

enum : int {
    kChangeGenre = 1397,
    kGenreList = 1292,
    kKindList = 1293,
    kThemeList = 1294,
    kTemplateNext = 1372,
    kTemplateBack = 1371,
    kExcludeText = 1429,
    kWizardCaption = 1433,
    kThumbSize = 1435,
    kRevert = 1370,
    kAllLabels = 1439,
    kThisLabel = 1438,
    kToSheets = 1451,
    kSourceCombo = 1436,
    kFetchTexts = 1437,
};

// The disc twin of a local template folder: the local root's bytes at the
// front replaced by the disc root. A folder not under the local root stays.
std::string DiscTwinFolder(const std::string& folder, const std::string& localRoot, const std::string& discRoot);
// The folder itself when it holds a ".vla" file, else its disc twin.
std::string ShownTemplateFolder(const std::string& folder, const std::string& localRoot,
                                const std::string& discRoot);
// The part folder name of a label: its part name, or for an empty one the
// genre name without its two-byte prefix.
std::string PartFolderName(const LFBaseData* sheet, int labelIndex, const std::string& genre);
// Reads a template: the tree (null on failure, why then says why) and its texts.
VQ::FBitmap* ReadTemplate(const std::string& path, CLabelInfoData& texts, FileRefusal* why = nullptr);

class CFileTemplateDlg : public FileDialogBase {
public:
    explicit CFileTemplateDlg(QWidget* parent = nullptr);
    ~CFileTemplateDlg() override;

    // Inputs: the local template root (program folder + "Template\"), the
    // disc's template root, the sheet record and the current label.
    std::string m_templateRoot;
    std::string discTemplateRoot;
    const LFBaseData* sheet = nullptr;
    int labelIndex = 0;
    // The user's own details, which placing a design puts into its fields:
    // the preview shows them too (null: the design's samples).
    const CSystemInfoData* systemInfo = nullptr;

    // Results after OK; the caller takes the template in every case.
    VQ::FBitmap* TakeTemplate();
    VQ::FBitmap* Template() const { return m_template; }
    CLabelInfoData m_templateInfo;
    bool m_excludeText = false;
    Rect m_placement;
    bool m_changeGenre = false;

    int Page() const { return m_page; }
    void ShowPage(int page);
    const std::string& CurrentFolder() const { return m_currentFolder; }
    const std::string& ShownFolder() const { return m_shownFolder; }
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void FillGenreList(const std::string& root);
    void FillKindList(const std::string& path);
    void FillThemeList(const std::string& path);
    void ListChanged();
    void OnPick(int index);
    void OnTurn(bool checked);

    QListWidget* genres_ = nullptr;
    QListWidget* kinds_ = nullptr;
    QListWidget* themes_ = nullptr;
    QCheckBox* change_ = nullptr;
    QCheckBox* exclude_ = nullptr;
    QWidget* page1_ = nullptr;
    int m_page = 0;
    VQ::FBitmap* m_template = nullptr;
    std::string m_templatePath;
    FileRefusal m_templateRefusal = FileRefusal::None;  // why the picked template was not read
    std::string m_currentFolder, m_shownFolder, m_genreRoot, m_kindFolder, m_themeFolder;
};

// One label's share of "every label": its part group, the template for it
// (owned; none when nothing goes to that label) and the rectangle.
struct LabelTemplateEntry {
    int group = 0;
    std::unique_ptr<VQ::FBitmap> tree;
    Rect placement;
};

class CFileWizardDlg : public FixedFileDialog {
public:
    explicit CFileWizardDlg(QWidget* parent = nullptr);
    ~CFileWizardDlg() override;

    // The sheet's texts (null: none) and the label being designed.
    void SetTargetLabel(const CLabelInfoData* const* labelInfos, int count, int labelIndex);

    // Inputs: the sheet record, the local template folder (ending with a
    // backslash), the disc's template root, whether the sheet selection
    // opened it; the frame of FixedFileDialog.
    const LFBaseData* m_sheet = nullptr;
    std::string m_partFolder;
    std::string discTemplateRoot;
    bool m_fromSheetSelection = false;
    // As in the template dialog: the details the preview puts in.
    const CSystemInfoData* systemInfo = nullptr;

    // Results after OK: the texts; then one entry per label (m_results not
    // empty) or m_template with m_placement. After cancel: back to sheets.
    CLabelInfoData m_templateInfo;
    std::vector<LabelTemplateEntry> m_results;
    VQ::FBitmap* TakeTemplate();
    VQ::FBitmap* Template() const { return m_template; }
    Rect m_placement;
    bool m_backToSheets = false;
    int m_labelIndex = 0;

    int Page() const { return m_page; }
    bool ShowPage(int page);
    void Next();
    void Back();
    const std::string& ShownFolder() const { return m_shownFolder; }
    int LabelOrientation() const { return m_labelOrientation; }
    // Runs the other-labels and disc-title dialogs modally; tests drive
    // them instead. Answers whether they ended with OK.
    std::function<bool(QDialog& dialog)> runSubDialog;
    int ThemeOrientation() const { return m_themeOrientation; }
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void BuildThemePage();
    void BuildTextsPage();
    void BuildScopePage();
    void ConnectWizard();
    void FillThemeList(const std::string& folder);
    void OnTheme();
    void UpdateOrientationCodes(const std::string& theme);
    void OnPick(int index);
    void SetEdits(const CLabelInfoData& texts);
    void GetEdits(CLabelInfoData& texts) const;
    void OnToggle(int k);
    void OnFetch();
    bool TurnForArea(VQ::FBitmap* tree, const LabelRect* area) const;
    std::string BuildPartTemplatePath(int label) const;

    const CLabelInfoData* const* m_labelInfos = nullptr;
    int m_labelInfoCount = 0;
    int m_page = 0;
    int m_labelCount = 1;
    int m_labelOrientation = 0;
    int m_themeOrientation = 0;
    bool m_cardLabels = false;
    std::int32_t m_category = -1;
    VQ::FBitmap* m_template = nullptr;
    std::string m_templatePath;
    FileRefusal m_templateRefusal = FileRefusal::None;  // why the picked template was not read
    std::string localRoot_, m_genreFolder, m_currentFolder, m_shownFolder, m_themeFolder;
    QLabel* caption_ = nullptr;
    QListWidget* themes_ = nullptr;
    QComboBox* thumbSize_ = nullptr;
    QComboBox* source_ = nullptr;
    QPushButton* toSheets_ = nullptr;
    QWidget* page0_ = nullptr;
    QWidget* page1_ = nullptr;
    QWidget* page2_ = nullptr;
    QLabel* captions_[kLabelTextCount] = {};
    QWidget* edits_[kLabelTextCount] = {};
    CDlgBmpChkButton* toggles_[kLabelTextCount] = {};
    QRadioButton* all_ = nullptr;
    QRadioButton* this_ = nullptr;
};

}  // namespace file_select

#pragma once
// What the sheet selection dialog does, without its widgets: the category,
// company and sheet lists (with the all-companies copies), sorting, the
// chosen sheet, placement and grid layout choice, user sheets registered,
// created and deleted, the category strip's tabs and keys, the enabling rules
// and the texts of the information box. Its choices live in the program-wide
// sheet-choice state, so the next dialog opens where the last one ended.
//
// Points are in the dialog's client coordinates (the table of
// SheetDialogLayout places every control).
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "document/sheet_records.h"
#include "sheets/placed_sheet.h"
#include "sheets/sheet_choice_state.h"
#include "sheets/sheet_messages.h"
#include "sheets/sheet_preview_painter.h"

// Controls of the selection dialog used by the model.
enum PaperSelectControl {
    kSelectLayoutSame = 5000,
    kSelectLayoutDifferent = 5001,
    kSelectPreview = 5007,
    kSelectInfo = 5009,
    kSelectStrip = 5012,
    kSelectSamePicture = 5014,
    kSelectDifferentPicture = 5015,
};

// Every category of the catalogue has its tab; the strip shows seven at a
// time and scrolls through the rest, tabs 0 to 6 in their places at first.
inline constexpr int kCategoryTabCount = 24;
inline constexpr int kShownTabCount = 7;
inline constexpr int kTabWidth = 80;
inline constexpr int kTabHeight = 65;

// A category number usable as an index of the 24 per-category tables: a
// record's category outside 0 to 23 (a damaged or foreign record) counts as
// the user category.
int UsableSheetCategory(int category);

// Makes a record an all-companies copy ("すべての会社", number "company:
// number") or turns such a copy back into its real company and number.
// Turning back leaves a record that is no such copy alone.
void ToggleAllCompaniesForm(LFBaseData& record, bool on);
bool IsAllCompaniesCopy(const LFBaseData& record);

class PaperSelectModel : public BaseOfPaperSelectDlg, public PaperSelectPlacement {
public:
    struct Row {
        std::string number;
        std::string paper;
        std::string count;
        std::string usage;
        int item = 0;  // index into the filtered list
    };
    enum Key { kKeyLeft, kKeyUp, kKeyRight, kKeyDown, kKeyOther };
    // Runs the user-sheet editor on a template: the registered sheet (the
    // editor keeps it) or null.
    using EditorRunner =
        std::function<const LFBaseData*(const LFBaseData& templ, const std::string& userPath, int category, int label)>;

    explicit PaperSelectModel(SheetMessenger& messenger, SheetChoiceState& state = SheetChoice());
    ~PaperSelectModel() override;

    // Folders as system paths ending with a backslash; empty: the program's.
    void SetFolders(const std::string& programFolder, const std::string& envFolder);
    bool SetInitialSheet(const LFBaseData* sheet, int labelIndex);
    void SetReselect() {}
    // The dialog opened: reads the category, fills the lists, selects the
    // caller's sheet (offering to register it when it is not listed).
    void Open();

    // After OK: the chosen record (program-wide state, the caller copies it)
    // with the current placement and grid layout, in its real company form.
    LFBaseData* GetSelectedSheet();
    // OK or the wizard button: false, the user told why and the dialog kept
    // open, when the chosen sheet has a label no label-sheet file could hold.
    bool ConfirmChoice();
    // True when the wizard button ended the dialog; label gets the label index.
    bool GetResult(int* label) const;
    void EndWithWizard() { wizard_ = true; }

    // Input.
    void RowSelected(int row);
    void ColumnClicked(int column);
    void CompanyChosen(int index);
    void SwitchCategory(int category);
    void LayoutChosen(int control);
    void PlacementChosen(int placement);
    void CreateUserSheet(const EditorRunner& runEditor);
    void DeleteUserSheet();
    void MouseDown(int x, int y);
    void MouseUp(int x, int y);
    void KeyDown(Key key);
    void FocusNotify(int control);
    void KillFocus();

    // Shown state.
    const std::vector<std::string>& Companies() const { return companies_; }
    int CompanyIndex() const;
    const std::vector<Row>& Rows() const { return rows_; }
    int SelectedRow() const { return selectedRow_; }
    int CurrentLabel() const { return selected; }
    int LayoutChoice() const { return layoutChoice_; }
    int ChosenKind() const { return chosenKind_; }
    bool StripFocus() const { return stripFocus_; }
    bool PreviewHasFocus() const { return focus != 0; }
    int FocusedControl() const { return focusedControl_; }
    // The radio button to show checked.
    int CheckedLayoutButton() const;
    // The four values of the information box (CP932); empty without a sheet.
    std::vector<std::string> InfoValues() const;
    bool SheetListEnabled() const;
    bool CompanyEnabled() const;
    bool DeleteEnabled() const;
    bool OkEnabled() const;
    bool LayoutEnabled() const;
    bool WizardEnabled() const;
    bool PlacementEnabled() const;
    const std::string& UserSheetPath() const { return userPath_; }
    // Tab k's rectangle (left, top, right, bottom, edges included), where
    // the strip's scroll puts it; only the shown tabs lie on the strip.
    PreviewRect TabRect(int k) const;
    bool TabShown(int k) const { return k >= tabScroll_ && k < tabScroll_ + kShownTabCount; }
    // The first tab shown (0 to kCategoryTabCount - kShownTabCount).
    int TabScroll() const { return tabScroll_; }
    void ScrollTabs(int delta);
    // Scrolls the least that shows tab k.
    void ShowTab(int k);
    // The preview as painted, placement applied, at the preview's size.
    QImage PaintPreviewImage();
    // Messages shown per opening (for the catalogue's errors).
    int MessagesShown() const { return messagesShown_; }

    SheetChoiceState& state;

private:
    void ClearList(VQ::Array<LFBaseData*>& list);
    void LoadCategory(bool takeChosen);
    void FilterCompany();
    void FillCompanyBox();
    void FillSheetList();
    void SortRows();
    int FindRow(const std::string& number) const;
    void SelectCurrentSheet();
    void MakeCurrent(int index);
    void ApplyLayoutChoice();
    void RegisterAsUserSheet();
    bool SheetHasKind() const;
    // The static record of the chosen sheet's kind, or null.
    LFBaseData* ChosenRecord() const;
    int Say(const std::string& text, const char* caption, SheetMessenger::Buttons buttons, SheetMessenger::Icon icon);
    // Runs fn with the state's current sheet placed as the preview shows it.
    void WithPlacedSheet(const std::function<void()>& fn);
    int LabelAt(int x, int y);
    // The layout picture (5014 or 5015) under the point, 0 for none.
    int LayoutPictureAt(int x, int y) const;
    static bool Inside(const PreviewRect& r, int x, int y);

    SheetMessenger& messenger_;
    std::string programFolder_;
    std::string envFolder_;
    std::string userPath_;
    VQ::Array<LFBaseData*> categoryList_{0, 16};
    VQ::Array<LFBaseData*> filtered_{0, 16};
    std::vector<std::string> companies_;
    std::vector<Row> rows_;
    int selectedRow_ = -1;
    int layoutChoice_ = 0;
    LFBaseData* chosen_ = nullptr;
    LFCDData callerFree_;
    LFChainData callerGrid_;
    bool opening_ = false;
    bool paint_ = false;
    bool wizard_ = false;
    int chosenKind_ = kLayoutNone;
    int focusedControl_ = kSelectStrip;
    bool stripFocus_ = false;
    int pressedTab_ = 0;
    int tabScroll_ = 0;
    int messagesShown_ = 0;
    PreviewRect previewRect_;
    PreviewRect stripRect_;
};

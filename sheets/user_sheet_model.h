#pragma once
// What the user-sheet editor does, without its widgets: the two working
// records (free and grid layout), the edit boxes' texts with their parsing
// and clamps, the shape and hole lists, adding and deleting labels, the
// layout and sheet-number checks, change detection, registration in the
// user-sheet file, and the preview interaction (hover modes, drags in
// millimetres, keys, focus). The dialog shows this state and forwards its
// input here; tests drive it directly.
//
// Preview coordinates are the dialog's client coordinates; the box is the
// preview window's rectangle in them.
#include <functional>
#include <map>
#include <string>

#include "document/sheet_records.h"
#include "sheets/sheet_messages.h"
#include "sheets/sheet_preview_painter.h"

// Edit boxes and lists of the editor (control ids of its template).
enum UserSheetControl {
    kBoxPaperWidth = 5105,
    kBoxPaperHeight = 5104,
    kBoxRows = 5106,
    kBoxColumns = 5107,
    kBoxTop = 5108,
    kBoxLeft = 5109,
    kBoxHeight = 5110,
    kBoxWidth = 5111,
    kBoxRowGap = 5112,
    kBoxColumnGap = 5113,
    kBoxBleed = 5114,
    kBoxNumber = 5103,
    kBoxUsage = 5131,
    kBoxCompany = 5149,
    kUserSheetPreview = 5132,
};

// The editor's records, kept for the whole run and shared by every opening.
struct UserSheetRecords {
    LFCDData free;
    LFChainData grid;
    LFCDData savedFree;
    LFChainData savedGrid;
    LFCDData dragFree;
    LFChainData dragGrid;
};
UserSheetRecords& UserSheetWorkingRecords();

class UserSheetModel : public BaseOfPaperSelectDlg {
public:
    enum DragMode {
        kDragNone = 0,
        kDragMove = 1,
        kDragTopLeft = 2,
        kDragTopRight = 3,
        kDragBottomLeft = 4,
        kDragBottomRight = 5,
        kDragLeft = 6,
        kDragRight = 7,
        kDragTop = 8,
        kDragBottom = 9,
    };
    enum Key { kKeyLeft, kKeyUp, kKeyRight, kKeyDown, kKeyDelete, kKeyOther };
    enum class Ending { Stay, Accept, Reject };
    // kTooLarge: a label area no label-sheet file could hold.
    enum Failure { kNoFailure = 0, kOverlap = 1, kOffPaper = 2, kTooLarge = 3 };

    explicit UserSheetModel(SheetMessenger& messenger, UserSheetRecords& records = UserSheetWorkingRecords());

    // The caller's sheet (null or of no kind: the A5 sample), the user-sheet
    // file, the category of the caller's list and its selected label.
    void Setup(const LFBaseData* sheet, const std::string& path, int category, int labelIndex);
    // The dialog opened with its preview at previewBox (client coordinates).
    void Open(const PreviewRect& previewBox);

    // Edit boxes: the text shown, and a text the user typed (parsed, clamped
    // and stored at once). Losing the focus shows the stored value again.
    const std::string& BoxText(int id) const;
    void TypeInBox(int id, const std::string& text);
    void BoxLostFocus(int id);

    void ChoosePaperSize(int row);
    void ChooseShape(int row);
    void ChooseHole(int row);
    void SwitchLayout(int layout);
    void AddLabel();
    void DeleteLabel();
    // "登録": true when the sheet was written.
    bool Register();
    Ending Close();
    Ending Cancel();

    void RenumberLabels();
    bool ValidateLayout(bool quiet);
    bool ValidateSheetNumber();
    // The usage text must keep the file's structure too.
    bool ValidateUsage();
    bool IsUnchanged() const;

    // Preview interaction; shift is the state of the Shift key.
    void UpdateDragMode(int x, int y, bool shift);
    void SelectLabelAt(int x, int y);
    void LButtonDown(int x, int y);
    void MouseMove(int x, int y, bool shift);
    void LButtonUp(int x, int y, bool shift);
    void KeyDown(Key key);
    void PreviewFocus(bool on);

    // Paints the preview as the window shows it: previewWidth x previewHeight.
    QImage PaintPreviewImage();
    void RefreshPreview();

    LFBaseData* Current() const { return current_; }
    bool IsGrid() const { return current_ && current_->layout == kLayoutGrid; }
    LabelRect* SelectedArea();
    LFBaseData* GetSheet() const { return current_; }
    bool IsRegistered() const { return registered != 0; }

    // State the dialog shows.
    int painting = 0;
    int dragState = 0;
    int dragMode = kDragNone;
    int downX = 0;
    int downY = 0;
    int registered = 0;
    std::string path;
    int savedLayout = kLayoutFree;
    int sample = 0;
    int failure = kNoFailure;
    int previewWidth = 0;
    int previewHeight = 0;
    PreviewRect previewBox;
    bool captured = false;
    int paperRow = 0;
    int shapeRow = -1;
    int holeRow = 1;
    bool shape2Enabled = false;
    bool deleteEnabled = false;
    // A box to select whole and focus after a refused text, else 0.
    int focusBoxRequest = 0;
    // The preview window should take the focus.
    bool focusPreviewRequest = false;
    // Called on every refresh while painting is enabled.
    std::function<void()> onRefresh;

private:
    void BuildSample();
    void DeriveGrid();
    void DeriveFree();
    void ShowSheetValues();
    void ShowValuesQuietly();
    void SetBox(int id, const std::string& text);
    void StoreBox(int id);
    void AfterPaperChange();
    void SaveRecords();
    void MakeCurrent(LFBaseData* record);
    bool InsideBox(int x, int y) const;
    bool InsideSelection(int x, int y) const;
    void ApplyDrag(float dx, float dy);
    // The overlap and on-paper tests of ValidateLayout.
    bool ValidateLayoutPlaces(bool quiet);
    // The first label area a file could not hold, selected, or null.
    const LabelRect* FindOversizedArea();
    bool AskAndWrite(SheetMessenger::Buttons buttons, int* answer);
    int Say(const char* text, SheetMessenger::Buttons buttons = SheetMessenger::kOk, bool defaultNo = false);

    SheetMessenger& messenger_;
    UserSheetRecords& records_;
    LFBaseData* current_ = nullptr;
    std::map<int, std::string> boxes_;
};

// The text of a paper-size list row: the name, then " (w×h mm)" except for
// the free size (CP932).
std::string PaperSizeRowText(int row);
// The first standard size whose width and height equal these exactly (0,
// the free size, when none).
int StandardPaperRow(float width, float height);
// Why a label area is refused (CP932): its size, and the largest label a
// label-sheet file holds with its bleed, square and at its height.
std::string OversizedLabelText(const LabelRect& area);

/*
 * Holds the state of the user-sheet editor: two working records (free layout with a list of label
 * rectangles, grid layout with one repeated rectangle), saved copies for change detection, and
 * snapshots taken at each mouse press. Setup fills both records from a given sheet or a built
 * sample, deriving the other layout, and Open lays out the preview and fills the box texts. Box
 * texts are the bridge to the view: SetBox stores each text into the current record, clamped by
 * kEditorBoxRanges, and BoxLostFocus rewrites a box from the stored value. Register and Close
 * validate the layout, sheet number and usage before AskAndWrite writes through SheetCatalogue.
 * RefreshPreview reaches the view only through onRefresh, and only while painting is set.
 */
#include "sheets/user_sheet_model.h"

#include <cmath>
#include <cstdio>

#include <QPainter>

#include "document/label_sheet_file.h"
#include "platform/c_number.h"
#include "sheets/label_shape_lists.h"
#include "sheets/paper_sizes.h"
#include "sheets/placed_sheet.h"
#include "sheets/sheet_catalogue.h"
#include "sheets/sheet_dialog_texts.h"
#include "sheets/sheet_text_file.h"
#include "sheets/sheets_texts.h"

// A single function-local static shared by every dialog built without its own records.
UserSheetRecords& UserSheetWorkingRecords() {
    static UserSheetRecords records;
    return records;
}

namespace {

namespace T = VQ::Texts;


// Clamped into [low, high]; a value that is no number becomes low.
float ClampBoxValue(double v, double low, double high) {
    // The negated comparison also catches NaN, which fails every comparison and would otherwise
    // pass both tests unchanged.
    if (!(v >= low)) v = low;
    if (v > high) v = high;
    return static_cast<float>(v);
}

struct EditorBoxRange {
    int id;
    double low;
    // Negative markers are resolved against the current record in StoreBox, so the top and left
    // positions can never exceed the paper.
    double high;  // < 0: the paper width (-1) or height (-2)
    // whole boxes are parsed as integers. gridOnly boxes have no stored value in the free layout,
    // so BoxLostFocus shows zero for them.
    bool whole;
    bool gridOnly;
};

// For example, the width range [1, 1000] turns a typed "2000" into 1000 and a typed "0" into 1.
constexpr EditorBoxRange kEditorBoxRanges[] = {
    {kBoxPaperWidth, 50, 1000, false, false}, {kBoxPaperHeight, 50, 1000, false, false},
    {kBoxRows, 1, 100, true, true},           {kBoxColumns, 1, 100, true, true},
    {kBoxTop, 0, -2, false, false},           {kBoxLeft, 0, -1, false, false},
    {kBoxHeight, 1, 1000, false, false},      {kBoxWidth, 1, 1000, false, false},
    {kBoxRowGap, 0, 100, false, true},        {kBoxColumnGap, 0, 100, false, true},
    {kBoxBleed, 0, 10, false, false},
};

// The text boxes (number, usage, company) have no entry and get nullptr.
const EditorBoxRange* EditorBoxRangeOf(int id) {
    for (const EditorBoxRange& r : kEditorBoxRanges)
        if (r.id == id) return &r;
    return nullptr;
}

// Width 1 checks an ASCII space. Width 2 compares the character's two bytes with one fixed pair.
// ValidateSheetNumber only passes widths of 1 or 2, since a lead byte takes one trail byte.
bool IsSpaceAt(std::string_view text, size_t at, size_t width) {
    if (width == 1) return text[at] == ' ';
    return static_cast<unsigned char>(text[at]) == 0x81 && static_cast<unsigned char>(text[at + 1]) == 0x40;
}

// Compares the seven text fields without regard to case, plus the layout and header numbers, with
// floats compared through FloatEqual. IsUnchanged adds the record's own IsEqual for the label
// data.
bool SameCommonPart(const LFBaseData& a, const LFBaseData& b) {
    const VQ::String* ta[] = {&a.text0, &a.company, &a.text2, &a.sheetNumber, &a.paperName, &a.usage, &a.sectionName};
    const VQ::String* tb[] = {&b.text0, &b.company, &b.text2, &b.sheetNumber, &b.paperName, &b.usage, &b.sectionName};
    for (int i = 0; i < 7; ++i)
        if (!SameTextNoCase(ta[i]->Text(), tb[i]->Text())) return false;
    return a.layout == b.layout && LFCmpFloatData::FloatEqual(a.paperWidth, b.paperWidth) &&
           LFCmpFloatData::FloatEqual(a.paperHeight, b.paperHeight) && a.labelCount == b.labelCount &&
           a.category == b.category && a.selection == b.selection && a.placement == b.placement;
}

// Resets every field first, so no earlier shape, hole, position or number is carried over. The
// result is a plain rectangle with a bleed of 2.
void ResetLabelArea(LabelRect& r, const char* name, float w, float h) {
    r = LabelRect();
    r.name.Assign(name);
    r.shape = kShapeRect;
    r.width = w;
    r.height = h;
    r.bleed = 2;
}

}  // namespace

// Row 0 shows only its name. The other rows append width and height, so Open can match a paper
// name as a prefix of the row text.
std::string PaperSizeRowText(int row) {
    const PaperSizeEntry e = GetStandardPaperSize(row);
    std::string text = e.name.Text();
    if (row != 0) text += FormatSheetText(T::InfoPaperFormat, {FormatOneDecimal(e.width), FormatOneDecimal(e.height)});
    return text;
}

// Needs an exact float match. Any other size falls back to row 0.
int StandardPaperRow(float width, float height) {
    for (int i = 0; i < GetStandardPaperSizeCount(); ++i) {
        const PaperSizeEntry e = GetStandardPaperSize(i);
        if (e.width == width && e.height == height) return i;
    }
    return 0;
}

// States the label's size and bleed. It then gives the largest width storable at the current
// height, or only the largest square side when no positive width fits at that height.
std::string OversizedLabelText(const LabelRect& area) {
    const std::string bleed = FormatOneDecimal(area.bleed);
    std::string text = FormatSheetText(
        T::LabelTooLarge, {FormatOneDecimal(area.width), FormatOneDecimal(area.height), bleed});
    const std::string side = FormatOneDecimal(LargestStorableSide(area.bleed));
    const float width = LargestStorableWidth(area.height, area.bleed);
    text += "\n";
    if (width > 0)
        text += FormatSheetText(T::LabelLimitAtHeight, {bleed, side, FormatOneDecimal(area.height), FormatOneDecimal(width)});
    else
        text += FormatSheetText(T::LabelLimitSquare, {bleed, side});
    return text;
}

UserSheetModel::UserSheetModel(SheetMessenger& messenger, UserSheetRecords& records)
    : messenger_(messenger), records_(records) {}

int UserSheetModel::Say(const char* text, SheetMessenger::Buttons buttons, bool defaultNo) {
    return messenger_.Show(text, T::EditorTitle, buttons, SheetMessenger::kExclamation, defaultNo);
}

// current_ and the public sheet pointer always move together, so callers reading sheet see the
// record being edited.
void UserSheetModel::MakeCurrent(LFBaseData* record) {
    current_ = record;
    sheet = record;
}

// In the grid layout this is always the grid's single rectangle. In the free layout it is null
// unless the free record is current and selected indexes an existing label.
LabelRect* UserSheetModel::SelectedArea() {
    if (IsGrid()) return &records_.grid.rect;
    if (current_ != &records_.free || selected < 0 || selected >= records_.free.rects.Count()) return nullptr;
    return records_.free.rects[selected];
}

// The sample is an A5 sheet (148 × 210 mm) with one 116 × 116 mm label at (16, 10).
void UserSheetModel::BuildSample() {
    LFCDData& s = records_.free;
    // Assigning through the base reference resets only the common header. The rectangles are owned
    // by the record and are deleted separately.
    static_cast<LFBaseData&>(s) = LFBaseData();
    s.DeleteRects();
    s.layout = kLayoutFree;
    s.company.Assign(T::UserSheetCompany);
    s.sheetNumber.Assign(T::SampleNumber);
    s.paperName.Assign(T::PaperA5);
    s.usage.Assign(T::SampleUsage);
    s.sectionName.Assign(T::SampleKey);
    s.paperWidth = 148;
    s.paperHeight = 210;
    s.labelCount = 1;
    s.category = kUserSheetCategory;
    s.selection = 1;
    s.placement = 0;
    auto* r = new LabelRect;
    ResetLabelArea(*r, "Data0000", 116, 116);
    r->x = 16;
    r->y = 10;
    r->hole = 41;
    r->orientation = 1;
    s.AddRect(r);
}

// Copies the free record's header, then lays out a centred 2×2 grid of quarter-paper labels with 8
// mm gaps. For 148 × 210 paper: labels 37 × 52.5, left = (148 − 82) / 2 = 33, top = (210 − 113) /
// 2 = 48.5.
void UserSheetModel::DeriveGrid() {
    const LFCDData& f = records_.free;
    LFChainData& g = records_.grid;
    static_cast<LFBaseData&>(g) = f;
    g.layout = kLayoutGrid;
    g.columns = 2;
    g.rows = 2;
    g.labelCount = 4;
    g.columnGap = 8;
    g.rowGap = 8;
    ResetLabelArea(g.rect, "Data", f.paperWidth * 0.25f, f.paperHeight * 0.25f);
    g.left = (f.paperWidth - (2 * g.rect.width + 8)) * 0.5f;
    g.top = (f.paperHeight - (2 * g.rect.height + 8)) * 0.5f;
}

// Copies the grid record's header and replaces all rectangles with one centred label a third of
// the paper's size. For 148 × 210 paper that is about 49.3 × 70 at (49.3, 70).
void UserSheetModel::DeriveFree() {
    const LFChainData& g = records_.grid;
    LFCDData& f = records_.free;
    static_cast<LFBaseData&>(f) = g;
    f.layout = kLayoutFree;
    f.labelCount = 1;
    f.DeleteRects();
    auto* r = new LabelRect;
    ResetLabelArea(*r, "Data0000", g.paperWidth * 0.33333334f, g.paperHeight * 0.33333334f);
    r->x = (g.paperWidth - r->width) * 0.5f;
    r->y = (g.paperHeight - r->height) * 0.5f;
    f.AddRect(r);
}

// A sheet with an unknown layout, or whose dynamic type is neither record kind, is replaced by the
// sample. sample = 1 then makes Close ask to register even when nothing was edited.
void UserSheetModel::Setup(const LFBaseData* given, const std::string& userPath, int category, int labelIndex) {
    sample = 0;
    const bool hasKind = given && (given->layout == kLayoutFree || given->layout == kLayoutGrid) &&
                         (dynamic_cast<const LFCDData*>(given) || dynamic_cast<const LFChainData*>(given));
    if (!hasKind) {
        BuildSample();
        given = &records_.free;
        sample = 1;
    }
    path = userPath;
    LFBaseData* record = nullptr;
    if (const auto* free = dynamic_cast<const LFCDData*>(given)) {
        CopyFreeRecord(records_.free, *free);
        record = &records_.free;
        // Sheets with a nonzero placement take the paper name of the standard entry matching their
        // size, which is row 0 when none matches.
        if (record->placement != 0)
            record->paperName = GetStandardPaperSize(StandardPaperRow(record->paperWidth, record->paperHeight)).name;
        DeriveGrid();
    } else {
        CopyGridRecord(records_.grid, *dynamic_cast<const LFChainData*>(given));
        record = &records_.grid;
        if (record->placement != 0)
            record->paperName = GetStandardPaperSize(StandardPaperRow(record->paperWidth, record->paperHeight)).name;
        DeriveFree();
    }
    // The label counts are recomputed from the contents rather than trusted from the copied
    // header.
    records_.free.labelCount = records_.free.rects.Count();
    records_.grid.labelCount = records_.grid.columns * records_.grid.rows;
    for (LFBaseData* r : {static_cast<LFBaseData*>(&records_.free), static_cast<LFBaseData*>(&records_.grid)}) {
        // A sheet from another category is rebranded. Its "company:number" key becomes both the
        // section name and the number, and the company becomes the user-sheet company.
        if (category != kUserSheetCategory) {
            const std::string key = std::string(r->company.Text()) + ":" + r->sheetNumber.Text();
            r->sectionName.Assign(key.c_str());
            r->sheetNumber.Assign(key.c_str());
            r->company.Assign(T::UserSheetCompany);
        }
        r->category = kUserSheetCategory;
    }
    MakeCurrent(record);
    // The saved copy is taken after every adjustment above, so an unedited sheet compares as
    // unchanged on close.
    SaveRecords();
    // An out-of-range label index selects the first label.
    selected = labelIndex >= 0 && labelIndex < records_.free.rects.Count() ? labelIndex : 0;
}

void UserSheetModel::SaveRecords() {
    CopyFreeRecord(records_.savedFree, records_.free);
    CopyGridRecord(records_.savedGrid, records_.grid);
    savedLayout = current_ ? current_->layout : kLayoutFree;
}

// painting is held at 0 while the boxes are filled and the preview is laid out, so the many SetBox
// calls trigger no refresh. Painting begins with the single refresh at the end.
void UserSheetModel::Open(const PreviewRect& boxInClient) {
    registered = 0;
    painting = 0;
    previewBox = boxInClient;
    box = boxInClient;
    previewWidth = boxInClient.right - boxInClient.left;
    previewHeight = boxInClient.bottom - boxInClient.top;
    paperRow = 0;
    const std::string name = current_->paperName.Text();
    for (int i = 0; i < GetStandardPaperSizeCount(); ++i)
        if (PaperSizeRowText(i).compare(0, name.size(), name) == 0) {
            paperRow = i;
            break;
        }
    ShowSheetValues();
    LayoutPaper();
    LayoutPreview();
    deleteEnabled = records_.free.rects.Count() > 1;
    painting = 1;
    dragState = 0;
    mode = kModeEditor;
    focus = 1;
    focusPreviewRequest = true;
    RefreshPreview();
}

// An id that never had text returns a shared empty string.
const std::string& UserSheetModel::BoxText(int id) const {
    static const std::string empty;
    const auto it = boxes_.find(id);
    return it == boxes_.end() ? empty : it->second;
}

// Every change to a box's text is stored immediately, so each keystroke updates the record and the
// preview.
void UserSheetModel::SetBox(int id, const std::string& text) {
    boxes_[id] = text;
    StoreBox(id);
}

void UserSheetModel::TypeInBox(int id, const std::string& text) { SetBox(id, text); }

// Stores a box's text into the current record. The sheet number also becomes the section name.
// Numbers are parsed from the text's prefix and clamped. For example, a free-layout top of "250"
// on 210 mm paper becomes 210.
void UserSheetModel::StoreBox(int id) {
    const std::string& text = boxes_[id];
    if (!current_) return;
    if (id == kBoxNumber) {
        current_->sheetNumber.Assign(text.c_str());
        current_->sectionName.Assign(text.c_str());
        return;
    }
    if (id == kBoxUsage) {
        current_->usage.Assign(text.c_str());
        return;
    }
    if (id == kBoxCompany) {
        current_->company.Assign(text.c_str());
        return;
    }
    const EditorBoxRange* range = EditorBoxRangeOf(id);
    if (!range) return;
    // Integer boxes (rows, columns) take only the integer prefix, so "3.7" stores 3.
    const double parsed = range->whole ? static_cast<double>(platform::ParseIntPrefix(text))
                                       : platform::ParseDoublePrefix(text);
    const double high = range->high == -1 ? current_->paperWidth
                        : range->high == -2 ? current_->paperHeight
                                            : range->high;
    const float v = ClampBoxValue(parsed, range->low, high);
    // Grid-only fields are ignored in the free layout. Label fields in the grid layout go to the
    // grid's single rectangle.
    LFChainData* grid = IsGrid() ? &records_.grid : nullptr;
    LabelRect* area = SelectedArea();
    switch (id) {
        case kBoxPaperWidth: current_->paperWidth = v; break;
        case kBoxPaperHeight: current_->paperHeight = v; break;
        case kBoxRows:
            // The label count follows rows × columns, e.g. 3 rows by 4 columns gives 12.
            if (grid) grid->rows = static_cast<std::int32_t>(v), grid->labelCount = grid->rows * grid->columns;
            break;
        case kBoxColumns:
            if (grid) grid->columns = static_cast<std::int32_t>(v), grid->labelCount = grid->rows * grid->columns;
            break;
        case kBoxTop:
            if (grid) grid->top = v;
            else if (area) area->y = v;
            break;
        case kBoxLeft:
            if (grid) grid->left = v;
            else if (area) area->x = v;
            break;
        case kBoxHeight:
            if (area) area->height = v;
            break;
        case kBoxWidth:
            if (area) area->width = v;
            break;
        case kBoxRowGap:
            if (grid) grid->rowGap = v;
            break;
        case kBoxColumnGap:
            if (grid) grid->columnGap = v;
            break;
        case kBoxBleed:
            if (area) area->bleed = v;
            break;
        default: break;
    }
    // A typed paper size re-selects the matching standard row, or row 0 for a custom size.
    if (id == kBoxPaperWidth || id == kBoxPaperHeight) paperRow = StandardPaperRow(current_->paperWidth, current_->paperHeight);
    // The preview is re-laid out on every store; the refresh itself waits for painting.
    LayoutPreview();
    if (painting) RefreshPreview();
}

// Replaces a box's text with the stored value in one-decimal form. A clamped or partly parsed
// entry then shows what was actually kept. It only rewrites the text; the caller's Sync puts it on
// screen.
void UserSheetModel::BoxLostFocus(int id) {
    const EditorBoxRange* range = EditorBoxRangeOf(id);
    if (!range || !current_) return;
    const LFChainData* grid = IsGrid() ? &records_.grid : nullptr;
    const LabelRect* area = SelectedArea();
    if (range->gridOnly && !grid) {
        // In the free layout the grid-only boxes have no field behind them, so they read as zero.
        boxes_[id] = range->whole ? "0" : "0.0";
        return;
    }
    float v = 0;
    switch (id) {
        case kBoxPaperWidth: v = current_->paperWidth; break;
        case kBoxPaperHeight: v = current_->paperHeight; break;
        // Rows and columns are whole numbers and skip the one-decimal form.
        case kBoxRows: boxes_[id] = platform::FormatInt(grid->rows); return;
        case kBoxColumns: boxes_[id] = platform::FormatInt(grid->columns); return;
        case kBoxTop: v = grid ? grid->top : area ? area->y : 0; break;
        case kBoxLeft: v = grid ? grid->left : area ? area->x : 0; break;
        case kBoxHeight: v = area ? area->height : 0; break;
        case kBoxWidth: v = area ? area->width : 0; break;
        case kBoxRowGap: v = grid->rowGap; break;
        case kBoxColumnGap: v = grid->columnGap; break;
        case kBoxBleed: v = area ? area->bleed : 0; break;
        default: break;
    }
    boxes_[id] = FormatOneDecimal(v);
}

// Fills every box from the current record. Each SetBox also stores the text back, so values are
// left rounded to one decimal.
void UserSheetModel::ShowSheetValues() {
    if (!current_) return;
    SetBox(kBoxPaperWidth, FormatOneDecimal(current_->paperWidth));
    SetBox(kBoxPaperHeight, FormatOneDecimal(current_->paperHeight));
    SetBox(kBoxNumber, current_->sheetNumber.Text());
    SetBox(kBoxUsage, current_->usage.Text());
    SetBox(kBoxCompany, current_->company.Text());
    if (IsGrid()) {
        const LFChainData& g = records_.grid;
        SetBox(kBoxRows, platform::FormatInt(g.rows));
        SetBox(kBoxColumns, platform::FormatInt(g.columns));
        SetBox(kBoxLeft, FormatOneDecimal(g.left));
        SetBox(kBoxTop, FormatOneDecimal(g.top));
        SetBox(kBoxWidth, FormatOneDecimal(g.rect.width));
        SetBox(kBoxHeight, FormatOneDecimal(g.rect.height));
        SetBox(kBoxColumnGap, FormatOneDecimal(g.columnGap));
        SetBox(kBoxRowGap, FormatOneDecimal(g.rowGap));
        SetBox(kBoxBleed, FormatOneDecimal(g.rect.bleed));
    } else if (const LabelRect* a = SelectedArea()) {
        const LabelRect copy = *a;  // each box stores into the area as it goes
        SetBox(kBoxLeft, FormatOneDecimal(copy.x));
        SetBox(kBoxTop, FormatOneDecimal(copy.y));
        SetBox(kBoxWidth, FormatOneDecimal(copy.width));
        SetBox(kBoxHeight, FormatOneDecimal(copy.height));
        SetBox(kBoxBleed, FormatOneDecimal(copy.bleed));
    }
    // The list rows change only when the label's shape or hole is found in the lists. Otherwise
    // the previous rows stay.
    if (const LabelRect* a = SelectedArea()) {
        const int row = ShapeRowOfLabel(*a);
        if (row >= 0) shapeRow = row;
        const int hole = HoleRowOfDiameter(a->hole);
        if (hole >= 0) holeRow = hole;
        // The second list is enabled only for shapes carrying kShapeCdBit other than kShapeNone.
        shape2Enabled = (a->shape & kShapeCdBit) != 0 && a->shape != kShapeNone;
    }
}

// Suppresses the refresh that each SetBox would request, then restores whatever painting was
// before, so callers can refresh once.
void UserSheetModel::ShowValuesQuietly() {
    const int was = painting;
    painting = 0;
    ShowSheetValues();
    painting = was;
}

// Rows outside the table are ignored. paperRow is set after the boxes are filled, so the chosen
// row stands even when StoreBox's size lookup would stop at an earlier row with the same size.
void UserSheetModel::ChoosePaperSize(int row) {
    if (!current_ || row < 0 || row >= GetStandardPaperSizeCount()) return;
    const PaperSizeEntry e = GetStandardPaperSize(row);
    current_->paperName = e.name;
    current_->paperWidth = e.width;
    current_->paperHeight = e.height;
    ShowValuesQuietly();
    paperRow = row;
    LayoutPaper();
    LayoutPreview();
    RefreshPreview();
}

// Rows outside the shape list, or no selected label, are ignored. A shape with an outline index
// resets the hole and orientation. Shapes carrying kShapeCdBit then take fixed sizes for some
// codes and a hole from the current hole row.
void UserSheetModel::ChooseShape(int row) {
    LabelRect* a = SelectedArea();
    if (!a || row < 0 || row >= kLabelShapeCount) return;
    const std::string_view name = LabelShape(row).name;
    const std::int32_t code = ShapeCodeOfName(name);
    a->shapeIndex = 0;
    const std::int32_t outline = OutlineIndexOfName(name, code);
    if (outline >= 0) {
        a->shapeIndex = outline;
        a->hole = 0;
        a->orientation = 1;
    }
    a->shape = code;
    if (code != kShapeNone && (code & kShapeCdBit)) {
        if (code == 256) a->width = a->height = 116;
        if (code == 260) a->width = 78, a->height = 59;
        if (code == 261) a->width = a->height = 78;
        // With no hole row chosen yet, row 1 of the hole list is used.
        const int n = HoleSizeNumber(HoleSizeName(holeRow >= 0 ? holeRow : 1));
        a->hole = static_cast<float>(n);
        // Bits 8–15 of orientation carry the hole number's low byte, and the other bits are kept.
        // For example, n = 41 puts 41 in bits 8–15.
        a->orientation = (a->orientation & ~0xFF00) | ((n & 0xFF) << 8);
    }
    LayoutPreview();
    ShowSheetValues();
    RefreshPreview();
}

// Sets both the hole diameter and orientation's hole byte, as ChooseShape does, and remembers the
// row for later shape choices.
void UserSheetModel::ChooseHole(int row) {
    LabelRect* a = SelectedArea();
    if (!a || row < 0 || row >= kHoleSizeCount) return;
    const int n = HoleSizeNumber(HoleSizeName(row));
    a->hole = static_cast<float>(n);
    a->orientation = (a->orientation & ~0xFF00) | ((n & 0xFF) << 8);
    holeRow = row;
    ShowSheetValues();
    RefreshPreview();
}

// Switching to the layout already current does nothing. The sheet number carries over to the other
// record and also becomes its section name. The selection returns to the first label.
void UserSheetModel::SwitchLayout(int layout) {
    if (!current_ || layout == current_->layout) return;
    LFBaseData* previous = current_;
    LFBaseData* next = layout == kLayoutGrid ? static_cast<LFBaseData*>(&records_.grid)
                                             : static_cast<LFBaseData*>(&records_.free);
    next->sheetNumber = previous->sheetNumber;
    next->sectionName = previous->sheetNumber;
    MakeCurrent(next);
    selected = 0;
    LayoutPaper();
    LayoutPreview();
    ShowValuesQuietly();
    deleteEnabled = records_.free.rects.Count() > 1;
    RefreshPreview();
}

// Only in the free layout. The new label copies the selected one, else the first, else a default
// third-of-paper label. It is then centred, numbered one above the highest existing number, and
// selected.
void UserSheetModel::AddLabel() {
    if (IsGrid() || current_ != &records_.free) return;
    LFCDData& f = records_.free;
    auto* r = new LabelRect;
    if (const LabelRect* from = SelectedArea()) {
        *r = *from;
    } else if (f.rects.Count() > 0) {
        *r = *f.rects[0];
    } else {
        ResetLabelArea(*r, "Data", f.paperWidth * 0.33333334f, f.paperHeight * 0.33333334f);
    }
    r->x = (f.paperWidth - r->width) * 0.5f;
    r->y = (f.paperHeight - r->height) * 0.5f;
    std::int32_t highest = 0;
    bool any = false;
    for (const LabelRect* other : f.rects) {
        if (!any || other->number > highest) highest = other->number;
        any = true;
    }
    r->number = any ? highest + 1 : 1;
    f.AddRect(r);
    f.labelCount = f.rects.Count();
    selected = f.rects.Count() - 1;
    LayoutPreview();
    ShowValuesQuietly();
    deleteEnabled = f.rects.Count() > 1;
    RefreshPreview();
}

// At least two labels must remain before deleting, and the user must answer yes. Numbers above the
// removed one are lowered so they stay contiguous; deleting 2 from 1, 2, 3 leaves 1, 2.
void UserSheetModel::DeleteLabel() {
    LFCDData& f = records_.free;
    if (IsGrid() || f.rects.Count() < 2) return;
    if (Say(T::DeleteLabelAsk, SheetMessenger::kYesNo) != SheetMessenger::kAnswerYes) return;
    if (selected < 0 || selected >= f.rects.Count()) return;
    const std::int32_t removed = f.rects[selected]->number;
    delete f.rects[selected];
    f.rects.RemoveAt(selected);
    for (LabelRect* r : f.rects)
        if (r->number > removed) --r->number;
    f.labelCount = f.rects.Count();
    selected = 0;
    LayoutPreview();
    ShowSheetValues();
    deleteEnabled = f.rects.Count() > 1;
    RefreshPreview();
}

// Names each free label from its number, e.g. number 3 becomes "Data0003", so that saved names
// follow the current numbering.
void UserSheetModel::RenumberLabels() {
    for (LabelRect* r : records_.free.rects) {
        char name[24];
        std::snprintf(name, sizeof name, "Data%04d", static_cast<int>(r->number));
        r->name.Assign(name);
    }
}

// Marks the failure as too large and, in the free layout, selects the offending label, which
// Close's message then reads through SelectedArea.
const LabelRect* UserSheetModel::FindOversizedArea() {
    if (!current_) return nullptr;
    const int index = FirstUnstorableArea(*current_);
    if (index < 0) return nullptr;
    failure = kTooLarge;
    if (!IsGrid()) selected = index;
    return current_->Area(index);
}

// Checks placement before size. quiet suppresses messages for Close, which asks its own question
// based on failure.
bool UserSheetModel::ValidateLayout(bool quiet) {
    failure = kNoFailure;
    if (!ValidateLayoutPlaces(quiet)) return false;
    // A label the document could be designed on but never saved.
    const LabelRect* oversized = FindOversizedArea();
    if (oversized && !quiet) Say((OversizedLabelText(*oversized) + "\n" + T::LabelTooLargeResize).c_str());
    return !oversized;
}

bool UserSheetModel::ValidateLayoutPlaces(bool quiet) {
    if (IsGrid()) {
        const LFChainData& g = records_.grid;
        // Far edge = (label + gap) × count + margin − gap. For the derived A5 grid: (37 + 8) × 2 +
        // 33 − 8 = 115 ≤ 148. The result is truncated to hundredths before comparing.
        const double w = (double(g.rect.width) + g.columnGap) * g.columns + g.left - g.columnGap;
        const double h = (double(g.rect.height) + g.rowGap) * g.rows + g.top - g.rowGap;
        if (std::trunc(w * 100) / 100 > g.paperWidth || std::trunc(h * 100) / 100 > g.paperHeight) {
            failure = kOffPaper;
            if (!quiet) Say(T::GridOffPaper);
            return false;
        }
        return true;
    }
    const LFCDData& f = records_.free;
    struct Box {
        double x0, y0, x1, y1;
    };
    VQ::Array<Box> boxes{0, 16};
    for (const LabelRect* r : f.rects) {
        // Free labels are truncated to whole millimetres before testing. The strict comparisons
        // let labels that only touch at an edge pass.
        const double x0 = std::trunc(double(r->x));
        const double y0 = std::trunc(double(r->y));
        boxes.Add({x0, y0, std::trunc(x0 + r->width), std::trunc(y0 + r->height)});
    }
    for (std::int32_t i = 0; i < boxes.Count(); ++i)
        for (std::int32_t j = i + 1; j < boxes.Count(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            // The first overlapping pair found selects the earlier label of the two.
            if (b.x0 < a.x1 && a.x0 < b.x1 && b.y0 < a.y1 && a.y0 < b.y1) {
                failure = kOverlap;
                selected = i;
                if (!quiet) Say(T::LabelsOverlap);
                return false;
            }
        }
    for (std::int32_t i = 0; i < boxes.Count(); ++i) {
        const Box& a = boxes[i];
        // The paper-edge check runs only when no labels overlap, so overlap is reported first.
        if (!(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= f.paperWidth && a.y1 <= f.paperHeight)) {
            failure = kOffPaper;
            selected = i;
            if (!quiet) Say(T::LabelsOffPaper);
            return false;
        }
    }
    return true;
}

// Walks the number character by character, where a lead byte plus its trail byte counts as one. A
// space at the start, at the end, or at both ends each gets its own message. Otherwise the text
// must pass the catalogue's storable-text check. Any failure requests focus on the number box.
bool UserSheetModel::ValidateSheetNumber() {
    const std::string_view text = current_ ? current_->sheetNumber.Text() : std::string_view();
    // Character starts and widths in Shift-JIS.
    VQ::Array<std::int32_t> starts{0, 16};
    for (size_t i = 0; i < text.size(); ++i) {
        starts.Add(static_cast<std::int32_t>(i));
        if (SheetTextFile::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
    }
    const char* message = nullptr;
    if (starts.Count() > 0) {
        const auto width = [&](std::int32_t k) {
            const size_t end = k + 1 < starts.Count() ? size_t(starts[k + 1]) : text.size();
            return end - starts[k];
        };
        const bool first = IsSpaceAt(text, starts[0], width(0));
        const std::int32_t lastIndex = starts.Count() - 1;
        const bool last = IsSpaceAt(text, starts[lastIndex], width(lastIndex));
        const bool single = starts.Count() == 1;
        // A number made of a single space counts as starting with a space.
        if (first && (!last || single)) message = T::NumberStartsWithSpace;
        else if (!single && last && !first) message = T::NumberEndsWithSpace;
        else if (!single && first && last) message = T::NumberBetweenSpaces;
        else if (!SheetCatalogue::IsStorableText(text)) message = T::NumberBadCharacter;
    } else {
        message = T::NumberEmpty;
    }
    if (!message) return true;
    Say(message);
    focusBoxRequest = kBoxNumber;
    return false;
}

bool UserSheetModel::ValidateUsage() {
    if (!current_ || SheetCatalogue::IsStorableText(current_->usage.Text())) return true;
    Say(T::UsageBadCharacter);
    focusBoxRequest = kBoxUsage;
    return false;
}

// A different layout from the saved one always counts as a change.
bool UserSheetModel::IsUnchanged() const {
    if (!current_ || current_->layout != savedLayout) return false;
    const LFBaseData& saved = IsGrid() ? static_cast<const LFBaseData&>(records_.savedGrid)
                                       : static_cast<const LFBaseData&>(records_.savedFree);
    return SameCommonPart(*current_, saved) && current_->IsEqual(&saved);
}

// The question differs for an existing or new section. Any answer other than yes is passed back
// through *answer so Close can tell No from Cancel. After a write, sample is cleared and the saved
// copies are refreshed, so a later close finds nothing changed.
bool UserSheetModel::AskAndWrite(SheetMessenger::Buttons buttons, int* answer) {
    const char* key = current_->sectionName.Text();
    const bool exists = SheetCatalogue::SectionExists(key, path);
    *answer = Say(FormatSheetText(exists ? T::RegisterExists : T::RegisterNew, {key}).c_str(), buttons);
    if (*answer != SheetMessenger::kAnswerYes) return false;
    // A file that cannot take the sheet is said so; nothing counts as registered.
    if (!SheetCatalogue::WriteSheet(path, *current_)) {
        Say(T::RegisterFailed);
        return false;
    }
    registered = 1;
    sample = 0;
    SaveRecords();
    return true;
}

// Labels are renamed before validation so the written sheet carries the current numbering. A
// layout failure re-lays out the preview and shows the label it selected.
bool UserSheetModel::Register() {
    if (!current_) return false;
    RenumberLabels();
    if (!ValidateLayout(false)) {
        LayoutPreview();
        ShowValuesQuietly();
        RefreshPreview();
        return false;
    }
    if (!ValidateSheetNumber() || !ValidateUsage()) return false;
    int answer = 0;
    return AskAndWrite(SheetMessenger::kYesNo, &answer);
}

// A layout failure asks whether to close anyway, with No as the default. Yes closes without
// registering. A bad number or usage keeps the editor open. An unedited non-sample sheet closes
// silently. Otherwise the user chooses: Yes writes and closes, No closes without writing, Cancel
// stays. A failed write also stays.
UserSheetModel::Ending UserSheetModel::Close() {
    if (!current_) return Ending::Accept;
    RenumberLabels();
    if (!ValidateLayout(true)) {
        const std::string question = failure == kOverlap    ? T::CloseOverlap
                                     : failure == kOffPaper ? T::CloseOffPaper
                                                            : OversizedLabelText(*SelectedArea()) + "\n" + T::CloseTooLarge;
        if (Say(question.c_str(), SheetMessenger::kYesNo, true) == SheetMessenger::kAnswerYes) {
            registered = 0;
            return Ending::Accept;
        }
        LayoutPreview();
        ShowValuesQuietly();
        RefreshPreview();
        return Ending::Stay;
    }
    if (!ValidateSheetNumber() || !ValidateUsage()) return Ending::Stay;
    if (IsUnchanged() && !sample) return Ending::Accept;
    int answer = 0;
    if (AskAndWrite(SheetMessenger::kYesNoCancel, &answer)) return Ending::Accept;
    if (answer == SheetMessenger::kAnswerNo) return Ending::Accept;
    if (answer == SheetMessenger::kAnswerCancel) registered = 0;
    ShowValuesQuietly();
    RefreshPreview();
    return Ending::Stay;
}

// Unedited sheets close without asking. Otherwise only a yes to discarding closes.
UserSheetModel::Ending UserSheetModel::Cancel() {
    if (!IsUnchanged() && Say(T::DiscardAsk, SheetMessenger::kYesNo, true) != SheetMessenger::kAnswerYes)
        return Ending::Stay;
    return Ending::Reject;
}

// The preview box excludes its own edges, while InsideSelection includes the selection's edges but
// still requires a point inside the preview box.
bool UserSheetModel::InsideBox(int x, int y) const {
    return previewBox.left < x && x < previewBox.right && previewBox.top < y && y < previewBox.bottom;
}

bool UserSheetModel::InsideSelection(int x, int y) const {
    return selection.left <= x && x <= selection.right && selection.top <= y && y <= selection.bottom &&
           InsideBox(x, y);
}

// Changes nothing while a drag is in progress. In the free layout without Shift, the nearest of
// the eight handles wins when it is within 8 pixels on each axis. For example, with the selection
// (50, 40)–(150, 140), the point (148, 139) picks the bottom-right handle.
void UserSheetModel::UpdateDragMode(int x, int y, bool shift) {
    if (dragState != 0) return;
    dragMode = InsideSelection(x, y) ? kDragMove : kDragNone;
    if (IsGrid() || shift) return;
    const int l = selection.left, t = selection.top, r = selection.right, b = selection.bottom;
    const int mx = (l + r) / 2, my = (t + b) / 2;
    const int points[8][3] = {{l, t, kDragTopLeft},    {r, t, kDragTopRight}, {l, b, kDragBottomLeft},
                              {r, b, kDragBottomRight}, {mx, t, kDragTop},     {mx, b, kDragBottom},
                              {l, my, kDragLeft},       {r, my, kDragRight}};
    double nearest = 100000;
    int best = -1;
    for (int i = 0; i < 8; ++i) {
        const double d = std::hypot(double(x - points[i][0]), double(y - points[i][1]));
        if (d < nearest) nearest = d, best = i;
    }
    if (best >= 0 && std::abs(x - points[best][0]) <= 8 && std::abs(y - points[best][1]) <= 8 && InsideBox(x, y))
        dragMode = points[best][2];
}

// Tries each label in turn by laying out the preview with it selected, and keeps the first whose
// selection contains the point. When none does, the previous selection is restored.
void UserSheetModel::SelectLabelAt(int x, int y) {
    if (IsGrid()) return;
    const int previous = selected;
    for (std::int32_t i = 0; i < records_.free.rects.Count(); ++i) {
        selected = i;
        LayoutPreview();
        if (InsideSelection(x, y)) return;
    }
    selected = previous;
}

// A press on a handle or inside the selection starts a drag. A press elsewhere only selects the
// label under the point. The snapshots taken here let ApplyDrag measure every move from the press
// position.
void UserSheetModel::LButtonDown(int x, int y) {
    if (!InsideBox(x, y)) return;
    if (dragMode != kDragNone) {
        dragState = 1;
    } else {
        LayoutPreview();
        if (!InsideSelection(x, y)) {
            SelectLabelAt(x, y);
            LayoutPreview();
            return;
        }
        dragState = 1;
    }
    downX = x;
    downY = y;
    focus = 1;
    CopyFreeRecord(records_.dragFree, records_.free);
    CopyGridRecord(records_.dragGrid, records_.grid);
    captured = true;
    RefreshPreview();
}

// In the grid layout only a move drag applies, shifting the margins. Free labels are changed from
// the snapshot. A left or top edge moves the origin and shrinks the size by the same amount, so
// the opposite edge stays put.
void UserSheetModel::ApplyDrag(float dx, float dy) {
    if (IsGrid()) {
        if (dragMode == kDragMove) {
            records_.grid.left = records_.dragGrid.left + dx;
            records_.grid.top = records_.dragGrid.top + dy;
        }
        return;
    }
    LabelRect* a = SelectedArea();
    if (!a || selected >= records_.dragFree.rects.Count()) return;
    const LabelRect& s = *records_.dragFree.rects[selected];
    const bool left = dragMode == kDragTopLeft || dragMode == kDragBottomLeft || dragMode == kDragLeft;
    const bool right = dragMode == kDragTopRight || dragMode == kDragBottomRight || dragMode == kDragRight;
    const bool top = dragMode == kDragTopLeft || dragMode == kDragTopRight || dragMode == kDragTop;
    const bool bottom = dragMode == kDragBottomLeft || dragMode == kDragBottomRight || dragMode == kDragBottom;
    if (dragMode == kDragMove) {
        a->x = s.x + dx;
        a->y = s.y + dy;
        return;
    }
    if (left) a->x = s.x + dx, a->width = s.width - (a->x - s.x);
    if (right) a->width = s.width + dx;
    if (top) a->y = s.y + dy, a->height = s.height - (a->y - s.y);
    if (bottom) a->height = s.height + dy;
}

void UserSheetModel::MouseMove(int x, int y, bool shift) {
    if (dragState == 1 && current_) {
        dragState = 2;
        // The scale is preview pixels per paper millimetre; for A5 in the template that is 187 /
        // 148. A drag of 38 pixels then becomes about 30.07 mm.
        const float s = current_->paperWidth > 0 ? static_cast<float>(paperWidth) / current_->paperWidth : 0.0f;
        if (s > 0) {
            const float dx = (x - downX) / s;
            const float dy = (y - downY) / s;
            if (dx != 0 || dy != 0) ApplyDrag(dx, dy);
        }
        // Writing the values back clamps and rounds the dragged label through the boxes. dragState
        // is held at 2 during this and then returned to 1.
        ShowValuesQuietly();
        painting = 1;
        RefreshPreview();
        dragState = 1;
    }
    UpdateDragMode(x, y, shift);
}

// Ending a drag inside the preview refreshes the boxes and asks for preview focus. It always
// releases the capture and ends the drag, wherever the button comes up.
void UserSheetModel::LButtonUp(int x, int y, bool shift) {
    if (InsideBox(x, y)) {
        ShowValuesQuietly();
        focus = 1;
        focusPreviewRequest = true;
        RefreshPreview();
    }
    UpdateDragMode(x, y, shift);
    LayoutPreview();
    captured = false;
    dragState = 0;
    RefreshPreview();
}

// Only in the free layout with labels present. Left and Down select the next label and Up and
// Right the previous one, wrapping at both ends. Delete works only with two or more labels and
// still asks.
void UserSheetModel::KeyDown(Key key) {
    const std::int32_t count = records_.free.rects.Count();
    if (IsGrid() || count == 0) return;
    if (key == kKeyDelete) {
        if (count >= 2) DeleteLabel();
        return;
    }
    if (key == kKeyLeft || key == kKeyDown) selected = selected + 1 >= count ? 0 : selected + 1;
    else if (key == kKeyUp || key == kKeyRight) selected = selected - 1 < 0 ? count - 1 : selected - 1;
    else return;
    LayoutPreview();
    ShowSheetValues();
    RefreshPreview();
}

void UserSheetModel::PreviewFocus(bool on) {
    focus = on ? 1 : 0;
    RefreshPreview();
}

// Paints into an image at least 1×1, with box moved to the image origin so the painter draws at
// (0, 0). The client-space box and selection are then restored and the paper re-laid out for hit
// testing.
QImage UserSheetModel::PaintPreviewImage() {
    QImage image(std::max(previewWidth, 1), std::max(previewHeight, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    PrepareShapeBitmaps();
    const PreviewRect kept = box;
    const PreviewRect keptSelection = selection;
    box = {0, 0, previewWidth, previewHeight};
    QPainter painter(&image);
    PaintPreview(painter);
    painter.end();
    box = kept;
    selection = keptSelection;
    LayoutPaper();
    return image;
}

void UserSheetModel::RefreshPreview() {
    if (painting && onRefresh) onRefresh();
}

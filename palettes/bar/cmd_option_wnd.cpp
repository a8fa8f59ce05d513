/*
 * Builds and runs the tool-option pane. Build creates every labelled control once, hidden and
 * keyed by numeric id. SetTool then shows or hides them per tool from a visibility table, one '1'
 * or '0' per control group. Show operations write record values into controls inside an
 * UpdatingScope; this sets updating_, so the change handlers those writes trigger return early.
 * User changes go through the handlers, which clamp the typed, slid or spun value, write it to the
 * bound record_ and call UpdateTool. Text options (font, spacing, leading) bypass the record: they
 * go to the selected text through the textHost callbacks, and SyncTextOptions reads them back.
 * Sizes convert at 2.5 engine pixels per point.
 */
#include "palettes/bar/cmd_option_wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "engine/vector/attribute_summary.h"
#include "generators/selected_text_style.h"
#include "palettes/palette_texts.h"
#include "palettes/records/cmd_para_base.h"
#include "platform/cp932.h"
#include "ui/controls/bmp_combo_box.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_slider.h"
#include "ui/controls/custom_spin.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/controls/small_controls.h"
#include "ui/qt_text.h"
#include "ui/ui_fonts.h"

// For example, 12 points become 30 pixels.
double PointsToEnginePixels(double points) { return points * 2.5; }
// The inverse of the multiplication, so that a size goes back to the points
// it came from (times 0.4 drifts by an ulp).
double EnginePixelsToPoints(double pixels) { return pixels / 2.5; }

namespace option_pane {

// Accepts only an optional sign followed by digits after trimming; anything else reads as 0. "
// -42 " gives -42, "12a" gives 0, and "99999999999" gives 2147483648: the magnitude is capped one
// past INT32_MAX, so a later clamp still sees it as too large.
std::int64_t ReadNumber(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) negative = t[i++] == QLatin1Char('-');
    // An empty text or a lone sign reads as 0.
    if (i == t.size()) return 0;
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    for (; i < t.size(); ++i) {
        if (t[i].unicode() < '0' || t[i].unicode() > '9') return 0;
        // Capping at each digit keeps value*10 far below the int64 limit.
        value = std::min(kLimit + 1, value * 10 + (t[i].unicode() - '0'));
    }
    return negative ? -value : value;
}

// Fewer than three corners is stored as 0, and more than 32 as 32: 2 gives 0, 40 gives 32.
int ClampCornerCount(std::int64_t typed) {
    if (typed < 3) return 0;
    return static_cast<int>(std::min<std::int64_t>(typed, 32));
}

}  // namespace option_pane

namespace {

namespace T = VQ::Texts;

// The columns of the visibility table, each a group of controls.
const std::array<std::vector<int>, CCmdOptionWnd::kGroups> kGroupControls = {{
    {1086, 1087, 1105},                    // corner radius
    {1097},                                // anti-alias check
    {1088, 1121, 1125, 1106, 1126, 1107},  // size condition
    {1089, 1115, 1112, 1108, 1118},        // feather
    {1090, 1109, 1091},                    // corners
    {1098, 1099, 1100},                    // stroke direction
    {},                                    // no controls
    {1094, 1113, 1114},                    // pressure
    {1104, 185},                           // fill condition
    {1095, 1117, 1111, 1120},              // tolerance
    {1101, 1102, 1103},                    // eraser shape
    {1096, 1123, 1124},                    // anti-alias level
    {1082, 1122, 1127, 1135, 1136, 1137, 1138},  // text
    {1142}, {1147}, {1148},                // rules
    {1309, 1159, 1310},                    // vertex ratio
    {1149},                                // rule
}};

struct VisibilityRow {
    int tool;
    // Character k says whether group k of kGroupControls shows. For example, tool 1004,
    // "111000000000001000", shows corner radius, the anti-alias check, the size condition and rule
    // 1147. Column 3 (feather) is '0' in every row, and no row shows both the corner radius edit
    // and the corner count edit, which share a place.
    const char* flags;  // one '1' or '0' per column
};
constexpr std::array<VisibilityRow, CCmdOptionWnd::kTableTools> kVisibility = {{
    {1004, "111000000000001000"},
    {1005, "011010000000001000"},
    {1006, "000001010000000000"},
    {1007, "000001010000000000"},
    {1008, "000001010000000000"},
    {1009, "000001010000000000"},
    {1010, "000000001101000100"},
    {1011, "000000000010000000"},
    {1061, "000000000000000000"},
    {1062, "001000000000000000"},
    {1063, "000000000000000000"},
    {1064, "101000000000001000"},
    {1065, "001010000000001000"},
    {1066, "101000000000001000"},
    {1067, "001010000000001000"},
    {1068, "001010000000000011"},
    {1069, "000000000000110000"},
    {1070, "000000000000110000"},
}};

// A linear search; tools without a row, such as 1071, give null, and SetTool then leaves
// visibility as it was.
const VisibilityRow* FindRow(int tool) {
    for (const VisibilityRow& row : kVisibility)
        if (row.tool == tool) return &row;
    return nullptr;
}

// The number edits: their range, and the record setter a change goes to.
struct EditRange {
    // The id of the edit control whose typed text this range clamps.
    int id;
    int low;
    int high;
};
// Ids not listed here keep the number as read, except 1109, which EditValue clamps separately.
constexpr EditRange kEditRanges[] = {{1105, 0, 100},  {1106, 1, 15000}, {1107, 1, 15000}, {1108, 0, 32},
                                     {1109, 0, 32},   {1111, 0, 255},   {1123, 0, 4},     {1159, 0, 100},
                                     {1135, CCmdOptionWnd::kSpacingMin, CCmdOptionWnd::kSpacingMax},
                                     {1136, CCmdOptionWnd::kSpacingMin, CCmdOptionWnd::kSpacingMax}};

const EditRange* RangeOf(int id) {
    for (const EditRange& r : kEditRanges)
        if (r.id == id) return &r;
    return nullptr;
}

// Clamps in 64 bits before narrowing, so ReadNumber's capped value comes out as high.
int ClampInto(std::int64_t v, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(v, low, high));
}

// The stored value of an edit's text.
int EditValue(int id, const QString& text) {
    // For example, "20000" in 1106 gives 15000; "abc" in 1106 reads 0 and clamps up to 1; "2" in
    // 1109 gives 0.
    const std::int64_t typed = option_pane::ReadNumber(text);
    if (id == 1109) return option_pane::ClampCornerCount(typed);
    const EditRange* range = RangeOf(id);
    return range ? ClampInto(typed, range->low, range->high) : static_cast<int>(typed);
}

QString OptionToolTip(int id) {
    switch (id) {
    // The arrow icons share the width and height tips with their edits.
    case 1106: case 1125: return UiText(T::OptWidthTip);
    case 1107: case 1126: return UiText(T::OptHeightTip);
    case 1135: return UiText(T::OptSpacing);
    case 1136: return UiText(T::OptLeading);
    case 1082: return UiText(T::OptFontTip);
    default: return {};
    }
}

// Tenths of a spacing, moved 0.00001 away from zero and truncated.
int SpacingTenths(float spacing) {
    // A float read back just under a tenth still gives that tenth: 0.29999998 times 10 is
    // 2.9999998, plus 0.00001 truncates to 3; -1.5 gives -15.
    const double v = static_cast<double>(spacing) * 10.0;
    return static_cast<int>(v + (v < 0 ? -0.00001 : 0.00001));
}

}  // namespace

// Sets the updating flag for a scope and restores what it was.
class CCmdOptionWnd::UpdatingScope {
public:
    // Restoring the earlier value lets scopes nest: a show operation called while Build's scope is
    // open leaves updating_ true until Build's own scope ends.
    explicit UpdatingScope(CCmdOptionWnd& pane) : pane_(pane), was_(pane.updating_) { pane.updating_ = true; }
    ~UpdatingScope() { pane_.updating_ = was_; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    CCmdOptionWnd& pane_;
    bool was_;
};

CCmdOptionWnd::CCmdOptionWnd(QWidget* parent) : CCmdWndBase(kDialogId, parent) { Build(); }

CCmdOptionWnd::~CCmdOptionWnd() = default;

// False for a tool without a row or a column outside 0 to kGroups-1.
bool CCmdOptionWnd::GroupShown(int tool, int column) {
    const VisibilityRow* row = FindRow(tool);
    return row && column >= 0 && column < kGroups && row->flags[column] == '1';
}

const std::vector<int>& CCmdOptionWnd::GroupControls(int column) {
    // An out-of-range column is clamped, so -1 gives column 0's list.
    return kGroupControls[static_cast<std::size_t>(std::clamp(column, 0, kGroups - 1))];
}

QWidget* CCmdOptionWnd::Control(int id) const {
    const auto it = controls_.find(id);
    // Null for an id that was never added.
    return it == controls_.end() ? nullptr : it->second;
}

// The id must be one made by AddEdit; the cast is not checked.
QLineEdit* CCmdOptionWnd::Edit(int id) const { return static_cast<QLineEdit*>(Control(id)); }

// Every control starts hidden. Its object name is its id, which eventFilter turns back into the id
// with toInt. A second control with the same id replaces the first in controls_.
QWidget* CCmdOptionWnd::Add(int id, QWidget* control, int x, int y, int width, int height) {
    control->setObjectName(QString::number(id));
    control->setGeometry(x, y, width, height);
    if (UiFontsCreated()) control->setFont(UiFontProportional());
    const QString tip = OptionToolTip(id);
    if (!tip.isEmpty()) control->setToolTip(tip);
    control->hide();
    controls_[id] = control;
    return control;
}

void CCmdOptionWnd::AddLabel(int id, const char* text, int x, int y, int w, int h) {
    auto* l = new QLabel(UiText(text), this);
    // Without its own background, the label shows paintEvent's fill.
    l->setAttribute(Qt::WA_TranslucentBackground);
    Add(id, l, x, y, w, h);
}

void CCmdOptionWnd::AddEdit(int id, int x, int y, int w, int h) {
    auto* e = new CcEditCtrl(this);
    Add(id, e, x, y, w, h);
    // textChanged also fires for setText from the show operations; OnEditChanged ignores those
    // while updating_ is set.
    connect(e, &QLineEdit::textChanged, this, [this, id] { OnEditChanged(id); });
    // The filter turns focus loss into OnEditLeft, where the shown text is corrected.
    e->installEventFilter(this);
}

void CCmdOptionWnd::AddRadio(int id, int first, const char* text, int x, int y, int w, int h) {
    auto* r = new QRadioButton(UiText(text), this);
    // Qt does not keep the three radios exclusive; OnRadio and the show operations check exactly
    // one by index from first.
    r->setAutoExclusive(false);
    Add(id, r, x, y, w, h);
    connect(r, &QRadioButton::clicked, this, [this, first, id] { OnRadio(first, id); });
}

void CCmdOptionWnd::AddCheck(int id, const char* text, int x, int y, int w, int h) {
    auto* c = new QCheckBox(UiText(text), this);
    Add(id, c, x, y, w, h);
    // clicked comes from the user, not from setChecked, so show operations do not reach OnCheck.
    connect(c, &QCheckBox::clicked, this, [this, id] { OnCheck(id); });
}

void CCmdOptionWnd::AddRule(int id, bool horizontal, int x, int y, int w, int h) {
    auto* f = new QFrame(this);
    f->setFrameShape(horizontal ? QFrame::HLine : QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    Add(id, f, x, y, w, h);
}

FCustomSimpleSlider2* CCmdOptionWnd::AddSlider(int id, int maximum, int x, int y, int w, int h) {
    auto* s = new FCustomSimpleSlider2(this);
    s->SetControlId(id);
    s->SetRange(0, maximum);
    s->SetNotifyHandler([this](const SliderNotifyRecord& r) { OnSlider(r); });
    Add(id, s, x, y, w, h);
    return s;
}

FCustomSpin* CCmdOptionWnd::AddSpin(int id, int low, int high, int x, int y, int w, int h) {
    auto* s = new FCustomSpin(this);
    s->SetControlId(id);
    s->minimum = low;
    s->maximum = high;
    s->SetNotifyHandler([this](const SpinNotifyRecord& r) { OnSpin(r); });
    Add(id, s, x, y, w, h);
    return s;
}

// Entry i shows picture cell cells[i]; the fill list's two entries show cells 0 and 2.
CcBmpComboBox* CCmdOptionWnd::AddCombo(int id, int bitmap, std::initializer_list<int> cells, int x, int y, int w,
                                       int h) {
    auto* c = new CcBmpComboBox(this);
    c->SetControlId(id);
    c->SetBitmap(bitmap, 50, 13, 0);
    for (int cell : cells) c->AddItem(cell);
    c->SetCurSel(0);
    Add(id, c, x, y, w, h);
    return c;
}

// The controls are made in a fixed order: it is their order of focus.
void CCmdOptionWnd::Build() {
    // The scope covers every setText and selection made while building, so none of them reaches a
    // record or the selected text.
    UpdatingScope updating(*this);
    BuildShapeControls();
    BuildStrokeAndFillControls();
    BuildTextControls();
}

void CCmdOptionWnd::BuildShapeControls() {
    // Corner radius, anti-alias check, size condition.
    AddLabel(1086, T::OptCornerRadius, 1, 35, 49, 12);
    AddEdit(1105, 51, 32, 24, 18);
    AddLabel(1087, T::OptPixel, 76, 35, 26, 12);
    AddCheck(1097, T::OptAntiAlias, 109, 35, 84, 15);
    AddLabel(1088, T::OptCondition, 1, 7, 26, 12);
    sizeCondition_ = AddCombo(1121, 1121, {0, 1, 2, 3, 4}, 27, 4, 51, 18);
    // Condition 2 enables width only, 3 height only and 4 both; 0 and 1 enable neither.
    sizeCondition_->onNotify = [this](const ComboNotifyHeader&) {
        if (updating_) return;
        const int v = sizeCondition_->GetCurSel();
        if (record_) record_->SetCondition(v);
        Control(1106)->setEnabled(v == 2 || v == 4);
        Control(1107)->setEnabled(v == 3 || v == 4);
        UpdateTool();
    };
    // The arrows beside the width and height edits cannot be selected and stay out of the focus
    // chain.
    for (int id : {1125, 1126}) {
        auto* arrow = new CCmdButton(this);
        arrow->SetBitmapId(id);
        arrow->SetEnableSelect(false);
        arrow->setFocusPolicy(Qt::NoFocus);
        Add(id, arrow, id == 1125 ? 82 : 135, 5, 16, 16);
    }
    AddEdit(1106, 99, 4, 32, 18);
    AddEdit(1107, 152, 4, 32, 18);
    // Feather (kept up to date, shown by no tool).
    AddLabel(1089, T::OptFeather, 1, 64, 35, 12);
    AddLabel(1115, T::OptValue, 100, 64, 19, 12);
    AddLabel(1112, T::OptPercent, 125, 64, 14, 12);
    AddEdit(1108, 157, 65, 27, 18);
    // Range 0 to 32, the same as feather edit 1108.
    feather_ = AddSlider(1118, 32, 1, 76, 148, 11);
    // Corners.
    AddLabel(1090, T::OptCorners, 1, 35, 26, 12);
    // At the same place as the corner radius edit 1105; the visibility table never shows both.
    AddEdit(1109, 51, 32, 24, 18);
    AddLabel(1091, T::OptCornerUnit, 83, 35, 14, 12);
}

void CCmdOptionWnd::BuildStrokeAndFillControls() {
    // Stroke direction, pressure.
    AddRadio(1098, 1098, T::OptFree, 0, 7, 53, 15);
    AddRadio(1099, 1098, T::OptHorizontal, 57, 7, 53, 15);
    AddRadio(1100, 1098, T::OptVertical, 114, 7, 53, 15);
    AddLabel(1094, T::OptPressure, 1, 35, 26, 12);
    AddCheck(1113, T::OptTransparent, 28, 33, 53, 15);
    AddCheck(1114, T::OptShrink, 85, 33, 53, 15);
    // Fill condition, tolerance.
    AddLabel(1104, T::OptCondition, 2, 7, 26, 12);
    // Entry 1 stores condition 2, and ShowFillCondition shows any value of 1 or more as entry 1.
    fillCondition_ = AddCombo(185, 185, {0, 2}, 29, 4, 49, 18);
    fillCondition_->onNotify = [this](const ComboNotifyHeader&) {
        if (updating_) return;
        if (record_) record_->SetCondition(fillCondition_->GetCurSel() == 1 ? 2 : 0);
        UpdateTool();
    };
    AddLabel(1095, T::OptTolerance, 1, 31, 39, 12);
    AddLabel(1117, T::OptValue, 100, 31, 19, 12);
    AddEdit(1111, 157, 33, 27, 18);
    // The slider runs 0 to 65535, while edit 1111 shows its high byte, 0 to 255: slider 51200
    // shows 200, and typed 200 goes back as 51200.
    tolerance_ = AddSlider(1120, 65535, 1, 43, 148, 11);
    // Eraser shape, anti-alias level.
    AddRadio(1101, 1101, T::OptBrush, 0, 7, 53, 15);
    AddRadio(1102, 1101, T::OptRectangle, 57, 7, 65, 15);
    AddRadio(1103, 1101, T::OptOval, 124, 7, 53, 15);
    AddLabel(1096, T::OptAntiAlias, 86, 7, 58, 12);
    AddEdit(1123, 144, 4, 23, 18);
    // Range 0 to 4, the same as anti-alias edit 1123.
    antiAliasLevel_ = AddSpin(1124, 0, 4, 168, 3, 16, 20);
    // Vertex ratio: its three characters whole, right of the corner count's
    // rule and with the percent sign inside the pane.
    AddLabel(1309, T::OptVertexRatio, 102, 35, 38, 12);
    AddEdit(1159, 141, 32, 25, 18);
    AddLabel(1310, T::OptPercent, 168, 35, 16, 12);
}

void CCmdOptionWnd::BuildTextControls() {
    // Text.
    fontList_ = new QComboBox(this);
    // The font list is filled and a face selected before its signal is connected, so the first
    // selection applies no font.
    Add(1082, fontList_, 1, 3, 183, 20);
    FillFontList(*fontList_);
    SelectFace(UiText(T::OptFallbackFace));
    connect(fontList_, &QComboBox::currentIndexChanged, this, [this](int index) { OnFontChosen(index); });
    AddLabel(1122, T::OptSpacing, 4, 35, 26, 12);
    AddEdit(1135, 34, 32, 35, 18);
    // Spacing and leading are counted in tenths, within kSpacingMin to kSpacingMax.
    spacingSpin_ = AddSpin(1137, kSpacingMin, kSpacingMax, 70, 31, 16, 20);
    AddLabel(1127, T::OptLeading, 101, 35, 26, 12);
    AddEdit(1136, 131, 32, 35, 18);
    leadingSpin_ = AddSpin(1138, kSpacingMin, kSpacingMax, 167, 31, 16, 20);
    Edit(1135)->setText(QStringLiteral("0"));
    Edit(1136)->setText(QStringLiteral("0"));
    // Rules: the horizontal one always shows.
    AddRule(1032, true, 0, 26, 186, 2);
    // Rule 1032 belongs to no group, so SetTool never hides it.
    Control(1032)->show();
    AddRule(1142, false, 91, 31, 2, 19);
    AddRule(1147, false, 102, 31, 2, 19);
    AddRule(1148, false, 81, 3, 2, 19);
    AddRule(1149, false, 98, 31, 2, 19);  // clear of the corner count's "角"
}

// Lists scalable families plus four named faces, skipping names that start with '@' and
// duplicates, sorted by name. Item data packs pitch above bit 8 and 128 for Japanese below it: a
// fixed-pitch Japanese face gets 384, a variable non-Japanese one 512.
void CCmdOptionWnd::FillFontList(QComboBox& list) {
    list.clear();
    QStringList faces;
    QList<int> data;
    auto add = [&faces, &data](const QString& face) {
        if (face.startsWith(QLatin1Char('@')) || faces.contains(face)) return;
        // Fixed pitch 1, variable 2; the Japanese character set 128.
        const int pitch = QFontDatabase::isFixedPitch(face) ? 1 : 2;
        const bool japanese = QFontDatabase::writingSystems(face).contains(QFontDatabase::Japanese);
        faces << face;
        data << ((pitch << 8) | (japanese ? 128 : 0));
    };
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isScalable(family)) add(family);
    for (const char* named : {T::OptFaceMincho, T::OptFallbackFace, T::OptFaceGothic, T::OptFacePGothic})
        add(UiText(named));
    // An index sort keeps each face paired with its data.
    std::vector<int> order(static_cast<std::size_t>(faces.size()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&faces](int a, int b) { return faces[a] < faces[b]; });
    for (int i : order) list.addItem(faces[i], data[i]);
}

void CCmdOptionWnd::SetTool(int tool, DataCmdParaBase* record) {
    record_ = record;
    // The record fills the controls before their visibility changes.
    if (record) record->ShowOptions(this);
    const VisibilityRow* row = FindRow(tool);
    if (row) {
        // Show first, then hide: the pane never flashes empty.
        for (int pass = 0; pass < 2; ++pass)
            for (int column = 0; column < kGroups; ++column) {
                const bool on = row->flags[column] == '1';
                // Pass 0 shows the '1' groups and pass 1 hides the '0' groups.
                if (on != (pass == 0)) continue;
                for (int id : kGroupControls[static_cast<std::size_t>(column)]) Control(id)->setVisible(on);
            }
    }
    tool_ = tool;
}

// ---- show operations ---------------------------------------------------------------

void CCmdOptionWnd::SetEditNumber(int id, int value) {
    // The scope keeps the new text from coming back through OnEditChanged.
    UpdatingScope updating(*this);
    Edit(id)->setText(QString::number(value));
}

void CCmdOptionWnd::SetEdit1105(int v) { SetEditNumber(1105, v); }

void CCmdOptionWnd::ShowAntiAlias(bool on) {
    UpdatingScope updating(*this);
    static_cast<QCheckBox*>(Control(1097))->setChecked(on);
}

void CCmdOptionWnd::SetComboMode(int v) {
    UpdatingScope updating(*this);
    sizeCondition_->SetCurSel(v);
    Control(1106)->setEnabled(v == 2 || v == 4);
    Control(1107)->setEnabled(v == 3 || v == 4);
}

void CCmdOptionWnd::ShowSize(int width, int height) {
    SetEditNumber(1106, width);
    SetEditNumber(1107, height);
}

void CCmdOptionWnd::SetSlider1118(int v) {
    UpdatingScope updating(*this);
    feather_->SetThumbValue(0, v);
    Edit(1108)->setText(QString::number(v));
    static_cast<QLabel*>(Control(1115))->setText(QString::number(v));
}

// A stored 1 or 2 shows as 3 or 4; other values show as they are.
void CCmdOptionWnd::SetEdit1109(int v) { SetEditNumber(1109, v == 1 || v == 2 ? v + 2 : v); }

void CCmdOptionWnd::ShowStrokeMode(int v) {
    UpdatingScope updating(*this);
    // A value outside 0 to 2 leaves all three unchecked.
    for (int i = 0; i < 3; ++i) static_cast<QRadioButton*>(Control(1098 + i))->setChecked(i == v);
}

void CCmdOptionWnd::ShowPressureFlags(bool transparent, bool shrink) {
    UpdatingScope updating(*this);
    static_cast<QCheckBox*>(Control(1113))->setChecked(transparent);
    static_cast<QCheckBox*>(Control(1114))->setChecked(shrink);
}

void CCmdOptionWnd::ShowFillCondition(int v) {
    UpdatingScope updating(*this);
    fillCondition_->SetCurSel(v >= 1 ? 1 : 0);
}

void CCmdOptionWnd::ShowTolerance(int v) {
    UpdatingScope updating(*this);
    tolerance_->SetThumbValue(0, v);
    // Slider 0x1234 shows 18.
    const QString high = QString::number(v >> 8);
    static_cast<QLabel*>(Control(1117))->setText(high);
    Edit(1111)->setText(high);
}

void CCmdOptionWnd::ShowEraserShape(int v) {
    UpdatingScope updating(*this);
    for (int i = 0; i < 3; ++i) static_cast<QRadioButton*>(Control(1101 + i))->setChecked(i == v);
}

void CCmdOptionWnd::ShowAntiAliasLevel(int v) {
    UpdatingScope updating(*this);
    antiAliasLevel_->position = v;
    antiAliasLevel_->SetPressedPart(0);
    Edit(1123)->setText(QString::number(v));
}

// The edit shows 100 minus the stored ratio: stored 30 shows 70, and OnEditChanged turns a typed
// 70 back into 30.
void CCmdOptionWnd::ShowVertexRatio(int v) { SetEditNumber(1159, 100 - std::clamp(v, 0, 100)); }

// ---- changes -------------------------------------------------------------------------

void CCmdOptionWnd::OnEditChanged(int id) {
    // Text changes made by the program are ignored.
    if (updating_) return;
    // Spacing and leading go to the selected text, not to the record.
    if (id == 1135 || id == 1136) {
        OnSpacingChanged(id == 1136);
        return;
    }
    // The value is clamped, but the text is corrected only when focus leaves, in OnEditLeft.
    const int v = EditValue(id, Edit(id)->text());
    switch (id) {
    case 1105: if (record_) record_->SetCornerRadius(v); break;
    case 1106: if (record_) record_->SetWidth(v); break;
    case 1107: if (record_) record_->SetHeight(v); break;
    case 1108: {
        if (record_) record_->SetFeather(v);
        // The label and slider follow under a scope, so the slider's notification does not loop
        // back into the record.
        UpdatingScope updating(*this);
        static_cast<QLabel*>(Control(1115))->setText(QString::number(v));
        feather_->SetThumbValue(0, v);
        break;
    }
    case 1109: if (record_) record_->SetCornerCount(v); break;
    case 1111: {
        // The typed high byte goes back as a slider value: 200 gives 51200.
        if (record_) record_->SetTolerance(v * 256);
        UpdatingScope updating(*this);
        tolerance_->SetThumbValue(0, v * 256);
        static_cast<QLabel*>(Control(1117))->setText(QString::number(v));
        break;
    }
    case 1123: {
        if (record_) record_->SetAntiAlias(v);
        UpdatingScope updating(*this);
        antiAliasLevel_->position = v;
        antiAliasLevel_->SetPressedPart(0);
        break;
    }
    case 1159: if (record_) record_->SetVertexRatio(100 - v); break;
    // Ids without a setter skip UpdateTool.
    default: return;
    }
    UpdateTool();
}

void CCmdOptionWnd::OnEditLeft(int id) {
    if (id == 1135 || id == 1136) {
        OnSpacingLeft(id == 1136);
        return;
    }
    // The text becomes the value the record holds: a bound for a number
    // out of range, 0 for text that is no number.
    QLineEdit* e = Edit(id);
    // Null when the object name is no registered id.
    if (!e) return;
    const QString shown = QString::number(EditValue(id, e->text()));
    // "abc" in 1105 becomes "0", "300" becomes "100" and "007" becomes "7". The rewrite runs under
    // a scope, so OnEditChanged does not apply it again.
    if (e->text() != shown) SetEditNumber(id, shown.toInt());
}

void CCmdOptionWnd::OnRadio(int first, int clicked) {
    {
        UpdatingScope updating(*this);
        // clicked - first is the index, 0 to 2, written to the record below.
        for (int i = 0; i < 3; ++i) static_cast<QRadioButton*>(Control(first + i))->setChecked(first + i == clicked);
    }
    if (record_) record_->SetStrokeMode(clicked - first);
    UpdateTool();
    furniture::FocusFrame();
}

void CCmdOptionWnd::OnCheck(int id) {
    if (updating_) return;
    const int v = static_cast<QCheckBox*>(Control(id))->isChecked() ? 1 : 0;
    if (record_) {
        if (id == 1097) record_->SetAntiAlias(v);
        if (id == 1113) record_->SetPressureTransparent(v);
        if (id == 1114) record_->SetPressureShrink(v);
    }
    UpdateTool();
    furniture::FocusFrame();
}

void CCmdOptionWnd::OnSlider(const SliderNotifyRecord& r) {
    if (updating_) return;
    const bool feather = r.id == 1118;
    FCustomSimpleSlider* slider = feather ? feather_ : tolerance_;
    const SliderChange change = ReadSliderChange(*slider, r.code);
    // Codes other than kSliderChanged that ReadSliderChange maps to no change are dropped.
    if (change == SliderChange::kNone && r.code != kSliderChanged) return;
    const int v = r.value[0];
    // Tolerance shows only its high byte.
    const int shown = feather ? v : v >> 8;
    {
        UpdatingScope updating(*this);
        Edit(feather ? 1108 : 1111)->setText(QString::number(shown));
        static_cast<QLabel*>(Control(feather ? 1115 : 1117))->setText(QString::number(shown));
    }
    // Only the release (or a key, which has no release) reaches the record.
    if (change != SliderChange::kFinished) return;
    if (record_) {
        if (feather)
            record_->SetFeather(v);
        else
            record_->SetTolerance(v);
    }
    UpdateTool();
    furniture::FocusFrame();
}

void CCmdOptionWnd::OnSpin(const SpinNotifyRecord& r) {
    if (updating_) return;
    // Spin 1124 drives edit 1123, 1137 drives 1135, and any other spin (1138) drives 1136.
    const int edit = r.id == 1124 ? 1123 : r.id == 1137 ? 1135 : 1136;
    if (r.code == kSpinDragBegin) {
        // What the spin stood at when the drag began counts as applied.
        (r.id == 1138 ? leadingApplied_ : spacingApplied_) = r.position;
        return;
    }
    {
        UpdatingScope updating(*this);
        Edit(edit)->setText(QString::number(r.position));
    }
    // While dragging, only the edit follows, and its text is set under the scope, so nothing is
    // applied.
    if (r.code == kSpinDragged) return;
    if (r.id == 1124) {
        if (record_) record_->SetAntiAlias(r.position);
        UpdateTool();
    } else {
        // The release after a step applies nothing new: one click, one undo
        // step; after a drag it applies where the drag ended.
        const bool leading = r.id == 1138;
        int& applied = leading ? leadingApplied_ : spacingApplied_;
        // Applied at 5, a click that steps to 6 applies 0.6 and stores 6; the release at 6 matches
        // and applies nothing. A drag from 6 released at 9 applies 0.9.
        if (r.code != kSpinReleased || r.position != applied)
            ApplyTextAttribute(leading ? CharStyle::MaskLeading : CharStyle::MaskSpacing, r.position * 0.1, {});
        applied = r.position;
    }
    if (r.code == kSpinReleased) furniture::FocusFrame();
}

bool CCmdOptionWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        if (auto* w = qobject_cast<QLineEdit*>(watched)) OnEditLeft(w->objectName().toInt());
    return CCmdWndBase::eventFilter(watched, event);
}

void CCmdOptionWnd::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(0xC1, 0xD3, 0xE1)); }

std::uint32_t CCmdOptionWnd::HelpHitTest(const QPoint&) const {
    int number = 132;
    // Tools 1004 to 1011 map to numbers 136 to 143, and 1061 to 1071 to 144 to 154; any other tool
    // gives 132. For example, 1006 gives 138.
    if (tool_ >= 1004 && tool_ <= 1011) number = 136 + (tool_ - 1004);
    if (tool_ >= 1061 && tool_ <= 1071) number = 144 + (tool_ - 1061);
    return help_route::kWindowHelpBase + static_cast<std::uint32_t>(number);
}

// ---- text options --------------------------------------------------------------------

bool CCmdOptionWnd::ApplyTextAttribute(int mask, double value, const QString& face) {
    // Without an engine nothing is applied and the result is false; the label owner is optional.
    // The changed callback runs only when the engine reports a change.
    VQ::Pinsel* engine = textHost.engine ? textHost.engine() : nullptr;
    if (!engine) return false;
    const VQ::Pinsel::Owner label = textHost.label ? textHost.label() : nullptr;
    bool changed = false;
    if (mask == CharStyle::MaskFontName)
        changed = selected_text::SetSelectedTextFont(*engine, label, platform::Utf8ToCp932(face.toStdString()));
    else if (mask == CharStyle::MaskSpacing)
        changed = selected_text::SetSelectedTextSpacing(*engine, label, value);
    else if (mask == CharStyle::MaskLeading)
        changed = selected_text::SetSelectedTextLeading(*engine, label, value);
    if (changed && textHost.changed) textHost.changed();
    return changed;
}

void CCmdOptionWnd::OnFontChosen(int index) {
    // Index -1 (no selection) is ignored, and so are selections made under a scope.
    if (updating_ || index < 0) return;
    ApplyTextAttribute(CharStyle::MaskFontName, 0, fontList_->itemText(index));
    furniture::FocusFrame();
}

void CCmdOptionWnd::OnSpacingChanged(bool leading) {
    (leading ? leadingTyping_ : spacingTyping_) = true;
    // Every keystroke applies the clamped value: typing "25" applies 2.5. The typing flag keeps
    // SyncTextOptions from overwriting the edit meanwhile.
    const int v = ClampInto(option_pane::ReadNumber(Edit(leading ? 1136 : 1135)->text()), kSpacingMin, kSpacingMax);
    ApplyTextAttribute(leading ? CharStyle::MaskLeading : CharStyle::MaskSpacing, v * 0.1, {});
    UpdatingScope updating(*this);
    FCustomSpin* spin = leading ? leadingSpin_ : spacingSpin_;
    spin->position = v;
    spin->SetPressedPart(0);
}

void CCmdOptionWnd::OnSpacingLeft(bool leading) {
    (leading ? leadingTyping_ : spacingTyping_) = false;
    // Clears the typing flag. Out-of-range or non-number text is rewritten to the clamped value,
    // already applied while typing, under a scope, so it is not applied again.
    QLineEdit* e = Edit(leading ? 1136 : 1135);
    const int v = ClampInto(option_pane::ReadNumber(e->text()), kSpacingMin, kSpacingMax);
    if (e->text() == QString::number(v)) return;
    UpdatingScope updating(*this);
    e->setText(QString::number(v));
    FCustomSpin* spin = leading ? leadingSpin_ : spacingSpin_;
    spin->position = v;
    spin->SetPressedPart(0);
}

void CCmdOptionWnd::SelectFace(const QString& face) {
    UpdatingScope updating(*this);
    int index = fontList_->findText(face, Qt::MatchExactly);
    // If neither the face nor the fallback is listed, the index is -1 and the list shows no
    // selection.
    if (index < 0) index = fontList_->findText(UiText(T::OptFallbackFace), Qt::MatchExactly);
    fontList_->setCurrentIndex(index);
}

void CCmdOptionWnd::ShowSizeInBar(float pixels) {
    if (!textHost.showBar) return;
    TextBarState bar = textHost.readBar ? textHost.readBar() : TextBarState{};
    bar.size.clear();
    const double points = EnginePixelsToPoints(pixels);
    // Text in the size box that is no number reads as 0.
    const double boxPoints = textHost.readBar ? std::atof(textHost.readBar().size.toStdString().c_str()) : 0.0;
    // Compared in rounded tenths: truncating 0.29999... would read 2.
    if (std::lround(points * 10) != std::lround(boxPoints * 10) && !SizeTyping()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", points);
        std::string s = text;
        // 30 pixels are 12 points, formatted "12.0" and shown as "12"; 26.25 pixels show as
        // "10.5".
        if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
        bar.size = QString::fromStdString(s);
    }
    textHost.showBar(bar);
}

void CCmdOptionWnd::SyncTextOptions() {
    // The whole sync runs under a scope, so the face, edit and spin updates apply nothing back to
    // the text.
    UpdatingScope updating(*this);
    if (!textHost.mode || textHost.mode() != 1593) return;
    VQ::Pinsel* engine = textHost.engine ? textHost.engine() : nullptr;
    if (!engine) return;
    const std::optional<selected_text::SelectedTextOptions> read = selected_text::ReadSelectedTextOptions(*engine);
    if (!read) return;
    // Any nonzero direction turns on the first switch; only shape mode 1 turns on the second.
    if (textHost.showSwitches) textHost.showSwitches(read->direction != 0, read->shapeMode == 1);
    if (textHost.showBar) {
        TextBarState bar = textHost.readBar ? textHost.readBar() : TextBarState{};
        bar.bold = read->bold;
        bar.italic = read->italic;
        // Alignments outside their ranges show as 0.
        bar.hAlign = read->hAlign >= 1 && read->hAlign <= 3 ? read->hAlign : 0;
        bar.vAlign = read->vAlign >= 1 && read->vAlign <= 2 ? read->vAlign : 0;
        bar.size.clear();
        textHost.showBar(bar);
    }
    SelectFace(UiText(read->face));
    ShowSizeInBar(read->sizePixels);
    // An edit the user is typing in keeps its text.
    if (!spacingTyping_) {
        const int v = SpacingTenths(read->spacing);
        Edit(1135)->setText(QString::number(v));
        spacingSpin_->position = v;
        spacingSpin_->SetPressedPart(0);
    }
    if (!leadingTyping_) {
        const int v = SpacingTenths(read->leading);
        Edit(1136)->setText(QString::number(v));
        leadingSpin_->position = v;
        leadingSpin_->SetPressedPart(0);
    }
}

bool CCmdOptionWnd::GetTextOptions(VQ::FStroke::AttributeSummary* summary) const {
    if (!summary) return false;
    const TextBarState bar = textHost.readBar ? textHost.readBar() : TextBarState{};
    const std::pair<bool, bool> switches = textHost.readSwitches ? textHost.readSwitches() : std::pair{false, false};
    summary->style.boldOn = bar.bold ? 1 : 0;
    if (bar.bold) summary->style.boldStrength = 0.05f;
    summary->style.italic = bar.italic ? 1 : 0;
    // An active first switch is written as direction 3, though SyncTextOptions reads any nonzero
    // direction as on.
    summary->direction = switches.first ? 3 : 0;
    summary->shapeMode = switches.second ? 1 : 0;
    summary->horizontalAlign = bar.hAlign >= 1 && bar.hAlign <= 3 ? bar.hAlign : 0;
    summary->verticalAlign = bar.vAlign >= 1 && bar.vAlign <= 2 ? bar.vAlign : 0;
    summary->style.fontName.Assign(platform::Utf8ToCp932(fontList_->currentText().toStdString()).c_str());
    const double points = std::atof(bar.size.toStdString().c_str());
    // Only a size box that parses above 0 sets the size: "12" gives 30 pixels. An empty box leaves
    // the summary's size unchanged, and the bold strength is likewise set only when bold is on.
    if (points > 0) summary->style.size = static_cast<float>(PointsToEnginePixels(points));
    for (const int id : {1135, 1136}) {
        // The edits hold tenths, clamped to the spacing range: "15" gives 1.5.
        const float v = static_cast<float>(ClampInto(option_pane::ReadNumber(Edit(id)->text()), kSpacingMin, kSpacingMax) * 0.1);
        (id == 1135 ? summary->style.spacing : summary->style.leading) = v;
    }
    return true;
}

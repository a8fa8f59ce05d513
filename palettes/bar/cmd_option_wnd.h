#pragma once
// The tool option pane under the tool row: for the current tool a few groups
// of controls chosen from a fixed table, filled from the tool's record and
// written straight back into it; each stored change rebuilds the engine
// command, so it counts from the next stroke. In the text layer its text
// group (font, character and line spacing) acts on the selected texts, one
// undo step each, follows the selection, and gives a new text its settings.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "engine/tools/pinsel.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "ui/help_route.h"

class DataCmdParaBase;
class CcBmpComboBox;
class FCustomSimpleSlider;
class FCustomSimpleSlider2;
class FCustomSpin;
class QComboBox;
class QLineEdit;
struct SliderNotifyRecord;
struct SpinNotifyRecord;

namespace VQ::FStroke {
class AttributeSummary;
}

// A font size in points to engine pixels (180 dots per inch) and back.
double PointsToEnginePixels(double points);
double EnginePixelsToPoints(double pixels);

// The tool bar's text controls as the option pane reads and sets them.
struct TextBarState {
    bool bold = false;
    bool italic = false;
    int hAlign = 0;  // 0-3
    int vAlign = 0;  // 0-2
    // The size box's selected entry, else its edit text (points); when set,
    // the text the box is to show (an equal list entry is selected).
    QString size;
};

// What the text group needs of the window; the frame installs it. Without a
// handler there is nothing there.
struct TextOptionsHost {
    // The engine whose vector layer holds the selection, and the label that
    // takes the undo step.
    std::function<VQ::Pinsel*()> engine;
    std::function<VQ::Pinsel::Owner()> label;
    // A selected text was changed.
    std::function<void()> changed;
    std::function<TextBarState()> readBar;
    // Size left empty: the box keeps what it shows.
    std::function<void(const TextBarState&)> showBar;
    // True while the user types into the tool bar's size box.
    std::function<bool()> sizeTyping;
    // The command bar's mode, and the tool row's vertical writing and
    // circular arrangement switches.
    std::function<int()> mode;
    std::function<std::pair<bool, bool>()> readSwitches;
    std::function<void(bool vertical, bool circular)> showSwitches;
};

class CCmdOptionWnd : public CCmdWndBase {
public:
    static constexpr int kDialogId = 132;
    static constexpr int kGroups = 18;
    static constexpr int kTableTools = 18;
    static constexpr int kSpacingMin = -100;
    static constexpr int kSpacingMax = 500;

    explicit CCmdOptionWnd(QWidget* parent = nullptr);
    ~CCmdOptionWnd() override;

    // Binds the record (not owned, may be null), shows its values, then the
    // tool's groups; a tool outside the table keeps the groups shown.
    void SetTool(int tool, DataCmdParaBase* record);
    int Tool() const { return tool_; }
    DataCmdParaBase* Record() const { return record_; }
    // The control of an id, or null.
    QWidget* Control(int id) const;
    // Whether the table shows group column for the tool; false outside it.
    static bool GroupShown(int tool, int column);
    // The ids of a column's controls.
    static const std::vector<int>& GroupControls(int column);

    // ---- show operations, for the records' ShowOptions ----
    void SetEdit1105(int v);
    void ShowAntiAlias(bool on);
    void SetComboMode(int v);
    void ShowSize(int width, int height);
    void SetSlider1118(int v);
    void SetEdit1109(int v);
    void ShowStrokeMode(int v);
    void ShowPressureFlags(bool transparent, bool shrink);
    void ShowFillCondition(int v);
    void ShowTolerance(int v);
    void ShowEraserShape(int v);
    void ShowAntiAliasLevel(int v);
    void ShowVertexRatio(int v);

    // ---- text options ----
    TextOptionsHost textHost;
    // The selection's text settings into the pane and the neighbouring bars.
    void SyncTextOptions();
    // The settings for a new text; false for a null summary.
    bool GetTextOptions(VQ::FStroke::AttributeSummary* summary) const;
    QComboBox* FontList() const { return fontList_; }
    // The font list's faces as the pane fills them: the screen's scalable
    // families without the vertical "@" faces, with the faces label files
    // name, sorted; each face's data is its pitch and family byte shifted
    // left by 8 with its character set.
    static void FillFontList(QComboBox& list);
    bool Updating() const { return updating_; }
    bool SpacingTyping() const { return spacingTyping_; }
    bool LeadingTyping() const { return leadingTyping_; }
    bool SizeTyping() const { return textHost.sizeTyping && textHost.sizeTyping(); }

    // The pane's help for F1 help mode, from the command bar's tool.
    std::uint32_t HelpHitTest(const QPoint& local) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class UpdatingScope;
    void Build();
    void BuildShapeControls();
    void BuildStrokeAndFillControls();
    void BuildTextControls();
    QWidget* Add(int id, QWidget* control, int x, int y, int width, int height);
    void AddLabel(int id, const char* text, int x, int y, int w, int h);
    void AddEdit(int id, int x, int y, int w, int h);
    void AddRadio(int id, int first, const char* text, int x, int y, int w, int h);
    void AddCheck(int id, const char* text, int x, int y, int w, int h);
    void AddRule(int id, bool horizontal, int x, int y, int w, int h);
    FCustomSimpleSlider2* AddSlider(int id, int maximum, int x, int y, int w, int h);
    FCustomSpin* AddSpin(int id, int low, int high, int x, int y, int w, int h);
    CcBmpComboBox* AddCombo(int id, int bitmap, std::initializer_list<int> cells, int x, int y, int w, int h);
    QLineEdit* Edit(int id) const;
    void SetEditNumber(int id, int value);
    void OnEditChanged(int id);
    void OnEditLeft(int id);
    void OnRadio(int first, int clicked);
    void OnCheck(int id);
    void OnSlider(const SliderNotifyRecord& record);
    void OnSpin(const SpinNotifyRecord& record);
    void OnFontChosen(int index);
    void OnSpacingChanged(bool leading);
    void OnSpacingLeft(bool leading);
    // One attribute on the selected texts; false when no text changed.
    bool ApplyTextAttribute(int mask, double value, const QString& face);
    void SelectFace(const QString& face);
    void ShowSizeInBar(float pixels);

    int tool_ = -1;
    DataCmdParaBase* record_ = nullptr;
    bool updating_ = false;
    bool spacingTyping_ = false;
    bool leadingTyping_ = false;
    // The spacing spins' last applied positions.
    int spacingApplied_ = 0;
    int leadingApplied_ = 0;
    std::map<int, QWidget*> controls_;
    CcBmpComboBox* sizeCondition_ = nullptr;
    CcBmpComboBox* fillCondition_ = nullptr;
    FCustomSimpleSlider* feather_ = nullptr;
    FCustomSimpleSlider* tolerance_ = nullptr;
    FCustomSpin* antiAliasLevel_ = nullptr;
    FCustomSpin* spacingSpin_ = nullptr;
    FCustomSpin* leadingSpin_ = nullptr;
    QComboBox* fontList_ = nullptr;
};

namespace option_pane {

// A number edit's text as the pane reads it: an optional sign and digits,
// saturated at the int range; anything else reads as 0.
std::int64_t ReadNumber(const QString& text);
// The stored value of the corner count: 0 or 3-32 (1, 2 and below 0 give 0).
int ClampCornerCount(std::int64_t typed);

}  // namespace option_pane

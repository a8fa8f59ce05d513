#pragma once
// The sheet miniature of the command bar: the paper as a white rectangle,
// every label as a small button in its own shape, the current one
// highlighted; clicking another label makes it current. Eight small buttons
// (and the context menu) cut, copy, paste and clear the current label's
// design through the pane's own label clipboard, step to the previous or
// next label, turn the sheet and show the sheet information.
//
// The sheet and labels come from the label-sheet shell (the main frame);
// what else the pane asks of the frame goes through MiniatureHost.
#include <QAbstractButton>
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/cmd_buttons.h"
#include "ui/help_route.h"

class LFBaseData;
class LabelRect;
class QMenu;
namespace VQ {
class FBitmapRoot;
}

namespace miniature {

// Shape kinds: 0 outline pictures, 1 disc, 2 rectangle, 3 rounded
// rectangle, 4 oval, 5 barrel, 6 8-cm disc.
int ShapeKind(int shapeCode);
bool IsOutlineShape(int shapeCode);

// Label buttons are commands 900 + index, within 900-1900.
inline constexpr int kFirstLabelId = 900;
inline constexpr int kMaxLabelButtons = 1000;

struct LabelPlace {
    int id;
    QRect rect;
    int kind;
    int hole;
    const LabelRect* area;
};
struct Layout {
    float scale = 0;
    QRect paper;
    bool grid = false;
    std::vector<LabelPlace> labels;
};
// The miniature of a sheet in the 172 x 160 area at (8, 26). A sheet with
// no usable paper size (a damaged record) gets no paper and no labels.
Layout ComputeLayout(const LFBaseData* sheet);

// The texts of the sheet information dialog, as CP932.
struct SheetInfoTexts {
    std::string company, number, paper, use, placement, kind, genre;
    int labelCount = 0;
};
SheetInfoTexts MakeSheetInfo(const LFBaseData& sheet, const std::function<std::string(int)>& categoryFolder);
// The status-bar prompt (CP932) of the label commands 32946-32953; null for
// another command.
const char* LabelCommandPrompt(int id);

}  // namespace miniature

// One label of the miniature.
class CLabelImage : public QAbstractButton {
public:
    explicit CLabelImage(QWidget* parent = nullptr);
    // Stores kind and hole when the kind changes (nothing otherwise).
    void SetShape(int kind, int hole);
    int Kind() const { return kind_; }
    int Hole() const { return hole_; }
    void SetSelected(bool selected);
    bool IsSelected() const { return selected_; }
    // The plain and the filled outline pictures of a free-outline label.
    bool SetOutlineBitmaps(QImage normal, QImage selected);

    std::function<void(QPoint global)> onContextMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int kind_ = 0;
    bool selected_ = false;
    int hole_ = 0;
    QImage outline_, outlineSelected_;
};

struct MiniatureHost {
    // Makes label index current (the frame's SelectLabel).
    std::function<void(int index)> selectLabel;
    // Command 32845: the frame turns the sheet.
    std::function<void()> rotateSheet;
    // Shows the sheet information dialog.
    std::function<void(const miniature::SheetInfoTexts&)> showSheetInfo;
    // The plain and grey-filled outline pictures of a free-outline label at
    // the given size (never asked for an empty size); null images when the
    // shape store has none. Unset: the label-sheet shell's shape store.
    std::function<std::pair<QImage, QImage>(const LabelRect& area, int width, int height)> outlineImages;
    // The template folder name of a sheet category.
    std::function<std::string(int category)> categoryFolder;
};

class CLabelFormWnd : public QWidget, public help_route::HelpHitTarget {
public:
    static constexpr std::uint32_t kSheetHelp = 66915;
    static constexpr std::uint32_t kPaneHelp = help_route::kWindowHelpBase + 135;

    explicit CLabelFormWnd(QWidget* parent = nullptr);
    ~CLabelFormWnd() override;

    // The labels and the sheet around them answer the sheet's help, the
    // command buttons their commands, the rest of the pane its own.
    std::uint32_t HelpHitTest(const QPoint& local) const override;

    MiniatureHost host;

    // Rebuilds the label buttons for the frame's current sheet.
    void BuildLabels();
    void SelectLabel(int index);
    void OnSelectLabel(int id);

    // The eight actions (also the context menu's).
    void CutLabel();
    void CopyLabel();
    void PasteLabel();
    void ClearLabel();
    void PreviousLabel();
    void NextLabel();
    void RotateSheet();
    void ShowSheetInfo();
    // A command of the context menu: 57635, 57634, 57637, 57632, 32944, 32945.
    void RunCommand(int command);

    int LabelButtonCount() const { return static_cast<int>(labels_.size()); }
    CLabelImage* LabelButton(int index) const { return labels_[static_cast<std::size_t>(index)].get(); }
    CCmdButton* CommandButton(int id) const;
    const miniature::Layout& CurrentLayout() const { return layout_; }
    bool HoldsLabel() const { return held_ != nullptr; }
    VQ::FBitmapRoot* HeldLabel() const { return held_.get(); }
    QMenu* ContextMenu() const { return menu_; }
    void OpenContextMenu(QPoint global);

    QSize sizeHint() const override { return {185, 215}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct TreeDeleter {
        void operator()(VQ::FBitmapRoot* tree) const;
    };

    std::array<CCmdButton*, 8> buttons_{};
    std::vector<std::unique_ptr<CLabelImage>> labels_;
    std::unique_ptr<VQ::FBitmapRoot, TreeDeleter> held_;
    miniature::Layout layout_;
    QMenu* menu_ = nullptr;
};

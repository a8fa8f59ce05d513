#pragma once
// The tool bar pane (CToolBarWnd) with its per-mode buttons, zoom list and
// font-size box, and the two docked strips: CSubToolBar (42 pixels, the tool
// bar) and CSubCommandBar (45 pixels, the layer-mode pane). What the pane
// needs of the frame, the view and the command bar comes through
// ToolBarHost; a missing handler means "nothing there".
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "app/furniture/tool_bar_model.h"
#include "ui/controls/small_controls.h"
#include "ui/help_route.h"

class CToolButton;
class CModeSelectWnd;
class QComboBox;
class QMenu;

struct ToolBarHost {
    // A button's command, routed by the frame as a menu command.
    std::function<void(int id)> command;
    // The view's zoom setter: a factor, or -1 to fit the label into the view.
    std::function<void(double factor)> applyZoom;
    // The cached view's zoom, when there is a view.
    std::function<std::optional<double>()> currentZoom;
    // The enable test of a button of the current mode (the engine's cut,
    // copy, paste, rotate and scale tests, undo and redo of the current
    // label, the insert and load commands, the text layer for 1636-1639).
    std::function<bool(int button)> enabled;
    // Whole-sheet display disables every button.
    std::function<bool()> wholeSheet;
    // Text style of the selected text units, one undo step each: bold
    // (1636) or italic (1637) flipped, answering the new flag, or nothing
    // when no text was changed.
    std::function<std::optional<bool>(int button)> toggleStyle;
    // Alignment (horizontal 0-3 or vertical 0-2) and size in engine pixels.
    std::function<bool(bool horizontal, int value)> setAlignment;
    std::function<bool(double pixels)> setFontSize;
    // True while the command bar's option pane fills its own controls.
    std::function<bool()> optionsUpdating;
    // The bold and italic flags and the size (engine pixels) the selected
    // text units share, for the buttons and the size box to show; nothing
    // without selected text.
    struct TextStyle {
        bool bold = false;
        bool italic = false;
        double sizePixels = 0;  // 0: the units differ
    };
    std::function<std::optional<TextStyle>()> selectedTextStyle;
};

class CToolBarWnd : public QWidget, public help_route::HelpHitTarget {
public:
    static constexpr std::uint32_t kPaneHelp = help_route::kWindowHelpBase + 215;

    explicit CToolBarWnd(QWidget* parent = nullptr);
    // The help of the control under the point: the command a button sends,
    // the text-style controls themselves, the zoom list's zoom command; the
    // pane's own help for the captions and between the controls.
    std::uint32_t HelpHitTest(const QPoint& local) const override;

    ToolBarHost host;
    toolbar::ToolBarModel& Model() { return model_; }

    void SetMode(int mode);
    // Enables the buttons of the mode and, in the text layer, shows the
    // selection's text style.
    void UpdateButtons();
    void ApplyZoom();
    bool IsZoomFixed() const { return model_.IsZoomFixed(); }
    bool SelectFit();
    bool RestoreZoom();
    bool ZoomIn();
    bool ZoomOut();
    void EnableZoom(bool enable);

    CToolButton* Button(int id) const;
    QComboBox* ZoomBox() const { return zoom_; }
    QComboBox* FontSizeBox() const { return fontSize_; }
    // The alignment popup last opened (for the tests), or null.
    QMenu* AlignmentMenu() const { return alignMenu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowControls();
    void ShowSelectedTextStyle();
    void ButtonClicked(int id);
    void OpenAlignmentMenu(bool horizontal);
    void SyncZoomBox();
    void FontSizeSelected(int index);
    void FontSizeEdited(const QString& text);
    void FontSizeLeft();

    toolbar::ToolBarModel model_;
    std::array<CToolButton*, 21> buttons_{};
    QComboBox* zoom_ = nullptr;
    CCustomComboBox* fontSize_ = nullptr;
    QMenu* alignMenu_ = nullptr;
    bool typing_ = false;
};

// The docked strip of the tool bar: the frame's full width, 42 pixels.
class CSubToolBar : public QWidget {
public:
    explicit CSubToolBar(QWidget* parent = nullptr);
    CToolBarWnd& Pane() { return *pane_; }
    void SetMode(int mode) { pane_->SetMode(mode); }
    // The idle update of the buttons.
    void OnUpdateCmdUI() { pane_->UpdateButtons(); }
    QSize sizeHint() const override { return {800, 42}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CToolBarWnd* pane_;
};

// The docked strip of the layer-mode pane: 45 pixels.
class CSubCommandBar : public QWidget {
public:
    explicit CSubCommandBar(QWidget* parent = nullptr);
    CModeSelectWnd& Pane() { return *pane_; }
    QSize sizeHint() const override { return {800, 45}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CModeSelectWnd* pane_;
};

#pragma once
// The panes of the command bar's column stand on CCmdWndBase: a widget with
// its dialog id, placed in a rectangle, whose controls' tooltips are the
// texts of their ids. CCmdSelectWnd is the tool row: the eight raster tools
// in the background and frame modes, the shape tools with the outline or
// filled switch in the shape mode, and in the text mode the text tools with
// re-edit, vertical writing and circular arrangement; a remembered tool per
// group.
#include <QWidget>
#include <array>
#include <functional>

#include "ui/help_route.h"

class CCmdButton;
class CToolButton;
class QFrame;

class CCmdWndBase : public QWidget, public help_route::HelpHitTarget {
public:
    CCmdWndBase(int dialogId, QWidget* parent);
    // Places the pane in (left, top, right, bottom) under the parent and
    // shows it; 1, or 0 without a parent.
    virtual int CreateInRect(QWidget* parent, int left, int top, int right, int bottom);
    int DialogId() const { return dialogId_; }
    // The tooltip text of a control id (UTF-8); empty for an id without one.
    static QString ToolTipText(int controlId);
    // The help of the control under the point (0x10000 + its id, the id
    // being the control's object name), else the pane's (0x20000 + dialog).
    std::uint32_t HelpHitTest(const QPoint& local) const override;
    // A pane changed the current record: the frame rebuilds the engine
    // command (nothing for a pane without a parent).
    void UpdateTool();
    std::function<void()> onUpdateTool;

protected:
    // Gives the control the tooltip of its id.
    void SetControlToolTip(QWidget* control, int controlId);

private:
    int dialogId_;
};

class CCmdSelectWnd : public CCmdWndBase {
public:
    static constexpr int kFirstRaster = 1004;
    static constexpr int kRasterCount = 8;

    explicit CCmdSelectWnd(QWidget* parent = nullptr);
    // Shows the mode's buttons; false when the mode is current already.
    bool ShowMode(int mode);
    int Mode() const { return mode_; }
    // The remembered tool of the mode's group (0 outside the tool modes).
    int LastTool() const;
    void ResetPane();
    // The tool, re-edit and switch buttons by id (1004-1011, 1036, 1037,
    // 1061-1071); null for another id.
    CCmdButton* Button(int id) const;
    CToolButton* FillButton() const { return fill_; }
    QFrame* Separator(int index) const { return separators_[static_cast<std::size_t>(index)]; }
    // The outline-or-filled button is on.
    bool Filled() const;
    // Vertical writing and circular arrangement show what the selection has.
    void SetVertical(bool on);
    void SetCircular(bool on);

    // A tool button chose a new tool: the command bar makes it current.
    std::function<void(int tool)> onTool;
    // The outline-or-filled button changed: the command bar rebuilds the tool.
    std::function<void()> onFillChanged;
    // The text commands on the selected texts; the frame runs them. The
    // switches are told the state the button asks for.
    std::function<void(bool on)> onVertical;
    std::function<void(bool on)> onCircular;
    std::function<void()> onReEdit;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CCmdButton* AddButton(int id, int x, int width, bool toggles);
    void OnToolButton(int id);
    void OnFillButton();
    void SyncButtons();
    void SyncFillImages();
    // The remembered tool of the group a button belongs to.
    int& GroupTool(int id);

    int mode_ = 1590;
    int rasterTool_ = 1004;
    int shapeTool_ = 1061;
    int textTool_ = 1069;
    std::array<CCmdButton*, kRasterCount> raster_{};
    // 1061-1068, 1069-1071, then 1036 and 1037.
    std::array<CCmdButton*, 8> shape_{};
    std::array<CCmdButton*, 3> text_{};
    CCmdButton* vertical_ = nullptr;
    CCmdButton* circular_ = nullptr;
    CToolButton* fill_ = nullptr;
    std::array<QFrame*, 3> separators_{};
};

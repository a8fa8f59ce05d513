#pragma once
// The panes of the command bar's column stand on CCmdWndBase: a widget with
// its dialog id, placed in a rectangle, whose controls' tooltips are the
// texts of their ids. CCmdSelectWnd is the tool row: the eight raster tools
// in the background and frame modes, with a remembered tool per group.
#include <QWidget>
#include <array>
#include <functional>

class CCmdButton;

class CCmdWndBase : public QWidget {
public:
    CCmdWndBase(int dialogId, QWidget* parent);
    // Places the pane in (left, top, right, bottom) under the parent and
    // shows it; 1, or 0 without a parent.
    virtual int CreateInRect(QWidget* parent, int left, int top, int right, int bottom);
    int DialogId() const { return dialogId_; }
    // The tooltip text of a control id (UTF-8); empty for an id without one.
    static QString ToolTipText(int controlId);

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
    CCmdButton* Button(int id) const;

    // A tool button chose a new tool: the command bar makes it current.
    std::function<void(int tool)> onTool;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnToolButton(int id);
    void SyncButtons();

    int mode_ = 1590;
    int rasterTool_ = 1004;
    int shapeTool_ = 1061;
    int textTool_ = 1069;
    std::array<CCmdButton*, kRasterCount> raster_{};
};

#pragma once
// The least of the command bar the shell needs until the tool palettes come:
// it holds the editing mode and, per mode, the current tool record, whose
// MakeCommand builds the tool's engine command. The raster layers (modes
// 1590 and 1591) have a filled rectangle and a filled ellipse in the current
// colour; the other modes have no tool yet.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "engine/core/color_values.h"
#include "engine/tools/pinsel.h"

class QToolButton;

// A tool's parameters and the engine command made from them.
class DataCmdParaBase {
public:
    enum class Shape { Rectangle, Oval };
    explicit DataCmdParaBase(Shape shape);
    ~DataCmdParaBase();
    DataCmdParaBase(const DataCmdParaBase&) = delete;
    DataCmdParaBase& operator=(const DataCmdParaBase&) = delete;

    // The command, owned by the record and rebuilt on every call, painting
    // in the colour given (16-bit red, green, blue).
    VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel& engine, const VQ::WRGBColor& colour);
    Shape GetShape() const { return shape_; }
    int ToolId() const { return shape_ == Shape::Rectangle ? 2587 : 2588; }

private:
    struct Parts;
    Shape shape_;
    std::unique_ptr<Parts> parts_;
};

class CommandBarState {
public:
    CommandBarState();
    // Remembers the mode; the mode's last tool becomes current.
    void SetMode(int mode);
    int Mode() const { return mode_; }
    // The current tool record of the mode, or null.
    DataCmdParaBase* CurrentTool() const;
    int CurrentToolId() const { return CurrentTool() ? CurrentTool()->ToolId() : 0; }
    // Chooses the tool (0 rectangle, 1 ellipse) of a raster mode.
    bool SelectTool(int index);
    int SelectedIndex() const { return RasterMode() ? lastTool_[mode_ - 1590] : -1; }
    bool RasterMode() const { return mode_ == 1590 || mode_ == 1591; }

    VQ::WRGBColor colour{0, 0, 0, 0xFFFF};

private:
    int mode_ = 1595;
    std::array<int, 2> lastTool_{0, 0};
    std::array<std::unique_ptr<DataCmdParaBase>, 2> tools_;
};

class CCommandBar : public QWidget {
public:
    // The column's width and the places of the panes built so far.
    static constexpr int kWidth = 187;
    static constexpr int kToolPaneTop = 2;
    static constexpr int kToolPaneHeight = 27;
    static constexpr int kLabelSheetTop = 191;
    static constexpr int kLabelSheetHeight = 220;

    explicit CCommandBar(QWidget* parent = nullptr);

    // The label-sheet pane (the sheet miniature, made by the frame) takes
    // its place at the foot of the column.
    void SetLabelSheetPane(QWidget* pane);
    QWidget* LabelSheetPane() const { return labelSheetPane_; }

    void SetMode(int mode);
    int Mode() const { return state_.Mode(); }
    // Background mode again (the document was replaced).
    void ResetForDocument();
    CommandBarState& State() { return state_; }
    QToolButton* ToolButton(int index) const { return tools_[static_cast<std::size_t>(index)]; }

    // The tool changed: the frame makes its command current.
    std::function<void()> onToolChanged;
    // ResetForDocument's layer buttons and label miniature.
    std::function<void()> onResetForDocument;

private:
    void Refresh();
    void ChooseColour();

    CommandBarState state_;
    std::array<QToolButton*, 2> tools_{};
    QToolButton* colourButton_ = nullptr;
    QWidget* labelSheetPane_ = nullptr;
};

#pragma once
// The command bar: the tool column at the left of the main window. It owns
// one parameter record per tool, the soft brush, the line width and the
// raster and vector colours; it chooses the current record, brush and
// colour for a tool or a layer mode, from which the frame builds the
// engine command, and keeps every tool setting across runs in the stored
// block 103 of "DialogPos.DAT".
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/color_values.h"
#include "palettes/records/brush_data.h"
#include "palettes/records/colour_data.h"
#include "palettes/records/raster_records.h"
#include "palettes/records/vector_records.h"

class CArrangeWnd;
class CCmdOptionWnd;
class CCmdSelectWnd;
class CPaletteWnd;
class DialogPosStore;
namespace VQ::FStroke {
class AttributeSummary;
}

class CCommandBar : public QWidget {
public:
    // The column's width and the places of its panes.
    static constexpr int kWidth = 187;
    static constexpr int kToolPaneTop = 2;
    static constexpr int kToolPaneHeight = 27;
    static constexpr int kOptionTop = 32;
    static constexpr int kOptionHeight = 54;
    static constexpr int kPaletteTop = 89;
    static constexpr int kPaletteHeight = 69;
    static constexpr int kArrangeTop = 161;
    static constexpr int kArrangeHeight = 27;
    static constexpr int kLabelSheetTop = 191;
    static constexpr int kLabelSheetHeight = 220;
    // The stored block of the tool settings.
    static constexpr std::int32_t kBlobId = 103;
    // Records in the order of the stored blocks; the vector tools' nine
    // follow the eight raster ones.
    static constexpr int kRecordSlots = 17;
    static constexpr int kRasterRecords = 8;

    // Restores the settings from the store's block 103 when it has one.
    explicit CCommandBar(DialogPosStore* store = nullptr, QWidget* parent = nullptr);
    // Saves the settings into the store.
    ~CCommandBar() override;

    // The label-sheet pane (the sheet miniature, made by the frame) takes
    // its place at the foot of the column.
    void SetLabelSheetPane(QWidget* pane);
    QWidget* LabelSheetPane() const { return labelSheetPane_; }

    void SetMode(int mode);
    int Mode() const { return mode_; }
    void SetTool(int tool);
    int Tool() const { return tool_; }
    void ResetAll();
    // Background mode again (the document was replaced).
    void ResetForDocument();
    void SelectLabel(int index);
    void SetFrameLayerMode(int mode);

    DataCmdParaBase* CurrentRecord() const { return currentRecord_; }
    DataBrushParaBase* CurrentBrush() const { return currentBrush_; }
    DataColorParaBase* CurrentColour() const { return currentColour_; }
    DataColorParaBase& RasterColour() { return rasterColour_; }
    DataColorParaBase& VectorColour() { return vectorColour_; }
    DataBrushParaSoft& SoftBrush() { return softBrush_; }
    DataBrushParaLine& LineRecord() { return lineRecord_; }
    // The record of a tool id, or null.
    DataCmdParaBase* RecordOfTool(int tool) const;
    DataCmdParaBase* Record(int slot) const;
    CCmdSelectWnd* SelectPane() const { return selectPane_; }
    CArrangeWnd* ArrangePane() const { return arrangePane_; }
    CCmdOptionWnd* OptionPane() const { return optionPane_; }
    CPaletteWnd* PalettePane() const { return palette_; }

    // The current colour's drawing colour, shown in the palette; then the
    // tool is rebuilt.
    void SetDrawColour(const VQ::WRGBColor& colour);
    // The pen's eraser end: the eraser with the soft brush and the raster
    // colour becomes current until EndPenSwap.
    void BeginPenSwap();
    void EndPenSwap();
    bool PenSwapped() const { return swapped_; }

    // Block 103 as it would be saved now; empty when it cannot be made.
    std::vector<std::uint8_t> SaveBlob() const;
    // The idle refresh after an edit changed the selection's tool options:
    // the option pane takes the selection's text settings, the palette its
    // colour, opacity and line width or its text decorations.
    void IdleRefresh();
    // A new text's settings from the option pane; false for a null summary.
    bool ApplyTextAttributes(VQ::FStroke::AttributeSummary* summary);
    // Restores from block 103's bytes; stops at the first damage.
    void RestoreBlob(const std::uint8_t* data, std::int32_t length);
    void SaveSettings();

    // The tool changed: the frame makes its command current.
    std::function<void()> onToolChanged;
    // ResetForDocument's layer buttons and label miniature.
    std::function<void()> onResetForDocument;
    std::function<void(int index)> onSelectLabel;
    std::function<void(int mode)> onSetFrameLayerMode;

    // The column asks for the room of all its panes and its etched foot.
    QSize sizeHint() const override { return {kWidth, kLabelSheetTop + kLabelSheetHeight + 3}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildOptionPane();
    void Layout();
    void ToolChanged() {
        if (onToolChanged) onToolChanged();
    }

    DialogPosStore* store_;
    // The brush, line and colours outlive the records that point at them.
    DataBrushParaSoft softBrush_;
    DataBrushParaLine lineRecord_;
    DataColorParaBase rasterColour_;
    DataColorParaBase vectorColour_;
    DataCmdParaSelRect selRect_;
    DataCmdParaSelOval selOval_;
    DataCmdParaBrush brush_;
    DataCmdParaMagic magic_;
    DataCmdParaCrayon crayon_;
    DataCmdParaWaterColor waterColor_;
    DataCmdParaPaint paint_;
    DataCmdParaEraser eraser_;
    DataCmdParaPathEdit2 pathEdit_;
    DataCmdParaPathLine2 pathLine_;
    DataCmdParaPathRect2 pathRect_;
    DataCmdParaPathOval2 pathOval_;
    DataCmdParaPathFillRect2 pathFillRect_;
    DataCmdParaPathFillOval2 pathFillOval_;
    DataCmdParaPathFillStar2 pathFillStar_;
    DataCmdParaPathFan2 pathFan_;
    DataCmdParaTextPath2 textPath_;
    std::array<DataCmdParaBase*, kRecordSlots> registry_{};

    int mode_ = 1595;
    int tool_ = 0;
    DataCmdParaBase* currentRecord_ = nullptr;
    DataBrushParaBase* currentBrush_ = nullptr;
    DataColorParaBase* currentColour_ = nullptr;
    bool swapped_ = false;
    DataCmdParaBase* savedRecord_ = nullptr;
    DataBrushParaBase* savedBrush_ = nullptr;
    DataColorParaBase* savedColour_ = nullptr;
    bool saved_ = false;

    CCmdSelectWnd* selectPane_ = nullptr;
    CCmdOptionWnd* optionPane_ = nullptr;
    CPaletteWnd* palette_ = nullptr;
    CArrangeWnd* arrangePane_ = nullptr;
    QWidget* labelSheetPane_ = nullptr;
};

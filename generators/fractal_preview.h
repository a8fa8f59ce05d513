#pragma once
// The fractal dialog's state without its window: the program-wide settings
// and their rules (kind defaults, initial settings, parameter files), and the
// square preview rendered coarse to fine in timer ticks (blocks of 8, 4, 2
// and 1 pixels), with the escape counts kept per pixel so that a colouring
// change only recolours and a pan of a finished picture reuses the counts of
// the part that stays visible; zoom by clicks and pan by drags.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "generators/folder_pair.h"
#include "generators/fractal_renderer.h"
#include "generators/param_file.h"

namespace VQ {

// The one record the dialog edits; it keeps its values for the program's run.
FractalSettings& ProgramFractalSettings();

inline constexpr int kFractalKindCount = 7;
inline constexpr int kFractalColoringCount = 10;
// The constant takes part in kinds 4 and 6 only.
bool FractalConstantEnabled(int kind);
// The region (and for some kinds the constant or the iterations) of the kind.
void ApplyFractalKindDefaults(FractalSettings& settings);
// The general defaults, then the kind's; kind and preview size stay.
void ApplyFractalInitialSettings(FractalSettings& settings);

// The edits' texts: integers read as decimal (no digits give 0) and clamped;
// the constant as "%.9G" and read back as a decimal number (0 for no number).
std::int32_t FractalTextToInt(std::string_view text, std::int32_t low, std::int32_t high);
double FractalTextToDouble(std::string_view text);
std::string FormatFractalConstant(double value);

// Parameter files: "Env\" of the per-user folder (the program's when empty).
std::string FractalParamFolder(const FolderPair& folders);
// One section of the ten values under the description.
ParamFile MakeFractalParamFile(const FractalSettings& settings, const std::string& description);
// Takes the values of every section in turn (the last wins) when the file's
// description is exactly the given one; out-of-range values are clamped and
// a section that is not four integers and six doubles is skipped. False when
// nothing was taken.
bool TakeFractalParamFile(const ParamFile& file, const std::string& description, FractalSettings& settings);

class FractalPreview {
public:
    static constexpr int kTimerMs = 250;
    static constexpr int kTickBudgetMs = 175;
    static constexpr int kDragThreshold = 3;
    static constexpr int kProgressGap = 8, kProgressHeight = 8;

    explicit FractalPreview(FractalSettings& settings);

    // The rendering timer: the window starts and stops it on these calls.
    std::function<void()> startTimer, stopTimer;
    // A change the window should show.
    std::function<void()> repaint;

    FractalSettings& settings;
    FractalSettings lastRendered;
    FractalRenderer renderer;
    int labelWidth = 1, labelHeight = 1;

    // The preview's side in pixels; allocates the buffers and starts the
    // first rendering.
    void SetUp(int side);
    int Side() const { return side_; }

    // Loads the rendering state for the current block size and clears the
    // complete flag; the next row is the first.
    void PrepareRender();
    // A change of kind, iterations, constant or region: a new rendering
    // from block size 8 unless nothing differs from the last one.
    void Refresh();
    // A change of colouring: a finished picture is recoloured, an unfinished
    // pass restarts at its first row.
    void ColoringChanged();
    void Recolor();
    // One row of blocks; 0 when the pass has no row left.
    int RenderRow();
    // One timer tick: rows until the pass ends or timeUp() says so.
    void Tick(const std::function<bool()>& timeUp);
    // Runs ticks until the picture is complete (tests, and a grab).
    void RenderToEnd();
    void ClearPan();

    // Zoom by factor about a point of the image (pixels from its top-left).
    void Zoom(double factor, int px, int py);
    // The mouse, in pixels from the image's top-left; a press outside the
    // image does nothing.
    void Press(int x, int y, bool rightButton);
    void Move(int x, int y);
    void Release(bool shift);
    int MouseMode() const { return mouseMode_; }
    int DragDx() const { return currentX_ - pressX_; }
    int DragDy() const { return currentY_ - pressY_; }

    // Width of the progress bar in pixels (drawn only while incomplete).
    int ProgressWidth() const;
    // The label's part of the square picture, in the preview frame's
    // coordinates (the image starts 2 pixels in): the corners of the dotted
    // rectangle.
    struct FrameRect {
        int left, top, right, bottom;
    };
    FrameRect DocumentFrame() const;

    // 0xFFRRGGBB pixels, row by row from the top: the rendered picture, the
    // picture on the screen, and what a pan left on the screen.
    const std::vector<std::uint32_t>& Picture() const { return picture_; }
    const std::vector<std::uint32_t>& Shown() const { return shown_; }
    const std::vector<std::uint32_t>& Dragged() const { return dragged_; }
    const std::vector<std::int32_t>& Counts() const { return counts_; }
    int BlockSize() const { return blockSize_; }
    int CurrentRow() const { return currentRow_; }
    bool Complete() const { return complete_; }
    bool PanPending() const { return panPending_; }
    int PanDx() const { return panDx_; }
    int PanDy() const { return panDy_; }
    bool TimerRunning() const { return timerRunning_; }
    int ShiftX() const { return shiftX_; }
    int ShiftY() const { return shiftY_; }

private:
    void StartTimer();
    void StopTimer();
    void Repaint() {
        if (repaint) repaint();
    }
    void SyncColoring();
    bool SameRendering(bool coloringToo) const;
    void CopyRows(int first, int last);
    void FillShiftedCounts();

    int side_ = 0;
    int blockSize_ = 8;
    int currentRow_ = 0;
    bool complete_ = false;
    bool panPending_ = false;
    int shiftX_ = 0, shiftY_ = 0;
    int panDx_ = 0, panDy_ = 0;  // where the dragged picture stays while pan-pending
    int mouseMode_ = 0;
    bool pressRight_ = false;
    int pressX_ = 0, pressY_ = 0, currentX_ = 0, currentY_ = 0;
    bool timerRunning_ = false;
    std::vector<std::uint32_t> picture_, shown_, dragged_;
    std::vector<std::int32_t> counts_, shifted_;
};

}  // namespace VQ

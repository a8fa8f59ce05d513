#pragma once
// The widget-free half of the Insert menu's generated pictures: the shared
// enable rule of the raster commands, the target size each command hands its
// dialog, and the insertion of a rendered square picture as one floating
// layer of the current label (one undo step).

#include "engine/tools/pinsel.h"

namespace VQ {

class FractalRenderer;
class ToolGradation;

// Editing modes of the main frame.
enum LabelEditMode : int {
    EditModeBackground = 1590,
    EditModeFrame = 1591,
    EditModeFigure = 1592,
    EditModeText = 1593,
    EditModePrintPreview = 1594,
    EditModeStart = 1595,
};

// What the view's commands read of the frame and view.
struct LabelCommandState {
    Pinsel* engine = nullptr;         // the main painting environment
    Pinsel::Owner label = nullptr;    // the current label, null when the index is outside the list
    FBitmap* labelTree = nullptr;     // the current label's layer tree
    int editMode = EditModeBackground;
    bool wholeSheet = false;          // the view shows the whole sheet
};

// The filter and generated-picture commands: outside the whole-sheet
// display, with a visible target layer, in the background or frame mode.
bool RasterCommandEnabled(const LabelCommandState& state);

// The target layer's size, or the command's default without one (3D text
// 0 x 0, fractal 1 x 1, gradations 500 x 500).
struct PictureTargetSize {
    int width = 0;
    int height = 0;
};
PictureTargetSize GeneratedPictureTargetSize(const LabelCommandState& state, int defaultWidth, int defaultHeight);
inline constexpr PictureTargetSize kFractalDefaultTarget{1, 1};
inline constexpr PictureTargetSize kGradationDefaultTarget{500, 500};
inline constexpr PictureTargetSize kText3DDefaultTarget{0, 0};

// Drops picture (owned from here on, may be null) into the target layer as
// its floating child, clearing the selection first, as one undo step named
// for the floating set. False when nothing was inserted.
bool InsertFloatingPicture(const LabelCommandState& state, FBitmap* picture);

// Render and insert: the four- and two-colour gradation commands after their
// dialog's OK (the gradation carries the kind, stops and parameters the
// dialog set), and the fractal command.
bool InsertGradationPicture(const LabelCommandState& state, ToolGradation& gradation);
bool InsertFractalPicture(const LabelCommandState& state, FractalRenderer& renderer);

}  // namespace VQ

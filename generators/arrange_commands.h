#pragma once
// The Arrange menu and the object context menu of the label view without
// their windows: each command's enable rule, and each command as a function
// that re-checks its rule, builds its one edit action for the current label
// and runs it on the painting environment (one undo step). A dialog's
// answers come in as arguments; the frame's handlers only forward.

#include <cstdint>

#include "engine/core/geometry.h"
#include "generators/generated_pictures.h"

namespace VQ {

namespace FStroke {
class Attr;
}

// Arrangement codes of the vector layer's arrange action.
enum ArrangeCode : int {
    ArrangeAlignTop = 1,
    ArrangeAlignBottom = 2,
    ArrangeAlignLeft = 3,
    ArrangeAlignRight = 4,
    ArrangeAlignVerticalCentres = 5,
    ArrangeAlignHorizontalCentres = 6,
    ArrangeEqualVerticalGaps = 7,
    ArrangeEqualHorizontalGaps = 8,
    ArrangeEqualVerticalCentres = 9,
    ArrangeEqualHorizontalCentres = 10,
    ArrangeCentreOnRectangle = 11,
};

namespace ArrangeCommands {

// ---- geometry -----------------------------------------------------------------------------

// (0, 0) to (width, height) of the label's tree, valid; invalid without a tree.
TmpRect<float> LabelRectangle(FBitmap* labelTree);
// Millimetres of the in-label dialogs to pixels: truncated (mm x 7.086614).
int MarginPixels(double millimetres);
// The label rectangle inset by the margin on all four sides.
TmpRect<float> InsetLabelRectangle(FBitmap* labelTree, double marginMillimetres);

// Scale by ratio on the raster layers: the factors for a selection of
// oldWidth x oldHeight pixels brought to newWidth x newHeight (clamped to
// 1..15000). A factor whose product with the old size misses the new size
// is recomputed from the new size + 0.001. False when both factors are 1.
bool ScaleFactorsForPixels(int oldWidth, int oldHeight, int newWidth, int newHeight, float& sx, float& sy);
// On the vector layers: percentages clamped to 0.01..15000, times 0.01.
bool ScaleFactorsForPercent(double percentX, double percentY, float& sx, float& sy);
// Rotate by angle: degrees to radians as a float, negated when the
// direction flag is 0.
float RotationRadians(double degrees, int directionFlag);

// ---- enable rules (all false in the whole-sheet display) -------------------------------

bool IsVectorCommand(const LabelCommandState& state);
bool AlignObjectsEnabled(const LabelCommandState& state);       // 32799: two objects
bool DistributeObjectsEnabled(const LabelCommandState& state);  // 32800: three objects
bool InLabelEnabled(const LabelCommandState& state);            // 32904, 32905, 32919: one object
bool FitToLabelEnabled(const LabelCommandState& state);         // 32920
bool OrderEnabled(const LabelCommandState& state);              // 32801, 32802, 32879
bool UnlockEnabled(const LabelCommandState& state);             // 32888
bool ReverseAdvanceEnabled(const LabelCommandState& state, bool on);  // 32911, 32912
bool MeshTransformEnabled(const LabelCommandState& state);      // 32860
bool FlipEnabled(const LabelCommandState& state);               // 32806, 32807
bool RotateEnabled(const LabelCommandState& state);             // 32808-32812
bool ScaleEnabled(const LabelCommandState& state);              // 32813, 32815
bool SlantEnabled(const LabelCommandState& state);              // 32814

// 32910: its text, enabled and checked state depend on the mode.
struct KeepShapeItem {
    enum Text { KeepShapeOff, ResetPictureSize } text = KeepShapeOff;
    bool enabled = false;
    bool checked = false;
};
KeepShapeItem KeepShapeState(const LabelCommandState& state);

// ---- commands (each true when it ran an action) --------------------------------------------

// Codes 1-6 (align) or 7-10 (distribute) among the selected objects.
bool AlignObjects(const LabelCommandState& state, int code);
bool DistributeObjects(const LabelCommandState& state, int code);
// The same against the label rectangle inset by the margin.
bool AlignInLabel(const LabelCommandState& state, int code, double marginMillimetres);
bool DistributeInLabel(const LabelCommandState& state, int code, double marginMillimetres);
bool CentreOnLabel(const LabelCommandState& state);
bool FitToLabel(const LabelCommandState& state);
bool BringToFront(const LabelCommandState& state);
bool SendToBack(const LabelCommandState& state);
bool LockOn(const LabelCommandState& state);
bool LockOff(const LabelCommandState& state);
// Text mode: switches keep-shape off (or on, when none keeps it); figure
// mode: resets the picture's shape, two actions in one undo step.
bool KeepShape(const LabelCommandState& state);
bool ReverseAdvance(const LabelCommandState& state, bool on);
bool Flip(const LabelCommandState& state, bool horizontal);
// quarterTurns: 1 right, 2 half, 3 left.
bool Rotate90(const LabelCommandState& state, int quarterTurns);
bool RotateByAngle(const LabelCommandState& state, double degrees, int directionFlag);
// The interactive transforms (32811, 32813, 32814): the action stays with
// the engine and takes the mouse.
bool FreeRotate(const LabelCommandState& state);
bool InteractiveScale(const LabelCommandState& state, bool stretchCorrect);
bool Slant(const LabelCommandState& state);
// The smoothing flag is the negation of the "StretchCorrect" setting.
bool Scale(const LabelCommandState& state, float sx, float sy, bool stretchCorrect);
bool MeshTransform(const LabelCommandState& state, int pattern, float amount);

// ---- pictures along the edge of figures (32925, 32926) ------------------------------------

// The four placement values of the dialog, in the attribute's order.
struct BitmapFrameValues {
    std::int32_t turn = 1;
    float width = 30.0f;
    float height = 30.0f;
    float gap = 20.0f;
};
// The values common to the selected units' attributes; false when none carries one.
bool GetBitmapFrameValues(const LabelCommandState& state, BitmapFrameValues& out);
bool BitmapFrameSetEnabled(const LabelCommandState& state);
bool BitmapFrameClearEnabled(const LabelCommandState& state);
// OK without a new picture: the values go into the attributes directly,
// one undo step. False when there is no attribute any more.
bool SetBitmapFrameValues(const LabelCommandState& state, const BitmapFrameValues& values);
// OK with a new picture (stays the caller's; the attribute keeps a copy).
bool SetBitmapFrame(const LabelCommandState& state, FBitmap* picture, const BitmapFrameValues& values);
// Replaces the attribute by a colour attribute the palette filled (stays the caller's).
bool ClearBitmapFrame(const LabelCommandState& state, const FStroke::Attr* colour);

}  // namespace ArrangeCommands
}  // namespace VQ

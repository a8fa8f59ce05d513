/*
 * Runs the Arrange and object-menu commands of the label view on the painting environment held in
 * a LabelCommandState. Each command first re-runs its enable rule, then builds one edit action for
 * state.label and passes it to engine->RunAid. Actions on vector units are first wrapped in the
 * matching AidPath* type by RunPath, while the raster transforms (flip, rotate, scale, slant) go
 * to the engine as they are. The shared guard Usable rejects the whole-sheet display and a missing
 * engine, and VectorUsable also needs the engine's path command. The bitmap-frame functions read
 * and write the frame attribute that the drafter's vector layer reports for its selection.
 */
#include "generators/arrange_commands.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/msvc_runtime.h"
#include "engine/tools/aid_path.h"
#include "engine/tools/drafter.h"
#include "engine/tools/edit_actions.h"
#include "engine/tools/edit_handles.h"
#include "engine/tools/edit_modify.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"

namespace VQ::ArrangeCommands {

namespace {

// Null without an engine. AnySelected and MergedFrame test for that, and the other callers reach
// it only after Usable has confirmed an engine.
FStroke::Drafter* DrafterOf(const LabelCommandState& state) { return state.engine ? state.engine->drafter : nullptr; }

bool Usable(const LabelCommandState& state) { return !state.wholeSheet && state.engine; }

bool VectorUsable(const LabelCommandState& state) { return Usable(state) && state.engine->IsPathCommand(); }

template <class Wrapper>
void RunPath(const LabelCommandState& state, FStroke::Aid* vectorAction) {
    // The vector action goes inside the wrapper, and the wrapper is what the engine runs. The
    // second RunAid argument is 0 in every call in this file.
    state.engine->RunAid(new Wrapper(state.label, vectorAction), 0);
}

// Returns true unconditionally, because callers check the code and the enable rule before calling,
// so reaching here means an action ran.
bool RunArrange(const LabelCommandState& state, const TmpRect<float>& reference, int code) {
    RunPath<AidPathArrange>(state, new FStroke::AidUnitArrange(state.label, reference, code));
    return true;
}

// Align codes are 1 to 6 and distribute codes 7 to 10. Code 11 (centre) belongs to neither range,
// so only CentreOnLabel issues it.
bool IsAlignCode(int code) { return code >= ArrangeAlignTop && code <= ArrangeAlignHorizontalCentres; }
bool IsDistributeCode(int code) { return code >= ArrangeEqualVerticalGaps && code <= ArrangeEqualHorizontalCentres; }

bool AnySelected(const LabelCommandState& state) {
    FStroke::Drafter* drafter = DrafterOf(state);
    if (!drafter || !drafter->layer) return false;
    // The selection lists are rebuilt first so that the counts reflect the current selection.
    // Either a selected unit or a selected point is enough.
    drafter->layer->RebuildSelectionLists();
    return drafter->layer->ActiveUnits().Count() > 0 || drafter->layer->ActivePointUnits().Count() > 0;
}

bool CanCrct(const LabelCommandState& state, bool value) { return FStroke::CanCrctOff(DrafterOf(state), value); }

void RunCrct(const LabelCommandState& state, bool value) {
    FStroke::Aid* action = new FStroke::AidUnitCrct(state.label, value);
    // The same unit action runs under a different path wrapper for switching on and for switching
    // off.
    if (value) RunPath<AidPathCrct>(state, action);
    else RunPath<AidPathCrctOff>(state, action);
}

}  // namespace

TmpRect<float> LabelRectangle(FBitmap* labelTree) {
    if (!labelTree) return {};
    return {0.0f, 0.0f, static_cast<float>(labelTree->width), static_cast<float>(labelTree->height)};
}

// Example: 5 mm gives 35.43, which is truncated to 35 pixels.
int MarginPixels(double millimetres) { return TruncToInt(millimetres * 7.086614); }

TmpRect<float> InsetLabelRectangle(FBitmap* labelTree, double marginMillimetres) {
    if (!labelTree) return {};
    // For the 200 x 100 label of the tests, 5 mm gives {35, 35, 165, 65}. The rectangle holds
    // corner coordinates, not a width and height.
    const int m = MarginPixels(marginMillimetres);
    return {static_cast<float>(m), static_cast<float>(m), static_cast<float>(labelTree->width - m),
            static_cast<float>(labelTree->height - m)};
}

bool ScaleFactorsForPixels(int oldWidth, int oldHeight, int newWidth, int newHeight, float& sx, float& sy) {
    // The old size is rejected before any division, and sx and sy are then left untouched.
    if (oldWidth < 1 || oldHeight < 1) return false;
    auto factor = [](int before, int after) {
        // The new size is clamped before dividing. A negative size becomes 1, and 99999 over an
        // old 10 becomes 15000 / 10 = 1500.
        after = std::clamp(after, 1, 15000);
        float f = static_cast<float>(after) / static_cast<float>(before);
        // The product is taken wider than a float, as the factor is used.
        if (static_cast<double>(before) * f != static_cast<double>(after))
            f = static_cast<float>((after + 0.001) / before);
        return f;
    };
    sx = factor(oldWidth, newWidth);
    sy = factor(oldHeight, newHeight);
    // The factors are written even when false is returned; false only tells the caller there is
    // nothing to scale.
    return !(sx == 1.0f && sy == 1.0f);
}

bool ScaleFactorsForPercent(double percentX, double percentY, float& sx, float& sy) {
    // Example: 0 % clamps to 0.01 and gives 0.0001, and 20000 % clamps to 15000 and gives 150.
    sx = static_cast<float>(std::clamp(percentX, 0.01, 15000.0)) * 0.01f;
    sy = static_cast<float>(std::clamp(percentY, 0.01, 15000.0)) * 0.01f;
    return !(sx == 1.0f && sy == 1.0f);
}

float RotationRadians(double degrees, int directionFlag) {
    const float a = static_cast<float>(degrees * 0.01745328888888889);
    // Only flag 0 negates; every other flag value keeps the sign.
    return directionFlag == 0 ? -a : a;
}

bool IsVectorCommand(const LabelCommandState& state) { return state.engine && state.engine->IsPathCommand(); }

bool AlignObjectsEnabled(const LabelCommandState& state) {
    // ArrangeAlignTop stands for all six align codes in this probe. The false flag asks about
    // objects among themselves, which needs two objects in the tests. InLabelEnabled passes true,
    // and one object is then enough.
    return VectorUsable(state) && FStroke::CanArrangeUnits(DrafterOf(state), ArrangeAlignTop, false);
}

bool DistributeObjectsEnabled(const LabelCommandState& state) {
    // ArrangeEqualVerticalGaps stands for all four distribute codes. In the tests this rule needs
    // three separate objects, and two units joined in one path count once.
    return VectorUsable(state) && FStroke::CanArrangeUnits(DrafterOf(state), ArrangeEqualVerticalGaps, false);
}

bool InLabelEnabled(const LabelCommandState& state) {
    return VectorUsable(state) && FStroke::CanArrangeUnits(DrafterOf(state), ArrangeAlignTop, true);
}

bool FitToLabelEnabled(const LabelCommandState& state) {
    // The mode is checked first, so outside the figure and text modes the drafter is never asked.
    if (state.editMode != EditModeFigure && state.editMode != EditModeText) return false;
    return VectorUsable(state) && FStroke::CanFitToLabel(DrafterOf(state), false, true, true);
}

// Any selected unit or point is enough. LockOn shares this rule, while LockOff asks the drafter
// whether anything can be unlocked.
bool OrderEnabled(const LabelCommandState& state) { return VectorUsable(state) && AnySelected(state); }

bool UnlockEnabled(const LabelCommandState& state) {
    return VectorUsable(state) && FStroke::CanUnlock(DrafterOf(state));
}

bool ReverseAdvanceEnabled(const LabelCommandState& state, bool on) {
    // Switching on maps to 2 and switching off to 0, the same values ReverseAdvance passes to its
    // action.
    return VectorUsable(state) && FStroke::CanSetMeshSourceDirection(DrafterOf(state), on ? 2 : 0, true);
}

bool MeshTransformEnabled(const LabelCommandState& state) {
    return VectorUsable(state) && FStroke::CanChangeMeshPattern(DrafterOf(state));
}

bool FlipEnabled(const LabelCommandState& state) {
    // The raster-side rules use only Usable, so unlike the vector rules they hold without a path
    // command, for example in the background mode.
    return Usable(state) && EditChecks::ArrangeFlipAllowed(state.engine);
}
bool RotateEnabled(const LabelCommandState& state) {
    return Usable(state) && EditChecks::ArrangeRotateAllowed(state.engine);
}
bool ScaleEnabled(const LabelCommandState& state) {
    return Usable(state) && EditChecks::ArrangeScaleAllowed(state.engine);
}
bool SlantEnabled(const LabelCommandState& state) {
    return Usable(state) && EditChecks::ArrangeSlantAllowed(state.engine);
}

KeepShapeItem KeepShapeState(const LabelCommandState& state) {
    KeepShapeItem item;
    // In text mode the item is enabled and unchecked if keep-shape can be switched off. Otherwise
    // it is enabled and checked if keep-shape can be switched on, and disabled if neither is
    // possible. The text stays KeepShapeOff.
    if (state.editMode == EditModeText) {
        if (!Usable(state)) return item;
        if (CanCrct(state, false)) {
            item.enabled = true;
        } else if (CanCrct(state, true)) {
            item.enabled = true;
            item.checked = true;
        }
    } else if (state.editMode == EditModeFigure) {
        // A mode other than text and figure gets the default item: KeepShapeOff, disabled and
        // unchecked.
        item.text = KeepShapeItem::ResetPictureSize;
        item.enabled = Usable(state) && CanCrct(state, true);
    }
    return item;
}

bool AlignObjects(const LabelCommandState& state, int code) {
    if (!IsAlignCode(code) || !AlignObjectsEnabled(state)) return false;
    // The among-objects commands pass an empty reference rectangle, while the in-label commands
    // pass the inset label rectangle.
    return RunArrange(state, TmpRect<float>{}, code);
}

bool DistributeObjects(const LabelCommandState& state, int code) {
    if (!IsDistributeCode(code) || !DistributeObjectsEnabled(state)) return false;
    return RunArrange(state, TmpRect<float>{}, code);
}

bool AlignInLabel(const LabelCommandState& state, int code, double marginMillimetres) {
    // The code range is checked before the label tree and the rule, so an invalid code fails
    // without asking the drafter.
    if (!IsAlignCode(code) || !state.labelTree || !InLabelEnabled(state)) return false;
    return RunArrange(state, InsetLabelRectangle(state.labelTree, marginMillimetres), code);
}

bool DistributeInLabel(const LabelCommandState& state, int code, double marginMillimetres) {
    if (!IsDistributeCode(code) || !state.labelTree || !InLabelEnabled(state)) return false;
    return RunArrange(state, InsetLabelRectangle(state.labelTree, marginMillimetres), code);
}

bool CentreOnLabel(const LabelCommandState& state) {
    if (!state.labelTree || !InLabelEnabled(state)) return false;
    // Centring uses the full label rectangle, not an inset one. On the 200-wide test label, the
    // selection's horizontal middle ends at 100.
    return RunArrange(state, LabelRectangle(state.labelTree), ArrangeCentreOnRectangle);
}

bool FitToLabel(const LabelCommandState& state) {
    if (!state.labelTree || !FitToLabelEnabled(state)) return false;
    RunPath<AidPathModifyFit>(state,
                              new FStroke::AidModifyFit(state.label, LabelRectangle(state.labelTree), false, false));
    return true;
}

bool BringToFront(const LabelCommandState& state) {
    if (!OrderEnabled(state)) return false;
    RunPath<AidPathBringFrontBehind>(state, new FStroke::AidEditBringFrontBehind(state.label, false, false));
    return true;
}

bool SendToBack(const LabelCommandState& state) {
    if (!OrderEnabled(state)) return false;
    // The second flag picks the direction, false for front and true for back.
    RunPath<AidPathBringFrontBehind>(state, new FStroke::AidEditBringFrontBehind(state.label, true, false));
    return true;
}

bool LockOn(const LabelCommandState& state) {
    if (!OrderEnabled(state)) return false;
    RunPath<AidPathLock>(state, new FStroke::AidUnitLock(state.label));
    return true;
}

bool LockOff(const LabelCommandState& state) {
    if (!UnlockEnabled(state)) return false;
    RunPath<AidPathUnlock>(state, new FStroke::AidUnitUnlock(state.label));
    return true;
}

bool KeepShape(const LabelCommandState& state) {
    // Text mode tries switching off before switching on, in the same order as KeepShapeState, so
    // the action matches the item's checked state.
    if (!Usable(state)) return false;
    if (state.editMode == EditModeText) {
        if (CanCrct(state, false)) RunCrct(state, false);
        else if (CanCrct(state, true)) RunCrct(state, true);
        else return false;
        return true;
    }
    // The switch-on must be possible before the undo group opens, so a refused command leaves no
    // empty group.
    if (state.editMode != EditModeFigure || !CanCrct(state, true)) return false;
    // Both actions nest in one vector undo group: one step for the user.
    FStroke::Drafter::UndoScope group(*DrafterOf(state), state.label);
    if (CanCrct(state, true)) RunCrct(state, true);
    // This check runs after the first action, so it sees the state that action left.
    if (CanCrct(state, false)) RunCrct(state, false);
    return true;
}

bool ReverseAdvance(const LabelCommandState& state, bool on) {
    if (!ReverseAdvanceEnabled(state, on)) return false;
    RunPath<AidPathUnitMeshSrcDir>(state, new FStroke::AidUnitMeshSrcDir(state.label, on ? 2 : 0, true));
    return true;
}

bool Flip(const LabelCommandState& state, bool horizontal) {
    if (!FlipEnabled(state)) return false;
    // A true horizontal flag flips along x only, and false flips along y only, so the two flags
    // are never both set.
    state.engine->RunAid(new AidModifyRev(state.label, horizontal, !horizontal), 0);
    return true;
}

bool Rotate90(const LabelCommandState& state, int quarterTurns) {
    // Only 1, 2 and 3 are valid; 0, 4 and negative values run nothing.
    if (quarterTurns < 1 || quarterTurns > 3 || !RotateEnabled(state)) return false;
    state.engine->RunAid(new AidModifyRot90(state.label, quarterTurns), 0);
    return true;
}

bool RotateByAngle(const LabelCommandState& state, double degrees, int directionFlag) {
    // Only Usable is checked here, not RotateEnabled.
    if (!Usable(state)) return false;
    state.engine->RunAid(new AidModifyRot(state.label, RotationRadians(degrees, directionFlag)), 0);
    return true;
}

bool FreeRotate(const LabelCommandState& state) {
    if (!RotateEnabled(state)) return false;
    state.engine->RunAid(new AidRotate(state.label), 0);
    return true;
}

bool InteractiveScale(const LabelCommandState& state, bool stretchCorrect) {
    if (!ScaleEnabled(state)) return false;
    // A true stretchCorrect passes 0 and false passes 1, the same mapping Scale uses.
    state.engine->RunAid(new AidResize(state.label, stretchCorrect ? 0 : 1), 0);
    return true;
}

bool Slant(const LabelCommandState& state) {
    if (!SlantEnabled(state)) return false;
    state.engine->RunAid(new AidSlant(state.label), 0);
    return true;
}

bool Scale(const LabelCommandState& state, float sx, float sy, bool stretchCorrect) {
    // Factors of exactly 1 and 1 mean no change, so no action and no undo step is made.
    if (!Usable(state) || (sx == 1.0f && sy == 1.0f)) return false;
    state.engine->RunAid(new AidModifyScale(state.label, sx, sy, stretchCorrect ? 0 : 1), 0);
    return true;
}

bool MeshTransform(const LabelCommandState& state, int pattern, float amount) {
    if (!MeshTransformEnabled(state)) return false;
    RunPath<AidPathActiveUnitMeshPtn>(state, new FStroke::AidChgActiveUnitMeshPtn(state.label, pattern, amount, true));
    return true;
}

namespace {

bool FigureTargetShown(const LabelCommandState& state) {
    // Both the target and its visibility are needed. Every bitmap-frame function uses this guard
    // except GetBitmapFrameValues and ClearBitmapFrame.
    return Usable(state) && state.editMode == EditModeFigure && state.engine->target && state.engine->target->visible;
}

std::unique_ptr<FStroke::AttrBitmapFrame> MergedFrame(const LabelCommandState& state) {
    FStroke::Drafter* drafter = DrafterOf(state);
    if (!drafter || !drafter->layer) return nullptr;
    // The result is held in a unique_ptr, so each call's frame object is deleted when the caller
    // drops it. The result is null when the layer reports no frame.
    return std::unique_ptr<FStroke::AttrBitmapFrame>(drafter->layer->GetFrameInfo());
}

}  // namespace

bool GetBitmapFrameValues(const LabelCommandState& state, BitmapFrameValues& out) {
    const std::unique_ptr<FStroke::AttrBitmapFrame> frame = MergedFrame(state);
    if (!frame) return false;
    out = {frame->turn, frame->pictureWidth, frame->pictureHeight, frame->gap};
    return true;
}

bool BitmapFrameSetEnabled(const LabelCommandState& state) {
    if (!FigureTargetShown(state)) return false;
    // An existing frame on the selection enables the command at once. Otherwise the drafter is
    // asked whether a new frame could be set.
    if (MergedFrame(state)) return true;
    return IsVectorCommand(state) && FStroke::CanSetBitmapFrame(DrafterOf(state), nullptr, {});
}

bool BitmapFrameClearEnabled(const LabelCommandState& state) {
    return FigureTargetShown(state) && MergedFrame(state) && IsVectorCommand(state) &&
           FStroke::CanClearBitmapFrame(DrafterOf(state), nullptr);
}

bool SetBitmapFrameValues(const LabelCommandState& state, const BitmapFrameValues& values) {
    if (!FigureTargetShown(state)) return false;
    std::unique_ptr<FStroke::AttrBitmapFrame> frame = MergedFrame(state);
    if (!frame) return false;
    frame->turn = values.turn;
    frame->pictureWidth = values.width;
    frame->pictureHeight = values.height;
    frame->gap = values.gap;
    // All four mask bits are set, so each of the four values just written is marked as changed for
    // SetFrameInfo.
    frame->changeMask |= FStroke::AttrBitmapFrame::MaskTurn | FStroke::AttrBitmapFrame::MaskWidth |
                         FStroke::AttrBitmapFrame::MaskHeight | FStroke::AttrBitmapFrame::MaskGap;
    FStroke::Drafter* drafter = DrafterOf(state);
    FStroke::Drafter::UndoScope group(*drafter, state.label);
    // SetFrameInfo may return no undo record, and only a returned one is added. It is added inside
    // the group opened above, so the change is one undo step.
    if (FStroke::UndoAry* undo = drafter->layer->SetFrameInfo(frame.get(), true)) drafter->AddUndo(undo);
    return true;
}

bool SetBitmapFrame(const LabelCommandState& state, FBitmap* picture, const BitmapFrameValues& values) {
    if (!FigureTargetShown(state) || !picture) return false;
    // The dialog's four values fill slots 0, 1, 2 and 4 of the action's seven settings. Slot 3 is
    // fixed at 30, and slots 5 and 6 are fixed at 0.
    const float settings[7] = {static_cast<float>(values.turn), values.width, values.height, 30.0f, values.gap,
                               0.0f, 0.0f};
    RunPath<AidPathSetBitmapFrame>(
        state, new FStroke::AidSetBitmapFrame(state.label, nullptr, picture, settings, false, nullptr, 0));
    return true;
}

bool ClearBitmapFrame(const LabelCommandState& state, const FStroke::Attr* colour) {
    // Only Usable and a non-null colour are checked. The action is told to replace the attribute
    // of the bitmap-frame kind with the colour.
    if (!Usable(state) || !colour) return false;
    RunPath<AidPathReplaceAttr>(
        state, new FStroke::AidReplaceAttr(state.label, nullptr, colour, FStroke::KindAttrBitmapFrame, false));
    return true;
}

}  // namespace VQ::ArrangeCommands

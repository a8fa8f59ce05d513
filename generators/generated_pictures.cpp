/*
 * Implements the enable rule, the target size and the insertion of generated pictures against the
 * painting environment's target layer. Both render-and-insert helpers render first and then pass
 * the picture to InsertFloatingPicture, which owns it from then on.
 */
#include "generators/generated_pictures.h"

#include <memory>

#include "engine/tools/edit_modify.h"
#include "generators/fractal_renderer.h"
#include "generators/square_picture.h"

namespace VQ {

bool RasterCommandEnabled(const LabelCommandState& state) {
    // The null checks come first so that the target is read only once it is known to exist.
    if (state.wholeSheet || !state.engine || !state.engine->target) return false;
    if (state.editMode != EditModeBackground && state.editMode != EditModeFrame) return false;
    return state.engine->target->visible;
}

PictureTargetSize GeneratedPictureTargetSize(const LabelCommandState& state, int defaultWidth, int defaultHeight) {
    if (!state.engine || !state.engine->target) return {defaultWidth, defaultHeight};
    return {state.engine->target->width, state.engine->target->height};
}

bool InsertFloatingPicture(const LabelCommandState& state, FBitmap* picture) {
    // The picture is taken into a unique_ptr first, so it is deleted on every early false return;
    // release then hands it to the floating-set step.
    std::unique_ptr<FBitmap> owned(picture);
    if (!owned || !state.engine || !state.engine->target) return false;
    state.engine->RunAid(new AidSetFloat(state.label, state.engine->target, owned.release()), 0);
    return true;
}

bool InsertGradationPicture(const LabelCommandState& state, ToolGradation& gradation) {
    const PictureTargetSize size = GeneratedPictureTargetSize(state, kGradationDefaultTarget.width,
                                                              kGradationDefaultTarget.height);
    // Without a target layer the gradation is still rendered at 500 x 500, but the insertion then
    // returns false and deletes it.
    return InsertFloatingPicture(state, RenderGradationPicture(gradation, size.width, size.height, state.engine));
}

bool InsertFractalPicture(const LabelCommandState& state, FractalRenderer& renderer) {
    renderer.SetPainting(state.engine);
    return InsertFloatingPicture(state, renderer.RenderOutput());
}

}  // namespace VQ

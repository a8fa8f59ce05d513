#pragma once
// Operations that change a whole label at once: a turn by quarter turns, a
// flip, a scaling and a new canvas. They act on the layer given (normally the
// root): every layer of the tree that takes part, the root's vector layers
// and the raster layers' vector models change with the same geometry.
//
// With makeUndo each returns one undo step (the caller's) that undoes and
// redoes all of it; otherwise null. An engine error during the layer walk,
// the user's cancel included, undoes what was done, and the call returns
// null without passing the error on; an error while the root's vector layers
// are transformed passes on.

#include <memory>

#include "engine/core/err.h"
#include "engine/core/geometry.h"
#include "engine/layers/undo/undo_records.h"

namespace VQ {

class Progress;

// Turns clockwise by quarterTurns (only its value mod 4 reaches the raster
// layers; the vector layers turn by the full angle).
FBitmap::UndoAry* RotateDocument(FBitmap* layer, int quarterTurns, bool includeChildren, bool includeCompanions,
                                 bool makeUndo, Progress* progress);

FBitmap::UndoAry* FlipDocument(FBitmap* layer, bool vertical, bool horizontal, bool includeChildren,
                               bool includeCompanions, bool makeUndo, Progress* progress);

// Sizes and offsets scale by (scaleX, scaleY), truncated; pixel layers are
// resampled with FBitmap::Resize of the given type. The two options pass on
// to the vector transform.
FBitmap::UndoAry* ScaleDocument(FBitmap* layer, float scaleX, float scaleY, bool includeChildren,
                                bool includeCompanions, bool makeUndo, Progress* progress, int resampleType,
                                int vectorOptionA, int vectorOptionB);

// ScaleDocument of a whole tree, children and companions, the linear
// resample, for a copy the caller throws away when this fails: no undo is
// made. True when done; false on an engine error (the copy half-scaled).
bool ScaleDocumentCopy(FBitmap* layer, float scaleX, float scaleY);

// Every layer takes the new size with its content moved by `shift`; active
// children only move.
FBitmap::UndoAry* ChangeCanvas(FBitmap* layer, int newWidth, int newHeight, TmpPoint<int> shift,
                               bool includeChildren, bool includeCompanions, bool makeUndo, Progress* progress);

// Runs one of the operations above, called with makeUndo set, for a caller
// that keeps no undo: true when it was done; false when it failed part-way
// (the user's cancel, memory), and then the layers are as they were.
template <class Operation>
bool CompleteDocumentOperation(Operation operation) {
    try {
        std::unique_ptr<FBitmap::UndoAry> step(operation());
        return step != nullptr;
    } catch (const Err&) {
        return false;
    }
}

// Copies source's pixels (and, when both have one, its mask) into
// destination with source's origin at `at`, tile by tile, blending the
// source's edge tiles in by its bounds.
void CopyIntoCanvas(FBitmap* source, FBitmap* destination, TmpPoint<int> at);

}  // namespace VQ

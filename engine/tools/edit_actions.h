#pragma once
// The Edit menu's actions: cut, copy, paste, clear and duplicate around the
// engine's clipboard operations; select all, deselect and invert on a
// selection mask of the document root (or on the selected vector units under
// a vector command); and the checks that tell the menus, the tool bar and
// the engine's drags whether each Edit and Arrange command can run now.

#include <cstdint>

#include "engine/core/vq_global.h"
#include "engine/tools/pinsel.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ {

// ---- the edit family --------------------------------------------------------------------

class AidEdit : public Pinsel::Aid {
public:
    using Aid::Aid;
    // Runs the operation and is done.
    void Start(Pinsel* engine) override;
    virtual void DoEdit(Pinsel*) {}
};

class AidEditCut : public AidEdit {
public:
    AidEditCut(Owner owner, WindowHandle window) : AidEdit(owner), window(window) {}
    void DoEdit(Pinsel* engine) override;
    const char* UndoName() override;
    WindowHandle window;  // the main window; pointer-wide
};

class AidEditCopy : public AidEdit {
public:
    AidEditCopy(Owner owner, WindowHandle window) : AidEdit(owner), window(window) {}
    void DoEdit(Pinsel* engine) override;
    const char* UndoName() override;
    WindowHandle window;
};

class AidEditClear : public AidEdit {
public:
    using AidEdit::AidEdit;
    void DoEdit(Pinsel* engine) override;
    const char* UndoName() override;
};

class AidEditDup : public AidEdit {
public:
    using AidEdit::AidEdit;
    void DoEdit(Pinsel* engine) override;
    const char* UndoName() override;
};

class AidEditPaste : public AidEdit {
public:
    // area null: none given. The picture (null: the clipboard) stays the caller's.
    AidEditPaste(Owner owner, const TmpPoint<float>& centre, bool pasteInto, const TmpRect<float>* area,
                 WindowHandle window, FBitmap* picture = nullptr);
    void DoEdit(Pinsel* engine) override;
    const char* UndoName() override;

    TmpPoint<float> centre;
    std::uint8_t centreGiven = 1;
    std::uint8_t pasteInto = 0;
    TmpRect<float> area;
    std::uint8_t areaGiven = 0;
    FBitmap* picture = nullptr;
    WindowHandle window;
};

// ---- the selection family ---------------------------------------------------------------

class AidSelection : public Pinsel::Aid {
public:
    AidSelection(Owner owner, int maskIndex = 0, bool invert = false)
        : Aid(owner), maskIndex(maskIndex), invert(invert ? 1 : 0) {}
    void Start(Pinsel* engine) override { StartSelection(engine); }
    virtual void DoSelection(Pinsel*) {}

    // Opens a group, captures the undo state, runs DoSelection, checks the
    // result and closes the group; done in every case.
    void StartSelection(Pinsel* engine);
    // A group recording what the selection operation is about to change:
    // the mask brought back to offset (0, 0) with normalise, the creation of
    // a missing mask, and floating layers merged into the selection.
    FBitmap::UndoAry* CaptureSelectionUndo(Pinsel* engine, bool normalise);
    // An empty mask after the operation: the open group is undone and
    // dropped, and the message shown. True when the result stands.
    bool CheckSelection(Pinsel* engine);
    // Exchanges a mask's content with another layer, redrawing what the mask
    // covers before and after.
    static void SwapMaskContent(FBitmap* mask, FBitmap* other);

    std::int32_t maskIndex = 0;
    std::uint8_t invert = 0;
};

class AidSelectionRev : public AidSelection {
public:
    using AidSelection::AidSelection;
    void DoSelection(Pinsel* engine) override;
    const char* UndoName() override;
};

class AidSelectionOff : public AidSelection {
public:
    using AidSelection::AidSelection;
    void DoSelection(Pinsel* engine) override;
    const char* UndoName() override;
};

class AidEditOff : public AidSelectionOff {
public:
    using AidSelectionOff::AidSelectionOff;
    // Under a vector command: every vector unit is deselected.
    void Start(Pinsel* engine) override;
    const char* UndoName() override;
};

class AidSelectionModify : public AidSelection {
public:
    using AidSelection::AidSelection;
};

class AidSelectionAll : public AidSelectionModify {
public:
    using AidSelectionModify::AidSelectionModify;
};

class AidEditAll : public AidSelectionAll {
public:
    using AidSelectionAll::AidSelectionAll;
    // Under a vector command: every vector unit is selected.
    void Start(Pinsel* engine) override;
    void DoSelection(Pinsel* engine) override;
    const char* UndoName() override;
    // A new layer like the mask, full everywhere; the caller owns it.
    virtual FBitmap* MakeFullMask(Pinsel* engine, FBitmap* mask);
};

namespace FStroke {

// Select none and select all of the vector layer, recorded as vector undo.
class AidEditSelectOff : public Aid {
public:
    using Aid::Aid;
    void Apply(Drafter* context) override;
};

class AidEditSelectAll : public Aid {
public:
    using Aid::Aid;
    void Apply(Drafter* context) override;
};

}  // namespace FStroke

// ---- enable checks ----------------------------------------------------------------------

namespace EditChecks {

bool RasterEditAllowed(Pinsel* engine);
bool MoveDragAllowed(Pinsel* engine);
bool SelectionInvertAllowed(Pinsel* engine);
bool TransformAllowed(Pinsel* engine);
bool ArrangeRotateAllowed(Pinsel* engine);
bool ArrangeFlipAllowed(Pinsel* engine);
bool ArrangeScaleAllowed(Pinsel* engine);
bool ArrangeSlantAllowed(Pinsel* engine);
bool EditCutCopyBase(Pinsel* engine);
bool EditClearAllowed(Pinsel* engine);
bool EditCutAllowed(Pinsel* engine);
bool EditCopyAllowed(Pinsel* engine);
bool EditPasteAllowed(Pinsel* engine, bool needsTarget);
bool EditDuplicateAllowed(Pinsel* engine);
bool EditDeselectAllowed(Pinsel* engine);
bool EditSelectAllAllowed(Pinsel* engine);
bool DeselectAllowedRaster(Pinsel* engine);
bool SelectAllAllowedRaster(Pinsel* engine);

}  // namespace EditChecks

// Installs the engine's drag and nudge makers (edit_moves.h), the vector
// nudge among them, and their enable checks (engine/tools/aid_makers.h); the
// application calls it at start-up.
void InstallEditActionMakers();

}  // namespace VQ

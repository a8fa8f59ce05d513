#pragma once
// The bases of every object the tool engine drives: the receiver of the
// eleven input events, the named object with a raw parameter block and a
// Begin/End bracket, and the family bases that the engine itself calls into
// (edit actions, commands, compositions). The document root holds running
// edit actions as RootAid (engine/layers/tree/root_aid.h).

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/core/vq_string.h"
#include "engine/layers/tree/root_aid.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/pinsel.h"

namespace VQ {

// Receiver of the engine's input events; every event is ignored by default.
// Points are in the target layer's pixels, already snapped; the pressure is
// 16-bit (65535 full, also for a mouse); guideHit is -1 for none. The result
// says whether the event was handled.
class Pinsel::Evt {
public:
    using Owner = Pinsel::Owner;
    using Point = TmpPoint<float>;

    virtual ~Evt() = default;

    virtual bool OnButtonDown(Owner, Pinsel*, const Point&, int /*pressure*/, bool /*eraser*/, int /*guideHit*/) {
        return false;
    }
    virtual bool OnButtonUp(Owner, Pinsel*, const Point&, int, bool, int) { return false; }
    virtual bool OnButtonDblClk(Owner, Pinsel*, const Point&, int, bool, int) { return false; }
    virtual bool OnRightButtonDown(Owner, Pinsel*, const Point&, int, bool, int) { return false; }
    virtual bool OnRightButtonUp(Owner, Pinsel*, const Point&, int, bool, int) { return false; }
    virtual bool OnRightButtonDblClk(Owner, Pinsel*, const Point&, int, bool, int) { return false; }
    virtual bool OnMove(Owner, Pinsel*, const Point&, int, bool, int) { return false; }
    virtual bool OnKeyDown(Owner, Pinsel*, int /*key*/, int /*repeat*/) { return false; }
    virtual bool OnKeyUp(Owner, Pinsel*, int /*key*/, int /*repeat*/) { return false; }
    virtual bool OnIdle(Owner, Pinsel*) { return false; }
    virtual bool OnTimer(Owner, Pinsel*) { return false; }
};

// A named tool object. Its parameter block is a fixed-size raw record of
// its settings, stored byte for byte with no header of its own, so its
// layout is a stored format.
class Pinsel::Obj : public Pinsel::Evt, public String {
public:
    // The block and its size; none by default.
    virtual void* GetParamBlock(std::int32_t& size) {
        size = 0;
        return nullptr;
    }
    virtual void OnParamsLoaded() {}

    // Reads exactly the block's size. The bytes are checked in full before
    // the block changes, so a short file leaves the settings as they were.
    virtual void LoadParams(ARCBase& archive) {
        std::int32_t size = 0;
        void* block = GetParamBlock(size);
        if (block && size > 0) {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
            archive.Read(bytes.data(), size);
            std::memcpy(block, bytes.data(), bytes.size());
        }
        OnParamsLoaded();
    }
    virtual void SaveParams(ARCBase& archive) {
        std::int32_t size = 0;
        const void* block = GetParamBlock(size);
        if (block && size > 0) archive.Write(block, size);
    }

    // The direct, preview-like mode of the paint and filter compositions.
    virtual void ResetDirect(Pinsel*) {}
    virtual void SetDirect(Pinsel*, FBitmap* /*mask*/) {}
    virtual bool IsPreviewFinal(Pinsel*) { return true; }
    virtual bool FormQuery(Pinsel*) { return false; }

    // Around each use; false skips the application.
    virtual bool Begin(Owner, Pinsel*) { return true; }
    virtual void End(Owner, Pinsel*) {}
};

// An edit action: one editing operation that is not a painting tool. It
// lives on the document root's stack of actions while it runs, which holds
// it as a RootAid.
class Pinsel::Aid : public Pinsel::Obj, public RootAid {
public:
    Aid() = default;
    explicit Aid(Owner owner) : owner(owner) {}

    // While true the engine starts no selection or floating drag or nudge.
    virtual bool BlocksInput() { return active != 0; }
    virtual bool IsDone() { return done != 0; }
    // False when the action's object has gone; the engine then finishes it.
    virtual bool CanRun(Pinsel*) { return true; }
    virtual void Start(Pinsel*) {}
    // Runs once when the action is removed.
    void Finish(Pinsel*) override {}
    // Display name, also the progress caption of the modify family.
    virtual const char* UndoName() { return nullptr; }
    virtual bool WantsPixelCentre() { return true; }
    virtual bool TakesInput() { return false; }

    Owner owner = nullptr;
    std::uint8_t active = 0;
    std::uint8_t done = 0;
    std::int32_t runCode = 0;
};

// The tool as the engine sees it; the tool parameter record owns it.
class Pinsel::Cmd : public Pinsel::Obj {
public:
    virtual bool IsBusy() { return false; }
    virtual UI* GetUI() { return nullptr; }
    virtual FormBase* GetForm() { return nullptr; }
    virtual bool AllowsSelectionDrag(Pinsel* engine);
    // The composition paints raster pixels (paint, erase, filter); false
    // for selections and vector commands.
    virtual bool IsRasterPaint();
    virtual bool UIQuery() { return false; }
    virtual bool WantsPixelCentre() { return true; }
    // The wrapped vector command of the vector tools.
    virtual FStroke::Cmd* GetPathCmd() { return nullptr; }
    bool HasPathCmd() { return GetPathCmd() != nullptr; }
    virtual void OnForegroundColor(Pinsel*) {}
    virtual void OnBackgroundColor(Pinsel*) {}

    Compose* composition = nullptr;  // not owned; null for vector commands
    std::int32_t kind = 0;           // written by SetCommand
};

// Applies an area to a layer and records its undo.
class Pinsel::Compose : public Pinsel::Obj {
public:
    ~Compose() override {
        delete ownedLayer;
        delete opacityLayer;
    }

    virtual bool AllowsSelectionDrag(Pinsel*) { return false; }
    // Applies the mask (in the target tree's coordinates) to the target;
    // clip limits the work when given.
    virtual void Apply(Owner, Pinsel*, FBitmap* /*mask*/, const TmpRect<int>* /*clip*/) {}
    // Paint, erase and filter compositions change raster pixels.
    virtual bool PaintsRaster() const { return false; }
    // The selection composition: Shift keeps its own meaning there.
    virtual bool IsSelection() const { return false; }
    virtual FBitmap* GetTargetLayer(Pinsel* engine) { return engine->target; }
    // Attaches the record as the undo recorder of the target (or of its
    // companion), which then saves each tile before it changes; null detaches.
    virtual void SetTargetFlag(Pinsel* engine, FBitmap::UndoBase* record) {
        FBitmap* layer = GetTargetLayer(engine);
        if (layer && onCompanion) layer = layer->companion;
        if (layer) layer->undoRecorder = record;
    }
    virtual bool ComposeFlag() { return false; }
    virtual bool SecondFlag() { return false; }
    // Carries a value or a rectangle's address, so it is pointer-wide.
    virtual void Notify(std::intptr_t) {}
    // Grows a rectangle (target pixels) by the margin the composition reads
    // around what it changes; filters widen by their kernel.
    virtual void WidenRect(TmpRect<int>&) {}
    // Closes the group that Begin opened and files it with the host.
    void End(Owner, Pinsel* engine) override {
        delete engine->EndUndoGroup(true);
        engine->currentUndo = nullptr;
        SetTargetFlag(engine, nullptr);
    }

    // A new empty mask of the composition's depth; every form builds its
    // mask with it.
    FBitmap* CreateMask(Pinsel*, int width, int height) {
        return FBitmap::CreateNBit(width, height, 0, maskDepth, nullptr);
    }
    // The tile record of one application on the target (or its companion);
    // null without one.
    FBitmap::UndoBase* CreateUndo(Pinsel* engine, bool withEmptyMask);
    // Records the application's undo: a tile record on the target in a new
    // undo group.
    bool BeginUndo(Owner owner, Pinsel* engine);
    // Replaces the opacity and its single-value layer (none when opaque).
    void SetOpacity(std::uint16_t value);

    std::int32_t opacity = -1;      // 16-bit; 0xFFFF opaque
    FBitmap* opacityLayer = nullptr;  // owned; one more mask when not opaque
    FBitmap* ownedLayer = nullptr;    // deleted with the composition
    std::uint8_t onCompanion = 0;
    std::int32_t maskDepth = 16;      // 1, 8 or 16
};

inline bool Pinsel::Cmd::AllowsSelectionDrag(Pinsel* engine) {
    return composition && composition->AllowsSelectionDrag(engine);
}

inline bool Pinsel::Cmd::IsRasterPaint() { return composition && composition->PaintsRaster(); }

}  // namespace VQ

#pragma once
// The tool engine: one object bound to one label's layer tree and to a host.
// It runs the current command or edit action, groups their undo records,
// reports progress and owns the engine clipboard. Everything that needs the
// platform (redraw, capture, progress display, messages, undo history) goes
// through virtual operations that the host overrides.
//
// The layer tree below knows the engine only through interfaces of its own:
// it reports to Progress and Clock (engine/layers/tree/progress.h) and keeps
// edit actions as RootAid (engine/layers/tree/root_aid.h).

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/fcolor.h"
#include "engine/core/geometry.h"
#include "engine/core/vq_string.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/progress.h"

namespace VQ {

class FBitmapRoot;
class GStroke;
class Filter;
class FilterPixBlk;

namespace FStroke {
class UndoAry;
class Cmd;
}  // namespace FStroke

class Pinsel : public Progress, public Clock {
public:
    // The engine filter bases (engine/layers/tree/filter.h) under the
    // engine's own names.
    using Filter = ::VQ::Filter;
    using FilterPixBlk = ::VQ::FilterPixBlk;
    class Evt;
    class Obj;
    class Aid;
    class Cmd;
    class CmdStd;
    class CmdPath;
    class UI;
    class UISingle;
    class UIDrag;
    class UILasso;
    class Compose;
    class ComposeBitmap;
    class ComposeErase;
    class ComposeSelection;
    class FormBase;
    class FormBaseDrag;
    class FormBasePolygon;
    class FormBaseSingle;
    class FormBasePen;
    class FormRect;
    class FormOval;
    class FormPolygon;
    class FormFlood;
    class FormPen;
    class UIPen;
    class Info;
    class InfoEmpty;
    class InfoColor;
    class InfoRGB;
    class InfoCMYK;
    class InfoGray;
    class InfoIndexColor;
    template <int Kind>
    class InfoPair;
    template <int Kind>
    class InfoSingle;
    class InfoPoint;
    class InfoPoint1;
    class InfoPoint2;
    class InfoDist;
    class InfoSize;
    class InfoSizeSrc;
    class InfoSizeDst;
    class InfoRate;
    class InfoDegree;
    class InfoMove;
    class InfoLength;
    class InfoR;
    class Drafter;

    // What the caller passes with every document change (the application
    // passes the current label); it travels with the undo group to the host.
    using Owner = void*;

    // Engine key codes.
    static constexpr int kKeyTab = 9;
    static constexpr int kKeyShift = 2000;
    static constexpr int kKeyCtrl = 2001;
    static constexpr int kKeyLeft = 2003;
    static constexpr int kKeyRight = 2004;
    static constexpr int kKeyUp = 2005;
    static constexpr int kKeyDown = 2006;
    static constexpr int kKeyPageUp = 2007;
    static constexpr int kKeyPageDown = 2008;

    // keyState bits.
    static constexpr std::uint8_t kShiftHeld = 1;
    static constexpr std::uint8_t kCtrlHeld = 2;
    static constexpr std::uint8_t kTabHeld = 4;

    // The cursor id shown while the busy indicator is up.
    static constexpr int kBusyCursor = 4;
    static constexpr int kStatusSlots = 4;

    // Both may be null; target also becomes the guide layer.
    Pinsel(FBitmap* target, Cmd* command);
    Pinsel(const Pinsel&) = delete;
    Pinsel& operator=(const Pinsel&) = delete;
    ~Pinsel() override;

    // ---- progress (hosts do not override these) ----------------------------
    void ProgressStep(int n) override;
    void ProgressBegin(int steps, const char* title) override { OpenProgressRange(steps, title); }
    void ProgressEnd() override;
    void ProgressAbort() override;
    void SetProgressCaption(const char* text) override;
    // ProgressBegin that answers the new depth.
    int OpenProgressRange(int steps, const char* title);

    // ---- busy clock (a host may replace all three) --------------------------
    int BusyBegin() override;
    void BusyEnd() override;
    void CheckCancel() override;
    // Closes whatever progress and busy state an event or action left open.
    void EndBusyState();

    // ---- host operations ----------------------------------------------------
    // Takes ownership of a finished outermost undo group. The base keeps the
    // latest one only; a host with an undo history files it.
    virtual void PushUndo(Owner owner, Pinsel* engine, FBitmap::UndoAry* group);
    // Error box through the host services; releases the modifier bits,
    // whose key-up the message box swallows.
    virtual void ShowMessage(const char* text);
    virtual void MessageEmptySelection();
    virtual void NoteJapaneseFont();
    virtual void BeginToolEdit(Owner, Pinsel*, Compose*) {}
    virtual void EndToolEdit(Owner, Pinsel*, Compose*) {}
    virtual void RedrawRect(Owner, Pinsel*, Compose*, const TmpRect<float>&) {}
    virtual void RedrawStrokeRect(Owner owner, Pinsel* engine, Compose* composition, const TmpRect<float>& rect) {
        RedrawRect(owner, engine, composition, rect);
    }
    virtual void CaptureMouse(std::intptr_t, std::intptr_t) {}
    virtual void ReleaseMouse(std::intptr_t, std::intptr_t) {}
    virtual void ProgressUIShow(int /*total*/, int /*position*/, const char* /*title*/) {}
    virtual void ProgressUIEnd() {}
    // False cancels the run.
    virtual bool ProgressUIStep(int /*increment*/) { return true; }
    virtual void ProgressUIClose() {}
    virtual void ProgressUICaption(const char* /*text*/) {}
    // Milliseconds; the base engine's clock stands still.
    virtual std::uint32_t GetTick() { return 0; }
    virtual void OnSelectionDeleted(Owner, FBitmap* /*mask*/, FBitmapRoot*, int /*maskIndex*/) {}
    virtual void HostRequest(void* /*filter*/, int /*code*/) {}
    virtual void HostHook24(std::intptr_t, std::intptr_t, std::intptr_t) {}
    virtual void HostHook25(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {}
    // 0 none, 1 or 2 a drop target.
    virtual int DropTarget(Owner, const TmpPoint<float>&) { return 0; }
    // Takes ownership of the layer.
    virtual void DropBitmap(Owner, const TmpPoint<float>&, FBitmap* layer);
    virtual bool EditNewPathText(std::intptr_t) { return false; }
    virtual bool EditPathText(void* /*textObject*/, std::intptr_t) { return false; }
    virtual void OnToolParamChanged(std::intptr_t, std::intptr_t, std::intptr_t) {}
    virtual void BusyUIShow() {}
    virtual void BusyUIHide() {}
    // False cancels the busy operation.
    virtual bool BusyUIContinue() { return true; }

    // ---- engine operations --------------------------------------------------
    void SetCommand(Cmd* cmd, int kind);
    bool IsPathCommand() const;
    void SetForegroundColor(const FColor& colour);
    void SetBackgroundColor(const FColor& colour);
    int GetCursorId();
    void SetModeSlot(int value, int index);
    // Before the host undoes or redoes: every edit action on the root ends.
    bool PrepareUndo();
    // The root of target, else rootFallback; null when there is none.
    FBitmapRoot* GetDocumentRoot() const;
    // The edit action on top of the root's stack, or null.
    Aid* CurrentAid() const;

    // The two filter identification records a filter run is told about.
    struct FilterIdRecord {
        std::int32_t values[4] = {0, 0, 0, 0};
        std::uint8_t field[8] = {};
        std::int16_t code = 0;
        String first;
        String second;
    };
    void SetFilterRecord(const FilterIdRecord& record) { filterRecord = record; }
    void SetSecondFilterRecord(const FilterIdRecord& record) { secondFilterRecord = record; }

    // ---- event dispatch (dispatch.cpp) ---------------------------------------
    // The view's entries: points in the label's pixels, pressure 16-bit,
    // guideHit -1 for none. Engine errors reset the engine and hand the undo
    // recorded so far to the host; they never leave an entry.
    void ButtonDown(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit);
    // Whether a press there would start a selection or floating-layer drag
    // (the drag step of ButtonDown), so that the host leaves the floating
    // layers as they are for it.
    bool PressStartsDrag(const TmpPoint<float>& p);
    void Move(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit);
    void ButtonUp(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit);
    void RightButtonDown(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit);
    void RightButtonUp(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit);
    void KeyDown(Owner owner, int key, int repeat);
    void KeyUp(Owner owner, int key, int repeat);
    void Idle(Owner owner);
    // Leaves a busy state or progress run that spans ticks open.
    void Timer(Owner owner);
    // True when something was rendered.
    bool RenderClipboardFormat(Owner owner, std::uint32_t format);
    bool RenderAllClipboardFormats(Owner owner, void* window);
    // The current action when it takes input, after retiring done actions
    // and, outside an action call, those that can no longer run.
    Aid* InputAid();
    // Retires the current action and starts aid (null only retires). The
    // engine owns aid from here on.
    void RunAid(Aid* aid, int code);
    // Starts aid above the current action without retiring it.
    void StartAid(Aid* aid, int code);
    // Painting goes to the first visible floating child of the target;
    // forced also while an action runs or for non-painting commands.
    void RedirectTarget(bool forced);
    void RestoreTarget();
    bool CanUseCommand() const;
    // After an engine error: the open group goes to the host, the rest is
    // forgotten.
    void ResetAfterError();

    // ---- selection and floating layers (selection_ops.cpp) --------------------
    // A reduced copy of the edited region built band by band.
    struct PreviewCopyState {
        FBitmap* source = nullptr;
        FBitmap* target = nullptr;  // the caller's once returned
        TmpRect<int> region;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t nextRow = 0;
        std::int32_t rowsPerStep = 0;
        std::uint8_t ready = 0;
        // Resamples the next band; true while rows remain.
        bool Step();
    };

    // Each records one undo group handed to the host.
    void DeleteSelection(Owner owner, int index);
    void InvertSelection(Owner owner, int index);
    // No undo.
    void FillSelection(Owner owner, std::uint16_t value, int index);
    // Merges the floating layers and makes their combined mask the
    // selection; null without floating layers or when handed over.
    FBitmap::UndoAry* NewSelection(Owner owner, int index, bool handOver);
    // Lifts the selected pixels of the target into a new floating layer
    // (its first child), clearing them from the target with cut; null for
    // an empty selection or when handed over.
    FBitmap::UndoAry* FloatSelection(bool cut, bool handOver);
    void ClearFloating(Owner owner);
    FBitmap::UndoAry* MergeFloating(Owner owner, bool handOver);
    // Runs the composition over every floating layer in one undo group, or
    // over the target. A cancel stops the loop; what was done stays.
    void ApplyCompose(Owner owner, Compose* composition, FBitmap* mask);
    void ApplyErase(Owner owner, FBitmap* mask);
    TmpRect<int> GetEditBounds(bool withFloating);
    // A copy of the edited region fitting maxWidth x maxHeight; null for an
    // empty region or a size of 0 or less.
    FBitmap* ExtractRegion(int maxWidth, int maxHeight, int ignored);
    FBitmap* BeginPreviewCopy(PreviewCopyState& state, int maxWidth, int maxHeight, int rowsPerStep);

    // ---- clipboard edits (edit_clipboard.cpp) -------------------------------
    // True when something was copied (also under a vector command, and with no
    // target, where nothing is copied). A null window fills the engine
    // clipboard without touching the system clipboard.
    bool Copy(Owner owner, WindowHandle window);
    void Cut(Owner owner, WindowHandle window);
    // With deselect the selection is removed after the selected pixels are erased.
    void Clear(Owner owner, bool deselect);
    // Point null: the selection's, the floating layer's or the target's centre.
    // Picture null: the host clipboard's picture, else the engine clipboard.
    // The picture stays the caller's. pasteInto keeps the old selection as the
    // new layer's companion.
    void Paste(Owner owner, const TmpPoint<float>* point, WindowHandle window, bool pasteInto, FBitmap* picture,
               const TmpRect<float>* rect);
    void Duplicate(Owner owner);
    // The picture in the target's colour space (the same picture when nothing
    // needs changing); with deleteSource a replaced picture is deleted.
    FBitmap* ConvertForTarget(FBitmap* picture, FBitmap* target, bool deleteSource);
    // What a paste would bring: size, resolution, bits per sample and layer kind.
    bool QueryClipboard(WindowHandle window, int& width, int& height, int& resolution, int& bits, int& kind);

    // ---- input-style services (input_styles.cpp) --------------------------
    // With snapping on and both steps above 0.0001, each coordinate becomes
    // step * trunc((c + step / 2) / step); else unchanged.
    void SnapToGrid(float& x, float& y) const;
    // Strokes one polygon with a pen form through the composition; answers
    // the changed rectangle (invalid when nothing was drawn).
    static TmpRect<float> StrokePath(Owner owner, Pinsel* engine, const TmpPolygon<float>& polygon,
                                     Compose* composition, FormBase* form);
    static void StampPathDab(Owner owner, Pinsel* engine, const TmpPoint<float>& point, FormBasePen* form,
                             FBitmap* mask, const TmpPoint<int>& maskOrigin, int pressure);
    // Hands the shapes to a guide row of guideLayer, which takes them; the
    // array is left empty. Without guideLayer the shapes stay with the caller.
    void AddLayerGuides(Array<GStroke*>& shapes, int row);
    void ClearLayerGuides(int row);

    // ---- status values (status_info.cpp) ------------------------------------
    // Every slot becomes empty again; answers the slot count.
    int ResetInfo();
    // Takes ownership: the value replaces the first slot that takes its kind.
    // When none does it is dropped, unless the slot limit is negative (then
    // the slots grow).
    void PostInfo(Info* info);
    // The colour of the readout layer under the point.
    void PostColorInfo(const TmpPoint<float>& p);
    // Kinds 4 (position), 5 (start) and 6 (end); others post nothing.
    void PostPointInfo(const TmpPoint<float>& p, int kind);
    // Fresh slots with the colour and position at the point and the size of
    // the selection or of the floating layers.
    void PostSizeInfo(const TmpPoint<float>& p);

    // ---- undo grouping ------------------------------------------------------
    int BeginUndoGroup(Owner owner);
    // Takes the record into the innermost open group; with no group open the
    // record stays with the caller.
    void AddUndo(FBitmap::UndoBase* record);
    // Closes the innermost group. Nested: true leaves it in its parent, false
    // detaches it for the caller. Outermost: true files it with the host,
    // false returns it. Empty groups vanish (null).
    FBitmap::UndoAry* EndUndoGroup(bool handOver);
    // Files a still-open outermost group with the host and forgets the state.
    void HandOverOpenGroup();
    bool IsUndoGroupOpen() const { return outermostGroup != nullptr; }

    // ---- fields ---------------------------------------------------------------
    std::uint8_t keyState = 0;
    std::uint8_t mergeFloatingOnPaste = 1;
    std::uint8_t capsLockInverted = 0;
    FBitmap* target = nullptr;
    FBitmap* guideLayer = nullptr;
    FBitmapRoot* rootFallback = nullptr;
    RefBitmap colourReadoutLayer;
    Cmd* command = nullptr;
    FormBase* pendingForm = nullptr;
    Compose* composition = nullptr;
    FBitmap::UndoBase* currentUndo = nullptr;
    Array<FBitmap*> clipboardLayers{0, 16};
    Array<FBitmap*> clipboardParents{0, 16};
    FBitmap* clipboardSource = nullptr;
    std::uint8_t dragsDisabled = 0;
    Drafter* drafter = nullptr;
    FColor foregroundColour{WRGBColor(0, 0, 0, 0xFFFF)};
    FColor backgroundColour{WRGBColor(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)};
    String progressTitle;

    // Undo groups.
    FBitmap::UndoAry* outermostGroup = nullptr;
    std::int32_t groupDepth = 0;
    Array<FBitmap::UndoAry*> groupStack{0, 16};
    Owner groupOwner = nullptr;

    // Progress.
    std::int32_t progressActive = 0;
    std::int32_t progressShown = 0;
    std::uint32_t progressStartTick = 0;
    std::int32_t progressDelay = 1000;
    std::int32_t progressDepth = 0;
    float progressTotal = 1000.0f;
    float progressPosition = 0.0f;
    String progressCaption;
    Array<float> progressRanges{0, 16};  // weight of one step of each open range

    float nudgeStep = 1.0f;
    ComposeBitmap* paintComposition = nullptr;
    ComposeErase* eraseComposition = nullptr;
    Array<Info*> infoSlots{0, 16};
    std::int32_t infoSlotLimit = kStatusSlots;

    // Busy state.
    std::int32_t busyActive = 0;
    std::int32_t busyShown = 0;
    std::uint32_t busyStartTick = 0;
    std::int32_t busyDelay = 1000;
    std::int32_t busyDepth = 0;

    std::int32_t editKind = 0;
    float gridX = 10.0f;
    float gridY = 10.0f;
    std::uint8_t snapToGrid = 0;
    std::int32_t cursorSlots[4] = {0, 0, 0, 0};
    FBitmap* savedTarget = nullptr;
    std::uint8_t inAidCall = 0;
    RefBitmap secondLayerReference;
    std::int32_t indexMethod = 1;
    std::uint8_t indexKey[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t indexThreshold = 0x80;
    FilterIdRecord filterRecord;
    FilterIdRecord secondFilterRecord;

private:
    // Frees the open groups without filing them.
    void DeleteOpenGroups();

    // The group the base PushUndo keeps. Kept apart from currentUndo, which
    // a composition clears when it ends: the group would be lost there.
    FBitmap::UndoAry* keptUndo_ = nullptr;
};

// Brings a point to whole pixels: floor(v), or floor(v + 0.5) with centre.
void SnapPoint(TmpPoint<float>& out, const TmpPoint<float>& point, bool centre);

// An off-screen engine for scratch work: finished undo groups are dropped.
class TmpPinsel : public Pinsel {
public:
    TmpPinsel() : Pinsel(nullptr, nullptr) {}
    void PushUndo(Owner owner, Pinsel* engine, FBitmap::UndoAry* group) override;
};

}  // namespace VQ

#include "engine/tools/tool_object.h"

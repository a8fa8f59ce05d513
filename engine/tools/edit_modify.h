#pragma once
// The modify frame: the common machinery of the Arrange menu's geometric
// transforms on the floating layers (the selection is lifted first when
// nothing floats). It frames what it transforms, shows the frame and its
// handles as guides, turns handle drags into a destination geometry (the
// subclasses), previews progressively band by band on timer ticks, and
// finally replaces each layer's content by its transformed copy under one
// undo group. Cancelling restores the layers exactly and undoes the lift.
//
// The fixed transforms (flip, quarter turns, scale, rotate by an angle),
// placing a picture as a floating layer and swapping a layer's content
// complete inside Start.

#include <cstdint>
#include <vector>

#include "engine/tools/pinsel.h"

namespace VQ {

class AidModify : public Pinsel::Aid {
public:
    explicit AidModify(Owner owner, int mode = 0) : Aid(owner), mode(static_cast<std::uint8_t>(mode)) {}
    ~AidModify() override;
    AidModify(const AidModify&) = delete;
    AidModify& operator=(const AidModify&) = delete;

    // ---- events ----
    bool OnButtonDown(Owner owner, Pinsel* engine, const Point& p, int pressure, bool eraser, int handle) override;
    bool OnButtonUp(Owner owner, Pinsel* engine, const Point& p, int pressure, bool eraser, int handle) override;
    bool OnRightButtonDown(Owner owner, Pinsel* engine, const Point& p, int pressure, bool eraser, int handle) override;
    bool OnMove(Owner owner, Pinsel* engine, const Point& p, int pressure, bool eraser, int handle) override;
    bool OnKeyDown(Owner owner, Pinsel* engine, int key, int repeat) override;
    bool OnKeyUp(Owner owner, Pinsel* engine, int key, int repeat) override;
    bool OnTimer(Owner owner, Pinsel* engine) override;

    // ---- action ----
    bool CanRun(Pinsel* engine) override;
    void Start(Pinsel* engine) override { StartFrame(engine); }
    void Finish(Pinsel* engine) override;

    // ---- the subclass contract ----
    virtual int RowsPerStep() { return rowsPerStep; }
    virtual int PreviewRowCount(FBitmap* layer);
    virtual void InitFromFrame(Pinsel*) {}
    // Points in root coordinates.
    virtual void HandlePoints(std::vector<TmpPoint<float>>&) {}
    virtual void OutlinePoints(std::vector<TmpPoint<float>>& points) { HandlePoints(points); }
    virtual bool HitInside(const TmpPoint<float>& p);
    virtual void SaveState() {}
    virtual void RestoreState() {}
    virtual bool DragHandleFallback(Pinsel*, int /*handle*/, const TmpPoint<float>& /*press*/,
                                    const TmpPoint<float>& /*p*/, const TmpPoint<float>& /*last*/) {
        return false;
    }
    // Changes the destination geometry by the displacement from the state
    // saved at the press; false declines.
    virtual bool DragHandle(Pinsel*, int /*handle*/, const TmpPoint<float>& /*displacement*/) { return false; }
    // A new layer holding the source transformed (an empty canvas for a
    // preview), placed at its new offset in the layer's parent; null when
    // none can be made.
    virtual FBitmap* BuildResult(Pinsel*, FBitmap* /*source*/, FBitmap* /*layer*/, bool /*preview*/) {
        return nullptr;
    }
    virtual void MovePoints(Pinsel*, bool /*preview*/) {}
    virtual bool SkipLayer(Pinsel*, FBitmap*) { return false; }
    // Fills rows of a preview canvas (the layer's present content) from the source.
    virtual void RenderRows(Pinsel*, FBitmap* /*canvas*/, FBitmap* /*source*/, int /*first*/, int /*last*/) {}
    virtual void UpdateGuides(Pinsel* engine);
    virtual void AddExtraGuides(Pinsel*) {}
    // A click inside the frame applies finally; true keeps the action going.
    virtual bool ClickInside(Owner owner, Pinsel* engine);

    // Applies the present geometry as a preview or finally.
    void Apply(Owner owner, Pinsel* engine, bool preview);
    // Frames the floating layers (lifting the selection first) and shows
    // the frame; the empty-selection message and done when there is nothing.
    void StartFrame(Pinsel* engine);

    // The index of a layer among those framed, -1 when not one of them.
    int LayerIndex(FBitmap* layer) const;
    // The content a layer shows a preview in front of, else the layer.
    FBitmap* SourceOf(FBitmap* layer) const;

    TmpRect<float> frame;
    TmpPoint<float> lastDrag;
    TmpPoint<float> press;
    std::int32_t hit = -2;  // handle index, -1 inside, -2 outside
    std::int32_t nextRow = 0;
    std::int32_t rowsPerStep = 64;
    std::int32_t previewRows = 0;
    std::uint8_t previewPending = 0;
    std::uint8_t refining = 0;
    FBitmap::UndoAry* liftGroup = nullptr;  // owned until Apply hands it on
    std::uint8_t constrained = 0;
    TmpPoint<float> pointer;
    std::vector<FBitmap*> layers;  // not owned
    std::vector<TmpPoint<int>> parentOffsets;
    std::vector<TmpPoint<int>> absoluteOffsets;
    // Per framed layer: its real content while it shows a preview (owned).
    std::vector<FBitmap*> kept;
    std::uint8_t mode = 0;
    std::uint8_t applied = 0;
    std::uint8_t vectorMode = 0;

protected:
    // Places a result so that its absolute top-left is (x, y).
    static void PlaceAbsolute(FBitmap* result, int x, int y, const TmpPoint<int>& parentOffset);
    TmpPoint<int> ParentOffsetOf(FBitmap* layer) const;
    TmpPoint<int> AbsoluteOffsetOf(FBitmap* layer) const;
};

class AidModifySingle : public AidModify {
public:
    using AidModify::AidModify;
    // Under a vector command the vector editing side transforms the units.
    void Start(Pinsel* engine) override;
    void InitFromFrame(Pinsel* engine) override;
};

class AidModifyRev : public AidModifySingle {
public:
    AidModifyRev(Owner owner, bool horizontal, bool vertical)
        : AidModifySingle(owner), horizontal(horizontal ? 1 : 0), vertical(vertical ? 1 : 0) {}
    FBitmap* BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) override;
    const char* UndoName() override;
    std::uint8_t horizontal;
    std::uint8_t vertical;
};

class AidModifyRot90 : public AidModifySingle {
public:
    AidModifyRot90(Owner owner, int quarterTurns) : AidModifySingle(owner), quarterTurns(quarterTurns) {}
    FBitmap* BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) override;
    const char* UndoName() override;
    std::int32_t quarterTurns;
};

class AidModifyScale : public AidModifySingle {
public:
    // resampling: 0 with the stretch correction on, 1 off.
    AidModifyScale(Owner owner, float scaleX, float scaleY, int resampling)
        : AidModifySingle(owner), scaleX(scaleX), scaleY(scaleY), resampling(resampling) {}
    FBitmap* BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) override;
    const char* UndoName() override;
    float scaleX;
    float scaleY;
    std::int32_t resampling;
    std::uint8_t vectorFlag = 0;
};

class AidModifyRot : public AidModifySingle {
public:
    AidModifyRot(Owner owner, float angle) : AidModifySingle(owner), angle(angle) {}
    FBitmap* BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) override;
    const char* UndoName() override;
    float angle;  // radians
    TmpPoint<float> centreRatio{0.5f, 0.5f};
    TmpPoint<float> centrePoint{0.0f, 0.0f};
    std::uint8_t useRatios = 1;
};

// A generated picture placed into the label as its only new floating layer,
// the selection removed first; one undo group.
class AidSetFloat : public Pinsel::Aid {
public:
    // Takes ownership of layer.
    AidSetFloat(Owner owner, FBitmap* target, FBitmap* layer) : Aid(owner), target(target), layer(layer) {}
    ~AidSetFloat() override;
    AidSetFloat(const AidSetFloat&) = delete;
    AidSetFloat& operator=(const AidSetFloat&) = delete;
    void Start(Pinsel* engine) override;
    const char* UndoName() override;

    FBitmap* target;          // not owned
    FBitmap* layer;           // owned until inserted
    std::int32_t maskIndex = 0;
};

// A layer's content replaced by a prepared layer of its size; one undo group.
class AidSwapContent : public Pinsel::Aid {
public:
    // Takes ownership of replacement.
    AidSwapContent(Owner owner, FBitmap* replacement, FBitmap* target)
        : Aid(owner), replacement(replacement), target(target) {}
    ~AidSwapContent() override;
    AidSwapContent(const AidSwapContent&) = delete;
    AidSwapContent& operator=(const AidSwapContent&) = delete;
    void Start(Pinsel* engine) override;
    const char* UndoName() override;

    FBitmap* replacement;  // owned until exchanged
    FBitmap* target;       // not owned
};

}  // namespace VQ

#pragma once
// The interactive transforms of the Arrange menu on the modify frame: free
// resize by the corners (mirrored past the opposite corner, Shift keeps the
// aspect), free rotation about a movable centre, free transform of the four
// corners, and the parallelogram that slides a pair of edges.

#include <cstdint>

#include "engine/tools/edit_modify.h"

namespace VQ {

class AidResize : public AidModify {
public:
    // resampling: 0 with the stretch correction on, 1 off.
    AidResize(Owner owner, int resampling) : AidModify(owner), resampling(resampling) {}
    bool TakesInput() override { return true; }
    const char* UndoName() override;
    void InitFromFrame(Pinsel*) override { destination = frame; }
    void HandlePoints(std::vector<TmpPoint<float>>& points) override;
    void SaveState() override { saved = destination; }
    void RestoreState() override { destination = saved; }
    bool DragHandle(Pinsel* engine, int handle, const TmpPoint<float>& displacement) override;
    FBitmap* BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) override;
    void RenderRows(Pinsel* engine, FBitmap* canvas, FBitmap* source, int first, int last) override;
    void UpdateGuides(Pinsel* engine) override;

    // The new size (negative when mirrored) and place of one layer.
    struct Placement {
        int width;
        int height;
        TmpPoint<int> offset;
    };
    Placement Place(FBitmap* source, FBitmap* layer) const;

    TmpRect<float> destination;
    std::int32_t resampling;
    TmpRect<float> saved;
};

class AidRotate : public AidModify {
public:
    using AidModify::AidModify;
    bool TakesInput() override { return true; }
    const char* UndoName() override;
    void InitFromFrame(Pinsel*) override;
    void HandlePoints(std::vector<TmpPoint<float>>& points) override;
    void SaveState() override;
    void RestoreState() override;
    bool DragHandle(Pinsel* engine, int handle, const TmpPoint<float>& displacement) override;
    FBitmap* BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) override;
    void RenderRows(Pinsel* engine, FBitmap* canvas, FBitmap* source, int first, int last) override;
    void AddExtraGuides(Pinsel* engine) override;

    double angle = 0;
    double savedAngle = 0;
    TmpPoint<float> pivot;
    TmpPoint<float> savedPivot;
    TmpPoint<float> centreRatio{0.5f, 0.5f};
    TmpPoint<float> centre;
    TmpPoint<float> savedCentre;
    std::uint8_t showCentre = 1;
    TmpPoint<float> sourcePivot;
};

class AidTransform : public AidModify {
public:
    using AidModify::AidModify;
    bool TakesInput() override { return true; }
    const char* UndoName() override;
    void InitFromFrame(Pinsel*) override;
    void HandlePoints(std::vector<TmpPoint<float>>& points) override;
    void OutlinePoints(std::vector<TmpPoint<float>>& points) override;
    void SaveState() override { saved = corners; }
    void RestoreState() override { corners = saved; }
    bool DragHandle(Pinsel* engine, int handle, const TmpPoint<float>& displacement) override;
    FBitmap* BuildResult(Pinsel* engine, FBitmap* source, FBitmap* layer, bool preview) override;
    void RenderRows(Pinsel* engine, FBitmap* canvas, FBitmap* source, int first, int last) override;

    // The quadrilateral of one layer in its canvas, and the canvas's offset.
    bool LayerQuad(FBitmap* source, FBitmap* layer, Array<TmpPoint<float>>& quad, TmpPoint<int>& offset) const;
    // Opposite edges crossing.
    static bool Crossed(const std::vector<TmpPoint<float>>& c);

    std::vector<TmpPoint<float>> sourceCorners;
    std::vector<TmpPoint<float>> corners;
    std::vector<TmpPoint<float>> saved;
};

class AidSlant : public AidTransform {
public:
    using AidTransform::AidTransform;
    const char* UndoName() override;
    void HandlePoints(std::vector<TmpPoint<float>>& points) override;
    bool DragHandle(Pinsel* engine, int handle, const TmpPoint<float>& displacement) override;

    std::int32_t edgeMode = 0;  // 0 before the first drag, 1 top and bottom, 2 left and right
};

}  // namespace VQ

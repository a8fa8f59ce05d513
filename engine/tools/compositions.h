#pragma once
// The paint and erase compositions. The engine-wide pair that every engine
// object shares is built on first use and kept until exit.

#include <array>
#include <cstdint>
#include <functional>

#include "engine/tools/pinsel.h"

namespace VQ {

// Paints a colour, pattern or gradation source through the mask into the
// target, inside the selection.
class Pinsel::ComposeBitmap : public Pinsel::Compose {
public:
    // The stored parameter block: 24 bytes as a 32-bit build laid it out,
    // three pointer slots first. Only the scalars travel; the pointer slots
    // are written as zeros and ignored on load.
    static constexpr int kParamBlockSize = 24;

    bool PaintsRaster() const override { return true; }
    void* GetParamBlock(std::int32_t& size) override;
    void OnParamsLoaded() override;
    bool Begin(Owner owner, Pinsel* engine) override;
    void Apply(Owner owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) override;
    void End(Owner owner, Pinsel* engine) override;
    FBitmap* GetTargetLayer(Pinsel* engine) override;
    void ResetDirect(Pinsel*) override { direct = 0; }
    void SetDirect(Pinsel*, FBitmap*) override { direct = 1; }
    // False while a gradation source paints through the two-step preview.
    bool IsPreviewFinal(Pinsel*) override;
    bool ComposeFlag() override { return spareFlag != 0; }

    void* reserved = nullptr;
    FBitmap* colourSource = nullptr;  // not owned
    FBitmap* secondSource = nullptr;  // not owned; one more mask
    std::int32_t blendType = 1;
    std::uint8_t alphaFlag = 1;
    std::uint8_t gradationPreview = 1;
    std::uint8_t spareFlag = 0;
    std::uint8_t direct = 0;
    std::int32_t softEdgeRadius = 0;

private:
    std::array<std::uint8_t, kParamBlockSize> block_{};
};

// Erases the area to transparency where the target has an editable mask,
// else fills it with the background (opaque white by default).
class Pinsel::ComposeErase : public Pinsel::Compose {
public:
    ComposeErase();
    bool PaintsRaster() const override { return true; }
    bool Begin(Owner owner, Pinsel* engine) override { return BeginUndo(owner, engine); }
    void Apply(Owner owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) override;

    FBitmap* eraseSource = nullptr;  // not owned
    std::uint8_t eraseToTransparent = 1;
};

// Combines the form's mask with a selection channel of the root: replace,
// add, subtract or intersect, with undo.
class Pinsel::ComposeSelection : public Pinsel::Compose {
public:
    enum Mode : std::int32_t { Replace = 0, Add = 1, Subtract = 2, Intersect = 3 };

    bool IsSelection() const override { return true; }
    // Only a plain replace with no modifier key held drags the selection.
    bool AllowsSelectionDrag(Pinsel* engine) override;
    bool Begin(Owner owner, Pinsel* engine) override;
    void Apply(Owner owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) override;
    // A gesture that applied nothing removes the selection.
    void End(Owner owner, Pinsel* engine) override;
    // The root's channel layer, created when missing.
    FBitmap* GetTargetLayer(Pinsel* engine) override;

    std::int32_t channel = 0;
    std::int32_t toolMode = Replace;  // 0 replace, 1 add, 2 subtract
    std::int32_t mode = Replace;      // of the current gesture
    std::int32_t spareValue = 0;
    std::uint8_t active = 0;
    std::uint8_t applied = 0;
    std::int32_t softEdgeRadius = 0;
};

// What the paint composition needs of gradation layers, which live above
// the tool engine; the gradation side installs it. Without it gradation
// sources paint in one step and keep their map.
struct GradationSourceHooks {
    // Clears the flag that says the gradation was placed by a drag.
    std::function<void(FBitmap* gradation)> clearPlaced;
    // Rebuilds the shape-following distance map from the painted layer.
    std::function<void(FBitmap* gradation, FBitmap* painted, Pinsel* engine)> rebuildDistanceMap;
    // Builds the gradation drag that follows a preview stroke (run code 7).
    std::function<Pinsel::Aid*(Pinsel::Owner, bool sharedPaint)> makeGradationDrag;
};
void InstallGradationSourceHooks(const GradationSourceHooks& hooks);
const GradationSourceHooks& InstalledGradationSourceHooks();

// The soft edge of painted shapes and selections: softens a coverage
// layer in place with a Gaussian of the radius; false when the blur was
// interrupted (a cancel). The filter library installs it; without it every
// radius paints as radius 0.
using SoftEdgeHook = bool (*)(Pinsel* engine, Pinsel::Owner owner, FBitmap* layer, int radius);
SoftEdgeHook InstallSoftEdgeHook(SoftEdgeHook hook);
SoftEdgeHook InstalledSoftEdgeHook();
// The mask grown by radius on every side and softened, owned by the caller;
// null with ok set when there is nothing to soften (radius below 1, no
// hook), null with ok clear when the softening failed.
FBitmap* SoftenedMask(Pinsel* engine, Pinsel::Owner owner, FBitmap* mask, int radius, bool& ok);

// The shared pair (built on first use).
Pinsel::ComposeBitmap* SharedPaintComposition();
Pinsel::ComposeErase* SharedEraseComposition();

}  // namespace VQ

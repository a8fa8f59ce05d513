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

// The shared pair (built on first use).
Pinsel::ComposeBitmap* SharedPaintComposition();
Pinsel::ComposeErase* SharedEraseComposition();

}  // namespace VQ

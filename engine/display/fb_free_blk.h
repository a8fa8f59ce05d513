#pragma once
// The scaler of a layer shown at two independent zoom factors: the set-up
// that a cached view relies on (scaled size, sampling mode and factor, the
// smoothing switch and the flag saying that its work area holds loaded
// source tiles). Position tables and resampling kernels build on this.

#include <cstdint>

namespace VQ {

class FBitmap;

class FBFreeBlk {
public:
    enum Mode : int { ModeCopy = 0, ModeReduce = 1, ModeEnlarge = 2, ModeFree = 3 };

    FBFreeBlk(FBitmap* layer, double scaleX, double scaleY, bool smooth);
    virtual ~FBFreeBlk() = default;
    FBFreeBlk(const FBFreeBlk&) = delete;
    FBFreeBlk& operator=(const FBFreeBlk&) = delete;

    // Derives the scaled size, mode and factor from the layer's size and the
    // two factors; does nothing without a layer.
    void Rebuild();
    // The work area no longer matches the layer.
    void InvalidateWork() { cachedSource_ = false; }

    void SetScaleFactors(double scaleX, double scaleY) {
        scaleX_ = scaleX;
        scaleY_ = scaleY;
    }
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    bool IsSmooth() const { return smooth_; }
    void SetSmooth(bool smooth) { smooth_ = smooth; }
    int ScaledWidth() const { return scaledWidth_; }
    int ScaledHeight() const { return scaledHeight_; }
    int SamplingMode() const { return mode_; }
    int SamplingFactor() const { return factor_; }
    bool HasCachedSource() const { return cachedSource_; }
    void SetCachedSource(bool on) { cachedSource_ = on; }
    bool KeepWork() const { return keepWork_; }
    void SetKeepWork(bool on) { keepWork_ = on; }
    FBitmap* SourceLayer() const { return source_; }

    // ceil(scale x size) with a tolerance of 1e-6, saturated to the int range.
    static int ScaledExtent(double scale, int size);

private:
    FBitmap* source_;
    bool smooth_;
    double scaleX_;
    double scaleY_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
    int mode_ = ModeCopy;
    int factor_ = 1;
    bool cachedSource_ = false;
    bool workPrepared_ = false;
    bool keepWork_ = true;
};

}  // namespace VQ

#pragma once
// The scaler of a layer shown at two independent zoom factors: the set-up
// that a cached view relies on (scaled size, sampling mode and factor, the
// smoothing switch and the flag saying that its work area holds loaded
// source tiles), the source position and step tables of both axes, and the
// geometry of the work area that the per-tile methods fill.

#include <cstdint>

#include "engine/core/aligned_buffer.h"
#include "engine/display/block_reduction.h"
#include "engine/display/scale_positions.h"

namespace VQ {

class FBitmap;

class FBFreeBlk {
public:
    enum Mode : int { ModeCopy = 0, ModeReduce = 1, ModeEnlarge = 2, ModeFree = 3 };

    // Zoom factors are held within these bounds so that no table or work
    // area grows without limit; a factor that is not a finite number counts
    // as 1.
    static constexpr double kMinScale = 1.0 / 64.0;
    static constexpr double kMaxScale = 64.0;
    // The longest scaled axis a set-up accepts; longer ones raise ErrNoMemory.
    static constexpr int kMaxScaledSize = 1 << 21;
    // Spare position entries past the scaled size, so that a tile's last
    // steps can look one position ahead.
    static constexpr int kSparePositions = 64;

    // One cell of the work area: state (0 empty, 1 loaded with a uniform
    // alpha, 2 loaded), the source tile it holds and that uniform alpha.
    struct TileRecord {
        std::int32_t state = 0;
        std::int32_t tileX = 0;
        std::int32_t tileY = 0;
        std::int32_t alpha = 0;
    };

    FBFreeBlk(FBitmap* layer, double scaleX, double scaleY, bool smooth);
    virtual ~FBFreeBlk() = default;
    FBFreeBlk(const FBFreeBlk&) = delete;
    FBFreeBlk& operator=(const FBFreeBlk&) = delete;

    // Derives the whole set-up (scaled size, mode and factor, position and
    // step tables, work geometry, row buffer) from the layer's size, the two
    // factors and the smoothing switch; does nothing without a layer.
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
    // A change of the switch rebuilds the set-up.
    void SetSmooth(bool smooth);
    int ScaledWidth() const { return scaledWidth_; }
    int ScaledHeight() const { return scaledHeight_; }
    int SamplingMode() const { return mode_; }
    int SamplingFactor() const { return factor_; }
    bool HasCachedSource() const { return cachedSource_; }
    void SetCachedSource(bool on) { cachedSource_ = on; }
    bool KeepWork() const { return keepWork_; }
    void SetKeepWork(bool on) { keepWork_ = on; }
    FBitmap* SourceLayer() const { return source_; }
    bool WorkPrepared() const { return workPrepared_; }
    void SetWorkPrepared(bool on) { workPrepared_ = on; }

    int SourceWidth() const { return sourceWidth_; }
    int SourceHeight() const { return sourceHeight_; }
    bool ReducesX() const { return reduceX_; }
    bool ReducesY() const { return reduceY_; }
    // Scaled size + kSparePositions entries each.
    const AlignedBuffer<ScalePos>& XPositions() const { return xTable_; }
    const AlignedBuffer<ScalePos>& YPositions() const { return yTable_; }
    // Only the kind matching the axis (enlarge above scale 1, else reduce)
    // is filled; the other is empty.
    const AlignedBuffer<HorizontalEnlargeStep>& XEnlargeSteps() const { return xEnlarge_; }
    const AlignedBuffer<ReduceSpan>& XReduceSteps() const { return xReduce_; }
    const AlignedBuffer<VerticalEnlargeStep>& YEnlargeSteps() const { return yEnlarge_; }
    const AlignedBuffer<ReduceSpan>& YReduceSteps() const { return yReduce_; }
    // The interleaved row between the two passes, four samples a pixel.
    AlignedBuffer<std::uint16_t>& RowBuffer() { return rowBuffer_; }
    AlignedBuffer<TileRecord>& TileRecords() { return tileRecords_; }

    int WorkColumns() const { return workColumns_; }
    int WorkRows() const { return workRows_; }
    int WorkCells() const { return workColumns_ * workRows_; }
    int WorkWidth() const { return workColumns_ * 64; }
    int WorkHeight() const { return workRows_ * 64; }
    int PlaneSize() const { return WorkWidth() * WorkHeight(); }
    int BandSize() const { return workColumns_ * 4096; }

    // The number of 64 x 64 tiles of source an output tile can touch along
    // an axis, plus one.
    static int WorkTiles(double scale);
    // The factor held within [kMinScale, kMaxScale]; NaN gives 1.
    static double BoundedScale(double scale);

    // The scaled size of an axis (ScaledAxisSize), saturated to the int range.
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
    bool reduceX_ = true;
    bool reduceY_ = true;
    int workColumns_ = 0;
    int workRows_ = 0;
    AlignedBuffer<ScalePos> xTable_;
    AlignedBuffer<ScalePos> yTable_;
    AlignedBuffer<TileRecord> tileRecords_;
    AlignedBuffer<HorizontalEnlargeStep> xEnlarge_;
    AlignedBuffer<ReduceSpan> xReduce_;
    AlignedBuffer<VerticalEnlargeStep> yEnlarge_;
    AlignedBuffer<ReduceSpan> yReduce_;
    AlignedBuffer<std::uint16_t> rowBuffer_;

    void DeriveMode();
    void BuildSteps();
};

}  // namespace VQ

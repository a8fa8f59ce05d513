#pragma once
// The scaler of a layer shown at two independent zoom factors: the set-up
// that a cached view relies on (scaled size, sampling mode and factor, the
// smoothing switch and the flag saying that its work area holds loaded
// source tiles), the source position and step tables of both axes, and the
// geometry of the work area that the per-tile methods fill.

#include <cstdint>
#include <functional>

#include "engine/core/aligned_buffer.h"
#include "engine/core/geometry.h"
#include "engine/display/block_reduction.h"
#include "engine/display/scale_positions.h"

namespace VQ {

class FBitmap;
class PixBlk1;

// Fills a colour triple and an alpha block with the source tile at a
// position in layer pixels (multiples of 64); positions outside the layer
// must give transparent tiles.
using TileFetch16 = std::function<void(FBitmap*, PixBlk16Triple&, PixBlk16&, TmpPoint<int>)>;
using TileFetch8 = std::function<void(FBitmap*, PixBlk8Triple&, PixBlk8&, TmpPoint<int>)>;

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

    // Where one output tile reads: the first step-table entries (the tile's
    // origin minus the margin), its last output pixels, the source columns
    // and rows it touches (the first may be -1) and their 64 x 64 tiles.
    struct TileSpan {
        std::int32_t firstEntryX = 0, firstEntryY = 0;
        std::int32_t lastX = 0, lastY = 0;
        std::int32_t firstSourceX = 0, lastSourceX = 0, firstSourceY = 0, lastSourceY = 0;
        std::int32_t firstTileX = 0, lastTileX = 0, firstTileY = 0, lastTileY = 0;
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

    // ---- per-tile resampling -------------------------------------------------
    // The span of the output tile at a position (multiples of 64) with a
    // margin of output pixels; false when the tile lies outside the scaled size.
    bool SourceRectForTile(TmpPoint<int> tile, int margin);
    const TileSpan& Span() const { return span_; }
    // Sizes the colour work area; nothing when already prepared.
    void PrepareWork();
    // Frees the work areas unless keep-work holds (or force is set).
    void ReleaseWork(bool force);
    // The output tile whose top-left scaled pixel is tile, from source tiles
    // the fetch supplies. Outside the scaled size the alpha becomes uniform 0
    // and the colour is left alone.
    void ResampleTile16(TmpPoint<int> tile, PixBlk16Triple& colour, PixBlk16& alpha, const TileFetch16& fetch);
    void ResampleTile8(TmpPoint<int> tile, PixBlk8Triple& colour, PixBlk8& alpha, const TileFetch8& fetch);
    // ResampleTile16 with the layer's own display tiles at factor 1.
    void ResampleLayerTile16(TmpPoint<int> tile, PixBlk16Triple& colour, PixBlk16& alpha);
    // Integer reduction by n: n x n source tiles averaged, colour only over
    // pixels with alpha where the alpha is not uniform.
    void ReduceTile16(int n, TmpPoint<int> tile, PixBlk16Triple& colour, PixBlk16& alpha, const TileFetch16& fetch);
    void ReduceTile8(int n, TmpPoint<int> tile, PixBlk8Triple& colour, PixBlk8& alpha, const TileFetch8& fetch);
    // The layer's display tile at factor 1 (transparent outside the layer).
    static void LayerFetch16(FBitmap* layer, PixBlk16Triple& colour, PixBlk16& alpha, TmpPoint<int> pos);
    static void LayerFetch8(FBitmap* layer, PixBlk8Triple& colour, PixBlk8& alpha, TmpPoint<int> pos);

    // ---- outlines and preview masks (user-interface thread only) --------------
    // The outline of the selection (or of the active children) in the zoomed
    // tile: true when bits were made, false with a cleared block when the
    // tile's source holds no outline tile.
    bool ResampleOutlineTile(TmpPoint<int> tile, PixBlk1& out, bool active);
    bool OutlineTileAtFactor(int n, FBitmap* root, TmpPoint<int> tile, TmpPoint<int> offset, PixBlk1& out,
                             bool active);
    // The preview coverage of the zoomed tile, by nearest neighbour.
    void ResamplePreviewTile(TmpPoint<int> tile, PixBlk16& out);
    void ReducePreviewTile(int n, FBitmap* root, TmpPoint<int> tile, PixBlk16& out);

    AlignedBuffer<std::uint16_t>& ColourWork() { return colourWork_; }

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
    TileSpan span_;
    AlignedBuffer<std::uint16_t> colourWork_;
    AlignedBuffer<std::uint16_t> outlineWork_;
    AlignedBuffer<std::uint16_t> previewWork_;

    template <class D>
    void ResampleTileT(TmpPoint<int> tile, typename D::Triple& colour, typename D::Blk& alpha,
                       const typename D::Fetch& fetch);
    template <class D>
    void ReduceTileT(int n, TmpPoint<int> tile, typename D::Triple& colour, typename D::Blk& alpha,
                     const typename D::Fetch& fetch);
    template <class D>
    bool LoadSourceTiles(const typename D::Fetch& fetch, std::uint16_t& uniformAlpha);
    template <class D>
    void RunPasses(typename D::Sample* dest, bool uniformAlpha);
    template <class D>
    bool EnlargeNearest(typename D::Sample* dest);
    void OutlineSourceTile(FBitmap* root, TmpPoint<int> pos, bool active, bool coverage, PixBlk16& out);

    void DeriveMode();
    void BuildSteps();
};

}  // namespace VQ

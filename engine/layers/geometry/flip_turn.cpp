// Mirroring a layer in place and turning a copy of it by quarter turns, one
// row of 64 x 64 tiles at a time. Blocks move by shared storage, so uniform
// areas cost no pixel copies.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/aligned_buffer.h"
#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr int kFlipTile = FBitmap::kTileSize;

int TilesAlong(int n) { return n > 0 ? (n + kFlipTile - 1) / kFlipTile : 0; }

using BlockTurn = void (*)(PixBlk16&);

void MirrorLeftRight(PixBlk16& b) { b.FlipHorizontal(); }
void MirrorTopBottom(PixBlk16& b) { b.FlipVertical(); }

// Turns a block and drops its storage when the result is uniform.
void TurnAndCollapse(PixBlk16& block, BlockTurn turn) {
    turn(block);
    block.CollapseIfUniform();
}

// Reads one mask block and the channel blocks of the area at p, each turned.
// A mask that comes out uniformly 0 stands for the whole area: the channels
// are not read and become empty blocks. Returns false in that case.
bool ReadTurnedArea(FBitmap& layer, FBitmap* mask, TmpPoint<int> p, BlockTurn turn, PixBlk16& maskOut,
                    PixBlk16Planes& channelsOut) {
    if (mask) {
        maskOut = PixBlk16();  // the parts of the area outside the mask stay transparent
        mask->GetTile(maskOut, p);
        TurnAndCollapse(maskOut, turn);
        if (maskOut.IsEmpty()) {
            channelsOut.Reset(layer.GetChannelCount());
            return false;
        }
    }
    channelsOut = PixBlk16Planes();
    layer.GetTileChannels(channelsOut, p);
    for (int i = 0; i < channelsOut.count; ++i) TurnAndCollapse(channelsOut.plane[i], turn);
    return true;
}

// One row (or column) of a mirror: slot k is read at readAt(k) and written
// at writeAt(k), after the whole line was read, so that no area is read
// after it was overwritten.
template <class ReadAt, class WriteAt>
void MirrorLine(FBitmap& layer, FBitmap* mask, int slots, BlockTurn turn, AlignedBuffer<PixBlk16>& masks,
                AlignedBuffer<PixBlk16Planes>& channels, ReadAt readAt, WriteAt writeAt) {
    for (int k = 0; k < slots; ++k) ReadTurnedArea(layer, mask, readAt(k), turn, masks[k], channels[k]);
    for (int k = 0; k < slots; ++k) {
        const TmpPoint<int> p = writeAt(k);
        if (mask) {
            // A tile record of the layer saves the mask tile with the layer's
            // tile: it must see the mask before it is overwritten.
            layer.RecordUndoTile(p);
            mask->PutTile(masks[k], p, true);
        }
        layer.PutTileChannels(channels[k], p, true);
    }
}

// Makes a layer writable for the length of a forced flip and puts its
// visible and editable flags back on every way out.
class WritableForCall {
public:
    explicit WritableForCall(FBitmap* layer) : layer_(layer), visible_(layer->visible), editable_(layer->editable) {
        layer_->SetVisibleEx(true, false);
        layer_->SetEditable(true);
    }
    WritableForCall(const WritableForCall&) = delete;
    WritableForCall& operator=(const WritableForCall&) = delete;
    ~WritableForCall() {
        try {
            layer_->SetEditable(editable_);
            layer_->SetVisibleEx(visible_, true);
        } catch (...) {
            // Out of memory while redrawing: the flags still go back.
            layer_->editable = editable_;
            layer_->visible = visible_;
        }
    }

private:
    FBitmap* layer_;
    bool visible_;
    bool editable_;
};

struct QuarterTurn {
    BlockTurn turn;
    // Where the source tile at (64i, 64j) lands in the result.
    TmpPoint<int> (*destination)(int i, int j, int w, int h);
};

void TurnClockwise(PixBlk16& b) { b.Rotate90(1); }
void TurnHalf(PixBlk16& b) { b.Rotate90(2); }
void TurnCounterClockwise(PixBlk16& b) { b.Rotate90(3); }

// (x, y) to (H - 1 - y, x), (W - 1 - x, H - 1 - y) and (y, W - 1 - x).
const QuarterTurn kQuarterTurns[4] = {
    {nullptr, nullptr},
    {TurnClockwise, [](int i, int j, int, int h) { return TmpPoint<int>(h - kFlipTile - kFlipTile * j, kFlipTile * i); }},
    {TurnHalf,
     [](int i, int j, int w, int h) { return TmpPoint<int>(w - kFlipTile - kFlipTile * i, h - kFlipTile - kFlipTile * j); }},
    {TurnCounterClockwise, [](int i, int j, int w, int) { return TmpPoint<int>(kFlipTile * j, w - kFlipTile - kFlipTile * i); }},
};

// Copies every source tile, turned, to its place in the result. Tiles under
// a uniformly transparent mask stay empty; positions partly outside the
// result are clipped by the tile writers.
void TurnTilesInto(FBitmap& source, FBitmap& result, FBitmap* sourceMask, const QuarterTurn& q) {
    const int columns = TilesAlong(source.width), rows = TilesAlong(source.height);
    PixBlk16 maskBlock;
    PixBlk16Planes channels;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const TmpPoint<int> from(kFlipTile * i, kFlipTile * j);
            if (!ReadTurnedArea(source, sourceMask, from, q.turn, maskBlock, channels)) continue;
            const TmpPoint<int> to = q.destination(i, j, source.width, source.height);
            if (sourceMask && result.mask) result.mask->PutTile(maskBlock, to, false);
            result.PutTileChannels(channels, to, false);
        }
    }
}

}  // namespace

void FBitmap::Flip(bool vertical, bool horizontal, bool withMask, bool force) {
    if ((!vertical && !horizontal) || !HasPixelStore()) return;
    std::optional<WritableForCall> forcedLayer, forcedMask;
    if (force) {
        forcedLayer.emplace(this);
        if (mask) forcedMask.emplace(mask);
    }
    if (vertical) FlipTilesVertical(withMask);
    if (horizontal) FlipTilesHorizontal(withMask);
}

void FBitmap::FlipTilesHorizontal(bool withMask) {
    const int columns = TilesAlong(width), rows = TilesAlong(height);
    if (columns == 0 || rows == 0) return;
    AlignedBuffer<PixBlk16> masks(columns);
    AlignedBuffer<PixBlk16Planes> channels(columns);
    const int w = width;
    for (int r = 0; r < rows; ++r) {
        const int y = kFlipTile * r;
        MirrorLine(
            *this, withMask ? mask : nullptr, columns, MirrorLeftRight, masks, channels,
            [w, y](int k) { return TmpPoint<int>(w - kFlipTile - kFlipTile * k, y); },
            [y](int k) { return TmpPoint<int>(kFlipTile * k, y); });
    }
}

void FBitmap::FlipTilesVertical(bool withMask) {
    const int columns = TilesAlong(width), rows = TilesAlong(height);
    if (columns == 0 || rows == 0) return;
    AlignedBuffer<PixBlk16> masks(rows);
    AlignedBuffer<PixBlk16Planes> channels(rows);
    const int h = height;
    for (int c = 0; c < columns; ++c) {
        const int x = kFlipTile * c;
        MirrorLine(
            *this, withMask ? mask : nullptr, rows, MirrorTopBottom, masks, channels,
            [h, x](int k) { return TmpPoint<int>(x, h - kFlipTile - kFlipTile * k); },
            [x](int k) { return TmpPoint<int>(x, kFlipTile * k); });
    }
}

FBitmap* FBitmap::RotateQuarterTiles(int quarterTurns, bool withMask) {
    if (!HasPixelStore()) return nullptr;
    const int q = quarterTurns & 3;
    if (q == 0) return Duplicate(true);
    const bool across = q != 2;
    std::unique_ptr<FBitmap> result(
        CreateEmptyLike(across ? height : width, across ? width : height, 0, withMask));
    if (!result) return nullptr;
    TurnTilesInto(*this, *result, withMask ? mask : nullptr, kQuarterTurns[q]);
    return result.release();
}

}  // namespace VQ

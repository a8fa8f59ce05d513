// Mirroring a layer and turning a copy of it by quarter turns, 64 x 64 tiles
// at a time. Blocks move by shared storage, so uniform areas cost no pixel
// copies. A mirror is made aside and then exchanged with the layer's
// content, so that running out of memory leaves the layer as it was.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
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

// The mirrors as turns of the same form.
const QuarterTurn kMirrorLeftRight = {
    MirrorLeftRight, [](int i, int j, int w, int) { return TmpPoint<int>(w - kFlipTile - kFlipTile * i, kFlipTile * j); }};
const QuarterTurn kMirrorTopBottom = {
    MirrorTopBottom, [](int i, int j, int, int h) { return TmpPoint<int>(kFlipTile * i, h - kFlipTile - kFlipTile * j); }};

// Where a w x h area at `at` in a W x H parent lies after the parent is
// turned by q quarter turns clockwise (q & 3), or mirrored (q = -1 left to
// right, -2 top to bottom, -3 both).
TmpPoint<int> PlacedAfter(int q, TmpPoint<int> at, int w, int h, int W, int H) {
    switch (q) {
        case 1: return {H - h - at.y, at.x};
        case 2:
        case -3: return {W - w - at.x, H - h - at.y};
        case 3: return {at.y, W - w - at.x};
        case -1: return {W - w - at.x, at.y};
        case -2: return {at.x, H - h - at.y};
        default: return at;
    }
}

// A mask on its layer's own grid: its tiles are the layer's tiles.
bool OnLayerGrid(const FBitmap& layer, const FBitmap* mask) {
    return mask && mask->offset == TmpPoint<int>() && mask->width == layer.width && mask->height == layer.height;
}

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
    // Both mirrors are one pass (a half turn), so the layer is never left
    // mirrored one way only.
    if (vertical && horizontal)
        MirrorTiles(-3, withMask);
    else if (vertical)
        FlipTilesVertical(withMask);
    else
        FlipTilesHorizontal(withMask);
}

void FBitmap::FlipTilesHorizontal(bool withMask) { MirrorTiles(-1, withMask); }

void FBitmap::FlipTilesVertical(bool withMask) { MirrorTiles(-2, withMask); }

void FBitmap::MirrorTiles(int code, bool withMask) {
    if (!HasPixelStore()) return;
    FBitmap* const ownMask = withMask ? mask : nullptr;
    const bool layerChanges = visible && editable;
    const bool maskChanges = ownMask && ownMask->visible && ownMask->editable;
    if (!layerChanges && !maskChanges) return;
    const QuarterTurn& mirror = code == -3 ? kQuarterTurns[2] : code == -2 ? kMirrorTopBottom : kMirrorLeftRight;

    // Both mirrors are made aside first.
    std::unique_ptr<FBitmap> channels, mirroredMask;
    if (layerChanges) {
        channels.reset(CreateEmpty(width, height, 0));
        if (!channels) VQGlobal::Throw(ErrNoMemory);
        channels->SetOffset(offset, false);  // the exchange takes it along
        // A mask on the layer's grid that is wholly 0 over a tile drops the
        // channels under it.
        TurnTilesInto(*this, *channels, OnLayerGrid(*this, ownMask) ? ownMask : nullptr, mirror);
    }
    if (maskChanges) {
        mirroredMask.reset(ownMask->CreateEmpty(ownMask->width, ownMask->height, 0));
        if (!mirroredMask) VQGlobal::Throw(ErrNoMemory);
        TurnTilesInto(*ownMask, *mirroredMask, nullptr, mirror);
        mirroredMask->SetOffset(PlacedAfter(code, ownMask->offset, ownMask->width, ownMask->height, width, height),
                                false);
    }
    // A tile record of the layer keeps the mask's tiles with the layer's.
    const TmpRect<int> whole(0, 0, width - 1, height - 1);
    const TmpRect<int> wholeMask = ownMask ? TmpRect<int>(0, 0, ownMask->width - 1, ownMask->height - 1) : whole;
    RecordUndoTiles(whole);
    if (mirroredMask) ownMask->RecordUndoTiles(wholeMask);

    const auto exchange = [&] {
        if (channels) ExchangeContent(channels.get(), false);
        if (mirroredMask) ownMask->ExchangeContent(mirroredMask.get(), false);
    };
    exchange();
    try {
        InvalidateRect(whole, true);
        if (mirroredMask) ownMask->InvalidateRect(wholeMask, true);
    } catch (...) {
        exchange();  // the old content back: nothing is left half shown
        throw;
    }
}

FBitmap* FBitmap::RotateQuarterTiles(int quarterTurns, bool withMask) {
    if (!HasPixelStore()) return nullptr;
    const int q = quarterTurns & 3;
    if (q == 0) return Duplicate(true);
    const bool across = q != 2;
    FBitmap* const ownMask = withMask ? mask : nullptr;
    const bool onGrid = OnLayerGrid(*this, ownMask);
    std::unique_ptr<FBitmap> result(
        CreateEmptyLike(across ? height : width, across ? width : height, 0, onGrid));
    if (!result) return nullptr;
    TurnTilesInto(*this, *result, onGrid ? ownMask : nullptr, kQuarterTurns[q]);
    if (ownMask && !onGrid) {
        // A mask elsewhere over the layer turns in its own frame and moves
        // to where the turn takes its area.
        const bool maskAcross = q != 2;
        std::unique_ptr<FBitmap> turned(ownMask->CreateEmpty(maskAcross ? ownMask->height : ownMask->width,
                                                             maskAcross ? ownMask->width : ownMask->height, 0));
        if (!turned) return nullptr;
        TurnTilesInto(*ownMask, *turned, nullptr, kQuarterTurns[q]);
        turned->SetOffset(PlacedAfter(q, ownMask->offset, ownMask->width, ownMask->height, width, height), false);
        result->SetMaskLayer(turned.release(), true);
    }
    return result.release();
}

}  // namespace VQ

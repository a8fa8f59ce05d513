// The layer node: construction, destruction, the base forms of the virtual
// operations, listeners, queries and the memory estimate.

#include "engine/layers/tree/fbitmap.h"

#include "engine/layers/tree/change_map.h"

#include "engine/core/palette.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// Sets up the ink of a new layer: white, gray mode, full inks off.
void SetDefaultInk(FColor& ink) {
    ink.rgb.red = ink.rgb.green = ink.rgb.blue = ink.rgb.opacity = 0xFFFF;
    ink.mode = ColorModeGray;
    ink.value = 0xFFFF;
    ink.cmyk.cyan = ink.cmyk.magenta = ink.cmyk.yellow = ink.cmyk.black = 0;
    ink.cmyk.fifth = 0xFFFF;
    ink.firstName.Clear();
    ink.secondName.Clear();
}

// A list or string counts its capacity plus a fixed overhead of 16 or 12, and only the overhead
// when it has no capacity: a list capacity of 8 gives 24.
int ListMemory(std::int32_t capacity) { return capacity > 0 ? capacity + 16 : 16; }
int StringMemory(const String& s) { return s.Capacity() > 0 ? s.Capacity() + 12 : 12; }

}  // namespace

// ---- construction and destruction -----------------------------------------

FBitmap::FBitmap() : Array<FBitmap*>(0, kArrayGrowStep) { InitCommon(); }

// Only this constructor sets size, flags and unbounded; both constructors run InitCommon.
FBitmap::FBitmap(int w, int h, std::uint8_t f) : Array<FBitmap*>(0, kArrayGrowStep) {
    width = w;
    height = h;
    flags = f;
    unbounded = false;
    InitCommon();
}

void FBitmap::InitCommon() {
    SetDefaultInk(ink);
    // The view is given this layer and its colorSpace; the destructor deletes it.
    colorSpaceView = new FColorsViewTmp(this, &colorSpace);
}

FBitmap::~FBitmap() {
    // The event goes up the parent chain first, while the layer is still whole. A RefBitmap bound
    // here unbinds on this event, so it is not found again for LayerGone.
    NotifyListeners(LayerEventDeleted, this, nullptr, 0);
    // A listener may unregister itself from LayerGone; walk a copy.
    Array<FBStat*> gone(listeners);
    // FindListener skips listeners that an earlier LayerGone call removed.
    for (FBStat* listener : gone)
        if (FindListener(listener) >= 0) listener->LayerGone();

    // Children are owned and deleted with their parent. The mask is deleted only when maskNotOwned
    // is false, the same rule the memory estimate follows.
    for (FBitmap* child : *this) delete child;
    RemoveAll();
    delete companion;
    delete outlineMask;
    delete previewLayer;
    if (!maskNotOwned) delete mask;
    companion = mask = previewLayer = nullptr;
    outlineMask = nullptr;

    delete ownChangeMap;
    delete parentChangeMap;
    delete displayCache;
    delete selectionCache;
    delete vectorModel;
    delete strokeView;
    VQGlobal::Free(strokeBuffer);
    delete colorSpaceView;
    delete serializer;

    // Each row owns its guides; a null row is skipped.
    for (GuideRow* row : guideRows) {
        if (!row) continue;
        for (Guide* guide : *row) delete guide;
        delete row;
    }
    guideRows.Free();
    caches.Free();
    listeners.Free();
    Free();
}

// ---- base forms of the virtual operations ---------------------------------

FColors& FBitmap::GetColorSpace() {
    // The color space is rebuilt only when marked dirty, and the flag is cleared after the
    // rebuild. The base UpdateColorSpace does nothing.
    if (colorSpaceDirty) {
        UpdateColorSpace();
        colorSpaceDirty = false;
    }
    return colorSpace;
}

void FBitmap::ExchangeContent(FBitmap*, bool) {}
// The layer record writer replaces this body; a bare node has no record.
void FBitmap::Write(ARCBase&, Progress*, const Array<FBitmap*>*, PaletteWriteRegistry*) {}
void FBitmap::Fill(const ChannelValues&, bool) {}
void FBitmap::Invert(bool) {}
bool FBitmap::IsExchangeable(FBitmap*) { return false; }
void FBitmap::InheritPalette(FBitmap*) {}
void FBitmap::RebuildSelectionCaches() {}
bool FBitmap::GetUniformValue(ChannelValues&) { return false; }

bool FBitmap::GetUniformAlpha(std::uint16_t& out) {
    // Without a mask, the answer is the default alpha, 0xFFFF in the base. With a mask, it must
    // report a uniform value and all its channels must agree: {0x8000, 0x8000} gives 0x8000, while
    // {0x8000, 0} or no channels gives false.
    if (!mask) {
        out = GetDefaultAlpha();
        return true;
    }
    ChannelValues values;
    if (!mask->GetUniformValue(values) || values.count < 1) return false;
    out = values.values[0];
    for (int i = 1; i < values.count; ++i)
        if (values.values[i] != out) return false;
    return true;
}

bool FBitmap::IsNBit() { return false; }
bool FBitmap::IsIndex() { return false; }
bool FBitmap::IsMLT() { return false; }
bool FBitmap::IsGroup() { return false; }
bool FBitmap::IsFilterLayer() { return false; }
bool FBitmap::IsReservedKind() { return false; }
bool FBitmap::HasPixelStore() { return false; }
void FBitmap::OnScaleChanged(int) {}
void FBitmap::CopyContentFrom(FBitmap*) {}
int FBitmap::GetMaxPlanes() { return 0; }
int FBitmap::GetPlaneCount() { return 0; }

void FBitmap::Get2x2Raw(TmpPoint<int>, std::uint16_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = 0;
}
void FBitmap::Get4x4Raw(TmpPoint<int>, std::uint16_t out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = 0;
}

bool FBitmap::HasAlphaSource(TmpPoint<int>) { return false; }
std::uint16_t FBitmap::GetAlphaSourceFill(TmpPoint<int>) { return 0; }
bool FBitmap::GetAlphaSourceTile(PixBlk16&, TmpPoint<int>) { return false; }
std::uint16_t FBitmap::GetDefaultAlpha() { return 0xFFFF; }
int FBitmap::AddPlane() { return 0; }
int FBitmap::InsertPlane(int) { return 0; }
void FBitmap::RemovePlane(int) {}
FBitmap* FBitmap::GetPlane(int) { return nullptr; }
void FBitmap::SetPlane(int, FBitmap*) {}
void FBitmap::Optimize() {}
void FBitmap::Compress() {}
void FBitmap::WriteData(ARCBase&, Progress*, PaletteWriteRegistry*) {}
void FBitmap::UpdateColorSpace() {}

// The base copy is an empty layer of the same size and flags; no content is carried over here.
FBitmap* FBitmap::CreateCopy(const CopyOptions&, PaletteCloneMap*) { return CreateEmpty(width, height, flags); }

std::uint16_t FBitmap::GetValueRaw(TmpPoint<int> p) {
    ChannelValues values;
    GetPixelRaw(p, values);
    // A layer that reports no channels answers 0.
    return values.count > 0 ? values.values[0] : 0;
}

void FBitmap::GetPixelRaw(TmpPoint<int> p, ChannelValues& out) {
    // The tile holding p is read whole, and p's sample is picked from each plane. With 64-pixel
    // tiles, p (70, 33) reads tile (64, 0) at (6, 33). At most ChannelValues::kMax channels are
    // kept.
    const TmpPoint<int> tile(FloorDiv(p.x, kTileSize) * kTileSize, FloorDiv(p.y, kTileSize) * kTileSize);
    PixBlk16Planes planes;
    GetTileChannelsRaw(planes, tile);
    out.count = 0;
    for (int i = 0; i < planes.count && i < ChannelValues::kMax; ++i)
        out.Add(planes.plane[i].GetPixel(p.x - tile.x, p.y - tile.y));
}

void FBitmap::SetValueRaw(TmpPoint<int>, std::uint16_t, bool) {}
void FBitmap::SetPixelRaw(TmpPoint<int>, const ChannelValues&, bool) {}
// Kinds without a single-block store of their own read their luminance.
// An N-bit kind that does not supply its tile has nothing to give: its
// luminance would come back here.
void FBitmap::GetTileRaw(PixBlk16& out, TmpPoint<int> tile) {
    // On the early return, out keeps whatever the caller put in it, which is why the bounds scan
    // pre-fills its block with the searched value.
    if (IsNBit() && !mask && Count() == 0) return;
    GetLumaTile(out, tile);
}
void FBitmap::GetTile8Raw(PixBlk8& out, TmpPoint<int> tile) {
    // luma starts at 0, so a tile that is not supplied narrows to zeros.
    PixBlk16 luma(0);
    GetTileRaw(luma, tile);
    out.FromPixBlk16(luma);
}
void FBitmap::GetTileChannelsRaw(PixBlk16Planes&, TmpPoint<int>) {}
void FBitmap::ReadRectRaw(TmpPoint<int>, TmpPoint<int>, int, int, CoveragePlane16&) {}
void FBitmap::ReadRectChannelsRaw(TmpPoint<int>, TmpPoint<int>, int, int, CoveragePlane16Set&) {}
void FBitmap::ReadRect8Raw(TmpPoint<int>, TmpPoint<int>, int, int, CoveragePlane8&) {}
void FBitmap::ReadRectChannels8Raw(TmpPoint<int>, TmpPoint<int>, int, int, CoveragePlane8Set&) {}
void FBitmap::CopyTileFrom(int, int, int, int, FBitmap*) {}
void FBitmap::SwapTileWith(int, int, FBitmap*) {}
void FBitmap::PutTileRaw(const PixBlk16&, TmpPoint<int>, bool) {}
void FBitmap::PutTileChannelsRaw(const PixBlk16Planes&, TmpPoint<int>, bool) {}
// 8-bit writes are widened and go through the 16-bit form, so a kind needs to supply only the
// 16-bit put.
void FBitmap::PutTile8Raw(const PixBlk8& block, TmpPoint<int> tile, bool invalidate) {
    PixBlk16 wide;
    wide.FromPixBlk8(block);
    PutTileRaw(wide, tile, invalidate);
}
void FBitmap::PutTileChannels8Raw(const PixBlk8Planes& blocks, TmpPoint<int> tile, bool invalidate) {
    PixBlk16Planes wide;
    // One widened block is added per plane, in the same order.
    for (int i = 0; i < blocks.count; ++i) {
        PixBlk16 block;
        block.FromPixBlk8(*blocks.At(i));
        wide.Add(block);
    }
    PutTileChannelsRaw(wide, tile, invalidate);
}
void FBitmap::WriteRectRaw(TmpPoint<int>, TmpPoint<int>, int, int, const CoveragePlane16&, bool) {}
void FBitmap::WriteRectChannelsRaw(TmpPoint<int>, TmpPoint<int>, int, int, const CoveragePlane16Set&, bool) {}
void FBitmap::WriteRect8Raw(TmpPoint<int>, TmpPoint<int>, int, int, const CoveragePlane8&, bool) {}
void FBitmap::WriteRectChannels8Raw(TmpPoint<int>, TmpPoint<int>, int, int, const CoveragePlane8Set&, bool) {}
void FBitmap::PutRowRaw(TmpPoint<int>, int, const std::uint16_t* const*, bool) {}
void FBitmap::FillRowRaw(TmpPoint<int>, int, const ChannelValues&, bool) {}
void FBitmap::GetRowRaw(TmpPoint<int>, int, std::uint16_t* const*) {}
// Mixed tells a caller to read the tile. The bounds scan skips a tile only when its kind reports
// empty or full.
std::uint16_t FBitmap::GetTileFillStateRaw(TmpPoint<int>) { return kFillMixed; }
std::uint16_t FBitmap::GetAreaFillState(TmpPoint<int>, int) { return kFillMixed; }
int FBitmap::GetDataSize() { return 0; }

// ---- queries ---------------------------------------------------------------

int FBitmap::GetPixelBits(int dflt) {
    // A layer that is not N-bit is followed down through its first non-null plane at each level. A
    // layer without any plane answers dflt, as does a kind not in the switch.
    FBitmap* layer = this;
    while (!layer->IsNBit()) {
        FBitmap* next = nullptr;
        const int n = layer->GetPlaneCount();
        for (int i = 0; i < n && !next; ++i) next = layer->GetPlane(i);
        if (!next) return dflt;
        layer = next;
    }
    switch (layer->GetKind()) {
        case LayerKind1Bit: return 1;
        case LayerKind8Bit:
        case LayerKindIndex: return 8;
        case LayerKind16Bit: return 16;
        default: return dflt;
    }
}

int FBitmap::GetMemorySize(bool withChildren) {
    // A rough byte count: fixed sizes for the node, its lists and strings, plus the palette, the
    // owned mask, the companion, the outline mask and the planes with their own children. The
    // layer's children count only when asked, and the kind's data size is added last (0 in the
    // base).
    int total = 412;
    total += ListMemory(guideRows.Capacity()) + ListMemory(caches.Capacity());
    total += StringMemory(name) + StringMemory(ink.firstName) + StringMemory(ink.secondName);
    total += 40;
    if (Palette* palette = colorSpace.GetPalette()) total += palette->MemorySize();
    if (mask && !maskNotOwned) total += mask->GetMemorySize(true);
    if (companion) total += companion->GetMemorySize(true);
    if (outlineMask) total += outlineMask->GetMemorySize(true);
    const int planes = GetPlaneCount();
    for (int i = 0; i < planes; ++i)
        if (FBitmap* plane = GetPlane(i)) total += plane->GetMemorySize(true);
    if (withChildren)
        for (FBitmap* child : *this)
            if (child) total += child->GetMemorySize(true);
    return total + GetDataSize();
}

// ---- listeners --------------------------------------------------------------

int FBitmap::AddListener(FBStat* listener) {
    // A duplicate is refused with -1; otherwise the index from Add is returned.
    if (FindListener(listener) >= 0) return -1;
    return listeners.Add(listener);
}

int FBitmap::FindListener(FBStat* listener) const { return listeners.Find(listener); }

int FBitmap::RemoveListener(FBStat* listener) {
    // Answers the index the listener had, or -1 when it was not registered.
    const int index = FindListener(listener);
    if (index < 0) return -1;
    listeners.RemoveAt(index);
    return index;
}

void FBitmap::NotifyOwnListeners(int code, FBitmap* source, void* object, int index, int a, int b) {
    // Listeners may unregister themselves or others from OnEvent: dispatch
    // over a snapshot so that every one registered now hears the event.
    if (listeners.IsEmpty()) return;
    // The copy is made only when someone listens.
    Array<FBStat*> snapshot(listeners);
    for (FBStat* listener : snapshot) listener->OnEvent(code, source, object, index, a, b);
}

void FBitmap::NotifyListeners(int code, FBitmap* source, void* object, int index, int a, int b) {
    // The event goes from this layer up through each parent, nearest first, keeping the original
    // source, so a parent's listeners can tell a child's event by its source.
    for (FBitmap* layer = this; layer; layer = layer->parent)
        layer->NotifyOwnListeners(code, source, object, index, a, b);
}

// ---- attached interfaces ---------------------------------------------------

void FBitmap::Cache::SetPixelRect(const TmpRect<int>&, bool) {}
// The base Cache ignores each of these calls.
void FBitmap::Cache::SetAtPixel(TmpPoint<int>, bool) {}
void FBitmap::Cache::SetAll(bool) {}
void FBitmap::Cache::SetUpdateMode(int) {}
void FBitmap::Cache::MarkRepaintPixelRect(const TmpRect<int>&, bool) {}
void FBitmap::Cache::MarkRepaintAtPixel(TmpPoint<int>, bool) {}
void FBitmap::Cache::MarkRepaintAll(bool) {}
void FBitmap::Cache::MarkPendingPixelRect(const TmpRect<int>&, bool) {}
void FBitmap::Cache::MarkPendingAll(bool) {}
void FBitmap::Cache::FlushPending() {}
void FBitmap::Cache::CompletePending() {}
void FBitmap::Cache::RefreshOutlines() {}
void FBitmap::Cache::AddOutline(Guide*) {}
void FBitmap::Cache::AddOutlines(GuideRow*) {}
void FBitmap::Cache::FitToLayer() {}
void FBitmap::Cache::AddPathView(VectorModel*) {}
void FBitmap::Cache::RemovePathView(VectorModel*) {}

FBitmap::GuideRow::GuideRow(const GuideRow& other) : Array<Guide*>(0, other.GrowStep()) {
    // Each guide is cloned and its four geometry values are copied onto the clone. The new row
    // owns the clones and keeps the other row's grow step.
    for (const Guide* guide : other) {
        Guide* copy = guide->Clone();
        for (int i = 0; i < 4; ++i) copy->geometry[i] = guide->geometry[i];
        Add(copy);
    }
}

RefBitmap::~RefBitmap() {
    // Unregisters so that the layer does not call a listener that no longer exists.
    if (layer_) layer_->RemoveListener(this);
}

void RefBitmap::Bind(FBitmap* layer) {
    // Binding the same layer again does nothing, so the listener is never registered twice.
    if (layer_ == layer) return;
    if (layer_) layer_->RemoveListener(this);
    layer_ = layer;
    if (layer_) layer_->AddListener(this);
}

void RefBitmap::OnEvent(int code, FBitmap* source, void*, int, int, int) {
    // Only deletion of its own layer, or its removal from a parent, unbinds it. The same events
    // bubbling up from a child carry the child as source and are ignored.
    if ((code == LayerEventDeleted || code == LayerEventRemovedFromParent) && source == layer_ && layer_) {
        layer_->RemoveListener(this);
        layer_ = nullptr;
    }
}

}  // namespace VQ

// The layer record: writer and reader of the whole nested record, the
// attribute block every layer shares, and the planes-and-children part. The
// kinds' bodies are their own (WriteData / ReadData).

#include "engine/layers/records/layer_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/palette.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/progress.h"
#include "engine/layers/tree/progress_range.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr std::int32_t kGrowStep = 65536;
constexpr std::int32_t kVectorStagingBytes = 20000;
constexpr std::int32_t kOuterExtensionBytes = 20000;
constexpr std::int32_t kMiddleExtensionBytes = 2000;
constexpr std::int32_t kInnerExtensionBytes = 20000;
constexpr std::int32_t kPlaneStagingBytes = 1000000;
constexpr std::int32_t kChainBlockBytes = 1000000;
constexpr std::int32_t kCopyPiece = 65536;
constexpr int kKindReaderSlots = 64;
// Largest group grid of one bounded layer (groups of 256 x 256 pixels).
constexpr std::int64_t kMaxLayerGroups = std::int64_t{1} << 24;
// Every group record of a tiled body takes at least this many bytes.
constexpr std::int64_t kMinGroupRecordBytes = 8;
// Scales at or below this with a clear top byte are old writers' integers.
constexpr std::int32_t kMaxIntegerScale = 100000;

SerializerCodec* serializerCodec = nullptr;
VectorModelCodec* vectorCodec = nullptr;
LayerKindReader* kindReaders[kKindReaderSlots] = {};

// Nesting of the record being read on this thread, masks and companions
// included: a record nested deeper than the limit is refused before it can
// exhaust the stack.
thread_local int readDepth = 0;

class ReadDepthGuard {
public:
    ReadDepthGuard() {
        if (readDepth >= kMaxLayerRecordDepth) VQGlobal::Throw(ErrBadData);
        ++readDepth;
    }
    ~ReadDepthGuard() { --readDepth; }
    ReadDepthGuard(const ReadDepthGuard&) = delete;
    ReadDepthGuard& operator=(const ReadDepthGuard&) = delete;
};

}  // namespace

ReadNestingReserve::ReadNestingReserve(int levels) : levels_(levels) { readDepth += levels_; }
ReadNestingReserve::~ReadNestingReserve() { readDepth -= levels_; }

namespace {

void Require(bool ok) {
    if (!ok) VQGlobal::Throw(ErrBadData);
}

std::int32_t ReadI32(ARCBase& a) {
    std::int32_t v = 0;
    a.ReadInt(v);
    return v;
}

std::uint8_t ReadU8(ARCBase& a) {
    std::uint8_t v = 0;
    a.ReadByte(v);
    return v;
}

// A count of entries that take at least bytesEach bytes each.
void RequireCount(ARCBase& a, std::int64_t count, std::int64_t bytesEach) {
    Require(count >= 0);
    const std::int64_t left = a.Remaining();
    Require(left < 0 || count * bytesEach <= left);
}

// An int n, then n bytes passed over.
void SkipCounted(ARCBase& a) {
    const std::int32_t n = ReadI32(a);
    RequireCount(a, n, 1);
    a.Skip(n);
}

// n bytes of the archive as a memory archive of their own, copied in pieces
// so that a length beyond the data fails at its end, not by reserving it.
std::unique_ptr<BuffArc> ReadBlock(ARCBase& from, std::int32_t n) {
    RequireCount(from, n, 1);
    auto block = std::make_unique<BuffArc>(std::min(n, kCopyPiece) + 1, kGrowStep);
    block->CopySettingsFrom(from);
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[std::min(n, kCopyPiece) + 1]);
    for (std::int32_t left = n; left > 0;) {
        const std::int32_t k = std::min(left, kCopyPiece);
        from.Read(piece.get(), k);
        block->Write(piece.get(), k);
        left -= k;
    }
    block->SetPos(0);
    return block;
}

void WriteBytesOf(ARCBase& to, BuffArc& block) {
    to.WriteInt(block.Size());
    if (block.Size() > 0) to.Write(block.Data(), block.Size());
}

std::uint8_t NameSum(const String& name) {
    unsigned sum = 0;
    for (const char* p = name.Text(); *p; ++p) sum += static_cast<unsigned char>(*p);
    return static_cast<std::uint8_t>(sum);
}

// Blend codes that versions below 3 do not know, written as their nearest
// older code (one substitution, not repeated).
std::int32_t BlendTypeForVersion(std::int32_t type, std::int32_t version) {
    if (version >= 3) return type;
    switch (type) {
    case 11: return 1029;
    case 12: return 1030;
    case 13: return 1031;
    case 14: return 1032;
    case 15: return 2;
    case 1030: return 8;
    case 4096: return 1;
    default: return type;
    }
}

// Old writers stored the scale as a small integer; newer ones a float's bits.
float ScaleFromStored(std::int32_t stored) {
    if ((static_cast<std::uint32_t>(stored) & 0xFF000000u) == 0 && stored <= kMaxIntegerScale)
        return static_cast<float>(stored);
    float f = 0;
    std::memcpy(&f, &stored, sizeof f);
    return f;
}

// ------------------------------------------------------------------ writing

// The area a bounded layer's record may give, one rule for the writer and
// the reader: a layer beyond it is refused before its record is begun.
bool StorableArea(std::int64_t width, std::int64_t height) {
    const std::int64_t groups = ((width + 255) / 256) * ((height + 255) / 256);
    return groups <= kMaxLayerGroups && width * height <= kMaxLayerPixels;
}

void WriteAttributes(FBitmap& l, ARCBase& a, bool rebuildColorSpace, bool active, PaletteWriteRegistry* palettes) {
    const std::int32_t version = a.Version();
    const bool oldEditState = version <= 1;
    a.WriteInt(BlendTypeForVersion(l.blendType, version));
    a.WriteShort(static_cast<std::int16_t>(l.opacity));
    a.WriteInt(l.storedWordA);
    a.WriteInt(l.offset.x);
    a.WriteInt(l.offset.y);
    a.WriteByte(oldEditState ? l.visible : l.storedFlagA);
    a.WriteByte(l.visible);
    a.WriteByte(oldEditState ? l.visible : l.editable);
    a.WriteByte(l.flags);
    a.WriteInt(l.width);
    a.WriteInt(l.height);
    a.WriteByte(l.unbounded);
    a.WriteByte(l.isPlane);
    a.WriteByte(l.maskNotOwned);
    a.WriteByte(l.storedFlagB);
    l.ink.WriteRecord(a);
    a.WriteInt(l.storedWordB);
    std::int32_t scaleBits = 0;
    std::memcpy(&scaleBits, &l.scale, sizeof scaleBits);
    a.WriteInt(scaleBits);
    a.WriteInt(0);
    a.WriteByte(static_cast<std::uint8_t>((rebuildColorSpace ? 1 : 0) | (active ? 2 : 0)));
    a.WriteInt(l.vectorRenderValue);
    l.name.Write(a);
    ArchiveSettingsScope older(a, std::min(version, 2), a.AcceptedModes());
    l.GetColorSpace().Write(a, true, palettes);
}

void WriteVectorPart(FBitmap& l, ARCBase& a) {
    if (a.Version() <= 0) {
        a.WriteInt(kRecordEndPlain);
        return;
    }
    a.WriteInt(a.Version() >= 4 ? kVectorMarkerNewest : kRecordEndExtended);
    if (!l.vectorModel) {
        a.WriteInt(0);
        return;
    }
    if (!vectorCodec) VQGlobal::Throw(ErrBadData);
    BuffArc staged(kVectorStagingBytes, kGrowStep);
    staged.CopySettingsFrom(a);
    vectorCodec->Write(staged, *l.vectorModel);
    a.WriteInt(staged.Size() + 4);
    if (staged.Size() > 0) a.Write(staged.Data(), staged.Size());
    a.WriteInt(0);
}

void WriteSubLayer(FBitmap* sub, ARCBase& a, Progress* progress, const Array<FBitmap*>* keepAsIs,
                   PaletteWriteRegistry* palettes) {
    a.WriteInt(sub ? 1 : 0);
    if (sub) sub->Write(a, progress, keepAsIs, palettes);
}

void WriteExtension(FBitmap& l, ARCBase& a, PaletteWriteRegistry* palettes) {
    if (a.Version() <= 0) {
        a.WriteInt(kRecordEndPlain);
        return;
    }
    a.WriteInt(kRecordEndExtended);
    if (a.Version() < 3) {
        a.WriteInt(0);
        return;
    }
    BuffArc inner(kInnerExtensionBytes, kGrowStep);
    inner.CopySettingsFrom(a);
    inner.WriteInt(l.serializer ? 1 : 0);
    if (l.serializer) {
        if (!serializerCodec) VQGlobal::Throw(ErrJpegWrite);
        serializerCodec->Write(inner, *l.serializer);
    }
    inner.WriteInt(0);

    BuffArc middle(kMiddleExtensionBytes, kGrowStep);
    middle.CopySettingsFrom(a);
    l.GetColorSpace().Write(middle, true, palettes);
    WriteBytesOf(middle, inner);

    BuffArc outer(kOuterExtensionBytes, kGrowStep);
    outer.CopySettingsFrom(a);
    const String module(l.blendType == 4096 ? l.blendModuleName.Text() : "");
    module.Write(outer);
    outer.WriteInt(static_cast<std::int32_t>(l.blendModuleData.ByteSize()));
    if (l.blendModuleData.Count() > 0) outer.Write(l.blendModuleData.Data(), l.blendModuleData.Count());
    outer.WriteByte(NameSum(module));
    WriteBytesOf(outer, middle);

    WriteBytesOf(a, outer);
}

// The planes of a layer that carries a serializer, as one coded payload.
void WriteSerializedPlanes(FBitmap* layer, ARCBase& a) {
    if (!serializerCodec) VQGlobal::Throw(ErrJpegWrite);
    BuffArc inner(kPlaneStagingBytes, kGrowStep);
    inner.CopySettingsFrom(a);
    if (serializerCodec->IsJpeg(*layer->serializer)) {
        const int n = layer->GetPlaneCount();
        for (int i = 0; i < n; ++i) {
            FBitmap* plane = layer->GetPlane(i);
            inner.WriteInt(plane ? plane->GetPixelBits(8) : 0);
        }
        inner.WriteInt(0);
        BuffArc payload(kPlaneStagingBytes, kGrowStep);
        payload.CopySettingsFrom(a);
        if (!serializerCodec->EncodeBitmap(*layer, payload, *layer->serializer)) VQGlobal::Throw(ErrJpegWrite);
        WriteBytesOf(inner, payload);
        inner.WriteInt(0);
    }
    a.WriteInt(kSerializedPlanesTag);
    WriteBytesOf(a, inner);
    a.WriteInt(0);
}

// Version 0 has no 16-bit layers: their record carries an 8-bit body.
void WriteBody(FBitmap& l, ARCBase& a, Progress* progress, PaletteWriteRegistry* palettes) {
    if (a.Version() > 0 || l.GetKind() != LayerKind16Bit) {
        l.WriteData(a, progress, palettes);
        return;
    }
    FBitmap8Bit narrow(l.width, l.height, l.flags);
    for (int y = 0; y < l.height; y += FBitmap::kTileSize) {
        for (int x = 0; x < l.width; x += FBitmap::kTileSize) {
            PixBlk16 tile;
            l.GetTileRaw(tile, {x, y});
            narrow.PutTileRaw(tile, {x, y}, false);
        }
    }
    narrow.WriteData(a, progress, palettes);
}

// Everything of a record after its kind word and length.
void WriteRecordContent(FBitmap& l, ARCBase& a, Progress* progress, const Array<FBitmap*>* keepAsIs,
                        PaletteWriteRegistry* palettes, bool rebuildColorSpace, bool active) {
    // Vector rendering still pending belongs in the stored pixels.
    if (l.strokeView) l.RealizeStrokeView();
    WriteAttributes(l, a, rebuildColorSpace, active, palettes);
    WriteVectorPart(l, a);
    const bool maskWritten = !l.maskNotOwned && l.mask;
    ProgressRange range(progress, l.GetChildCount() + l.GetPlaneCount() + (l.companion ? 1 : 0) +
                                      (maskWritten ? 1 : 0));
    {
        // Masks and companions are gray whatever the destination takes.
        ArchiveSettingsScope gray(a, a.Version(), a.AcceptedModes() | (1 << ColorModeGray));
        if (l.maskNotOwned)
            a.WriteInt(kMasklessMark);
        else
            WriteSubLayer(l.mask, a, progress, keepAsIs, palettes);
        WriteSubLayer(l.companion, a, progress, keepAsIs, palettes);
    }
    WriteExtension(l, a, palettes);
    WriteBody(l, a, progress, palettes);
    FBitmap::WriteCommon(&l, a, progress, keepAsIs, palettes);
    WriteRecordEndFor(a);
    range.End();
}

// The record of the layer in its own colour mode.
void WriteRecordAs(FBitmap& l, ARCBase& a, Progress* progress, const Array<FBitmap*>* keepAsIs,
                   PaletteWriteRegistry* palettes, bool rebuildColorSpace) {
    if (!l.unbounded && !StorableArea(l.width, l.height)) VQGlobal::Throw(ErrBadData);
    const std::int32_t version = a.Version();
    ArchiveSettingsScope restore(a, version, a.AcceptedModes());
    const bool active = l.isActiveChild || l.FindInActiveChildren();
    const bool indexed = l.GetColorSpace().Mode() == ColorModeIndexed;
    rebuildColorSpace = rebuildColorSpace || indexed;
    int kind = l.GetKind();
    if (version <= 0 && kind == LayerKind16Bit) kind = LayerKind8Bit;
    if (version < 1) {
        a.WriteInt(kind);
        WriteRecordContent(l, a, progress, keepAsIs, palettes, rebuildColorSpace, active);
        return;
    }
    a.WriteInt(kind + kKindWordLengthFlag);
    if (a.CanSeek()) {
        const std::int32_t at = a.GetPos();
        a.WriteInt(0);
        WriteRecordContent(l, a, progress, keepAsIs, palettes, rebuildColorSpace, active);
        const std::int32_t end = a.GetPos();
        a.SetPos(at);
        a.WriteInt(end - at - 4);
        a.SetPos(end);
        return;
    }
    ChainArc chain(kChainBlockBytes);
    chain.CopySettingsFrom(a);
    WriteRecordContent(l, chain, progress, keepAsIs, palettes, rebuildColorSpace, active);
    a.WriteInt(chain.Total());
    chain.WriteTo(a);
}

bool NeedsConvertedCopy(FBitmap& l, ARCBase& a) {
    if (!l.HasPixelStore() || l.IsFilterLayer() || l.GetKind() == LayerKindFilter) return false;
    const int mode = l.GetColorSpace().Mode();
    if (mode < ColorModeGray || mode > ColorModeIndexed) return false;
    return (a.AcceptedModes() & (1 << mode)) == 0;
}

// ------------------------------------------------------------------ reading

// Fields 1 to 20 of the attribute block: what a layer must be made with.
struct AttributeHead {
    std::int32_t blendType = 1;
    std::uint16_t opacity = 0xFFFF;
    std::int32_t wordA = 1;
    std::int32_t x = 0, y = 0;
    std::uint8_t editState = 1, visible = 1, editable = 1, flags = 0;
    std::int32_t width = 0, height = 0;
    std::uint8_t unbounded = 0, isPlane = 0, maskless = 0, attributeByte = 1;
    FColor ink;
    std::int32_t wordB = 1;
    float scale = 0;
    std::uint8_t state = 0;
    std::int32_t attributeValue = 0;
};

void ReadHead(ARCBase& a, AttributeHead& h) {
    h.blendType = ReadI32(a);
    std::int16_t opacity = 0;
    a.ReadShort(opacity);
    h.opacity = static_cast<std::uint16_t>(opacity);
    h.wordA = ReadI32(a);
    h.x = ReadI32(a);
    h.y = ReadI32(a);
    h.editState = ReadU8(a);
    h.visible = ReadU8(a);
    h.editable = ReadU8(a);
    h.flags = ReadU8(a);
    h.width = ReadI32(a);
    h.height = ReadI32(a);
    h.unbounded = ReadU8(a);
    h.isPlane = ReadU8(a);
    h.maskless = ReadU8(a);
    h.attributeByte = ReadU8(a);
    h.ink.ReadRecord(a);
    h.wordB = ReadI32(a);
    h.scale = ScaleFromStored(ReadI32(a));
    ReadI32(a);  // reserved
    h.state = ReadU8(a);
    h.attributeValue = ReadI32(a);
}

// Sizes, offsets and scale that the tree arithmetic can carry: offset + size
// stays within an int, and the scale converts to an int where the tree
// hands it on.
void CheckHead(const AttributeHead& h) {
    auto inExtent = [](std::int64_t v) { return v >= -kMaxLayerExtent && v <= kMaxLayerExtent; };
    Require(h.width >= 0 && h.height >= 0 && h.width <= kMaxLayerExtent && h.height <= kMaxLayerExtent);
    Require(inExtent(h.x) && inExtent(h.y));
    Require(std::int64_t{h.x} + h.width <= INT32_MAX && std::int64_t{h.y} + h.height <= INT32_MAX);
    Require(h.unbounded || StorableArea(h.width, h.height));
    Require(std::isfinite(h.scale) && std::fabs(h.scale) < 2147483520.0f);
}

// A tiled layer's grid is made before its body is read: only for a grid
// that the remaining data can describe.
void CheckGridBacked(ARCBase& a, const AttributeHead& h) {
    const std::int64_t groups = ((std::int64_t{h.width} + 255) / 256) * ((std::int64_t{h.height} + 255) / 256);
    RequireCount(a, groups, kMinGroupRecordBytes);
}

bool IsBuiltInKind(int kind) {
    switch (kind) {
    case LayerKindRoot: case LayerKindGroup: case LayerKindSimpleColor: case LayerKind1Bit:
    case LayerKind8Bit: case LayerKind16Bit: case LayerKindRGB: case LayerKindMLT:
    case LayerKindCMYK: case LayerKindIndex:
        return true;
    default:
        return false;
    }
}

LayerKindReader* ExternalReader(int kind) {
    return kind >= 0 && kind < kKindReaderSlots ? kindReaders[kind] : nullptr;
}

FBitmap* MakeLayer(int kind, const AttributeHead& h, ARCBase& a, LayerKindReader* external) {
    const int w = h.width, ht = h.height;
    switch (kind) {
    case LayerKindRoot: return new FBitmapRoot(w, ht);
    case LayerKindGroup: return new FBitmapGroup(w, ht, h.flags);
    case LayerKindSimpleColor: return new FBitmapSimpleColor(w, ht, h.flags);
    case LayerKind1Bit: CheckGridBacked(a, h); return new FBitmap1Bit(w, ht, h.flags);
    case LayerKind8Bit: CheckGridBacked(a, h); return new FBitmap8Bit(w, ht, h.flags);
    case LayerKind16Bit: CheckGridBacked(a, h); return new FBitmap16Bit(w, ht, h.flags);
    case LayerKindIndex: CheckGridBacked(a, h); return new FBitmapIndex(w, ht, h.flags);
    case LayerKindRGB: return new FBitmapRGB(w, ht, h.flags, 8, false);
    case LayerKindCMYK: return new FBitmapCMYK(w, ht, h.flags, 8, false);
    case LayerKindMLT: return new FBitmapMLT(w, ht, h.flags);
    default: break;
    }
    FBitmap* made = external->Create(w, ht, h.flags);
    Require(made != nullptr);
    return made;
}

void ApplyHead(FBitmap& l, const AttributeHead& h) {
    l.blendType = h.blendType;
    l.opacity = h.opacity;
    l.storedWordA = h.wordA;
    l.offset = TmpPoint<int>(h.x, h.y);
    l.storedFlagA = h.editState != 0;
    l.visible = h.visible != 0;
    l.editable = h.editable != 0 || h.editState == 0;
    l.flags = h.flags;
    l.width = h.width;
    l.height = h.height;
    l.unbounded = h.unbounded != 0;
    l.isPlane = h.isPlane != 0;
    l.maskNotOwned = h.maskless != 0;
    l.storedFlagB = h.attributeByte != 0;
    l.ink = h.ink;
    l.ink.firstName.Clear();
    l.ink.secondName.Clear();
    l.storedWordB = h.wordB;
    l.scale = h.scale;
    l.colorSpaceDirty = (h.state & 1) != 0;
    l.isActiveChild = (h.state & 2) != 0;
    l.vectorRenderValue = h.attributeValue;
}

FBitmap* ReadRecord(ARCBase& a, Progress* progress, PaletteReadRegistry* palettes, bool rootAllowed);

// A presence mark and, for 1, a record that may not be a root: roots head
// trees and never sit inside one.
std::unique_ptr<FBitmap> ReadInnerTree(ARCBase& a, Progress* progress, PaletteReadRegistry* palettes) {
    if (ReadPresenceFlag(a) == 0) return nullptr;
    return std::unique_ptr<FBitmap>(ReadRecord(a, progress, palettes, false));
}

void ReadVectorPart(FBitmap& l, ARCBase& a) {
    const std::int32_t marker = ReadI32(a);
    if (marker == kRecordEndPlain) return;
    Require(marker == kRecordEndExtended || marker == kVectorMarkerNewest);
    if (ReadI32(a) == 0) return;
    Require(vectorCodec != nullptr);
    l.vectorModel = vectorCodec->Read(a, l);
    Require(l.vectorModel != nullptr);
    l.vectorModel->SetEditable(l.editable);
    l.MakeStrokeView();
    SkipCounted(a);
}

void ReadExtension(FBitmap& l, ARCBase& a, PaletteReadRegistry* palettes) {
    const std::int32_t marker = ReadI32(a);
    if (marker == kRecordEndPlain) return;
    Require(marker == kRecordEndExtended);
    if (ReadI32(a) == 0) return;
    l.blendModuleName.Read(a);
    ReadAlignedBlock(a, l.blendModuleData);
    l.blendModuleHash = ReadU8(a);
    if (ReadI32(a) == 0) return;
    l.colorSpace.Read(a, palettes);
    if (ReadI32(a) == 0) return;
    if (ReadPresenceFlag(a) == 1) {
        Require(serializerCodec != nullptr);
        // A record of a kind the codec does not know is skipped by its
        // length and answers null: the layer then stores its planes plainly.
        Serializer* read = serializerCodec->Read(a);
        delete l.serializer;
        l.serializer = read;
    }
    SkipCounted(a);
}

void ReadBody(int kind, FBitmap& l, ARCBase& a, PaletteReadRegistry* palettes, LayerKindReader* external) {
    switch (kind) {
    case LayerKindRoot: static_cast<FBitmapRoot&>(l).ReadData(a, palettes); return;
    case LayerKindGroup: static_cast<FBitmapGroup&>(l).ReadData(a, palettes); return;
    case LayerKindSimpleColor: static_cast<FBitmapSimpleColor&>(l).ReadData(a); return;
    case LayerKind1Bit: static_cast<FBitmap1Bit&>(l).ReadData(a, nullptr); return;
    case LayerKind8Bit: static_cast<FBitmap8Bit&>(l).ReadData(a, nullptr); return;
    case LayerKind16Bit: static_cast<FBitmap16Bit&>(l).ReadData(a, nullptr); return;
    case LayerKindIndex: static_cast<FBitmapIndex&>(l).ReadData(a, nullptr, palettes); return;
    case LayerKindRGB: case LayerKindCMYK: case LayerKindMLT: static_cast<FBitmapMLT&>(l).ReadData(a); return;
    default: external->ReadBody(l, a, palettes); return;
    }
}

FBitmap* ReadRecord(ARCBase& a, Progress* progress, PaletteReadRegistry* palettes, bool rootAllowed) {
    ReadDepthGuard depth;
    std::unique_ptr<PaletteReadRegistry> ownPalettes;
    if (!palettes) {
        ownPalettes = std::make_unique<PaletteReadRegistry>();
        palettes = ownPalettes.get();
    }
    const std::int32_t word = ReadI32(a);
    int kind = word;
    std::int32_t length = -1;
    if (word >= kKindWordLengthFlag) {
        kind = word - kKindWordLengthFlag;
        length = ReadI32(a);
        RequireCount(a, length, 1);
    }
    LayerKindReader* external = nullptr;
    if (!IsBuiltInKind(kind)) {
        external = ExternalReader(kind);
        if (!external) {
            // Textures and filter layers hold pixels that would be lost;
            // other kinds without a reader are passed over by their length.
            Require(kind != LayerKindTexture && kind != LayerKindFilter && length >= 0);
            a.Skip(length);
            return nullptr;
        }
    }
    Require(kind != LayerKindRoot || rootAllowed);

    AttributeHead head;
    ReadHead(a, head);
    CheckHead(head);
    std::unique_ptr<FBitmap> layer(MakeLayer(kind, head, a, external));
    // Only containers and computed layers have no fixed area; a pixel grid
    // stored as unbounded is damage.
    Require(!head.unbounded || !layer->HasPixelStore());
    ApplyHead(*layer, head);
    layer->name.Read(a);
    layer->colorSpace.Read(a, palettes);
    ReadVectorPart(*layer, a);
    if (layer->maskNotOwned) {
        // A mask-less layer owns nothing there; a record found is dropped.
        if (ReadI32(a) == 1) ReadInnerTree(a, nullptr, palettes);
    } else if (std::unique_ptr<FBitmap> mask = ReadInnerTree(a, nullptr, palettes)) {
        // Linked without the setter's invalidation: nothing shows a fresh
        // layer yet, and invalidating walks every tile of its area.
        layer->LinkChild(mask.get());
        layer->mask = mask.release();
    }
    if (std::unique_ptr<FBitmap> companion = ReadInnerTree(a, nullptr, palettes)) {
        layer->LinkChild(companion.get());
        layer->companion = companion.release();
    }
    ReadExtension(*layer, a, palettes);

    ReadBody(kind, *layer, a, palettes, external);
    FBitmap::ReadCommon(layer.get(), a, progress, palettes);
    a.ReadRecordEnd();
    // The serializer served only to decode this record's planes.
    delete layer->serializer;
    layer->serializer = nullptr;
    return layer.release();
}

// The slot the next plane goes to: a new one where the kind adds slots, or
// its free fixed slot (a texture's source); a kind without a free slot
// cannot take one.
int AddPlaneSlot(FBitmap* layer) {
    const int before = layer->GetPlaneCount();
    const int slot = layer->AddPlane();
    const int after = layer->GetPlaneCount();
    Require(slot >= 0 && slot < after && (after == before + 1 || !layer->GetPlane(slot)));
    layer->NotifyListeners(LayerEventPlaneAdded, layer, nullptr, slot);
    return slot;
}

void PutPlane(FBitmap* layer, int slot, std::unique_ptr<FBitmap> plane) {
    FBitmap* p = plane.get();
    const bool ownedMask = p->mask && !p->maskNotOwned;
    layer->SetPlane(slot, p);
    Require(layer->GetPlane(slot) == p);
    plane.release();
    // A slot makes its plane mask-less: a mask the plane's record carried
    // would be owned by nobody.
    if (ownedMask && p->maskNotOwned) {
        FBitmap* m = p->mask;
        p->UnlinkChild(m);
        p->mask = nullptr;
        delete m;
    }
}

// Runs read(i, progress) for each entry of a list, reported as one range
// of its own, or as a single step when the list is empty.
template <class ReadFn>
void ReadList(Progress* progress, int count, ReadFn read) {
    if (!progress) {
        for (int i = 0; i < count; ++i) read(i, nullptr);
        return;
    }
    if (count == 0) {
        progress->ProgressStep(1);
        return;
    }
    ProgressRange range(progress, count);
    for (int i = 0; i < count; ++i) {
        read(i, progress);
        range.Step();
    }
    range.End();
}

void ReadSerializedPlanes(FBitmap* layer, ARCBase& a, int count, PaletteReadRegistry*) {
    Require(ReadI32(a) == kSerializedPlanesTag);
    const std::int32_t length = ReadI32(a);
    Require(serializerCodec != nullptr);
    // The planes are made at the layer's size before their pixels arrive:
    // only for grids the stored data could fill.
    const std::int64_t groups =
        ((std::int64_t{layer->width} + 255) / 256) * ((std::int64_t{layer->height} + 255) / 256);
    const std::int64_t left = a.Remaining();
    Require(left < 0 || groups * kMinGroupRecordBytes <= left);
    std::unique_ptr<BuffArc> block = ReadBlock(a, length);
    if (serializerCodec->IsJpeg(*layer->serializer)) {
        for (int i = 0; i < count; ++i) {
            const int slot = AddPlaneSlot(layer);
            const std::int32_t bits = ReadI32(*block);
            if (bits == 0) continue;
            Require(bits == 1 || bits == 8 || bits == 16);
            std::unique_ptr<FBitmap> plane(FBitmap::CreateNBit(layer->width, layer->height, layer->flags, bits, nullptr));
            Require(plane != nullptr);
            PutPlane(layer, slot, std::move(plane));
        }
        SkipCounted(*block);
        const std::int32_t payload = ReadI32(*block);
        RequireCount(*block, payload, 1);
        const std::int32_t at = block->GetPos();
        Require(serializerCodec->DecodeBitmap(*block, *layer, payload));
        block->SetPos(at + payload);
        SkipCounted(*block);
    } else {
        for (int i = 0; i < count; ++i) {
            const int slot = AddPlaneSlot(layer);
            std::unique_ptr<FBitmap> plane(FBitmap::CreateNBit(layer->width, layer->height, layer->flags, 8, nullptr));
            Require(plane != nullptr);
            PutPlane(layer, slot, std::move(plane));
        }
    }
    SkipCounted(a);
}

}  // namespace

// ------------------------------------------------------------------ interface

void WriteRecordEndFor(ARCBase& archive) {
    if (archive.Version() < 1) {
        archive.WriteInt(kRecordEndPlain);
        return;
    }
    archive.WriteInt(kRecordEndExtended);
    archive.WriteInt(0);
}

int ReadPresenceFlag(ARCBase& archive) {
    const std::int32_t mark = ReadI32(archive);
    Require(mark == 0 || mark == 1);
    return mark;
}

void ReadAlignedBlock(ARCBase& archive, AlignedBuffer<char>& buffer) {
    const std::int32_t size = ReadI32(archive);
    RequireCount(archive, size, 1);
    buffer.Resize(size);
    if (size > 0) archive.Read(buffer.Data(), size);
}

SerializerCodec* SetSerializerCodec(SerializerCodec* codec) { return std::exchange(serializerCodec, codec); }
SerializerCodec* GetSerializerCodec() { return serializerCodec; }

VectorModelCodec* SetVectorModelCodec(VectorModelCodec* codec) { return std::exchange(vectorCodec, codec); }
VectorModelCodec* GetVectorModelCodec() { return vectorCodec; }

LayerKindReader* SetLayerKindReader(int kind, LayerKindReader* reader) {
    // The kinds read here keep their own readers.
    if (kind < 0 || kind >= kKindReaderSlots || IsBuiltInKind(kind)) return nullptr;
    return std::exchange(kindReaders[kind], reader);
}

LayerKindReader* GetLayerKindReader(int kind) { return ExternalReader(kind); }

FBitmap* FBitmap::ReadNode(ARCBase& archive, Progress* progress, PaletteReadRegistry* palettes) {
    return ReadRecord(archive, progress, palettes, true);
}

FBitmap* FBitmap::ReadLayerTree(ARCBase& archive, Progress* progress, PaletteReadRegistry* palettes) {
    if (ReadPresenceFlag(archive) == 0) return nullptr;
    return ReadNode(archive, progress, palettes);
}

void FBitmap::ReadCommon(FBitmap* layer, ARCBase& a, Progress* progress, PaletteReadRegistry* palettes) {
    const std::int32_t planes = ReadI32(a);
    // Every entry takes at least its presence mark.
    RequireCount(a, planes, 4);
    if (auto* mlt = dynamic_cast<FBitmapMLT*>(layer)) mlt->CheckPlaneCount(planes);
    const bool reportPlanes = !layer->IsGroup();
    const bool reportChildren = !layer->IsMLT();
    ProgressRange lists(progress, (reportPlanes ? 1 : 0) + (reportChildren ? 1 : 0));
    Progress* planeProgress = reportPlanes ? progress : nullptr;
    if (layer->serializer && planes > 0) {
        ReadSerializedPlanes(layer, a, planes, palettes);
        if (planeProgress) planeProgress->ProgressStep(1);
    } else {
        ReadList(planeProgress, planes, [&](int, Progress* p) {
            const int slot = AddPlaneSlot(layer);
            if (std::unique_ptr<FBitmap> plane = ReadInnerTree(a, p, palettes)) PutPlane(layer, slot, std::move(plane));
        });
    }
    a.ReadRecordEnd();

    const std::int32_t children = ReadI32(a);
    RequireCount(a, children, 4);
    // Appended directly: a fresh layer has nothing to invalidate, and the
    // per-child checks of AddChild would make a long list quadratic.
    ReadList(reportChildren ? progress : nullptr, children, [&](int, Progress* p) {
        std::unique_ptr<FBitmap> child = ReadInnerTree(a, p, palettes);
        layer->LinkChild(child.get());
        layer->Add(child.get());
        child.release();
    });
    layer->MarkBoundsDirty();
    a.ReadRecordEnd();
    lists.End();
}

void FBitmap::WriteCommon(FBitmap* layer, ARCBase& a, Progress* progress, const Array<FBitmap*>* keepAsIs,
                          PaletteWriteRegistry* palettes) {
    const int planes = layer->GetPlaneCount();
    a.WriteInt(planes);
    if (planes > 0 && layer->serializer && a.Version() >= 3) {
        WriteSerializedPlanes(layer, a);
        if (progress) progress->ProgressStep(planes);
    } else {
        ArchiveSettingsScope gray(a, a.Version(), a.AcceptedModes() | (1 << ColorModeGray));
        for (int i = 0; i < planes; ++i) {
            WriteSubLayer(layer->GetPlane(i), a, progress, keepAsIs, palettes);
            if (progress) progress->ProgressStep(1);
        }
    }
    WriteRecordEndFor(a);
    a.WriteInt(layer->GetChildCount());
    for (FBitmap* child : *layer) {
        WriteSubLayer(child, a, progress, keepAsIs, palettes);
        if (progress) progress->ProgressStep(1);
    }
    WriteRecordEndFor(a);
}

void FBitmap::WriteRecord(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
                          PaletteWriteRegistry* palettes) {
    const bool rebuildColorSpace = colorSpaceDirty;
    PaletteWriteRegistry ownPalettes;
    if (!palettes) palettes = &ownPalettes;
    if (keepAsIs && keepAsIs->Find(this) >= 0) {
        ArchiveSettingsScope everyMode(archive, archive.Version(), -1);
        WriteRecordAs(*this, archive, progress, keepAsIs, palettes, rebuildColorSpace);
        return;
    }
    if (NeedsConvertedCopy(*this, archive)) {
        CopyOptions options;
        options.targetMode = (archive.AcceptedModes() & (1 << ColorModeRGB)) ? ColorModeRGB : ColorModeGray;
        options.targetDepth = (GetPixelBits(8) == 1 || archive.Version() <= 0) ? 8 : 0;
        std::unique_ptr<FBitmap> copy(DeepCopy(options, nullptr));
        // The copy refers to palettes by the same list as the rest of the
        // store, so that the reader's one list resolves them.
        if (copy) {
            WriteRecordAs(*copy, archive, progress, nullptr, palettes, copy->colorSpaceDirty);
            return;
        }
    }
    WriteRecordAs(*this, archive, progress, keepAsIs, palettes, rebuildColorSpace);
}

}  // namespace VQ

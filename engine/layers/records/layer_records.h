#pragma once
// Layer records: every layer is stored as one self-delimiting record (kind,
// length, attributes, vector part, mask, companion, extension, the kind's
// body, planes, children, record end), so a whole layer tree is one nested
// record. The record operations themselves are members of FBitmap
// (ReadNode, ReadLayerTree, ReadCommon, WriteCommon, WriteRecord); this
// header holds the format's constants and the hooks through which the
// subsystems above the layers plug in what the records carry for them.

#include <cstdint>

#include "engine/layers/tree/fbitmap.h"

namespace VQ {

class PaletteReadRegistry;

inline constexpr std::int32_t kRecordEndPlain = 99999999;
inline constexpr std::int32_t kRecordEndExtended = 99999998;
inline constexpr std::int32_t kVectorMarkerNewest = 99999997;
// Added to the kind word from version 1: a record length follows.
inline constexpr std::int32_t kKindWordLengthFlag = 8192;
// The JPEG block's leading word.
inline constexpr std::int32_t kSerializedPlanesTag = 2;
// A mask-less layer stores this in place of the mask's presence mark.
inline constexpr std::int32_t kMasklessMark = 2;

// Nesting a reader follows (masks, companions, planes and children alike);
// deeper data is refused rather than recursed into.
inline constexpr int kMaxLayerRecordDepth = 256;

// While one lives, records read on this thread count as nested `levels`
// deeper: bytes bound for a place that deep inside a tree are refused where
// the tree, once written, could not be read back.
class ReadNestingReserve {
public:
    explicit ReadNestingReserve(int levels);
    ~ReadNestingReserve();
    ReadNestingReserve(const ReadNestingReserve&) = delete;
    ReadNestingReserve& operator=(const ReadNestingReserve&) = delete;

private:
    int levels_;
};

// Offsets and sides a record may give, so that offset + size and the
// compositors' tile arithmetic stay within an int.
inline constexpr std::int32_t kMaxLayerExtent = std::int32_t{1} << 30;
// Pixels of one bounded layer read from a record: the largest picture the
// program takes in (512 MiB of four-byte pixels; the picture limit is held
// to this where it is set), so that whatever a picture command makes reads
// back, and many times a label sheet at engine resolution. Tree operations
// that walk a layer's whole area, such as the outline an active child gets
// on attaching, stay bounded.
inline constexpr std::int64_t kMaxLayerPixels = std::int64_t{1} << 27;

// Writes the record end of the archive's version: 99999999 at version 0,
// 99999998 and 0 later.
void WriteRecordEndFor(ARCBase& archive);
// 0 or 1; anything else is ErrBadData.
int ReadPresenceFlag(ARCBase& archive);
// An int size and that many bytes into the buffer (reallocated only when the
// size differs); a size beyond the data is ErrBadData.
void ReadAlignedBlock(ARCBase& archive, AlignedBuffer<char>& buffer);

// ---- the document subsystem's pixel serializers and JPEG coding ----------
// A layer that carries a serializer has its planes stored as one coded
// payload. Without an installed codec such records are refused on reading
// (ErrBadData) and on writing (ErrJpegWrite) rather than stored or read
// without their pixels.
class SerializerCodec {
public:
    virtual ~SerializerCodec() = default;
    // A new serializer from its record (the caller owns it); bad data throws.
    virtual Serializer* Read(ARCBase& archive) = 0;
    virtual void Write(ARCBase& archive, const Serializer& serializer) = 0;
    virtual bool IsJpeg(const Serializer& serializer) = 0;
    // Writes the layer's planes as one JPEG payload; false on failure.
    virtual bool EncodeBitmap(FBitmap& layer, ARCBase& archive, const Serializer& serializer) = 0;
    // Fills the layer's existing planes from a payload of that many bytes;
    // false on failure.
    virtual bool DecodeBitmap(ARCBase& archive, FBitmap& layer, std::int32_t payloadSize) = 0;
};
// Installs the codec (null removes it); returns the one it replaces.
SerializerCodec* SetSerializerCodec(SerializerCodec* codec);
SerializerCodec* GetSerializerCodec();

// ---- the vector subsystem's per-layer vector model ------------------------
// A layer's vector model travels inside its record. Without an installed
// codec a record holding one is refused, and so is writing a layer that has
// one (ErrBadData), rather than dropping the model.
class VectorModelCodec {
public:
    virtual ~VectorModelCodec() = default;
    virtual void Write(ARCBase& archive, FBitmap::VectorModel& model) = 0;
    // Reads a model that refers to the layer (its view created), or throws.
    virtual FBitmap::VectorModel* Read(ARCBase& archive, FBitmap& layer) = 0;
};
VectorModelCodec* SetVectorModelCodec(VectorModelCodec* codec);
VectorModelCodec* GetVectorModelCodec();

// ---- readers of kinds that live elsewhere (texture, gradation, filter) ----
class LayerKindReader {
public:
    virtual ~LayerKindReader() = default;
    // An empty layer of the kind for a record of that size and flags.
    virtual FBitmap* Create(int width, int height, std::uint8_t flags) = 0;
    // Reads the kind's body (after the attributes) into a layer Create made.
    virtual void ReadBody(FBitmap& layer, ARCBase& archive, PaletteReadRegistry* palettes) = 0;
};
// Installs the reader of a kind that has none here (null removes it);
// returns the one it replaces. Texture and filter records without a reader
// are refused; records of other unknown kinds are skipped by their length.
LayerKindReader* SetLayerKindReader(int kind, LayerKindReader* reader);
// The installed reader of a kind; null when none (or the kind is read here).
LayerKindReader* GetLayerKindReader(int kind);

}  // namespace VQ

namespace VQ {

// Installs the readers of the layer kinds built outside the record code
// (texture layers) and the layer-tree reader that containers use. Called
// once at start-up.
void InstallLayerRecordReaders();

}  // namespace VQ

#pragma once
// The engine image stream of one layer as the clipboard carries it.
// InstallVqfStreamCodec (engine/blend/vqf_stream_install.h) installs the
// codec at start-up; while none is installed, raster data travels on the
// clipboard only as a device-independent bitmap.

#include <cstdint>

namespace VQ {

class ARCBase;
class FBitmap;

class VqfStreamCodec {
public:
    virtual ~VqfStreamCodec() = default;
    // Writes the layer with the archive's version and mark set for the write.
    virtual void Save(FBitmap& layer, ARCBase& archive, std::int32_t version, std::int32_t mark,
                      bool thumbnail) = 0;
    // A new layer (the caller owns it) or null; bad bytes throw ErrBadData.
    virtual FBitmap* Load(ARCBase& archive, std::int32_t version, std::int32_t mark) = 0;
};

// The installed codec, or null.
inline VqfStreamCodec*& InstalledVqfStreamCodec() {
    static VqfStreamCodec* codec = nullptr;
    return codec;
}

}  // namespace VQ

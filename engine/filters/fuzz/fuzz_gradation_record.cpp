// Feeds arbitrary bytes to the layer-record reader with the gradation layer's
// reader installed, as the program installs it at start-up. The first byte
// picks the archive version the reader is told (0, 1, 2, 3, 4 or the newest);
// the rest is one record. Every gradation layer that reads is drawn (a few
// tiles of colour and alpha, with whatever shape and ramp it holds); the tree
// must write again at every version, read back, and keep each gradation's
// kind, mode and (from version 1) its shape.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/filters/fbitmap_grad.h"
#include "engine/filters/gradation_layer_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace {

using namespace VQ;

constexpr std::int32_t kVersions[6] = {0, 1, 2, 3, 4, kArchiveVersionNewest};

std::unique_ptr<FBitmap> Read(const void* data, std::int32_t size, std::int32_t version) {
    MemArc in(data, size);
    in.SetVersion(version);
    return std::unique_ptr<FBitmap>(FBitmap::ReadNode(in, nullptr, nullptr));
}

void Gradations(FBitmap& layer, std::vector<FBitmapGrad*>& out, int depth = 0) {
    if (depth > 64) return;
    if (layer.GetKind() == LayerKindGrad) out.push_back(static_cast<FBitmapGrad*>(&layer));
    for (int i = 0; i < layer.GetChildCount(); ++i)
        if (FBitmap* child = layer.GetChild(i)) Gradations(*child, out, depth + 1);
}

void Draw(FBitmapGrad& grad) {
    const int right = grad.width > 0 ? (grad.width - 1) & ~63 : 640;
    const int bottom = grad.height > 0 ? (grad.height - 1) & ~63 : 640;
    for (TmpPoint<int> tile : {TmpPoint<int>{0, 0}, TmpPoint<int>{right, bottom}, TmpPoint<int>{-64, -64}}) {
        PixBlk16Planes planes;
        grad.GetTileChannelsRaw(planes, tile);
        PixBlk16 alpha;
        grad.GetAlphaSourceTile(alpha, tile);
        grad.GetAlphaSourceFill(tile);
    }
}

bool SameShape(const FBitmapGrad& a, const FBitmapGrad& b, bool extension) {
    if (a.kind != b.kind || a.mode != b.mode) return false;
    if (!extension) return true;
    const float fa[] = {a.dirX, a.dirY, a.lengthSquared, a.offset, a.centreX, a.centreY, a.size, a.halfWidth, a.halfHeight, a.startAngle};
    const float fb[] = {b.dirX, b.dirY, b.lengthSquared, b.offset, b.centreX, b.centreY, b.size, b.halfWidth, b.halfHeight, b.startAngle};
    return a.placed == b.placed && a.filtered == b.filtered && std::memcmp(fa, fb, sizeof fa) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallLayerRecordReaders();
        InstallGradationLayer();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    const std::int32_t version = kVersions[data[0] % 6];
    std::unique_ptr<FBitmap> layer;
    try {
        layer = Read(data + 1, static_cast<std::int32_t>(size - 1), version);
    } catch (Err) {
        return 0;
    }
    if (!layer) return 0;
    std::vector<FBitmapGrad*> grads;
    Gradations(*layer, grads);
    for (FBitmapGrad* grad : grads) {
        try {
            Draw(*grad);
        } catch (Err) {
            // A ramp whose kept blocks do not decode is found on this first use.
            return 0;
        }
    }
    for (std::int32_t out : kVersions) {
        BuffArc stored(1024, 65536);
        stored.SetVersion(out);
        try {
            layer->Write(stored, nullptr, nullptr, nullptr);
        } catch (Err) {
            return 0;
        }
        std::unique_ptr<FBitmap> back;
        try {
            back = Read(stored.Data(), stored.Size(), out);
        } catch (Err) {
            std::abort();
        }
        if (!back) std::abort();
        std::vector<FBitmapGrad*> again;
        Gradations(*back, again);
        if (again.size() != grads.size()) std::abort();
        for (std::size_t i = 0; i < grads.size(); ++i)
            if (!SameShape(*grads[i], *again[i], out >= 1)) std::abort();
    }
    return 0;
}

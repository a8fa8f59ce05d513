// A plug-in entry whose every answer comes from the fuzz bytes: descriptor
// fields, status values, run-record overrides, kernels, request results and
// a stream of service calls with their arguments, run over a small layer
// through every execution family. The host must survive all of it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/core/err.h"
#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/fuzz/fuzz_bytes.h"
#include "engine/filters/plugin_host.h"
#include "engine/filters/plugin_loader.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"

namespace {

using namespace VQ;

using Bytes = FuzzBytes;

// The one read cursor behind every answer the entry gives. It is reset for each input, and Open
// hands out its address as the module handle.
Bytes g_in;
const char* const kTexts[] = {nullptr, "", "Name", "\x83\x74\x83\x42\x83\x8b\x83\x5e"};
// Every weight is 1. The array is passed as the kernel weights in SetKernel, whatever kernel sizes
// the bytes ask for.
std::vector<std::int16_t> g_weights(511 * 511, 1);
// Overrides fills this and may point the run record at it. It is global so the pointer stays valid
// after Overrides returns.
std::int32_t g_offsets[16] = {};

// Service calls with arguments from the bytes; buffers are the entry's own
// and as long as it says.
void CallServices(PluginHostRecord* host) {
    const VQPluginServices& s = host->services;
    std::uint16_t buf[4 * 128] = {};
    // Each row pointer starts a 128-sample slice of buf. Since n is at most 127, a row call stays
    // inside its own slice.
    std::uint16_t* rows[VQ_PLUGIN_MAX_CHANNELS] = {buf, buf + 128, buf + 256, buf + 384};
    const int calls = g_in.U8() % 12;
    // The loop stops after the chosen number of calls, or earlier once the input runs out.
    for (int i = 0; i < calls && g_in.More(); ++i) {
        // Coordinates anywhere, the edges of int included.
        const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_in.Small()) * 3u);
        const std::int32_t y = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_in.Small()) * 2u);
        const std::int32_t n = g_in.U8() % 128;
        switch (g_in.U8() % 24) {
        // The size comes half the time from Small and half the time from any int. Whatever Alloc
        // answers, including a refusal, goes straight to Free.
        case 0: s.Free(s.Alloc(g_in.U8() & 1 ? g_in.Small() : g_in.I32())); break;
        case 1: s.ProgressStep(host, g_in.Small()); break;
        case 2: s.MarkRectDone(host, nullptr, 1); break;
        case 3: {
            const VQPluginRect r{x, y, g_in.I32(), g_in.I32(), g_in.U8(), {0, 0, 0}};
            s.MarkRectDone(host, &r, g_in.U8());
            s.MarkPixelDone(host, x, y, 1);
            s.MarkAllDone(host, g_in.U8() & 1);
            break;
        }
        case 4: s.SetKernel(host, g_in.Small(), g_in.Small(), g_in.Small(), g_in.Small(), g_in.Small(), g_weights.data(), g_in.Small(), g_in.Small()); break;
        case 5: s.MaskRow(host, x, y, n, buf); s.SourceAlphaRow(host, x, y, n, buf, g_in.U8() & 1); break;
        case 6: s.SourceRows(host, x, y, n, rows); s.WriteDestRows(host, x, y, n, rows); break;
        case 7: s.DestRows(host, x, y, n, rows); s.WriteDestAlphaRow(host, x, y, n, buf); break;
        case 8: s.SourcePixel(host, x, y, buf); s.WriteDestPixel(host, x, y, buf); s.WriteDestAlpha(host, x, y, buf[0]); break;
        case 9: s.SourcePixel2x2(host, x, y, buf); s.DestPixel2x2(host, x, y, buf); s.Mask2x2(host, x, y, buf); break;
        case 10: {
            // Plane sizes stay small (the host's bound is tested elsewhere):
            // big planes are slow, not wrong.
            VQPluginPlane* p = s.NewPlane(g_in.U8() % 90 - 2, g_in.U8() % 90 - 2, g_in.U8());
            s.ReadLayerPlane(host, x, y, g_in.Small() % 6 - 3, p);
            if (g_in.U8() & 1) s.PlaneSamples(p);
            s.WriteLayerPlane(host, x, y, g_in.Small() % 6 - 3, p, g_in.U8() & 1);
            VQPluginPlane* planes[VQ_PLUGIN_MAX_CHANNELS] = {p, p, p, p};
            s.WriteLayerPlanes(host, x, y, planes, g_in.U8() & 1 ? p : nullptr, g_in.U8() & 1, g_in.U8() & 1, 1);
            s.ReadCompositeRGB(host, x, y, p, p, p, p);
            s.ResetPlane(p, g_in.U8() % 90 - 2, g_in.U8() % 90 - 2);
            s.DeletePlane(p);
            break;
        }
        case 11: {
            VQPluginColor* c = s.NewColor(g_in.U8() & 1, g_in.I32());
            s.SetColorComponents(c, buf);
            s.ColorCode(c);
            s.DeleteColor(c);
            s.DeleteColor(s.CopyForegroundColor(host));
            break;
        }
        case 12: {
            const VQPluginRectF r{1.5f, 2.0f, static_cast<float>(x), static_cast<float>(y), g_in.U8(), {0, 0, 0}};
            const float pts[8] = {0, 0, 4, 0, 4, 4, 0, 4};
            s.GuideRect(host, &r, 0, g_in.Small(), g_in.Small());
            s.GuideOvalAt(host, &r, 1, 1, g_in.Small(), 0, g_in.Small());
            s.GuidePolygon(host, g_in.U8() % 5, pts, 1, 0, g_in.Small());
            s.ClearGuideRow(host, g_in.Small());
            break;
        }
        case 13: s.PostValueInfo(host, g_in.Small(), 1.0f); s.PostPairInfo(host, g_in.Small(), 1.0f, 2.0f); break;
        case 14: s.BeginUndo(host, nullptr); s.EndUndo(host); break;
        case 15: {
            // The bins are left uninitialised; the host receives room for 256 * 5 counts.
            std::uint32_t bins[256 * 5];
            s.Histogram(host, bins, nullptr, nullptr, g_in.U8() & 1, 0, g_in.I32());
            break;
        }
        case 16: s.Free(s.ReadRegionPicture(host, g_in.U8() % 200 - 2, g_in.U8() % 200 - 2, 0)); break;
        case 17: {
            VQPluginRect r{};
            s.GetWorkArea(host, &r);
            s.InvalidateRect(host, &r);
            break;
        }
        // The null test and the text passed each read their own byte.
        case 18: s.SetProgressCaption(host, kTexts[g_in.U8() % 4] ? kTexts[g_in.U8() % 4] : "x"); break;
        case 19: s.ResetInfo(host); s.PostSizeInfo(host, 1, 2); s.PostColorInfo(host, 3, 4); break;
        case 20: s.HostRequest(host, g_in.Small()); s.CaptureMouse(host); s.ReleaseMouse(host); break;
        case 21: s.SourceAlpha2x2(host, x, y, buf, 1); s.DestAlpha2x2(host, x, y, buf); s.DestAlphaRow(host, x, y, n, buf); break;
        case 22: s.MaskAt(host, x, y); s.SourceAlphaAt(host, x, y, 1); s.DestAlphaAt(host, x, y); s.DestPixel(host, x, y, buf); break;
        default: s.ProgressBegin(host, g_in.Small()); s.ProgressEnd(host); break;
        }
    }
}

// Runs only with a run record present and the low bit of a byte set. It then rewrites every
// run-record field from the bytes. Either colour may be deleted through the services and replaced
// by a new one.
void Overrides(PluginRunRecord* r, PluginHostRecord* host) {
    if (!r || !(g_in.U8() & 1)) return;
    r->uniformShortcut = g_in.U8();
    r->passCount = g_in.Small();
    r->top = g_in.Small();
    r->bottom = g_in.Small();
    r->left = g_in.Small();
    r->right = g_in.Small();
    r->rowStep = g_in.Small();
    r->mergeKind = g_in.Small();
    r->stepX = g_in.Small();
    r->stepY = g_in.Small();
    r->extraX = g_in.Small();
    r->extraY = g_in.Small();
    r->orientation = g_in.Small();
    r->wantsUniformInfo = g_in.U8();
    r->preMaskMode = g_in.Small();
    r->preMaskInvert = g_in.U8();
    r->preMaskTolerance = static_cast<std::uint16_t>(g_in.I32());
    r->kernelStepX = g_in.Small();
    r->kernelStepY = g_in.Small();
    r->expansionMode = g_in.Small();
    r->sharpen = g_in.U8();
    r->invert = g_in.U8();
    r->explicitOffsets = g_in.U8();
    // The uint32 multiply wraps, so offsets can land anywhere in int range, e.g. 67 * 512 = 34304.
    for (std::int32_t& o : g_offsets) o = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_in.Small()) * 512u);
    r->offsets = g_in.U8() & 1 ? g_offsets : nullptr;
    r->offsetCount = g_in.Small();
    r->colorsProvided = g_in.U8();
    if (g_in.U8() & 1) {
        host->services.DeleteColor(r->fillColor);
        r->fillColor = host->services.NewColor(g_in.U8() & 1, g_in.I32());
    }
    if (g_in.U8() & 1) {
        host->services.DeleteColor(r->keyColor);
        r->keyColor = host->services.NewColor(g_in.U8() & 1, g_in.I32());
    }
}

// Both exports lead here. For describe, bits of the first byte choose whether size, type,
// supported modes and working colour code come from the bytes or take the fixed values 256, 1,
// 0x0E and 0. Further bits decide the compat-code poke, the describe-status write and a non-zero
// status.
std::int32_t FuzzEntry(std::int32_t selector, FilterRecord* record, std::intptr_t, std::int32_t* status) {
    PluginHostRecord* host = record->host;
    if (selector == VQ_SEL_DESCRIBE) {
        PluginEntryDesc* d = record->desc;
        const std::uint8_t pick = g_in.U8();
        d->size = pick & 1 ? g_in.I32() : 256;
        d->kind = g_in.U8() % 9;
        d->type = pick & 2 ? g_in.Small() : 1;
        d->skipsTransparent = g_in.U8() & 1;
        d->needsTransparentLayer = (g_in.U8() % 8) == 0;
        d->supportedModes = pick & 4 ? g_in.I32() : 0x0E;
        d->workingColorCode = pick & 8 ? g_in.I32() : 0;
        d->progressOn = g_in.U8() & 1;
        d->name = kTexts[g_in.U8() % 4];
        d->menuText = kTexts[g_in.U8() % 4];
        d->secondText = kTexts[g_in.U8() % 4];
        d->thirdText = kTexts[g_in.U8() % 4];
        if (pick & 16) d->compatCode[g_in.U8() % 2] = 'Q';
        if (pick & 32) *d->describeStatus = g_in.Small();
        d->entry = nullptr;  // the host calls the export it found, whatever this says
        *status = pick & 64 ? g_in.Small() : 0;
        return 0;
    }
    // Prepare and begin rewrite the run record, process writes request results, and parameters may
    // hand back a host block. Every selector except describe then issues service calls and picks a
    // return value and status.
    switch (selector) {
    case VQ_SEL_PREPARE_RUN:
    case VQ_SEL_BEGIN_RUN:
        Overrides(record->run, host);
        break;
    case VQ_SEL_PROCESS:
        if (record->request) {
            // The result word sits at the same place in the block and pixel
            // requests; band and whole requests have none there.
            auto* request = static_cast<VQPixelRequest*>(record->request);
            if (record->desc && (record->desc->kind == VQ_KIND_BLOCK || record->desc->kind == VQ_KIND_PIXEL))
                request->result = g_in.Small();
            if (record->desc && record->desc->kind == VQ_KIND_PIXEL && (g_in.U8() & 1))
                for (int c = 0; c < request->channelCount; ++c)
                    request->channels[c][0] = static_cast<std::uint16_t>(g_in.I32());
        }
        break;
    case VQ_SEL_GET_PARAMETERS:
        // n is 0 to 255. The size claimed is 0 whenever Alloc gives no block, so the claim never
        // names a block that does not exist.
        if (g_in.U8() & 1) {
            const std::int32_t n = g_in.U8();
            record->paramBlob = host->services.Alloc(n);
            record->paramSize = record->paramBlob ? n : 0;
            if (record->paramBlob) std::memset(record->paramBlob, 7, static_cast<std::size_t>(n));
        }
        break;
    default:
        break;
    }
    CallServices(host);
    // About one call in sixteen returns an arbitrary value instead of 0.
    if (!(g_in.U8() % 16)) return g_in.I32();
    *status = g_in.U8() % 3 == 0 ? g_in.Small() : 0;
    return 0;
}

// Only EntryPoint1 and EntryPoint2 resolve, both to FuzzEntry. Close has nothing to release.
void* Open(const char*) { return &g_in; }
void* Symbol(void*, const char* name) {
    return std::strcmp(name, "EntryPoint1") == 0 || std::strcmp(name, "EntryPoint2") == 0
               ? reinterpret_cast<void*>(&FuzzEntry)
               : nullptr;
}
void Close(void*) {}

// Answers every progress step with keepGoing, so a run can be told to cancel partway.
class CancellingEngine : public testing_tools::HostEngine {
public:
    using HostEngine::HostEngine;
    bool ProgressUIStep(int) override { return keepGoing; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallBlendKernels();
        InstallEngineFilters();
        PluginModuleLoader loader;
        loader.open = &Open;
        loader.symbol = &Symbol;
        loader.close = &Close;
        SetPluginModuleLoader(loader);
        return true;
    }();
    (void)ready;
    if (size > 4096) return 0;
    g_in = Bytes{data, size, 0};
    // Bit 1 picks an 8-bit layer over a 16-bit one, bit 2 gives the layer a mask, and bit 4 makes
    // progress steps cancel.
    const std::uint8_t shape = g_in.U8();
    FBitmapRoot root(96, 80);
    FBitmap* layer = FBitmap::CreateNBit(96, 80, 0, (shape & 1) ? 8 : 16, nullptr);
    root.AddChild(layer, false);
    // Every second column of every third row gets a value, truncated to 16 bits. For x = 94, y =
    // 78: 65800 + 2418 = 68218, stored as 2682.
    for (int y = 0; y < 80; y += 3)
        for (int x = 0; x < 96; x += 2) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 700 + y * 31), false);
    if (shape & 2) layer->mask = FBitmap::CreateNBit(96, 80, 0, 16, nullptr);
    CancellingEngine engine(layer);
    engine.guideLayer = layer;
    engine.progressDelay = 0;
    engine.keepGoing = !(shape & 4);
    // The selection is 40–89 by 30–69, inverted, and offset by -10–49 and -10–39, so it can reach
    // past the layer's edges.
    std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(40 + g_in.U8() % 50, 30 + g_in.U8() % 40, 0, 16, nullptr));
    mask->Invert(false);
    mask->SetOffset({g_in.U8() % 60 - 10, g_in.U8() % 50 - 10}, false);
    {
        // Asks for entry 0, 1 or 2.
        FilterPlugin filter("/fuzz/module.vpf", 0, g_in.U8() % 3);
        const char stored[3] = {1, 2, 3};
        // Three bytes are stored, but the size claimed is 0 to 3, and the data may be null while
        // the size is not.
        filter.SetParameters(g_in.U8() & 1 ? stored : nullptr, g_in.U8() % 4);
        filter.ShowDialog(&engine, g_in.Small());
        filter.NotifyPlugin(g_in.Small());
        filter.InvokeEntry(g_in.Small());
        // The engine points at the composition only while Begin, Apply and End run. It is cleared
        // before the composition and filter go out of scope.
        ComposeFilter compose(&filter);
        engine.composition = &compose;
        // Apply and End run only when Begin succeeds.
        if (compose.Begin(&root, &engine)) {
            compose.Apply(&root, &engine, mask.get(), nullptr);
            compose.End(&root, &engine);
        }
        engine.composition = nullptr;
        // U8() % 3 - 1 selects -1, 0 or 1.
        filter.SelectPluginEntry(g_in.U8() % 3 - 1);
    }
    // The mask made for the layer is deleted here, after the filter's scope has closed, and the
    // pointer is cleared.
    if (shape & 2) {
        delete layer->mask;
        layer->mask = nullptr;
    }
    return 0;
}

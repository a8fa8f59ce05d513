// Feeds arbitrary bytes to the dialog filters as their stored records come
// back from "DialogPos.DAT". The first byte picks the filter; the rest is
// the record, restored as the dialog restores it (only at its exact size,
// then held to the dialog's ranges), and the filter it builds runs on a
// small 16-bit RGB layer with alpha.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "artfilters/filters/color_change_hue_one.h"
#include "artfilters/filters/filter_nichi.h"
#include "artfilters/filters/filter_soft.h"
// The painterly filters.
#include "artfilters/filters/filter_carpet.h"
#include "artfilters/filters/filter_gpen.h"
#include "artfilters/filters/filter_oilpicture.h"
#include "artfilters/filters/filter_pileup.h"
#include "artfilters/filters/filter_thorn.h"
#include "artfilters/filters/filter_wrinkles.h"
// Cell and mapping filters.
#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/filter_kaleidoscope.h"
#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/filters/filter_spread.h"
#include "artfilters/filters/filter_stained_glass.h"
// The light and directional filters.
#include "artfilters/filters/filter_dash.h"
#include "artfilters/filters/filter_emboss.h"
#include "artfilters/filters/filter_motion_blur.h"
#include "artfilters/filters/filter_wind.h"
#include "artfilters/filters/filter_lens_flare.h"
#include "artfilters/filters/filter_cross_light.h"
#include "artfilters/framework/filter_base.h"
#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/filters/compose_filter.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

// The layer is small so each input runs quickly; its width of 70 splits at 35, so columns 0 to 34
// are fully opaque and columns 35 to 69 get a per-row alpha.
constexpr int kWidth = 70, kHeight = 45;
// The first byte modulo this picks the filter; a value without its own case
// is the single hue.
constexpr int kFilterChoices = 20;

// The dialog's restore: the stored block replaces the record only when its
// size is the record's.
template <std::size_t N>
void Restore(std::int32_t (&record)[N], const std::uint8_t* data, std::size_t size) {
    // Any other size leaves the defaults in place, zero bytes after the selector included. For
    // example, a three-field record restores only from exactly 12 bytes; 11 or 13 bytes change
    // nothing.
    if (size == sizeof record) std::memcpy(record, data, size);
}

// The painterly filters (selectors 3 to 8): restored from their defaults,
// held to their dialogs' ranges, built.
template <std::size_t N, class Make>
VQ::Filter* Painterly(const std::int32_t (&defaults)[N], const std::uint8_t* data, std::size_t size,
                      void (*clamp)(std::int32_t*), Make make) {
    // The defaults go into a local record first, so neither the restore nor the clamp writes the
    // shared default table.
    std::int32_t record[N];
    std::copy(std::begin(defaults), std::end(defaults), record);
    Restore(record, data, size);
    // The clamp comes after the restore, so the builder only sees values inside the dialog's
    // ranges, whatever bytes were restored.
    clamp(record);
    // Whatever the builder returns, null included, goes back through FilterOf to the fuzz entry,
    // which stops on null.
    return make(record);
}

// Selectors 3 to 7 each have a case, and any other value reaching here builds the wrinkles filter;
// FilterOf only sends 3 to 8, so the default case is selector 8.
VQ::Filter* PainterlyFilterOf(int which, const std::uint8_t* data, std::size_t size) {
    switch (which) {
        case 3: return Painterly(kOilDefaults, data, size, ClampOilRecord, MakeOilFilter);
        case 4: return Painterly(kThornDefaults, data, size, ClampThornRecord, MakeThornFilter);
        case 5: return Painterly(kCarpetDefaults, data, size, ClampCarpetRecord, MakeCarpetFilter);
        case 6: return Painterly(kGPenDefaults, data, size, ClampGPenRecord, MakeGPenFilter);
        case 7: return Painterly(kPileupDefaults, data, size, ClampPileupRecord, MakePileupFilter);
        default: return Painterly(kWrinklesDefaults, data, size, ClampWrinklesRecord, MakeWrinklesFilter);
    }
}

// Takes a selector from 0 to 19 and hands 3 to 8 to the painterly table. Selector 2 is the only
// one in that range without a case of its own, so it falls to the single hue in the default case.
VQ::Filter* FilterOf(int which, const std::uint8_t* data, std::size_t size) {
    if (which >= 3 && which <= 8) return PainterlyFilterOf(which, data, size);
    switch (which) {
        case 0: {
            // Only the first three default fields seed the record before the restore; the order is
            // then the same as in Painterly: restore, clamp, build.
            std::int32_t record[kNichiRecordFields] = {kNichiDefaults[0], kNichiDefaults[1], kNichiDefaults[2]};
            Restore(record, data, size);
            ClampNichiRecord(record);
            return MakeNichiFilter(record);
        }
        case 1: {
            std::int32_t record[kSoftRecordFields] = {kSoftDefaults[0], kSoftDefaults[1]};
            Restore(record, data, size);
            ClampSoftRecord(record);
            return MakeSoftFilter(record);
        }
        // Cell and mapping filters: 9 glass, 10 tiling, 11 stained glass, 12 kaleidoscope, 13 mosaic.
        case 9: {
            std::int32_t record[kGlassRecordFields];
            // Starts from the glass initial values, so a block of the wrong size still builds the
            // filter from its dialog's starting record.
            std::copy(std::begin(kGlassInitial), std::end(kGlassInitial), record);
            Restore(record, data, size);
            ClampGlassRecord(record);
            return MakeGlassFilter(record);
        }
        case 10: {
            std::int32_t record[kSpreadRecordFields] = {kSpreadDefaults[0], kSpreadDefaults[1], kSpreadDefaults[2]};
            Restore(record, data, size);
            ClampSpreadRecord(record);
            return MakeSpreadFilter(record);
        }
        case 11: {
            std::int32_t record[kStainedRecordFields] = {kStainedDefaults[0], kStainedDefaults[1], kStainedDefaults[2],
                                                         kStainedDefaults[3]};
            Restore(record, data, size);
            ClampStainedRecord(record);
            return MakeStainedGlassFilter(record);
        }
        case 12: {
            std::int32_t record[kKaleidoRecordFields];
            // The kaleidoscope's defaults come from a setter, not a table. They are written before
            // the restore, so a block of the right size replaces them whole.
            SetKaleidoDefaults(record);
            Restore(record, data, size);
            ClampKaleidoRecord(record);
            return MakeKaleidoscopeFilter(record);
        }
        case 13: {  // the mosaic: one seed record per group of kinds
            std::int32_t record[kMozaicRecordFields];
            std::copy(std::begin(kMozaicDefaults), std::end(kMozaicDefaults), record);
            Restore(record, data, size);
            return MakeMozaicFilter(record, "");
        }
        // The light and directional filters: 14 emboss, 15 wind, 16 motion blur, 17 zoom, 18 lens flare,
        // 19 cross light.
        case 14: {
            std::int32_t record[kEmbossRecordFields] = {kEmbossDefaults[0], kEmbossDefaults[1]};
            Restore(record, data, size);
            ClampEmbossRecord(record);
            return MakeEmbossFilter(record);
        }
        case 15: {
            std::int32_t record[kWindRecordFields] = {kWindDefaults[0], kWindDefaults[1], kWindDefaults[2]};
            Restore(record, data, size);
            ClampWindRecord(record);
            return MakeWindFilter(record);
        }
        case 16: {
            std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurDefaults[0], kMotionBlurDefaults[1],
                                                            kMotionBlurDefaults[2]};
            Restore(record, data, size);
            ClampMotionBlurRecord(record);
            return MakeMotionBlurFilter(record);
        }
        case 17: {
            std::int32_t record[kDashRecordFields];
            std::copy(std::begin(kDashDefaults), std::end(kDashDefaults), record);
            Restore(record, data, size);
            ClampDashRecord(record);
            return MakeDashFilter(record);
        }
        case 18: {
            std::int32_t record[kLensFlareRecordFields];
            std::copy(kLensFlareDefaults, kLensFlareDefaults + kLensFlareRecordFields, record);
            Restore(record, data, size);
            ClampLensFlareRecord(record);
            return MakeLensFlareFilter(record);
        }
        case 19: {
            std::int32_t record[kCrossRecordFields];
            std::copy(kCrossDefaults, kCrossDefaults + kCrossRecordFields, record);
            Restore(record, data, size);
            ClampCrossRecord(record);
            return MakeCrossLightFilter(record);
        }
        default: {
            // The single hue reads four 32-bit fields, so only exactly 16 bytes after the selector
            // restore them; any other size leaves all four at zero.
            std::int32_t fields[4] = {0, 0, 0, 0};
            Restore(fields, data, size);
            // The fields move into HueOneRecord in their stored order, and only then does the
            // clamp hold them to the dialog's ranges.
            HueOneRecord record{fields[0], fields[1], fields[2], fields[3]};
            ClampHueOneRecord(record);
            return MakeHueOneFilter(&record);
        }
    }
}

}  // namespace

// Each input builds one filter, runs it once over a fresh root holding one painted layer, and
// reverts the run. Only the one-time setup carries over from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initializer runs this setup once, on the first input. It installs the layer
    // maker, the record readers and the engine filters before any layer or filter below is made.
    static const bool ready = [] {
        VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
        VQ::InstallLayerRecordReaders();
        VQ::InstallEngineFilters();
        return true;
    }();
    (void)ready;
    // An empty input has no selector byte, and inputs over 64 bytes are skipped, so a restore sees
    // at most 63 record bytes.
    if (size < 1 || size > 64) return 0;
    // The selector is the first byte modulo 20. For example, byte 45 picks 5 (carpet) and byte 22
    // picks 2 (the single hue); the other size - 1 bytes are the record.
    std::unique_ptr<VQ::Filter> filter(FilterOf(data[0] % kFilterChoices, data + 1, size - 1));
    // A null filter ends the input before any layer is built.
    if (!filter) return 0;

    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(kWidth, kHeight));
    VQ::FBitmap* layer = VQ::NewRGBLayer(kWidth, kHeight, true, false, 16);
    VQ::ChannelValues v;
    // Three channels are written per pixel: red, green and blue in values[0] to values[2].
    v.count = 3;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Each channel gets its own pattern, so the filters see both gradients and edges. At
            // (10, 2), red is 10*900 + 2*37 = 9074, green is 2800, and blue is (10^2)*1000 = 8000.
            // A larger xor wraps in the cast, so 100 gives 100000, stored as 34464.
            v.values[0] = static_cast<std::uint16_t>(x * 900 + y * 37);
            v.values[1] = static_cast<std::uint16_t>(y * 1400);
            v.values[2] = static_cast<std::uint16_t>((x ^ y) * 1000);
            layer->SetPixelRaw({x, y}, v, false);
            // Alpha rises by 1000 per row on the right half, from 0 at the top to 44000 at row 44,
            // so the filters meet transparent, partly opaque and fully opaque pixels.
            layer->SetMaskValue({x, y}, x < kWidth / 2 ? 0xFFFF : static_cast<std::uint16_t>(y * 1000), false);
        }
    root->AddChild(layer, true);

    CWFilterPinsel environment;
    // The environment is bound to the layer and the root before the composition runs on the
    // document root.
    environment.Bind(layer, root.get());
    VQ::ComposeFilter compose(filter.get());
    // An engine VQ::Err thrown by the run is swallowed, so only a crash or any other exception
    // ends the fuzzing.
    try {
        environment.ApplyCompose(environment.GetDocumentRoot(), &compose, nullptr);
    } catch (VQ::Err) {
    }
    // The composition's pointer is cleared, so after the run the filter is reached only through
    // the unique_ptr.
    compose.filter = nullptr;
    // The kept record undoes the run.
    environment.RevertKeptUndo();
    return 0;
}

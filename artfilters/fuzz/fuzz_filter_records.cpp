// Feeds arbitrary bytes to the dialog filters as their stored records come
// back from "DialogPos.DAT". The first byte picks the filter; the rest is
// the record, restored as the dialog restores it (only at its exact size,
// then held to the dialog's ranges), and the filter it builds runs on a
// small 16-bit RGB layer with alpha.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "artfilters/filters/color_change_hue_one.h"
#include "artfilters/filters/filter_nichi.h"
#include "artfilters/filters/filter_soft.h"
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

constexpr int kWidth = 70, kHeight = 45;
// The first byte modulo this picks the filter; a value without its own case
// is the single hue.
constexpr int kFilterChoices = 9;

// The dialog's restore: the stored block replaces the record only when its
// size is the record's.
template <std::size_t N>
void Restore(std::int32_t (&record)[N], const std::uint8_t* data, std::size_t size) {
    if (size == sizeof record) std::memcpy(record, data, size);
}

VQ::Filter* FilterOf(int which, const std::uint8_t* data, std::size_t size) {
    switch (which) {
        case 0: {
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
        // The light and directional filters.
        case 3: {
            std::int32_t record[kEmbossRecordFields] = {kEmbossDefaults[0], kEmbossDefaults[1]};
            Restore(record, data, size);
            ClampEmbossRecord(record);
            return MakeEmbossFilter(record);
        }
        case 4: {
            std::int32_t record[kWindRecordFields] = {kWindDefaults[0], kWindDefaults[1], kWindDefaults[2]};
            Restore(record, data, size);
            ClampWindRecord(record);
            return MakeWindFilter(record);
        }
        case 5: {
            std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurDefaults[0], kMotionBlurDefaults[1],
                                                            kMotionBlurDefaults[2]};
            Restore(record, data, size);
            ClampMotionBlurRecord(record);
            return MakeMotionBlurFilter(record);
        }
        case 6: {
            std::int32_t record[kDashRecordFields];
            std::copy(std::begin(kDashDefaults), std::end(kDashDefaults), record);
            Restore(record, data, size);
            ClampDashRecord(record);
            return MakeDashFilter(record);
        }
        case 7: {
            std::int32_t record[kLensFlareRecordFields];
            std::copy(kLensFlareDefaults, kLensFlareDefaults + kLensFlareRecordFields, record);
            Restore(record, data, size);
            ClampLensFlareRecord(record);
            return MakeLensFlareFilter(record);
        }
        case 8: {
            std::int32_t record[kCrossRecordFields];
            std::copy(kCrossDefaults, kCrossDefaults + kCrossRecordFields, record);
            Restore(record, data, size);
            ClampCrossRecord(record);
            return MakeCrossLightFilter(record);
        }
        default: {
            std::int32_t fields[4] = {0, 0, 0, 0};
            Restore(fields, data, size);
            HueOneRecord record{fields[0], fields[1], fields[2], fields[3]};
            ClampHueOneRecord(record);
            return MakeHueOneFilter(&record);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
        VQ::InstallLayerRecordReaders();
        VQ::InstallEngineFilters();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > 64) return 0;
    std::unique_ptr<VQ::Filter> filter(FilterOf(data[0] % kFilterChoices, data + 1, size - 1));
    if (!filter) return 0;

    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(kWidth, kHeight));
    VQ::FBitmap* layer = VQ::NewRGBLayer(kWidth, kHeight, true, false, 16);
    VQ::ChannelValues v;
    v.count = 3;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            v.values[0] = static_cast<std::uint16_t>(x * 900 + y * 37);
            v.values[1] = static_cast<std::uint16_t>(y * 1400);
            v.values[2] = static_cast<std::uint16_t>((x ^ y) * 1000);
            layer->SetPixelRaw({x, y}, v, false);
            layer->SetMaskValue({x, y}, x < kWidth / 2 ? 0xFFFF : static_cast<std::uint16_t>(y * 1000), false);
        }
    root->AddChild(layer, true);

    CWFilterPinsel environment;
    environment.Bind(layer, root.get());
    VQ::ComposeFilter compose(filter.get());
    try {
        environment.ApplyCompose(environment.GetDocumentRoot(), &compose, nullptr);
    } catch (VQ::Err) {
    }
    compose.filter = nullptr;
    // The kept record undoes the run.
    environment.RevertKeptUndo();
    return 0;
}

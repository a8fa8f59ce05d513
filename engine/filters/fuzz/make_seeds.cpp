// Writes the seed corpora of fuzz_gradation_record (gradation layers of every
// shape over a small ramp, written by the record writer at several archive
// versions) and fuzz_filter_record (a record of every built-in filter), each
// file led by the version byte the target reads.
//   make_seeds_vq_filters engine/filters/fuzz
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/archive.h"
#include "engine/filters/block_filters.h"
#include "engine/filters/fbitmap_grad.h"
#include "engine/filters/point_filters.h"
#include "engine/filters/tone_curve.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_group.h"

namespace {

using namespace VQ;

// The target's version byte for an archive version.
std::uint8_t VersionByte(std::int32_t version) { return version == kArchiveVersionNewest ? 5 : static_cast<std::uint8_t>(version); }

// Writes the record; with cut > 0 only that many bytes less (a broken seed).
void Save(const std::filesystem::path& folder, const std::string& name, FBitmap& layer, std::int32_t version,
          int cut = 0) {
    // The version is set before Write so the layer writes that version's record layout, which lets
    // one layer be saved at several versions, as linear is at 3 and 0.
    BuffArc out(1024, 65536);
    out.SetVersion(version);
    layer.Write(out, nullptr, nullptr, nullptr);
    std::ofstream file(folder / name, std::ios::binary);
    // The first byte is the target's version byte, not part of the record: kArchiveVersionNewest
    // becomes 5 and any other version is written as its own number.
    const char lead = static_cast<char>(VersionByte(version));
    file.write(&lead, 1);
    // Dropping cut bytes from the tail leaves a truncated record, e.g. linear_v3_cut loses its
    // last 20 bytes and conical_v3_cut its last 3; cut is taken to be no larger than the record.
    file.write(reinterpret_cast<const char*>(out.Data()), out.Size() - cut);
}

// One row of 16-bit values rising evenly from 0 to 65535: at width 64, pixel i holds i*65535/63,
// so pixel 63 holds 65535; width must be at least 2 because width - 1 divides.
FBitmap* Ramp(int width, bool withAlpha) {
    FBitmap* ramp = FBitmap::CreateNBit(width, 1, 0, 16, nullptr);
    for (int i = 0; i < width; ++i) ramp->SetValue({i, 0}, static_cast<std::uint16_t>(i * 65535 / (width - 1)), false);
    if (withAlpha) {
        ramp->ResetMask(0xFFFF, 16);
        // The mask falls by 200 per pixel, so at width 64 the last pixel holds 65535 - 63*200 =
        // 52935.
        for (int i = 0; i < width; ++i) ramp->SetMaskValue({i, 0}, static_cast<std::uint16_t>(65535 - i * 200), false);
    }
    return ramp;
}

// Any w of 0 or less gives the default-constructed, unbounded layer; plane 0 is always the
// 64-pixel ramp, so every gradation seed samples the same colours.
std::unique_ptr<FBitmapGrad> Grad(int w, int h, bool withAlpha = false) {
    auto grad = w > 0 ? std::make_unique<FBitmapGrad>(w, h, 0) : std::make_unique<FBitmapGrad>();
    grad->SetPlane(0, Ramp(64, withAlpha));
    return grad;
}

// One filter record led by the filter target's version byte (0-3).
void SaveFilter(const std::filesystem::path& folder, const std::string& name, Filter& filter, std::int32_t version) {
    BuffArc out(1024, 65536);
    out.SetVersion(version);
    filter.SaveParams(out);
    std::ofstream file(folder / name, std::ios::binary);
    // The filter target's byte runs 0-3, so the newest version maps to 3 here rather than the 5
    // used for gradation seeds.
    const char lead = static_cast<char>(version == kArchiveVersionNewest ? 3 : version);
    file.write(&lead, 1);
    file.write(reinterpret_cast<const char*>(out.Data()), out.Size());
}

// Each built-in filter is saved with some fields moved off their defaults, spread over versions 0,
// 1, 2 and newest; the tone curve is saved twice.
void FilterSeeds(const std::filesystem::path& fuzzFolder) {
    const std::filesystem::path folder = fuzzFolder / "corpus_filter_record";
    std::filesystem::create_directories(folder);
    FilterNega nega;
    SaveFilter(folder, "nega_v0", nega, 0);
    FilterMono mono;
    mono.green = 0x8000;
    SaveFilter(folder, "mono_v1", mono, 1);
    FilterDigit digit;
    digit.levels = 4;
    SaveFilter(folder, "digit_v2", digit, 2);
    FilterColorBrance balance;
    balance.tone = 30;
    balance.vividness = -20;
    balance.lightness = 10;
    SaveFilter(folder, "colorbrance_v1", balance, 1);
    FilterColorBrance3 ranges;
    ranges.range = 1;
    ranges.amounts = {40, -60, 80};
    SaveFilter(folder, "colorbrance3_v2", ranges, 2);
    FilterContrast contrast;
    contrast.amount = 50;
    SaveFilter(folder, "contrast_v0", contrast, 0);
    FilterBright bright;
    bright.amount = -40;
    bright.pluginData = {'p', 'l', 'u', 'g'};
    SaveFilter(folder, "bright_v2", bright, 2);
    FilterBrightContrast both;
    both.brightness = 20;
    both.contrast = -30;
    SaveFilter(folder, "brightcontrast_v1", both, 1);
    FilterHLS hls;
    hls.hue = 9000;
    hls.saturation = 100;
    SaveFilter(folder, "hls_v0", hls, 0);
    FilterToneCurve curve;
    std::int32_t points[256];
    // A falling curve: entry 0 holds 0xFFFF and entry 255 holds 0xFFFF - 255*257 = 0.
    for (int i = 0; i < 256; ++i) points[i] = 0xFFFF - i * 257;
    curve.SetSingleCurve(points);
    SaveFilter(folder, "tonecurve_v1", curve, 1);
    // The second save reuses the same filter with one more curve carrying a one-byte extension, so
    // tonecurve_list_v2 holds one curve more than tonecurve_v1.
    curve.curves.emplace_back();
    curve.curves.back().extension = {'x'};
    SaveFilter(folder, "tonecurve_list_v2", curve, 2);
    FilterMozaic2 mosaic2;
    mosaic2.cellSize = 16;
    SaveFilter(folder, "mozaic2_v0", mosaic2, 0);
    FilterMozaic3 mosaic3;
    mosaic3.columns = 3;
    mosaic3.rows = 5;
    SaveFilter(folder, "mozaic3_v1", mosaic3, 1);
    FilterReplace replace;
    replace.mode = 1;
    replace.secondRegion.reset(FBitmap::CreateNBit(70, 10, 0, 16, nullptr));
    SaveFilter(folder, "replace_v2", replace, 2);
    FilterWhiteToTrns white;
    SaveFilter(folder, "whitetotrns_newest", white, kArchiveVersionNewest);
}

}  // namespace

// Takes the fuzz folder as its only argument and writes both corpora under it; a wrong argument
// count exits with 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FUZZ_FOLDER\n", argv[0]);
        return 2;
    }
    // Set before any layer is made, so that the CreateNBit calls in Ramp and FilterSeeds go
    // through MakeTiledLayer.
    FBitmap::SetNBitMaker(MakeTiledLayer);
    FilterSeeds(argv[1]);
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "corpus_gradation_record";
    std::filesystem::create_directories(folder);

    auto linear = Grad(100, 80);
    linear->SetKind(FBitmapGrad::ShapeLinear);
    linear->SetLinear({10, 10}, {90, 40});
    // The same linear layer is saved at versions 3 and 0 and again at 3 with 20 bytes cut, so the
    // target sees both layouts and a truncated record.
    Save(folder, "linear_v3", *linear, 3);
    Save(folder, "linear_v0", *linear, 0);
    Save(folder, "linear_v3_cut", *linear, 3, 20);

    // Only the circle carries the alpha mask and only it is written at the newest version.
    auto circle = Grad(130, 70, true);
    circle->SetKind(FBitmapGrad::ShapeCircle);
    circle->SetCircle({60, 30}, {100, 50});
    Save(folder, "circle_alpha_newest", *circle, kArchiveVersionNewest);

    auto ellipse = Grad(64, 64);
    ellipse->SetKind(FBitmapGrad::ShapeEllipse);
    ellipse->SetEllipse({32, 32}, {60, 40});
    ellipse->filtered = false;
    Save(folder, "ellipse_unfiltered_v2", *ellipse, 2);

    auto square = Grad(70, 70);
    square->SetKind(FBitmapGrad::ShapeSquare);
    square->SetSquareFromPoints({35, 35}, {50, 60});
    Save(folder, "square_v1", *square, 1);

    // Sizes of 0 give the default-constructed layer, which the reader's Create also makes for any
    // stored width or height of 0 or less.
    auto rectangle = Grad(0, 0);  // unbounded
    rectangle->SetKind(FBitmapGrad::ShapeRectangle);
    rectangle->SetRectangle({-20, -10}, {40, 30});
    Save(folder, "rectangle_unbounded_v4", *rectangle, 4);

    auto conical = Grad(90, 90);
    conical->SetKind(FBitmapGrad::ShapeConical);
    conical->SetConical({45, 45}, {80, 20});
    Save(folder, "conical_v3", *conical, 3);
    Save(folder, "conical_v3_cut", *conical, 3, 3);

    // The strip gets no geometry call; only its kind and its 200 by 3 size are set.
    auto strip = Grad(200, 3);
    strip->SetKind(FBitmapGrad::ShapeStrip);
    Save(folder, "strip_v3", *strip, 3);

    // A gradation inside a group, as documents hold them.
    auto group = std::make_unique<FBitmapGroup>(100, 100, 1);
    // Fills the 100 by 100 group and runs straight down from (0,0) to (0,100).
    auto inner = Grad(100, 100);
    inner->SetKind(FBitmapGrad::ShapeLinear);
    inner->SetLinear({0, 0}, {0, 100});
    // release gives up the pointer as AddChild takes it, so only the group is saved and its record
    // nests the gradation.
    group->AddChild(inner.release(), false);
    Save(folder, "group_linear_v3", *group, 3);
    return 0;
}

#pragma once
// What the art filters' benchmarks share: an 851 x 851 16-bit RGB label with
// alpha (a CD label) painted by the program's own picture, each run timed in
// process CPU time (the filters and Qt use threads) and reverted after, and
// the ratios to a reference, also above an engine base's identity run (the
// floor: the executor reading and writing back the layer with no work).
// Counters: ms (one run), x_ref = reference time / ours (below 1 slower),
// x_ref_above_floor = reference / (ours - floor).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "artfilters/framework/filter_base.h"
#include "bench/run_timed.h"
#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace filter_bench {

inline constexpr int kSide = 851;
inline constexpr std::int64_t kPixels = std::int64_t{kSide} * kSide;

struct Label {
    std::unique_ptr<VQ::FBitmapRoot> root;
    VQ::FBitmap* layer = nullptr;
};

// The label, opaque, side x side, its three planes painted by
// sample(x, y, plane).
inline Label MakeLabelOf(int side, std::uint16_t (*sample)(int x, int y, int c)) {
    VQ::InstallBlendKernels();
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
    VQ::InstallEngineFilters();
    Label l;
    l.root.reset(VQ::NewRootLayer(side, side));
    l.layer = VQ::NewRGBLayer(side, side, true, false, 16);
    VQ::ChannelValues v;
    v.count = 3;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            for (int c = 0; c < 3; ++c) v.values[c] = sample(x, y, c);
            l.layer->SetPixelRaw({x, y}, v, false);
            l.layer->SetMaskValue({x, y}, 0xFFFF, false);
        }
    l.root->AddChild(l.layer, true);
    return l;
}

// The label of the CD's side.
inline Label MakeLabel(std::uint16_t (*sample)(int x, int y, int c)) { return MakeLabelOf(kSide, sample); }

// The undo record of the last run, reverted after its timing so that every
// run starts from the same layer.
inline std::unique_ptr<VQ::FBitmap::UndoBase>& LastUndo() {
    static std::unique_ptr<VQ::FBitmap::UndoBase> record;
    return record;
}

// Times each iteration in process CPU time; answers one run's time.
template <class F>
double Measure(benchmark::State& state, F run) {
    double total = 0;
    for (auto _ : state) {
        const double t0 = ProcessCpuNs();
        run();
        total += ProcessCpuNs() - t0;
        benchmark::ClobberMemory();
        if (LastUndo()) LastUndo()->Undo(true);
        LastUndo().reset();
    }
    const double ns = total / static_cast<double>(state.iterations());
    state.counters["ms"] = ns / 1e6;
    return ns;
}

// The references' and the floors' best times, by name.
inline std::map<std::string, double>& RefNs() {
    static std::map<std::string, double> table;
    return table;
}
inline std::map<std::string, double>& FloorNs() {
    static std::map<std::string, double> table;
    return table;
}

// Keeps the best of the runs under one name.
inline void Keep(std::map<std::string, double>& table, const std::string& name, double ns) {
    const auto it = table.find(name);
    if (it == table.end() || ns < it->second) table[name] = ns;
}

inline void Ratios(benchmark::State& state, const std::string& ref, const std::string& floor, double ns) {
    const auto r = RefNs().find(ref);
    if (r == RefNs().end()) return;
    state.counters["x_ref"] = r->second / ns;
    const auto f = FloorNs().find(floor);
    if (f != FloorNs().end() && ns > f->second) state.counters["x_ref_above_floor"] = r->second / (ns - f->second);
}

// One run (the filter taken) through the tool engine's composition on this
// thread; its undo record is kept for the revert after the timing. Without
// serialUndo the composer keeps its ordinary tile record.
inline void Compose(Label& l, VQ::Filter* filter, bool serialUndo = true) {
    CWFilterPinsel env;
    env.Bind(l.layer, l.root.get());
    VQ::ComposeFilter compose(filter);
    compose.serialUndo = serialUndo ? 1 : 0;
    env.ApplyCompose(env.GetDocumentRoot(), &compose, nullptr);
    compose.filter = nullptr;
    delete filter;
    LastUndo().reset(env.TakeKeptUndo());
}

}  // namespace filter_bench

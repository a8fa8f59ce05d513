// Filter runs split over several threads give the one-thread result byte for
// byte, stop where the one-thread run stops, and undo exactly; and the
// executors find a layer's mask where it sits over the layer.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/parallel_pieces.h"
#include "engine/filters/filter_direct.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/filter_matrix.h"
#include "engine/filters/point_filters.h"
#include "engine/filters/testing/compose_once.h"
#include "engine/filters/testing/filter_label.h"
#include "engine/filters/tone_curve.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace filter_split_run_test {

using testing_tools::HostEngine;

// Every layer in these tests is 200 by 140.
constexpr int kWidth = 200;
constexpr int kHeight = 140;

// Every sample of the layer and of its mask, in layer coordinates, the mask
// sample first: 0 where the mask does not reach.
std::vector<std::uint16_t> Samples(FBitmap& layer) {
    // Four values per pixel are reserved: the mask sample plus three channels of an RGB layer.
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(layer.width) * layer.height * 4);
    ChannelValues v;
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            out.push_back(layer.mask ? layer.GetMaskValue({x, y}) : 0xFFFF);
            layer.GetPixelRaw({x, y}, v);
            for (int c = 0; c < v.count; ++c) out.push_back(v.values[c]);
        }
    return out;
}

// What the layer shows: the colour only where the mask lets it through.
std::vector<std::uint16_t> Shown(FBitmap& layer) {
    // Colour under a zero mask is written as 0, so two layers compare equal when they show the
    // same thing even if their hidden colour differs.
    std::vector<std::uint16_t> out;
    ChannelValues v;
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            const std::uint16_t m = layer.GetMaskValue({x, y});
            out.push_back(m);
            layer.GetPixelRaw({x, y}, v);
            for (int c = 0; c < v.count; ++c) out.push_back(m ? v.values[c] : 0);
        }
    return out;
}

std::size_t Differing(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    // A size mismatch returns the largest size_t, which can never pass as zero differences.
    if (a.size() != b.size()) return static_cast<std::size_t>(-1);
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// A picture with edges, flat areas and a mask that fades across tiles.
void Paint(FBitmap& layer) {
    ChannelValues v;
    v.count = layer.GetChannelCount();
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            // Each channel tiles the picture in 50-by-40 cells. Where x / 50 + y / 40 + c is a
            // multiple of 3, the cell is flat at 0x3000, 0x6000 or 0x9000 for channels 0, 1 and 2.
            // Elsewhere, (x·211 + y·97 + c·4099)·7 wraps to 16 bits: at (50, 0), channel 0 gives
            // 73850, stored as 8314.
            for (int c = 0; c < v.count; ++c)
                v.values[c] = (x / 50 + y / 40 + c) % 3 == 0
                                  ? static_cast<std::uint16_t>(0x3000 * (c + 1))
                                  : static_cast<std::uint16_t>((x * 211 + y * 97 + c * 4099) * 7);
            layer.SetPixelRaw({x, y}, v, false);
        }
}

void PaintMask(FBitmap& mask) {
    // Coordinates are the mask's own. Columns 0 to 19 are 0. Beyond them, (x + y)·300 grows across
    // tiles and saturates at 0xFFFF once x + y reaches 219.
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.SetValueRaw({x, y}, x < 20 ? 0 : static_cast<std::uint16_t>(std::min(0xFFFF, (x + y) * 300)), false);
}

class FilterSplitRunTest : public testing_filters::EngineFiltersTest {
public:

    // An RGB layer with its own mask at maskOffset, in its own tree.
    using Label = testing_filters::RgbLabel<HostEngine>;
    // The mask gets its size and offset before the label is built. Both layer and mask are painted
    // afterwards, the mask in its own coordinates.
    static std::unique_ptr<Label> MakeLabel(TmpPoint<int> maskOffset, int maskWidth, int maskHeight) {
        FBitmap* mask = FBitmap::CreateNBit(maskWidth, maskHeight, 0, 16, nullptr);
        mask->offset = maskOffset;
        auto l = testing_filters::MakeRgbLabel<HostEngine>(kWidth, kHeight, mask);
        Paint(*l->layer);
        PaintMask(*mask);
        return l;
    }
    // One run of the filter through the composition, limited to form when
    // given; answers the undo group.
    static std::unique_ptr<FBitmap::UndoAry> Run(Label& l, Filter& filter, FBitmap* form = nullptr) {
        // EXPECT rather than ASSERT, so a failed compose still hands back any undo group recorded.
        EXPECT_TRUE(testing_filters::ComposeOnce(filter, l.root.get(), l.engine, form));
        if (l.engine.groups.empty()) return nullptr;
        // Takes the last group and clears the list, so a later run on the same label starts empty.
        // The result is null when no group was recorded.
        std::unique_ptr<FBitmap::UndoAry> group = std::move(l.engine.groups.back());
        l.engine.groups.clear();
        return group;
    }
};

// The filters whose runs split: point kernels through the block executor,
// convolutions through the band executor.
struct SplitCase {
    const char* name;
    // Each call builds a fresh filter, so no pass reuses state from another.
    std::function<std::unique_ptr<Filter>()> make;
};

std::vector<SplitCase> SplitCases() {
    return {
        {"negative", [] { return std::make_unique<FilterNega>(); }},
        {"grey",
         [] {
             auto f = std::make_unique<FilterMono>();
             f->red = f->green = f->blue = 0xFFFF;
             return f;
         }},
        {"four levels",
         [] {
             auto f = std::make_unique<FilterDigit>();
             f->levels = 4;
             return f;
         }},
        {"brightness",
         [] {
             auto f = std::make_unique<FilterBright>();
             f->amount = 40;
             return f;
         }},
        {"hue and saturation",
         [] {
             auto f = std::make_unique<FilterHLS>();
             f->hue = 9000;
             f->saturation = 20000;
             return f;
         }},
        {"white to transparent", [] { return std::make_unique<FilterWhiteToTrns>(); }},
        {"emboss",
         [] {
             auto f = std::make_unique<FilterEmbossWithData>();
             const std::int16_t k[9] = {-1, -1, 0, -1, 0, 1, 0, 1, 1};
             // A 3-by-3 kernel around the pixel, extent 1 each way. It is followed by offsets of
             // 0x8000 on each channel and 0 on alpha.
             f->SetKernel(1, 1, 1, 1, 2, k, 2, 1);
             f->SetOffsets({0x8000, 0x8000, 0x8000}, 0);
             return f;
         }},
        {"box average with alpha",
         [] {
             auto f = std::make_unique<FilterMatrix>();
             const std::vector<std::int16_t> k(25, 1);
             // Twenty-five ones, extent 2 each way: a 5-by-5 box.
             f->SetKernel(2, 2, 2, 2, 1, k.data(), 1, 0);
             return f;
         }},
        {"soft focus", [] { return std::make_unique<FilterSoftWithData>(4); }},
    };
}

TEST_F(FilterSplitRunTest, ManyThreadsGiveTheOneThreadResultAndUndoExactly) {
    for (const SplitCase& c : SplitCases()) {
        std::vector<std::uint16_t> results[2];
        std::vector<std::uint8_t> streams[2];
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 runs on one thread and pass 1 on four. SetSplitAtAnySize(true) lets even this
            // small layer be split.
            SetParallelThreads(pass == 0 ? 1 : 4);
            SetSplitAtAnySize(true);
            // A fresh label per pass, so both passes start from identical samples.
            auto label = MakeLabel({0, 0}, kWidth, kHeight);
            const std::vector<std::uint16_t> before = Samples(*label->layer);
            std::unique_ptr<Filter> filter = c.make();
            std::unique_ptr<FBitmap::UndoAry> group = Run(*label, *filter);
            ASSERT_NE(group, nullptr) << c.name;
            results[pass] = Samples(*label->layer);
            streams[pass] = testing_layers::StepStreamBytes(*group);
            // The filter must change something, or equal results would prove nothing.
            EXPECT_NE(Differing(results[pass], before), 0u) << c.name;
            // The first Undo(true) restores the samples from before the run; the second, on the
            // same group, brings back the filtered ones.
            group->Undo(true);
            EXPECT_EQ(Differing(Samples(*label->layer), before), 0u) << c.name << " undone";
            group->Undo(true);
            EXPECT_EQ(Differing(Samples(*label->layer), results[pass]), 0u) << c.name << " redone";
        }
        EXPECT_EQ(Differing(results[0], results[1]), 0u) << c.name;
        EXPECT_FALSE(streams[0].empty()) << c.name;
        // The undo streams must match byte for byte, not just the pixels they restore.
        EXPECT_TRUE(streams[0] == streams[1]) << c.name << ": the undo streams differ";
    }
}

// A stop at the second progress step leaves what the one-thread run leaves,
// after the same steps.
TEST_F(FilterSplitRunTest, StopEndsTheSplitRunWhereTheOneThreadRunEnds) {
    for (const SplitCase& c : SplitCases()) {
        std::vector<std::uint16_t> results[2];
        std::vector<std::string> logs[2];
        for (int pass = 0; pass < 2; ++pass) {
            SetParallelThreads(pass == 0 ? 1 : 4);
            SetSplitAtAnySize(true);
            auto label = MakeLabel({0, 0}, kWidth, kHeight);
            const std::vector<std::uint16_t> before = Samples(*label->layer);
            // Both passes use the same host settings, and the logs they leave are compared line by
            // line below.
            label->engine.progressDelay = 0;
            label->engine.keepGoing = false;
            std::unique_ptr<Filter> filter = c.make();
            std::unique_ptr<FBitmap::UndoAry> group = Run(*label, *filter);
            results[pass] = Samples(*label->layer);
            logs[pass] = label->engine.log;
            ASSERT_NE(group, nullptr) << c.name;
            group->Undo(true);
            EXPECT_EQ(Differing(Samples(*label->layer), before), 0u) << c.name << " undone";
        }
        EXPECT_EQ(Differing(results[0], results[1]), 0u) << c.name;
        EXPECT_EQ(logs[0], logs[1]) << c.name;
        int steps = 0;
        // rfind with position 0 tests whether a line starts with "step". At most two such lines
        // may appear.
        for (const std::string& line : logs[1]) steps += line.rfind("step", 0) == 0;
        EXPECT_LE(steps, 2) << c.name;
    }
}

// ---- a mask away from the layer's origin ---------------------------------------------

// A whole-image filter of the direct executor: the inverse of each pixel,
// alpha halved.
class DirectInvert : public FilterCommonFunction {
public:
    // Walks the normalised area row by row. Each pixel is sampled through a copy of sourceCursor,
    // leaving the member as it was. Every channel is inverted, and alpha is written as half the
    // weight at that pixel.
    bool ProcessWhole(Pinsel*, const TmpRect<int>& a, const TmpRect<int>&) override {
        const TmpRect<int> r = a.Normalized();
        ChannelValues v;
        v.count = channelCountValue;
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x) {
                ChipCursor cursor = sourceCursor;
                SamplePixel({x, y}, v, cursor);
                for (int c = 0; c < v.count; ++c) v.values[c] = static_cast<std::uint16_t>(0xFFFF - v.values[c]);
                WritePixel({x, y}, v);
                WriteAlpha({x, y}, static_cast<std::uint16_t>(WeightAt({x, y}, false) / 2));
            }
        return true;
    }
};

// The same samples with the mask on the layer's grid, the size of the layer:
// 0 where the offset mask does not reach.
std::unique_ptr<FilterSplitRunTest::Label> OnGridTwin(FBitmap& layer) {
    // Pixels and mask values are read through the offset layer in layer coordinates. The twin's
    // mask therefore holds 0 wherever the offset mask does not reach.
    auto twin = std::make_unique<FilterSplitRunTest::Label>();
    twin->root = std::make_unique<FBitmapRoot>(kWidth, kHeight);
    twin->layer = new FBitmapRGB(kWidth, kHeight, 0, 16, true);
    FBitmap* mask = FBitmap::CreateNBit(kWidth, kHeight, 0, 16, nullptr);
    ChannelValues v;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            layer.GetPixelRaw({x, y}, v);
            twin->layer->SetPixelRaw({x, y}, v, false);
            mask->SetValueRaw({x, y}, layer.GetMaskValue({x, y}), false);
        }
    // editable is copied so the locked-mask case locks the twin too.
    mask->editable = layer.mask->editable;
    twin->layer->SetMaskLayer(mask, false);
    twin->root->AddChild(twin->layer, false);
    twin->engine.target = twin->engine.guideLayer = twin->layer;
    return twin;
}

// Each executor, and a locked mask that weights the effect: the layer whose
// mask sits at (37, 21) ends as the same layer with its mask on the grid,
// and its undo step undoes and redoes it exactly.
TEST_F(FilterSplitRunTest, AnOffsetMaskGivesWhatTheSameMaskOnTheGridGives) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Filter>()> make;
        bool lockedMask;
    };
    const Case cases[] = {
        {"blocks", [] { return std::make_unique<FilterNega>(); }, false},
        {"blocks, alpha changed",
         [] { return std::unique_ptr<Filter>(std::make_unique<FilterWhiteToTrns>()); }, false},
        {"bands, alpha changed",
         [] {
             auto f = std::make_unique<FilterMatrix>();
             const std::vector<std::int16_t> k(9, 1);
             f->SetKernel(1, 1, 1, 1, 1, k.data(), 1, 0);
             return std::unique_ptr<Filter>(std::move(f));
         },
         false},
        {"direct", [] { return std::make_unique<DirectInvert>(); }, false},
        {"locked mask", [] { return std::make_unique<FilterNega>(); }, true},
    };
    for (const Case& c : cases) {
        for (int threads : {1, 4}) {
            SetParallelThreads(threads);
            SetSplitAtAnySize(true);
            // The 220-by-150 mask at (37, 21) covers layer columns from 37 and rows from 21. Its
            // first 20 columns are 0, so the layer shows nothing left of column 57.
            auto offsetLabel = MakeLabel({37, 21}, 220, 150);
            // The locked-mask case makes the mask not editable.
            offsetLabel->layer->mask->editable = !c.lockedMask;
            auto gridLabel = OnGridTwin(*offsetLabel->layer);
            // Alpha changes only where the offset mask reaches.
            std::unique_ptr<FBitmap> form(FBitmap::CreateNBit(200, 130, 0, 16, nullptr));
            // form is a 200-by-130 mask, inverted and moved to (45, 30). Each run is limited to
            // it.
            form->Invert(false);
            form->SetOffset({45, 30}, false);
            std::vector<std::uint16_t> before[2], after[2];
            std::unique_ptr<FBitmap::UndoAry> groups[2];
            Label* labels[2] = {offsetLabel.get(), gridLabel.get()};
            for (int i = 0; i < 2; ++i) {
                before[i] = Shown(*labels[i]->layer);
                std::unique_ptr<Filter> filter = c.make();
                groups[i] = Run(*labels[i], *filter, form.get());
                ASSERT_NE(groups[i], nullptr) << c.name;
                after[i] = Shown(*labels[i]->layer);
            }
            // Equal before the run, so the twin copies the offset layer exactly.
            EXPECT_EQ(Differing(before[0], before[1]), 0u) << c.name;
            // The filter must visibly change the offset layer.
            EXPECT_NE(Differing(after[0], before[0]), 0u) << c.name;
            EXPECT_EQ(Differing(after[0], after[1]), 0u) << c.name << " threads " << threads;
            groups[0]->Undo(true);
            EXPECT_EQ(Differing(Shown(*offsetLabel->layer), before[0]), 0u) << c.name << " undone";
            groups[0]->Undo(true);
            EXPECT_EQ(Differing(Shown(*offsetLabel->layer), after[0]), 0u) << c.name << " redone";
            // Neither the run nor its undo and redo moves the mask.
            EXPECT_EQ(offsetLabel->layer->mask->offset, TmpPoint<int>(37, 21)) << c.name;
        }
    }
}

// ---- runs that threads would not make sooner ------------------------------------------

// Notes the threads its kernels ran on.
struct ThreadsSeen {
    // The mutex guards ids, because kernels may note from several threads at once.
    std::mutex lock;
    std::set<std::thread::id> ids;
    void Note() {
        std::lock_guard<std::mutex> hold(lock);
        ids.insert(std::this_thread::get_id());
    }
};

class NotedMatrix : public FilterMatrix {
public:
    // Nine ones in a 3-by-3 kernel. worth decides what BandWorthSplitting answers.
    NotedMatrix(ThreadsSeen& s, bool worth) : seen(s), worth(worth) {
        const std::vector<std::int16_t> k(9, 1);
        SetKernel(1, 1, 1, 1, 1, k.data(), 9, 0);
    }
    bool BandWorthSplitting() override { return worth; }
    bool ProcessBand(Pinsel* engine, const TmpRect<int>* area, int stride, int width, const TmpPoint<int>* position,
                     std::uint16_t* mask, int channelCount, std::uint16_t** input, std::uint16_t* inputAlpha,
                     std::uint16_t** output, std::uint16_t* outputAlpha, std::uint8_t* columnFlags) override {
        // Notes the calling thread, then does the ordinary band work.
        seen.Note();
        return FilterMatrix::ProcessBand(engine, area, stride, width, position, mask, channelCount, input,
                                         inputAlpha, output, outputAlpha, columnFlags);
    }
    ThreadsSeen& seen;
    bool worth;
};

class NotedNega : public FilterNega {
public:
    explicit NotedNega(ThreadsSeen& s) : seen(s) {}
    int ProcessPixels(Pinsel* e, int w, int h, int b, TmpPoint<int> p, int n, std::uint16_t** planes,
                      std::uint16_t* alpha, std::uint16_t* coverage) override {
        // Both pixel entry points note their thread before the ordinary work.
        seen.Note();
        return FilterNega::ProcessPixels(e, w, h, b, p, n, planes, alpha, coverage);
    }
    int ProcessPixelsFrom(Pinsel* e, int w, int h, int b, TmpPoint<int> p, int n, const std::uint16_t* const* from,
                          std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) override {
        seen.Note();
        return FilterNega::ProcessPixelsFrom(e, w, h, b, p, n, from, planes, alpha, coverage);
    }
    ThreadsSeen& seen;
};

// A band filter that says its band is not worth the threads runs on the
// calling thread alone; it and the block road on two threads and on four
// give the bytes the one-thread runs give.
TEST_F(FilterSplitRunTest, RunsThatThreadsWouldNotMakeSoonerStayOnTheCallingThread) {
    struct Case {
        const char* name;
        int threads;
        std::function<std::unique_ptr<Filter>(ThreadsSeen&)> make;
        bool alone;
    };
    const Case cases[] = {
        {"band not worth it", 4, [](ThreadsSeen& s) { return std::make_unique<NotedMatrix>(s, false); }, true},
        {"band worth it", 4, [](ThreadsSeen& s) { return std::make_unique<NotedMatrix>(s, true); }, false},
        {"blocks on two threads", 2, [](ThreadsSeen& s) { return std::make_unique<NotedNega>(s); }, false},
        {"blocks on four threads", 4, [](ThreadsSeen& s) { return std::make_unique<NotedNega>(s); }, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> results[2];
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 runs on one thread and pass 1 on the case's count.
            SetParallelThreads(pass == 0 ? 1 : c.threads);
            SetSplitAtAnySize(true);
            auto label = MakeLabel({0, 0}, kWidth, kHeight);
            // seen is declared before the filter that keeps a reference to it, so seen is
            // destroyed after the filter.
            ThreadsSeen seen;
            std::unique_ptr<Filter> filter = c.make(seen);
            ASSERT_NE(Run(*label, *filter), nullptr) << c.name;
            results[pass] = Samples(*label->layer);
            // Only the not-worth-it case checks threads: every noted call must have run on this
            // thread. The other cases check only that their bytes match the one-thread pass.
            if (pass == 1 && c.alone) {
                EXPECT_EQ(seen.ids, std::set<std::thread::id>{std::this_thread::get_id()}) << c.name;
            }
        }
        EXPECT_EQ(Differing(results[0], results[1]), 0u) << c.name;
    }
}

}  // namespace filter_split_run_test
}  // namespace VQ

// Progress reported by the bodies of tiled and index layers, and the user's
// cancel arriving through it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/palette.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/progress.h"

namespace VQ {
namespace layer_progress_test {

// Logs every call; the step that brings the total to cancelAt throws the
// user-cancel code.
class RecordingProgress : public Progress {
public:
    // The caption shows only as the word " caption" and only when it is non-null, so a body that
    // opens its range with a caption would not match ExpectedLog. depth counts open ranges; the
    // tests check it is back at 0 after a cancel or bad data, so every begin was matched by an
    // end.
    void ProgressBegin(int steps, const char* caption) override {
        log.push_back("begin " + std::to_string(steps) + (caption ? " caption" : ""));
        ++depth;
    }
    void ProgressStep(int n) override {
        log.push_back("step " + std::to_string(n));
        steps += n;
        // The step is logged and added before the check, so the cancelled step still counts: with
        // cancelAt 3 and steps of 1, the third call throws and steps reads 3. The default -1 is
        // never reached while steps are positive.
        if (steps == cancelAt) throw ErrCancelled;
    }
    void ProgressEnd() override {
        log.push_back("end");
        --depth;
    }

    std::vector<std::string> log;
    int steps = 0;
    int depth = 0;
    int cancelAt = -1;
};

// Returns the Err code thrown by call, or 0 if call returns normally; any other kind of exception
// passes through.
int ErrOf(const std::function<void()>& call) {
    try {
        call();
    } catch (Err e) {
        return e;
    }
    return 0;
}

// One begin naming the group count, one "step 1" per group, then one end; ExpectedLog(6) is 8
// entries.
std::vector<std::string> ExpectedLog(int groups) {
    std::vector<std::string> log{"begin " + std::to_string(groups)};
    for (int i = 0; i < groups; ++i) log.push_back("step 1");
    log.push_back("end");
    return log;
}

template <class Layer>
class TiledProgressTest : public ::testing::Test {
protected:
    // 300 x 600: two columns and three rows of groups, every group mixed.
    static std::unique_ptr<Layer> Painted() {
        // The sample grid is x = 0, 61, ..., 244 by y = 0, 97, ..., 582, which gives 35 points,
        // each holding 0x8000 + x + y, so (0, 0) holds 0x8000 and no painted point is 0.
        auto layer = std::make_unique<Layer>(300, 600, 0);
        for (int y = 0; y < 600; y += 97)
            for (int x = 0; x < 300; x += 61) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(0x8000 + x + y), false);
        return layer;
    }
    // Reads back the same 35 points in the same order, so two layers can be compared with one
    // vector equality.
    static std::vector<std::uint16_t> Pixels(Layer& layer) {
        std::vector<std::uint16_t> out;
        for (int y = 0; y < 600; y += 97)
            for (int x = 0; x < 300; x += 61) out.push_back(layer.GetValueRaw({x, y}));
        return out;
    }
};

using Kinds = ::testing::Types<FBitmap1Bit, FBitmap8Bit, FBitmap16Bit>;
TYPED_TEST_SUITE(TiledProgressTest, Kinds);

TYPED_TEST(TiledProgressTest, WriteAndReadReportOneStepPerGroup) {
    auto layer = this->Painted();
    // Both archive versions must report exactly six groups on write and on read, and must
    // round-trip the samples.
    for (int version : {0, 3}) {
        BuffArc arc(1024, 65536);
        arc.SetVersion(version);
        RecordingProgress written;
        layer->WriteData(arc, &written, nullptr);
        EXPECT_EQ(written.log, ExpectedLog(6)) << "version " << version;

        // Rewinds to the start of the body just written, so ReadData reads what WriteData
        // produced.
        arc.SetPos(0);
        TypeParam back(300, 600, 0);
        RecordingProgress read;
        back.ReadData(arc, &read);
        EXPECT_EQ(read.log, ExpectedLog(6)) << "version " << version;
        EXPECT_EQ(this->Pixels(back), this->Pixels(*layer));
    }
}

// The write is cancelled on its third group. depth 0 shows the range was closed on the way out,
// and the source samples must be untouched by the failed write.
TYPED_TEST(TiledProgressTest, CancelStopsWriteAndReadWithRangesClosed) {
    auto layer = this->Painted();
    const auto before = this->Pixels(*layer);
    BuffArc arc(1024, 65536);
    arc.SetVersion(3);
    RecordingProgress cancelWrite;
    cancelWrite.cancelAt = 3;
    EXPECT_EQ(ErrOf([&] { layer->WriteData(arc, &cancelWrite, nullptr); }), ErrCancelled);
    EXPECT_EQ(cancelWrite.steps, 3);
    EXPECT_EQ(cancelWrite.depth, 0);
    EXPECT_EQ(this->Pixels(*layer), before);

    // A complete body, then a read cancelled part way: the target keeps its
    // old content and the partly read groups are freed.
    BuffArc whole(1024, 65536);
    whole.SetVersion(3);
    // A null progress writes the whole body without reporting, so this archive holds a complete
    // body.
    layer->WriteData(whole, nullptr, nullptr);
    whole.SetPos(0);
    TypeParam target(300, 600, 0);
    // This marker is set before the read and must survive the cancelled read. (0, 0), which is
    // 0x8000 in the source, must still read 0, so no group read before the cancel stays in the
    // target.
    target.SetValueRaw({5, 5}, 0xFFFF, false);
    RecordingProgress cancelRead;
    cancelRead.cancelAt = 4;
    EXPECT_EQ(ErrOf([&] { target.ReadData(whole, &cancelRead); }), ErrCancelled);
    EXPECT_EQ(cancelRead.depth, 0);
    // The last call is ProgressEnd, made after the throwing step, so the range closes even though
    // the read is cut short.
    EXPECT_EQ(cancelRead.log.back(), "end");
    EXPECT_EQ(target.GetValueRaw({5, 5}), 0xFFFF);
    EXPECT_EQ(target.GetValueRaw({0, 0}), 0);
}

TYPED_TEST(TiledProgressTest, BadBodyClosesTheRangeItOpened) {
    auto layer = this->Painted();
    BuffArc arc(1024, 65536);
    arc.SetVersion(3);
    layer->WriteData(arc, nullptr, nullptr);
    // Overwrites the int 8 bytes before the end of the body, where the reader expects its
    // terminator. The read then fails with ErrBadData, and depth 0 shows the opened range was
    // still closed.
    arc.SetPos(arc.Size() - 8);
    arc.WriteInt(12345);  // not a body terminator
    arc.SetPos(0);
    TypeParam back(300, 600, 0);
    RecordingProgress read;
    EXPECT_EQ(ErrOf([&] { back.ReadData(arc, &read); }), ErrBadData);
    EXPECT_EQ(read.depth, 0);
}

// At 520 by 20 the index layer's body reports three groups. The one non-zero sample sits in the
// last corner, (519, 19), so a read that dropped a later group would lose it.
TEST(IndexLayerProgress, BodyStepsAndCancel) {
    FBitmapIndex layer(520, 20, 0);
    layer.SetValueRaw({519, 19}, 0x4D4D, false);
    BuffArc arc(256, 4096);
    arc.SetVersion(3);
    PaletteWriteRegistry written;
    RecordingProgress writing;
    layer.WriteData(arc, &writing, &written);
    EXPECT_EQ(writing.log, ExpectedLog(3));

    arc.SetPos(0);
    PaletteReadRegistry read;
    RecordingProgress reading;
    // Read returns a new layer, owned here by the unique_ptr.
    std::unique_ptr<FBitmapIndex> back(FBitmapIndex::Read(arc, 520, 20, 0, &reading, &read));
    EXPECT_EQ(reading.log, ExpectedLog(3));
    EXPECT_EQ(back->GetValueRaw({519, 19}), 0x4D4D);

    // A cancel in the middle of the read frees the half-made layer.
    arc.SetPos(0);
    PaletteReadRegistry again;
    RecordingProgress cancel;
    cancel.cancelAt = 2;
    // The delete only runs if Read returns. Read is expected to throw on its second group, so
    // freeing the half-made layer is up to Read itself.
    EXPECT_EQ(ErrOf([&] { delete FBitmapIndex::Read(arc, 520, 20, 0, &cancel, &again); }), ErrCancelled);
    EXPECT_EQ(cancel.depth, 0);
}

}  // namespace layer_progress_test
}  // namespace VQ

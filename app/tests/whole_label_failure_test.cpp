// A command that changes the whole label and runs out of memory part-way,
// driven through the real main window: it says so and the label keeps its
// bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/core/archive.h"
#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/failing_heap.h"

namespace whole_label_failure_test {

using namespace app_testing;
using VQ::Testing::FailingHeap;

class WholeLabelFailure : public ShellTest {
protected:
    static void GiveUpReserves() { FailingHeap::GiveUpReserves(); }
    // The label's layer tree as its archive bytes (the second of two
    // writes: writing settles pending vector renders).
    std::vector<std::uint8_t> LabelBytes() {
        std::vector<std::uint8_t> bytes;
        for (int pass = 0; pass < 2; ++pass) {
            VQ::BuffArc arc(4096, 1 << 20);
            arc.SetVersion(VQ::kArchiveVersionNewest);
            Frame().CurrentLabelRecord()->tree->Write(arc, nullptr, nullptr, nullptr);
            bytes.assign(arc.Data(), arc.Data() + arc.Size());
        }
        return bytes;
    }
    // A corner of the background painted so that a turn shows.
    void PaintCorner() {
        VQ::FBitmap* layer = Frame().CurrentLabelRecord()->tree->GetChild(0);
        VQ::ChannelValues probe;
        layer->GetPixelRaw({0, 0}, probe);
        VQ::ChannelValues red = probe;
        red.values[0] = 0xFFFF;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) layer->SetPixelRaw({x, y}, red, true);
    }
    // Allocation requests a deep copy of the label makes, and those the
    // whole command makes.
    int Requests(bool wholeCommand) {
        FailingHeap counting(0, 0);
        if (wholeCommand) {
            EXPECT_TRUE(Frame().RunCommand(cmd::kRotateLabel180));
        } else {
            delete Frame().CurrentLabelRecord()->tree->DeepCopy({}, nullptr);
        }
        return counting.Attempts();
    }
};

// Edit > rotate label 180 degrees with memory running out at steps inside
// the turn: the message shows, the label keeps its bytes and no undo step
// is made; with memory to spare the turn is done.
TEST_F(WholeLabelFailure, RotateLabel180ThatRunsOutOfMemoryLeavesTheLabel) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    PaintCorner();
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    const int copyRequests = Requests(false);
    const int allRequests = Requests(true);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    ASSERT_GT(allRequests, copyRequests + 10);
    const std::vector<std::uint8_t> before = LabelBytes();
    const int steps = label->undo.UndoCount();
    GiveUpReserves();
    int failures = 0;
    // Steps spread over the turn itself, after the copy it works on.
    for (int part = 1; part <= 8; ++part) {
        const int passing = copyRequests + (allRequests - copyRequests) * part / 20;
        SCOPED_TRACE(passing);
        const std::size_t errors = prompts.errors.size();
        {
            FailingHeap heap(0, 1, SIZE_MAX, passing);
            ASSERT_TRUE(Frame().RunCommand(cmd::kRotateLabel180));
        }
        if (prompts.errors.size() == errors) {
            // The failure fell where the turn can take it (a cache, say):
            // the turn is done as one step.
            EXPECT_EQ(label->undo.UndoCount(), steps + 1);
            ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
            continue;
        }
        ++failures;
        EXPECT_EQ(prompts.errors.back(), "ﾗﾍﾞﾙを回転できませんでした。ﾗﾍﾞﾙは元のままです。");
        EXPECT_EQ(Frame().CurrentLabelRecord(), label);
        EXPECT_EQ(label->undo.UndoCount(), steps);
        EXPECT_EQ(LabelBytes(), before);
    }
    EXPECT_GT(failures, 0);
}

}  // namespace whole_label_failure_test

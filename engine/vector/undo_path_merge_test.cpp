// A vector step carried in the layer tree's undo: the older step decides
// whether the newer one joins it, as successive moves of the selection do.
#include <gtest/gtest.h>

#include <memory>

#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/undo_path.h"

namespace undo_path_merge_test {

using namespace VQ;
using namespace VQ::FStroke;

std::unique_ptr<FBitmap::UndoPath> Step(std::initializer_list<FStroke::Undo*> records) {
    auto* ary = new UndoAry;
    for (FStroke::Undo* r : records) ary->Add(r);
    return std::make_unique<FBitmap::UndoPath>(ary);
}

TEST(UndoPathMerge, TheOlderStepEndingInAMoveTakesALoneMove) {
    struct Case {
        const char* what;
        std::unique_ptr<FBitmap::UndoPath> older, newer;
        bool merges;
    };
    Case cases[] = {
        {"move after move", Step({new UndoMove(nullptr, 1, 0)}), Step({new UndoMove(nullptr, 0, 1)}), true},
        {"move after a selection", Step({new UndoActive(nullptr, nullptr)}), Step({new UndoMove(nullptr, 1, 0)}),
         false},
        {"selection after a move", Step({new UndoMove(nullptr, 1, 0)}), Step({new UndoActive(nullptr, nullptr)}),
         false},
        {"a move with more after a move", Step({new UndoMove(nullptr, 1, 0)}),
         Step({new UndoMove(nullptr, 1, 0), new UndoGuideDirty(nullptr)}), false},
        {"a move after a drag", Step({new UndoMove(nullptr, 1, 0), new UndoGuideDirty(nullptr)}),
         Step({new UndoMove(nullptr, 1, 0)}), false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.older->TryMerge(c.newer.get()), c.merges) << c.what;
        if (!c.merges) continue;
        c.older->Absorb(c.newer.get());
        EXPECT_EQ(c.older->VectorUndo()->Count(), 2) << c.what;
        EXPECT_EQ(c.newer->VectorUndo(), nullptr) << c.what;
        // The merged step still ends with a move: the next one joins too.
        EXPECT_TRUE(c.older->TryMerge(Step({new UndoMove(nullptr, 2, 2)}).get())) << c.what;
    }
}

}  // namespace undo_path_merge_test

/*
 * Checks the vector edit context against test host engines: cursor kind mapping, forwarding of
 * host requests, status values turned into info records, and unhooking from the vector layer when
 * the context goes. TextHost logs each forwarded call as a string, so one expectation covers the
 * order and the arguments of the whole sequence.
 */
#include "engine/tools/drafter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/tools/status_info.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/fstroke_basis.h"

namespace VQ {
namespace {

// Logs the host operations the vector context reaches.
class TextHost : public testing_tools::HostEngine {
public:
    bool EditNewPathText(std::intptr_t v) override {
        log.push_back("new text " + std::to_string(v));
        return true;
    }
    // Logs whether an edit object arrived and the number that came with it; the context passes 0
    // there.
    bool EditPathText(void* object, std::intptr_t v) override {
        log.push_back(std::string("text ") + (object ? "object " : "none ") + std::to_string(v));
        return true;
    }
    // Arguments are joined with no separator, so (1, 2, 3) logs "param 123".
    void OnToolParamChanged(std::intptr_t a, std::intptr_t b, std::intptr_t c) override {
        log.push_back("param " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    }
    // The " engine" suffix shows the context passed this host's own address as the second
    // argument.
    void CaptureMouse(std::intptr_t v, std::intptr_t e) override {
        log.push_back("capture " + std::to_string(v) + (e == reinterpret_cast<std::intptr_t>(this) ? " engine" : ""));
    }
    void ReleaseMouse(std::intptr_t v, std::intptr_t e) override {
        log.push_back("release " + std::to_string(v) + (e == reinterpret_cast<std::intptr_t>(this) ? " engine" : ""));
    }
};

TEST(EngineDrafter, CursorKindsMapToTheVectorCursorIds) {
    testing_tools::HostEngine engine;
    Pinsel::Drafter& drafter = *engine.drafter;
    // A before value of 77 shows both that kinds 0 and 1 clear the slot and that kinds 10 and -1
    // leave it alone.
    const struct {
        int kind;
        int before;
        int after;
    } cases[] = {{0, 77, 0}, {1, 77, 0}, {2, 0, 1026}, {5, 0, 1029}, {9, 0, 1033}, {10, 77, 77}, {-1, 77, 77}};
    for (const auto& c : cases) {
        engine.cursorSlots[1] = c.before;
        drafter.SetCursorKind(c.kind);
        EXPECT_EQ(engine.cursorSlots[1], c.after) << "kind " << c.kind;
    }
}

TEST(EngineDrafter, HostRequestsGoThroughTheEngine) {
    TextHost engine;
    Pinsel::Drafter& drafter = *engine.drafter;
    EXPECT_TRUE(drafter.EditNewPathText(3));
    FStroke::PathTextEdit edit;
    EXPECT_TRUE(drafter.EditPathText(edit));
    drafter.OnToolParamChanged(1, 2, 3);
    drafter.CaptureMouse(reinterpret_cast<void*>(7));
    drafter.ReleaseMouse(reinterpret_cast<void*>(8));
    EXPECT_EQ(engine.log, (std::vector<std::string>{"new text 3", "text object 0", "param 123", "capture 7 engine",
                                                     "release 8 engine"}));

    drafter.PostInfo(new Pinsel::InfoDegree(90));
    // The overload without a kind posts with kind 4, which is read back below as InfoKindPoint.
    drafter.PostPointInfo({1, 2});
    drafter.PostPointInfo({3, 4}, InfoKindPoint2);
    // Expects the host to fill its slots in the order the values were posted.
    EXPECT_EQ(engine.infoSlots[0]->GetKind(), InfoKindDegree);
    EXPECT_EQ(engine.infoSlots[1]->GetKind(), InfoKindPoint);
    EXPECT_EQ(engine.infoSlots[2]->GetKind(), InfoKindPoint2);
    EXPECT_EQ(drafter.ResetInfo(), 4);
    EXPECT_EQ(engine.infoSlots[0]->GetKind(), InfoKindEmpty);
}

// The vector commands' status values arrive as the engine's values.
TEST(EngineDrafter, VectorStatusValuesBecomeEngineValues) {
    testing_tools::HostEngine engine;
    Pinsel::Drafter& drafter = *engine.drafter;
    const struct {
        int kind;
    } cases[] = {{InfoKindDist}, {InfoKindRate}, {InfoKindDegree}, {InfoKindR}};
    for (const auto& c : cases) {
        // Reset on each round so a value left from an earlier case cannot satisfy the search.
        drafter.ResetInfo();
        drafter.PostValue(c.kind, 3, 4);
        bool found = false;
        // Scans every slot because the test fixes no slot for a single posted value.
        for (Pinsel::Info* info : engine.infoSlots) found = found || (info && info->GetKind() == c.kind);
        EXPECT_TRUE(found) << c.kind;
    }
    drafter.ResetInfo();
    drafter.PostValue(99, 1, 2);  // no such value: nothing
    for (Pinsel::Info* info : engine.infoSlots) EXPECT_TRUE(!info || info->GetKind() == InfoKindEmpty);
}

TEST(EngineDrafter, TheVectorLayerForgetsADestroyedContext) {
    FStroke::Basis layer;
    {
        testing_tools::HostEngine engine;
        engine.drafter->layer = &layer;
        // The layer and the context point at each other; leaving the block ends the engine, after
        // which the layer must no longer name the context.
        layer.listener = engine.drafter;
    }
    EXPECT_EQ(layer.listener, nullptr);
}

}  // namespace
}  // namespace VQ

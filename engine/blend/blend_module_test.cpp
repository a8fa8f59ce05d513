/*
 * Checks the blend-module registry and its calling path with a recording entry point that adds
 * half the top to the base and logs each command, sample count, first operand samples and
 * parameter pointer it sees. The fixture empties the registry and the log before each test, so
 * every logged value belongs to that test. The tests cover lookup by name and id, the preparation
 * call, complemented ink planes, the single-sample call for uniform operands, the four-plane CMYK
 * call and the release of library handles.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/blend/blend_module.h"
#include "engine/blend/blend_plane.h"

namespace VQ {
namespace {

// A recording module: result = base + top / 2 (saturating), so complements
// and routes show in the values.
struct Log {
    std::vector<std::int32_t> commands;
    std::vector<std::intptr_t> counts;
    // These hold the first sample behind the last base-plane word and behind the first top-plane
    // word, one entry per data call.
    std::vector<std::uint32_t> firstBase, firstTop;
    const void* lastParam = nullptr;
};
// The entry point and the tests share this log, and SetUp resets it.
Log gLog;

template <class S>
void AddHalf(std::intptr_t* w, int planes, std::uint32_t max) {
    // The parameter words are laid out as planes base pointers, then planes top pointers, then
    // planes result pointers, then the sample count. With 4 planes, for example, the count is word
    // 12.
    const std::intptr_t n = w[3 * planes];
    for (int p = 0; p < planes; ++p) {
        const S* b = reinterpret_cast<const S*>(w[p]);
        const S* t = reinterpret_cast<const S*>(w[planes + p]);
        S* r = reinterpret_cast<S*>(w[2 * planes + p]);
        for (std::intptr_t i = 0; i < n; ++i) {
            // The sum is taken in 32 bits so that the clamp can catch overflow: 60000 + 65535 / 2
            // = 92767, which is stored as 65535.
            const std::uint32_t v = b[i] + t[i] / 2u;
            r[i] = static_cast<S>(v > max ? max : v);
        }
    }
    // w[planes - 1] is the last base plane and w[planes] is the first top plane, so the four-plane
    // test sees both ends of the layout.
    gLog.firstBase.push_back(reinterpret_cast<const S*>(w[planes - 1])[0]);
    gLog.firstTop.push_back(reinterpret_cast<const S*>(w[planes])[0]);
    gLog.counts.push_back(n);
}

// This is how many planes the entry point reads from the words. CMYK tests raise it to 4.
int gPlanes = 1;

std::int32_t Entry(std::int32_t command, BlendModuleArea* area, std::int32_t, void* params) {
    gLog.commands.push_back(command);
    if (command == kBlendModulePrepare) {
        gLog.lastParam = area->paramData;
        // The answer is nonzero so the tests can see CallBlendModule pass the entry's return value
        // back.
        return 5;
    }
    auto* w = static_cast<std::intptr_t*>(params);
    // The parameter words must start 20 bytes into the area's call block.
    EXPECT_EQ(static_cast<std::uint8_t*>(area->callBlock) + 20, static_cast<std::uint8_t*>(params));
    // Command 0 is read as 8-bit only for a module that takes 8 but not 16 bits. Every other data
    // command is handled with 16-bit samples.
    if (command == kBlendModuleLight8 || command == kBlendModuleInk8 || (command == 0 && !area->takes16 && area->takes8))
        AddHalf<std::uint8_t>(w, gPlanes, 255);
    else
        AddHalf<std::uint16_t>(w, gPlanes, 65535);
    return 0;
}

class BlendModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearBlendModules();
        gLog = Log();
        gPlanes = 1;
    }
    void TearDown() override { ClearBlendModules(); }
};

TEST_F(BlendModuleTest, FindByNameAndId) {
    EXPECT_EQ(FindBlendModule("Glow", -1), -1);
    BlendModuleFlags f;
    f.takes16 = true;
    const int a = RegisterBlendModule("Glow", Entry, f);
    const int b = RegisterBlendModule("Glow", Entry, f);
    // The second registration gets an id of its own so that lookups by id can tell the two apart.
    GetBlendModule(b)->id = 7;
    const int id = BlendModuleNameId("Glow");
    // The name id is the sum of the name's bytes modulo 256.
    EXPECT_EQ(id, ('G' + 'l' + 'o' + 'w') % 256);
    EXPECT_EQ(FindBlendModule("Glow", -1), a);
    EXPECT_EQ(FindBlendModule("Glow", id), a);
    EXPECT_EQ(FindBlendModule("Glow", 7), b);
    EXPECT_EQ(FindBlendModule("glow", -1), -1);
    // A name id plus 256 does not match, so ids are compared as they are, not modulo 256.
    EXPECT_EQ(FindBlendModule("Glow", id + 256), -1);
    EXPECT_TRUE(BlendModuleIsSeparable(a));
}

TEST_F(BlendModuleTest, PreparationSkipsEmptyParameters) {
    BlendModuleFlags f;
    f.takes16 = true;
    const int m = RegisterBlendModule("P", Entry, f);
    const char params[4] = {1, 2, 3, 4};
    // A null parameter pointer answers 0 without reaching the entry point.
    EXPECT_EQ(CallBlendModule(m, nullptr, 4), 0);
    // An empty parameter block answers the pointer itself as an integer, also without a call, as
    // the next check shows.
    EXPECT_EQ(CallBlendModule(m, params, 0), reinterpret_cast<std::intptr_t>(params));
    EXPECT_TRUE(gLog.commands.empty());
    EXPECT_EQ(CallBlendModule(m, params, 4), 5);
    EXPECT_EQ(gLog.lastParam, params);
    // paramData is cleared again once the preparation call returns.
    EXPECT_EQ(GetBlendModule(m)->area.paramData, nullptr);
}

TEST_F(BlendModuleTest, InkPlanesGoThroughComplements) {
    BlendModuleFlags f;
    f.takes16 = true;
    const int m = RegisterBlendModule("Ink", Entry, f);
    PixBlk16 base(1000), top(2000);
    base.MakeWritable(true);
    // Only the base is stored and r shares its storage. The last check shows the module wrote to
    // fresh samples and not through the shared base.
    PixBlk16 r(base);
    BlendRecord rec = MakeBlendRecord(kBlendModule, m);
    BlendPlane16(r, base, top, rec, 1);
    ASSERT_EQ(gLog.commands.size(), 1u);
    EXPECT_EQ(gLog.commands[0], kBlendModuleFallback);
    // With complement 1 the module receives ~1000 = 64535 and ~2000 = 63535.
    EXPECT_EQ(gLog.firstBase[0], 64535u);
    EXPECT_EQ(gLog.firstTop[0], 63535u);
    EXPECT_EQ(r.GetPixel(3, 3), 65535 - 65535);  // 64535 + 31767 saturates, complemented back
    EXPECT_EQ(base.GetPixel(3, 3), 1000);
}

TEST_F(BlendModuleTest, UniformOperandsMakeOneSingleSampleCall) {
    BlendModuleFlags f;
    f.takes8 = true;
    const int m = RegisterBlendModule("U", Entry, f);
    // Only takes8 is set, so these 16-bit uniform operands go through the 8-bit form as the bytes
    // 100 and 40.
    PixBlk16 base(100 * 257), top(40 * 257), r(base);
    BlendPlane16(r, base, top, MakeBlendRecord(kBlendModule, m), 0);  // through 8 bits
    ASSERT_EQ(gLog.counts.size(), 1u);
    // Two uniform operands need only one sample per plane.
    EXPECT_EQ(gLog.counts[0], 1);
    EXPECT_EQ(gLog.commands.back(), kBlendModuleLight8);
    EXPECT_FALSE(r.HasStorage());
    // 100 + 40 / 2 = 120 at 8 bits, spread back to 16 bits as 120 * 257 and kept uniform.
    EXPECT_EQ(r.Uniform(), 120 * 257);
}

TEST_F(BlendModuleTest, FourPlanesWithOneStoredBlock) {
    BlendModuleFlags f;
    f.takes16 = true;
    const int m = RegisterBlendModule("K", Entry, f);
    gPlanes = 4;
    PixBlk16 b[4] = {PixBlk16(1), PixBlk16(2), PixBlk16(3), PixBlk16(4000)};
    // One stored base plane is enough to make the call cover the whole tile, 4096 samples per
    // plane.
    b[3].MakeWritable(true);
    PixBlk16 t[4] = {PixBlk16(600), PixBlk16(0), PixBlk16(0), PixBlk16(0)};
    PixBlk16 r[4];
    const PixBlk16* bp[4] = {&b[0], &b[1], &b[2], &b[3]};
    const PixBlk16* tp[4] = {&t[0], &t[1], &t[2], &t[3]};
    PixBlk16* rp[4] = {&r[0], &r[1], &r[2], &r[3]};
    ModuleBlendCMYK16(m, bp, tp, rp, nullptr, 0);
    ASSERT_EQ(gLog.counts.size(), 1u);
    EXPECT_EQ(gLog.counts[0], 4096);
    EXPECT_EQ(gLog.commands[0], kBlendModuleInk16);
    EXPECT_EQ(gLog.firstBase[0], 4000u);  // K of the base in the fourth base slot
    EXPECT_EQ(gLog.firstTop[0], 600u);    // C of the top in the first top slot
    // Plane 0 gives 1 + 600 / 2 = 301.
    EXPECT_EQ(r[0].GetPixel(0, 0), 301);
    // Outside the registry nothing is touched.
    ModuleBlendCMYK16(m + 1, bp, tp, rp, nullptr, 0);
    ModuleBlendCMYK16(-1, bp, tp, rp, nullptr, 0);
    EXPECT_EQ(gLog.counts.size(), 1u);
}

void CountRelease(void* handle) { ++*static_cast<int*>(handle); }

TEST_F(BlendModuleTest, LibrariesReleasedOnceSkippingNull) {
    int released = 0;
    // The release hook counts calls on the handle it is given.
    SetBlendModuleLibraryRelease(CountRelease);
    AddBlendModuleLibrary(&released);
    // A null handle is added, but the hook is never called for it.
    AddBlendModuleLibrary(nullptr);
    FreeBlendModuleLibraries();
    // The second free finds the list already empty, so the count stays at 1.
    FreeBlendModuleLibraries();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(BlendModuleLibraryCount(), 0);
    // Clearing the hook keeps later tests from calling into this test's counter.
    SetBlendModuleLibraryRelease(nullptr);
}

}  // namespace
}  // namespace VQ

#include "app/frame/engine_slots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "engine/blend/blend_module.h"
#include "engine/core/color_management.h"
#include "engine/display/display_conversion.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {
namespace {

std::int32_t IgnoreCommand(std::int32_t, BlendModuleArea*, std::int32_t, void*) { return 0; }

// A slot with a filler must be filled after the start-up; a slot without one
// must still be empty, so that a new filler is named in the table too.
TEST(EngineSlots, StartUpFillsEverySlotThatHasAFiller) {
    InstallEngineSlots();
    InstallEngineSlots();  // a second call changes nothing
    std::set<std::string> names;
    for (const EngineSlot& slot : EngineSlots()) {
        EXPECT_TRUE(names.insert(slot.name).second) << slot.name << " is listed twice";
        if (slot.filledBy)
            EXPECT_TRUE(slot.isFilled()) << slot.name << " is not filled by " << slot.filledBy;
        else
            EXPECT_FALSE(slot.isFilled()) << slot.name << " is filled: name its filler in the table";
    }
    EXPECT_GE(names.size(), 20u);
}

// Two slots the start-up left empty before: colour-table builds repaint the
// views, and layers find registered blend modules by their name's byte sum.
TEST(EngineSlots, ColourTablesRepaintViewsAndLayersFindBlendModules) {
    InstallEngineSlots();
    EXPECT_EQ(GetColorTablesChangedCallback(), &RepaintAllViews);

    const char* name = "Glow";
    EXPECT_EQ(FindBlendModule(name, BlendModuleNameId(name)), -1);
    const int index = RegisterBlendModule(name, IgnoreCommand, BlendModuleFlags());
    ASSERT_GE(index, 0);
    EXPECT_EQ(FindBlendModule(name, BlendModuleNameId(name)), index);
    EXPECT_EQ(FindBlendModule(name, static_cast<std::uint8_t>(BlendModuleNameId(name) + 1)), -1);
    ClearBlendModules();
}

}  // namespace
}  // namespace VQ

// The layer-mode switch on its own, with a host that records what the frame
// is asked to do.
#include "palettes/bar/mode_select.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace mode_select_test {

// Each handler writes into these fields, and those whose effect a test checks also push a name
// onto calls.
struct Frame {
    // All four visibility buttons start pressed, so a layer switch presses nothing unless a test
    // releases one.
    std::array<bool, 4> buttons{true, true, true, true};
    bool differs = false;
    bool mayClose = true;
    bool bare = false;
    int returnMode = 0;
    std::vector<std::string> calls;

    // refreshTitle stays unset, so the switch's title refreshes do nothing here.
    void Install(ModeSelectState& s) {
        ModeSelectHost& h = s.host;
        h.setBareTitle = [this](bool b) { bare = b; };
        h.layerButtonPressed = [this](int layer) { return buttons[static_cast<std::size_t>(layer)]; };
        // Pressing also marks the button pressed, so a later LayerPressed check sees it; SetMode
        // followed by ApplyMode relies on this.
        h.pressLayerButton = [this](int layer) {
            buttons[static_cast<std::size_t>(layer)] = true;
            calls.push_back("press" + std::to_string(layer));
        };
        h.layerVisibilityDiffers = [this] { return differs; };
        h.syncLayerVisibility = [this] { calls.push_back("sync"); };
        h.mayCloseDocument = [this] { return mayClose; };
        h.clearModified = [this] { calls.push_back("clean"); };
        h.postExit = [this] { calls.push_back("exit"); };
        h.setReturnMode = [this](int m) { returnMode = m; };
        h.closePreview = [this] { calls.push_back("close"); };
        h.modeChanged = [this](int m) { calls.push_back("mode" + std::to_string(m)); };
    }
};

// Lists the ids whose selected flag is set, in ascending order, so a test can check that exactly
// one or none is selected.
std::vector<int> SelectedIds(const ModeSelectState& s) {
    std::vector<int> ids;
    for (int id = 1590; id <= 1596; ++id)
        if (s.Selected(id)) ids.push_back(id);
    return ids;
}

TEST(ModeSelectSwitch, StartsOnTheStartScreenAndSwitchesOnce) {
    ModeSelectState s;
    Frame f;
    f.Install(s);
    EXPECT_EQ(s.Mode(), 1595);
    for (int id = 1590; id <= 1594; ++id) EXPECT_FALSE(s.Enabled(id)) << id;
    EXPECT_TRUE(s.Enabled(1595) && s.Enabled(1596));
    EXPECT_EQ(SelectedIds(s), std::vector<int>{1595});

    s.SetMode(1590);
    EXPECT_EQ(s.Mode(), 1590);
    EXPECT_FALSE(f.bare);
    // press0 comes from SetMode itself; ApplyMode then finds button 0 pressed and presses nothing.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"press0", "mode1590"}));
    for (int id = 1590; id <= 1596; ++id) EXPECT_TRUE(s.Enabled(id)) << id;

    // The current mode again: nothing changes, nothing is rebuilt.
    f.calls.clear();
    // The mode_ check in ApplyMode and the early return in SetMode both leave calls empty.
    EXPECT_FALSE(s.ApplyMode(1590));
    s.SetMode(1590);
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(SelectedIds(s), std::vector<int>{1590});
}

TEST(ModeSelectSwitch, AHiddenLayerIsShownBeforeTheSwitch) {
    ModeSelectState s;
    Frame f;
    f.Install(s);
    // ShowMode calls no handler, so calls starts empty.
    s.ShowMode(1590);
    f.buttons[2] = false;
    // With layer 2 released, the switch presses it and then syncs.
    EXPECT_TRUE(s.ApplyMode(1592));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"press2", "sync"}));
    // A print switch syncs only when a layer shows otherwise than its button.
    f.calls.clear();
    f.differs = true;
    // Print is not a layer mode, so only differs leads to a sync; the return mode is 1592, the
    // mode left.
    EXPECT_TRUE(s.ApplyMode(1594));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"sync"}));
    EXPECT_EQ(f.returnMode, 1592);
}

TEST(ModeSelectSwitch, LeavingThePrintModeClosesThePreviewAndReturns) {
    ModeSelectState s;
    Frame f;
    f.Install(s);
    s.ShowMode(1593);
    EXPECT_TRUE(s.ApplyMode(1594));
    EXPECT_EQ(f.returnMode, 1593);
    // Leaving print sets the return mode to the mode entered, 1590, and closes the preview.
    EXPECT_TRUE(s.ApplyMode(1590));
    EXPECT_EQ(f.returnMode, 1590);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"close"}));
    EXPECT_EQ(SelectedIds(s), std::vector<int>{1590});
}

TEST(ModeSelectSwitch, StartScreenAsksToSaveAndACancelKeepsEverything) {
    ModeSelectState s;
    Frame f;
    f.Install(s);
    s.ShowMode(1592);
    s.SetSelected(1595, true);  // the button's own click
    f.mayClose = false;
    // The cancel path returns before the bare title or clearModified and selects 1592 again,
    // undoing the click's own selection.
    EXPECT_FALSE(s.ApplyMode(1595));
    EXPECT_EQ(s.Mode(), 1592);
    EXPECT_EQ(SelectedIds(s), std::vector<int>{1592});
    EXPECT_FALSE(f.bare);
    EXPECT_TRUE(f.calls.empty());

    f.mayClose = true;
    // Once accepted, the title goes bare, modified is cleared, and the four layer buttons and
    // print are disabled.
    EXPECT_TRUE(s.ApplyMode(1595));
    EXPECT_TRUE(f.bare);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"clean"}));
    for (int id = 1590; id <= 1594; ++id) EXPECT_FALSE(s.Enabled(id)) << id;
}

TEST(ModeSelectSwitch, ExitPostsTheCommandAndStaysUnselected) {
    ModeSelectState s;
    Frame f;
    f.Install(s);
    s.ShowMode(1591);
    s.SetSelected(1596, true);
    // Exit returns false and keeps 1591 current.
    EXPECT_FALSE(s.ApplyMode(1596));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"exit"}));
    EXPECT_EQ(s.Mode(), 1591);
    EXPECT_FALSE(s.Selected(1596));
    // Outside the seven ids nothing happens.
    EXPECT_FALSE(s.ApplyMode(1597));
    s.SetMode(1589);
    EXPECT_EQ(s.Mode(), 1591);
}

TEST(ModeSelectSwitch, SetModeOfTheStartScreenDisablesTheLayerAndPrintButtons) {
    ModeSelectState s;
    Frame f;
    f.Install(s);
    s.ShowMode(1590);
    // SetMode to the start screen goes through ApplyMode as well, which asks to close (allowed
    // here) and disables 1590 to 1594.
    s.SetMode(1595);
    EXPECT_EQ(s.Mode(), 1595);
    for (int id = 1590; id <= 1594; ++id) EXPECT_FALSE(s.Enabled(id)) << id;
    s.SetMode(1590);
    for (int id = 1590; id <= 1594; ++id) EXPECT_TRUE(s.Enabled(id)) << id;
}

}  // namespace mode_select_test

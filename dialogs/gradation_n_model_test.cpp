// The multi-colour editor's model: the caller's list in and out, the stop
// edits, the registered list with its file "GradN.VGR", list files read
// back and refused when damaged, and the presets the command starts from.
#include "dialogs/gradation_n_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialogs/testing/dialogs_test_env.h"
#include "dialogs/testing/full_disk.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace gradation_n_model_test {

using namespace VQ;
using Message = GradationNModel::Message;

GradStop Stop(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::int32_t position) {
    GradStop s = MakeGradStop(r, g, b);
    s.position = position;
    return s;
}

GradDefinition Definition(std::int32_t angle, std::initializer_list<GradStop> stops) {
    GradDefinition d;
    d.angle = angle;
    for (const GradStop& s : stops) d.stops.Add(s);
    return d;
}

std::vector<std::int32_t> Positions(const GradStopArray& stops) {
    std::vector<std::int32_t> out;
    for (const GradStop& s : stops) out.push_back(s.position);
    return out;
}

std::vector<std::uint16_t> Reds(const GradStopArray& stops) {
    std::vector<std::uint16_t> out;
    for (const GradStop& s : stops) out.push_back(s.red);
    return out;
}

// A list file: each section "type sub angle second, then stops".
std::string ListFile(const std::vector<std::vector<std::int32_t>>& sections,
                     const std::string& description = "ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0") {
    std::string out = "[Header]\r\nDescription=" + platform::Utf8ToCp932(description) +
                      "\r\nSecNum=" + std::to_string(sections.size()) + "\r\n";
    for (std::size_t s = 0; s < sections.size(); ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "[Section%04zu]\r\n", s);
        out += name;
        out += "KeyNum=" + std::to_string(sections[s].size()) + "\r\n";
        for (std::size_t k = 0; k < sections[s].size(); ++k) {
            std::snprintf(name, sizeof name, "Key%04zu=", k);
            out += name + std::to_string(sections[s][k]) + "\r\n";
        }
    }
    return out;
}

std::vector<std::int32_t> Multi(std::int32_t angle, std::uint16_t red) {
    return {2, 0, angle, 7, red, 0, 0, 65535, 0, 65535, 65535, 65535, 65535, 1000};
}
std::vector<std::int32_t> Four() { return {0, 1, 0, 0, 1, 2, 3, 65535, 0}; }

class GradationNModelTest : public dialogs_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        root_ = std::filesystem::temp_directory_path() /
                (std::string("gradation_n_model_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "program" / "Env");
        std::filesystem::create_directories(root_ / "data" / "Env");
        folders.programFolder = String((platform::ToSystemPath((root_ / "program").string()) + "\\").c_str());
        folders.userFolder = String((platform::ToSystemPath((root_ / "data").string()) + "\\").c_str());
        GradationNState() = {};
        model.folders = folders;
        model.ask = [this](Message m) {
            asked.push_back(m);
            return answer;
        };
        model.SetPreviewSize(40);
    }
    void TearDown() override {
        std::filesystem::remove_all(root_);
        DialogTest::TearDown();
    }
    void Write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    GradationFileData UserList() {
        GradationFileData file;
        EXPECT_TRUE(ReadGradationFile(Sys(root_ / "data" / "Env" / "GradN.VGR"), file));
        return file;
    }
    static std::string Sys(const std::filesystem::path& p) { return platform::ToSystemPath(p.string()); }
    // Opens on n registered gradations, stop reds 0, 1000, 2000 ...
    void OpenWith(int n) {
        for (int i = 0; i < n; ++i)
            presets.push_back(Definition(i, {Stop(static_cast<std::uint16_t>(1000 * i), 0, 0, 0),
                                             Stop(65535, 65535, 65535, 1000)}));
        callerCurrent = Definition(45, {Stop(0, 0, 65535, 0), Stop(65535, 0, 0, 1000)});
        model.SetGradationList(-1, &callerCurrent, &presets);
        model.Open();
    }
    int InUse() const {
        int n = 0;
        for (std::int32_t i = 0; i + 1 < model.list.Count(); ++i) n += model.list[i].inUse != 0;
        return n;
    }

    std::filesystem::path root_;
    FolderPair folders;
    GradationNModel model;
    std::vector<GradDefinition> presets;
    GradDefinition callerCurrent;
    std::vector<Message> asked;
    bool answer = true;
};

TEST_F(GradationNModelTest, CallersListInAndOut) {
    OpenWith(48);
    ASSERT_EQ(model.list.Count(), 101);
    EXPECT_EQ(InUse(), 48);
    EXPECT_EQ(model.Selected(), 100);  // the current entry
    EXPECT_EQ(model.GetSelectedIndex(), -1);
    EXPECT_EQ(model.current.param1, 45);
    EXPECT_EQ(Reds(model.stops), (std::vector<std::uint16_t>{0, 65535}));  // the current gradation's stops
    EXPECT_EQ(model.renderer.kind, 10);
    EXPECT_EQ(model.scrollRow, 0);

    // Entry 3 edited: only the first 48 go back, each as a kind-10 definition.
    model.SelectEntry(3);
    model.SetAngle(-90);
    model.WriteBack();
    EXPECT_EQ(presets.size(), 48u);
    EXPECT_EQ(presets[3].angle, -90);
    EXPECT_EQ(presets[3].kind, 10);
    EXPECT_EQ(callerCurrent.angle, -90);  // the current gradation is entry 3 now
    EXPECT_EQ(model.GetSelectedIndex(), 3);

    // A caller of ten gets ten back; a list longer than the slots keeps its first hundred.
    std::vector<GradDefinition> ten(10, Definition(0, {Stop(1, 1, 1, 0)}));
    model.SetGradationList(4, &callerCurrent, &ten);
    EXPECT_EQ(model.Selected(), 4);
    EXPECT_EQ(model.scrollRow, 1);
    model.WriteBack();
    EXPECT_EQ(ten.size(), 10u);
    std::vector<GradDefinition> many(130, Definition(0, {Stop(1, 1, 1, 0)}));
    model.SetGradationList(120, &callerCurrent, &many);
    EXPECT_EQ(model.list.Count(), 101);
    EXPECT_EQ(model.Selected(), 100);

    // A preset stored as 330 degrees turns as -30, not clamped to 179.
    EXPECT_EQ(RecordFromDefinition(Definition(330, {})).param1, -30);
    EXPECT_EQ(RecordFromDefinition(Definition(-400, {})).param1, -40);
}

TEST_F(GradationNModelTest, StopEdits) {
    OpenWith(0);
    struct Case {
        std::vector<std::int32_t> positions;
        void (GradationNModel::*edit)();
        std::vector<std::int32_t> wantPositions;
        std::vector<std::uint16_t> wantReds;  // reds were 0, 1, 2 ...
    } const cases[] = {
        {{0, 100, 1000}, &GradationNModel::SpaceEvenly, {0, 500, 1000}, {0, 1, 2}},
        {{0, 10, 20, 30, 1000}, &GradationNModel::SpaceEvenly, {0, 250, 500, 750, 1000}, {0, 1, 2, 3, 4}},
        {{0, 1000}, &GradationNModel::SpaceEvenly, {0, 1000}, {0, 1}},
        {{0, 500, 1000}, &GradationNModel::Reverse, {0, 500, 1000}, {2, 1, 0}},
        {{0, 300, 600, 1000}, &GradationNModel::Reverse, {0, 300, 600, 1000}, {3, 2, 1, 0}},
        {{0, 500, 1000}, &GradationNModel::ShiftTowardsStart, {0, 500, 1000}, {1, 2, 0}},
        {{0, 500, 1000}, &GradationNModel::ShiftTowardsEnd, {0, 500, 1000}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        model.stops.RemoveAll();
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            model.stops.Add(Stop(static_cast<std::uint16_t>(i), 0, 0, c.positions[i]));
        model.CopyStopsToCurrent();
        (model.*c.edit)();
        EXPECT_EQ(Positions(model.stops), c.wantPositions);
        EXPECT_EQ(Reds(model.stops), c.wantReds);
        EXPECT_EQ(Reds(model.current.stops), c.wantReds);  // copied into the gradation
    }

    // Deletion keeps two stops at least.
    model.stops.RemoveAll();
    model.stops.Add(Stop(0, 0, 0, 0));
    model.stops.Add(Stop(1, 0, 0, 1000));
    EXPECT_FALSE(model.CanDeleteStop());
    model.DeleteStop(0);
    EXPECT_EQ(model.stops.Count(), 2);

    // A stop dragged past its neighbour is sorted and found again.
    model.AddStop(500, {7, 0, 0});
    EXPECT_EQ(Positions(model.stops), (std::vector<std::int32_t>{0, 500, 1000}));
    EXPECT_EQ(model.MoveStop(0, 700), 1);
    EXPECT_EQ(Positions(model.stops), (std::vector<std::int32_t>{500, 700, 1000}));
    EXPECT_EQ(Reds(model.current.stops), (std::vector<std::uint16_t>{7, 0, 1}));
    EXPECT_EQ(model.MoveStop(1, -5), 0);  // clamped to the start
    EXPECT_EQ(Positions(model.stops), (std::vector<std::int32_t>{0, 500, 1000}));
    EXPECT_EQ(model.MoveStop(0, 0), 0);
}

TEST_F(GradationNModelTest, StopBarHitTest) {
    OpenWith(0);  // black at 0, ... the current gradation: blue at 0, red at 1000
    StopBarGeometry bar{12, 32, 224, 16};
    const int y = bar.top - 20;
    EXPECT_EQ(bar.MarkerCentre(0), 13);
    EXPECT_EQ(bar.MarkerCentre(1000), 13 + 219);
    EXPECT_EQ(model.HitStop(bar, {13, y}), 0);
    EXPECT_EQ(model.HitStop(bar, {bar.MarkerCentre(1000) + 3, y}), 1);
    EXPECT_EQ(model.HitStop(bar, {120, y}), -1);               // between the markers
    EXPECT_EQ(model.HitStop(bar, {13, bar.top - 30}), -1);     // above the strip
    EXPECT_EQ(bar.PositionAt(-100), 0);
    EXPECT_EQ(bar.PositionAt(1000), 1000);
}

TEST_F(GradationNModelTest, RegisterDeleteAndTheListFile) {
    OpenWith(5);
    const auto file = root_ / "data" / "Env" / "GradN.VGR";
    ASSERT_FALSE(std::filesystem::exists(file));
    // Registering fills the first free slot, selects it, scrolls to its row
    // and makes the missing list file.
    ASSERT_TRUE(model.RegisterCurrent());
    EXPECT_EQ(model.Selected(), 5);
    EXPECT_EQ(model.scrollRow, 1);
    EXPECT_EQ(UserList().sections.size(), 6u);
    EXPECT_EQ(UserList().sections[5][2], 45);

    // An edit of a registered entry is in the file at once.
    model.SetAngle(12);
    EXPECT_EQ(UserList().sections[5][2], 12);

    // Deleting entry 2 moves the rest up and leaves an empty slot.
    GradationNState().selected = 2;
    ASSERT_TRUE(model.CanDeleteSelected());
    model.DeleteSelectedEntry();
    EXPECT_EQ(InUse(), 5);
    EXPECT_EQ(model.list[2].stops[0].red, 3000);
    EXPECT_EQ(model.list[4].param1, 12);
    EXPECT_FALSE(model.list[5].inUse);
    EXPECT_EQ(UserList().sections.size(), 5u);

    // The current entry cannot be deleted; a full list refuses a registration.
    GradationNState().selected = 100;
    EXPECT_FALSE(model.CanDeleteSelected());
    for (std::int32_t i = 0; i < 100; ++i) model.list[i].inUse = 1;
    EXPECT_FALSE(model.RegisterCurrent());
    EXPECT_EQ(asked, (std::vector<Message>{Message::ListFull}));
}

// After a delete the editor shows the entry that moved up: the next edit
// changes that entry, not a copy of the deleted one over it.
TEST_F(GradationNModelTest, DeleteThenEditChangesTheEntryShown) {
    OpenWith(5);  // reds 0, 1000, 2000, 3000, 4000
    ASSERT_TRUE(model.RegisterCurrent());  // the file now holds six
    ASSERT_TRUE(model.SelectEntry(2));
    model.DeleteSelectedEntry();
    EXPECT_EQ(model.Selected(), 2);
    EXPECT_EQ(model.current.stops[0].red, 3000);  // the entry that moved up
    EXPECT_EQ(model.stops[0].red, 3000);
    EXPECT_EQ(model.current.param1, 3);
    model.SetAngle(12);
    EXPECT_EQ(model.list[2].stops[0].red, 3000);
    EXPECT_EQ(model.list[2].param1, 12);
    EXPECT_EQ(model.list[3].stops[0].red, 4000);
    ASSERT_EQ(UserList().sections.size(), 5u);
    EXPECT_EQ(UserList().sections[2][2], 12);
    EXPECT_EQ(UserList().sections[2][4], 3000);

    // The last entry in use deleted: the editor takes the current entry, and
    // an edit then registers nothing again.
    ASSERT_TRUE(model.SelectEntry(4));
    model.DeleteSelectedEntry();
    EXPECT_EQ(model.Selected(), 100);
    EXPECT_EQ(model.GetSelectedIndex(), -1);
    EXPECT_EQ(model.current.param1, 45);
    model.SetAngle(-7);
    EXPECT_EQ(InUse(), 4);
    EXPECT_EQ(UserList().sections.size(), 4u);
    EXPECT_EQ(model.list[100].param1, -7);
}

// The list file's entries beyond the caller's list fill the following slots;
// those beyond the slots (palette mode) go back into the file unchanged.
TEST_F(GradationNModelTest, TheListFileFillsTheSlotsAndKeepsWhatLiesBeyond) {
    std::vector<std::vector<std::int32_t>> sections;
    for (int i = 0; i < 52; ++i) sections.push_back(Multi(i, static_cast<std::uint16_t>(100 + i)));
    const auto file = root_ / "data" / "Env" / "GradN.VGR";
    Write(file, ListFile({sections.begin(), sections.begin() + 7}));
    OpenWith(5);
    EXPECT_EQ(InUse(), 7);
    EXPECT_EQ(model.list[5].stops[0].red, 105);
    EXPECT_EQ(model.list[6].param1, 6);
    EXPECT_EQ(model.list[4].stops[0].red, 4000);  // the caller's own stay
    // The first rewrite keeps all seven.
    ASSERT_TRUE(model.SelectEntry(1));
    EXPECT_EQ(UserList().sections.size(), 7u);

    Write(file, ListFile(sections));
    model.slotCount = GradationNModel::kPaletteSlots;
    model.paletteMode = 1;
    presets.clear();
    OpenWith(40);
    EXPECT_EQ(InUse(), 48);
    EXPECT_EQ(model.list.Count(), 49);
    EXPECT_EQ(model.list[47].param1, 47);
    ASSERT_TRUE(model.SelectEntry(3));
    model.SetAngle(99);
    GradationFileData written = UserList();
    ASSERT_EQ(written.sections.size(), 52u);
    EXPECT_EQ(written.sections[3][2], 99);
    EXPECT_EQ(written.sections[48], sections[48]);
    EXPECT_EQ(written.sections[51], sections[51]);
    // A list replaced as a whole (the defaults) leaves nothing beyond.
    Write(root_ / "program" / "Env" / "GradDefault.VGR", ListFile({Multi(0, 1)}));
    ASSERT_TRUE(model.ResetFromDefaults());
    EXPECT_EQ(UserList().sections.size(), 1u);
}

// A list file that cannot be written says so once per run of failures; the
// list stays as edited and the old file as it was.
TEST_F(GradationNModelTest, AFailedSaveSaysSoAndLeavesTheFile) {
    OpenWith(3);
    ASSERT_TRUE(model.RegisterCurrent());
    const auto file = root_ / "data" / "Env" / "GradN.VGR";
    const std::string before = Read(file);
    ASSERT_FALSE(before.empty());
    {
        dialogs_testing::FullDisk full((root_ / "data" / "Env").string());
        ASSERT_TRUE(model.RegisterCurrent());
        model.SetAngle(10);
        model.SetAngle(11);
        EXPECT_FALSE(model.SaveList());
    }
    EXPECT_EQ(asked, (std::vector<Message>{Message::SaveFailed}));
    EXPECT_EQ(Read(file), before);
    EXPECT_EQ(InUse(), 5);
    EXPECT_EQ(model.list[4].param1, 11);
    // Writable again: the next save writes everything; a later failure is told again.
    ASSERT_TRUE(model.SaveList());
    EXPECT_EQ(UserList().sections.size(), 5u);
    {
        dialogs_testing::FullDisk full((root_ / "data" / "Env").string());
        EXPECT_FALSE(model.SaveList());
    }
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(GradationNModelTest, ListFilesRoundTripAndRefuseDamage) {
    OpenWith(3);
    model.SelectEntry(1);
    const std::string saved = Sys(root_ / "data" / "Env" / "Mine.VGR");
    ASSERT_TRUE(model.SaveFile(saved));
    const std::string text = Read(root_ / "data" / "Env" / "Mine.VGR");
    EXPECT_EQ(text.find("System"), std::string::npos);  // only the list file is hidden

    // Read back into an emptied list: the same three entries, the current last and selected.
    GradationRecordArray before(model.list);
    const GradationRecord current = model.list[100];
    for (std::int32_t i = 0; i < 100; ++i) model.list[i].inUse = 0;
    ASSERT_TRUE(model.LoadFile(saved));
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(model.list.Count(), 101);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_TRUE(model.list[i] == before[i]) << i;
    EXPECT_FALSE(model.list[3].inUse);
    EXPECT_TRUE(model.list[100] == current);
    EXPECT_EQ(model.Selected(), 100);

    // Damaged or foreign files leave the list exactly as it was.
    GradationRecordArray kept(model.list);
    auto unchanged = [&] {
        if (model.list.Count() != kept.Count()) return false;
        for (std::int32_t i = 0; i < kept.Count(); ++i)
            if (!(model.list[i] == kept[i]) || model.list[i].inUse != kept[i].inUse) return false;
        return true;
    };
    const std::string good = ListFile({Multi(10, 1)});
    struct Bad {
        const char* name;
        std::string text;
        std::vector<Message> asks;
    } const bad[] = {
        {"empty", "", {}},
        {"truncated", good.substr(0, good.size() - 30), {}},
        {"another description", ListFile({Multi(10, 1)}, "other"), {}},
        {"huge section count", "[Header]\r\nDescription=x\r\nSecNum=2000000000\r\n", {}},
        {"huge key count", "[Header]\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=99999999\r\nKey0000=2\r\n", {}},
        {"no multi-colour entry", ListFile({Four(), {2, 0, 1}}), {Message::NoData}},
        {"binary", std::string("\0\xff\x80[\n=\r", 7), {}},
    };
    for (const Bad& b : bad) {
        asked.clear();
        Write(root_ / "data" / "Env" / "Bad.VGR", b.text);
        EXPECT_FALSE(model.LoadFile(Sys(root_ / "data" / "Env" / "Bad.VGR"))) << b.name;
        EXPECT_TRUE(unchanged()) << b.name;
        EXPECT_EQ(asked, b.asks) << b.name;
    }

    // Other kinds ask first: No keeps the list, Yes takes the multi-colour ones.
    Write(root_ / "data" / "Env" / "Mixed.VGR", ListFile({Multi(1, 10), Four(), Multi(2, 20), Four(), Multi(3, 30)}));
    answer = false;
    asked.clear();
    EXPECT_FALSE(model.LoadFile(Sys(root_ / "data" / "Env" / "Mixed.VGR")));
    EXPECT_EQ(asked, (std::vector<Message>{Message::OtherDataQuestion}));
    EXPECT_TRUE(unchanged());
    answer = true;
    ASSERT_TRUE(model.LoadFile(Sys(root_ / "data" / "Env" / "Mixed.VGR")));
    EXPECT_EQ(InUse(), 3);
    EXPECT_EQ(model.list[2].param1, 3);
    EXPECT_EQ(model.list.Count(), 101);
    EXPECT_EQ(model.Selected(), 100);

    // A section without stops is kept but drawn white and edited from black to white.
    Write(root_ / "data" / "Env" / "NoStops.VGR", ListFile({{2, 0, 5, 0}}));
    ASSERT_TRUE(model.LoadFile(Sys(root_ / "data" / "Env" / "NoStops.VGR")));
    EXPECT_EQ(model.list[0].stops.Count(), 0);
    EXPECT_EQ(model.ListImage().pixel(5, 5), qRgb(255, 255, 255));
    ASSERT_TRUE(model.SelectEntry(0));
    EXPECT_EQ(model.stops.Count(), 2);
}

TEST_F(GradationNModelTest, ResetFromTheDefaultFile) {
    OpenWith(4);
    // Without the installed file: the message and nothing changes.
    EXPECT_FALSE(model.ResetFromDefaults());
    EXPECT_EQ(asked, (std::vector<Message>{Message::ResetFailed}));
    EXPECT_EQ(InUse(), 4);

    Write(root_ / "program" / "Env" / "GradDefault.VGR", ListFile({Multi(0, 1), Four(), Multi(90, 2)}));
    asked.clear();
    answer = false;
    EXPECT_FALSE(model.ResetList());  // the question answered No
    EXPECT_EQ(asked, (std::vector<Message>{Message::ResetQuestion}));
    answer = true;
    ASSERT_TRUE(model.ResetList());  // other kinds are skipped without a question
    EXPECT_EQ(InUse(), 2);
    EXPECT_EQ(model.list[1].param1, 90);
    EXPECT_EQ(model.list[100].param1, 45);  // the former current entry, selected
    EXPECT_EQ(model.Selected(), 100);
    EXPECT_EQ(UserList().sections.size(), 2u);
}

TEST_F(GradationNModelTest, PresetsComeFromTheUsersListElseTheInstalledOne) {
    EXPECT_TRUE(LoadGradationPresets(folders).empty());
    Write(root_ / "program" / "Env" / "GradDefault.VGR", ListFile({Multi(10, 1), Four(), Multi(-20, 2)}));
    std::vector<GradDefinition> got = LoadGradationPresets(folders);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].angle, -20);
    EXPECT_EQ(got[1].param2, 7);
    EXPECT_EQ(got[0].kind, 10);
    EXPECT_EQ(got[0].stops.Count(), 2);
    Write(root_ / "data" / "Env" / "GradN.VGR", ListFile({Multi(33, 3)}));
    got = LoadGradationPresets(folders);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].angle, 33);
    Write(root_ / "data" / "Env" / "GradN.VGR", "[Header]\r\nSecNum=5\r\n");  // damaged: none
    EXPECT_TRUE(LoadGradationPresets(folders).empty());
}

}  // namespace gradation_n_model_test

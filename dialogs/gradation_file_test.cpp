// Gradation records and list files: the kind codes, the file text the
// editors write, what the reader refuses, which sections each editor keeps
// and what it says about the others, and where the list files live.
#include "dialogs/gradation_list_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp932.h"
#include "platform/win_path.h"

namespace gradation_file_test {

using namespace VQ;
using Message = GradationListModel::Message;

// An in-use two-colour record with param2 7 and two stops: red of the given amount, then full
// blue.
GradationRecord Two(std::int32_t subKind, std::int32_t p1, std::uint16_t red) {
    GradationRecord r;
    r.editorType = GradationRecord::kTwoColour;
    r.subKind = subKind;
    r.param1 = p1;
    r.param2 = 7;
    // A default record already holds four stops, so they are cleared first.
    r.stops.RemoveAll();
    r.stops.Add(MakeGradStop(red, 0, 0));
    r.stops.Add(MakeGradStop(0, 0, 65535));
    r.inUse = 1;
    return r;
}

// A file of the given sections, each "type sub p1 p2 [stops...]".
std::string FileText(const std::vector<std::vector<std::int32_t>>& sections, const char* description = nullptr) {
    std::ostringstream s;
    // The default description is the one the gradation reader accepts, in CP932; passing another
    // gives a file of a different tool.
    s << "[Header]\r\nDescription="
      << (description ? std::string(description) : platform::Utf8ToCp932("ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0"))
      << "\r\nSecNum=" << sections.size() << "\r\n";
    for (size_t i = 0; i < sections.size(); ++i) {
        char name[32];
        // Sections and keys are numbered from zero in four digits: Section0000, Key0000.
        std::snprintf(name, sizeof name, "Section%04zu", i);
        s << "[" << name << "]\r\nKeyNum=" << sections[i].size() << "\r\n";
        for (size_t k = 0; k < sections[i].size(); ++k) {
            std::snprintf(name, sizeof name, "Key%04zu", k);
            s << name << "=" << sections[i][k] << "\r\n";
        }
    }
    return s.str();
}

// Type, sub-kind, param1 10, param2 20, then two stops of five values each with the position last:
// 14 values, matching KeyNum=14 below.
std::vector<std::int32_t> Section(std::int32_t type, std::int32_t sub) {
    return {type, sub, 10, 20, 1, 2, 3, 65535, 0, 4, 5, 6, 65535, 0};
}

GradationFileData Parsed(const std::string& text) {
    GradationFileData data;
    EXPECT_TRUE(ParseGradationFile(text, data));
    return data;
}

// Records what was asked and answers with the given reply.
struct Asked {
    std::vector<Message> messages;
    std::vector<std::string> texts;
    bool reply = true;
    GradationListModel::Asker Fn() {
        return [this](Message m, const std::string& text) {
            messages.push_back(m);
            texts.push_back(platform::Cp932ToUtf8(text));
            return reply;
        };
    }
};

TEST(GradationRecordTest, KindCodesEmptyRecordAndComparison) {
    struct {
        int type, sub, code;
    } cases[] = {{1, 3, 9}, {0, 5, 5}, {2, 7, 10}, {3, 0, 0}, {-1, 2, 0}, {1, 0, 6}};
    // Type 1 gives 6 plus the sub-kind, type 0 the sub-kind itself, type 2 three plus it; types 3
    // and -1 give 0 here.
    for (auto c : cases) EXPECT_EQ(GradationKindCode(c.type, c.sub), c.code) << c.type << "," << c.sub;

    GradationRecord empty;
    // An empty record has tag 3380, step 1, is not in use, and holds four stops, the last white
    // with reserved 0xFFFF.
    EXPECT_EQ(empty.tag, 3380);
    EXPECT_EQ(empty.previewStep, 1);
    EXPECT_EQ(empty.inUse, 0);
    ASSERT_EQ(empty.stops.Count(), 4);
    EXPECT_EQ(empty.stops[3].red, 65535);
    EXPECT_EQ(empty.stops[3].reserved, 0xFFFF);

    GradationRecord copy(empty);
    copy.inUse = 1;
    // Equality compares the stops, down to reserved and their count, but not inUse.
    EXPECT_TRUE(copy == empty);  // the in-use flag is not compared
    copy.stops[2].reserved = 1;
    EXPECT_FALSE(copy == empty);
    copy = empty;
    copy.stops.RemoveAt(3);
    EXPECT_FALSE(copy == empty);

    GradStop a = MakeGradStop(1, 2, 3), b = MakeGradStop(4, 5, 6);
    b.position = 9;
    // Whole stops change places, position included.
    SwapStops(a, b);
    EXPECT_EQ(a.red, 4);
    EXPECT_EQ(a.position, 9);
    EXPECT_EQ(b.blue, 3);
}

TEST(GradationFileTest, WritesInUseEntriesAsGaplessSections) {
    GradationListModel model(GradationRecord::kTwoColour);
    model.FillEmptyList();
    model.list[0] = Two(0, 360, 100);
    model.list[5] = Two(0, -50, 200);
    // Only slots 0 and 5 are in use; they are written as Section0000 and Section0001 with
    // SecNum=2, and slot 5's param1 -50 becomes Key0002.
    const std::string text = model.WriteEntries();
    EXPECT_NE(text.find("[Header]\r\nDescription="), std::string::npos);
    EXPECT_NE(text.find("System=\r\nNoDisp=\r\nSecNum=2\r\n"), std::string::npos);
    // Each section has 14 keys and a Check of 14 zeros.
    EXPECT_NE(text.find("[Section0001]\r\nKeyNum=14\r\nCheck=00000000000000\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[Section0002]"), std::string::npos);
    EXPECT_NE(text.find("Key0002=-50\r\n"), std::string::npos);

    GradationListModel four(GradationRecord::kFourColour);
    four.FillEmptyList();
    // The four-colour list writes no System key in its header.
    EXPECT_EQ(four.WriteEntries().find("System"), std::string::npos);

    // Read back by a fresh editor of the same kind.
    GradationListModel back(GradationRecord::kTwoColour);
    // A fresh two-colour list reads the entries back packed into rows 0 and 1 and padded to 100
    // rows.
    ASSERT_TRUE(back.ReadEntries(Parsed(text), 0, GradationListModel::kUserLoad, nullptr));
    ASSERT_EQ(back.list.Count(), 100);
    EXPECT_TRUE(back.list[0] == model.list[0]);
    EXPECT_TRUE(back.list[1] == model.list[5]);
    EXPECT_EQ(back.list[1].inUse, 1);
    EXPECT_EQ(back.list[2].inUse, 0);
}

TEST(GradationFileTest, RefusesDamagedFilesAndReadsPartialStops) {
    const std::string good = FileText({Section(1, 0)});
    struct {
        std::string text;
        const char* why;
    } bad[] = {
        {"", "empty"},
        {"[Header]\r\nSecNum=1\r\n", "section missing"},
        {"[Header]\r\nDescription=x\r\n", "no SecNum"},
        {"[Header]\r\nSecNum=-1\r\n", "negative count"},
        {"[Header]\r\nSecNum=2147483647\r\n[Section0000]\r\nKeyNum=0\r\n", "count past the sections"},
        {"[Header]\r\nSecNum=1\r\n[Section0000]\r\nKey0000=1\r\n", "no KeyNum"},
        {"[Header]\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=2000000000\r\nKey0000=1\r\n", "KeyNum past the keys"},
        {"[Header]\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=2\r\nKey0000=1\r\nKey0002=1\r\n", "value key missing"},
    };
    // Each damaged text must be refused: missing or negative counts, counts past what the file
    // holds, or a numbered key absent.
    for (const auto& c : bad) {
        GradationFileData data;
        EXPECT_FALSE(ParseGradationFile(c.text, data)) << c.why;
    }

    // Names are matched without regard to case, the first copy wins; one
    // pair of quotes around a value goes, as the profile functions read it.
    GradationFileData data;
    // Names match in any case, spaces around '=' are allowed, the first Key0000 (7) wins over the
    // second (8), and the quotes around the description go.
    ASSERT_TRUE(ParseGradationFile(
        "[header]\nDescription=\"mine\"\nsecnum = 1\n[SECTION0000]\nkeynum=1\nKEY0000=7\nKey0000=8\n", data));
    ASSERT_EQ(data.sections.size(), 1u);
    EXPECT_EQ(data.sections[0], std::vector<std::int32_t>{7});
    EXPECT_EQ(data.description, "mine");

    GradationRecord r;
    EXPECT_FALSE(RecordFromValues({1, 0, 0}, r));  // too short to be a gradation
    // Four header values and one five-value stop; 70000 keeps its low 16 bits, 4464, while the
    // position -1 stays signed.
    ASSERT_TRUE(RecordFromValues({1, 0, 5, 6, 70000, 2, 3, 4, -1}, r));
    ASSERT_EQ(r.stops.Count(), 1);
    EXPECT_EQ(r.stops[0].red, 70000 & 0xFFFF);  // low 16 bits
    EXPECT_EQ(r.stops[0].position, -1);
    // Seven values leave three after the header, too few for a stop, yet the record is accepted.
    ASSERT_TRUE(RecordFromValues({1, 0, 5, 6, 1, 2, 3}, r));
    EXPECT_EQ(r.stops.Count(), 0);  // values short of a whole stop are ignored
}

TEST(GradationFileTest, EachEditorKeepsItsOwnSectionsAndSaysSo) {
    // Five sections of type 1: three of sub-kind 0, the kind read below, and two of sub-kind 2.
    const std::string mixed = FileText({Section(1, 0), Section(1, 2), Section(1, 0), Section(1, 2), Section(1, 0)});
    GradationListModel model(GradationRecord::kTwoColour);
    model.FillEmptyList();
    model.list[0] = Two(0, 1, 9);
    model.selected = 4;
    model.firstRow = 3;

    Asked no;
    no.reply = false;
    // On a user load with other sections the asker is asked; answering no makes the read fail and
    // keeps the former list and selection.
    EXPECT_FALSE(model.ReadEntries(Parsed(mixed), 0, GradationListModel::kUserLoad, no.Fn()));
    ASSERT_EQ(no.messages, std::vector<Message>{Message::OtherDataQuestion});
    EXPECT_EQ(no.texts[0], "指定されたﾌｧｲﾙには2色ｸﾞﾗﾃﾞｰｼｮﾝ：渦巻き以外のﾃﾞｰﾀが\n存在しています。無視して読み込みますか？");
    EXPECT_EQ(model.list[0].param1, 1);  // the former list stays
    EXPECT_EQ(model.selected, 4);

    Asked yes;
    // Answering yes keeps the three kind-0 sections, pads to 100 rows and puts selection and first
    // row back to 0.
    EXPECT_TRUE(model.ReadEntries(Parsed(mixed), 0, GradationListModel::kUserLoad, yes.Fn()));
    EXPECT_EQ(model.InUseCount(), 3);
    EXPECT_EQ(model.list.Count(), 100);
    EXPECT_EQ(model.selected, 0);
    EXPECT_EQ(model.firstRow, 0);

    Asked notice;
    // A start load only tells about the other data; a default load says nothing.
    EXPECT_TRUE(model.ReadEntries(Parsed(mixed), 0, GradationListModel::kStartLoad, notice.Fn()));
    EXPECT_EQ(notice.messages, std::vector<Message>{Message::OtherDataNotice});
    Asked quiet;
    EXPECT_TRUE(model.ReadEntries(Parsed(mixed), 0, GradationListModel::kDefaultLoad, quiet.Fn()));
    EXPECT_TRUE(quiet.messages.empty());

    // Nothing of the kind: the no-data message and the list kept.
    model.kind = 3;
    Asked none;
    // Kind 3 has no section here: the read fails with the no-data text and the three entries stay.
    EXPECT_FALSE(model.ReadEntries(Parsed(mixed), 3, GradationListModel::kUserLoad, none.Fn()));
    EXPECT_EQ(none.texts, std::vector<std::string>{
                              "指定されたﾌｧｲﾙには2色ｸﾞﾗﾃﾞｰｼｮﾝ：ｻｲﾝｶｰﾌﾞﾃﾞｰﾀが\n1つも存在しません。読み込みを中止します。"});
    EXPECT_EQ(model.InUseCount(), 3);

    // Another tool's file is not read at all.
    Asked other;
    // The description marks another tool's file, which is refused before any message.
    EXPECT_FALSE(model.ReadEntries(Parsed(FileText({Section(1, 3)}, "other")), 3, 0, other.Fn()));
    EXPECT_TRUE(other.messages.empty());

    // More than a hundred of its own: all kept, no empty slot.
    std::vector<std::vector<std::int32_t>> many(120, Section(1, 1));
    model.kind = 1;
    // 120 own sections: the list grows to 120 rows rather than being cut at 100.
    EXPECT_TRUE(model.ReadEntries(Parsed(FileText(many)), 1, GradationListModel::kUserLoad, nullptr));
    EXPECT_EQ(model.list.Count(), 120);
    EXPECT_EQ(model.InUseCount(), 120);

    // The four-colour editor keeps every type but the two- and multi-colour ones.
    GradationListModel four(GradationRecord::kFourColour);
    Asked fourAsk;
    // Types 0, 3 and -1 are kept in file order, so slot 2 holds the type -1 entry, and the dropped
    // types 1 and 2 bring the question.
    EXPECT_TRUE(four.ReadEntries(Parsed(FileText({Section(0, 5), Section(1, 0), Section(2, 0), Section(3, 1),
                                                  Section(-1, 0)})),
                                 0, GradationListModel::kUserLoad, fourAsk.Fn()));
    EXPECT_EQ(four.InUseCount(), 3);
    EXPECT_EQ(four.list[0].subKind, 5);
    EXPECT_EQ(four.list[2].editorType, -1);
    EXPECT_EQ(fourAsk.texts,
              std::vector<std::string>{
                  "指定されたﾌｧｲﾙには4色ｸﾞﾗﾃﾞｰｼｮﾝ－以外のﾃﾞｰﾀが\n存在しています。無視して読み込みますか？"});
}

class ListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A separate temp folder per test, named from the seed and test name, holding a program
        // folder with Env and a data folder.
        root_ = std::filesystem::temp_directory_path() /
                ("gradation_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "program" / "Env");
        std::filesystem::create_directories(root_ / "data");
        // Folders are given in system form with a trailing backslash.
        folders.programFolder = String((platform::ToSystemPath((root_ / "program").string()) + "\\").c_str());
        folders.userFolder = String((platform::ToSystemPath((root_ / "data").string()) + "\\").c_str());
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    void Put(const std::filesystem::path& relative, const std::string& text) {
        // Binary mode writes the CRLF text unchanged.
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    std::filesystem::path root_;
    FolderPair folders;
};

TEST_F(ListFileTest, FirstOpeningCopiesTheInstalledListIntoTheDataFolder) {
    Put("program/Env/Grad2Circle.VGR", FileText({Section(1, 2), Section(1, 2), Section(1, 0)}));
    GradationListModel model(GradationRecord::kTwoColour);
    model.kind = 2;
    model.folders = folders;
    // Only the installed Grad2Circle.VGR exists, so the user's list counts as missing.
    EXPECT_TRUE(model.IsUserListMissing());
    Asked asked;
    // The installed file is copied into data/Env and read as a start load: the sub-kind 0 section
    // brings a notice and the two kind-2 sections fill the list.
    model.LoadListAtStart(asked.Fn());
    EXPECT_EQ(asked.messages, std::vector<Message>{Message::OtherDataNotice});
    EXPECT_EQ(model.InUseCount(), 2);
    EXPECT_EQ(model.list.Count(), 100);
    ASSERT_TRUE(std::filesystem::exists(root_ / "data" / "Env" / "Grad2Circle.VGR"));
    EXPECT_FALSE(model.IsUserListMissing());

    // A registration is saved; the next opening reads the user's file.
    model.list[2] = Two(2, 45, 77);
    // Saving rewrites the user's file with the three kind-2 entries, which the next list reads
    // without a message.
    EXPECT_TRUE(model.SaveListFile());
    GradationListModel again(GradationRecord::kTwoColour);
    again.kind = 2;
    again.folders = folders;
    Asked quiet;
    again.LoadListAtStart(quiet.Fn());
    EXPECT_TRUE(quiet.messages.empty());  // the rewritten file holds circles only
    EXPECT_EQ(again.InUseCount(), 3);
    EXPECT_EQ(again.list[2].param1, 45);
}

TEST_F(ListFileTest, UnreadableOrForeignFilesLeaveAHundredEmptyRows) {
    GradationListModel model(GradationRecord::kFourColour);
    model.folders = folders;
    // An installed file with a foreign description gives no entries, only 100 empty rows.
    Put("program/Env/Grad4.VGR", FileText({Section(0, 1)}, "another tool"));
    model.LoadListAtStart(nullptr);
    EXPECT_EQ(model.list.Count(), 100);
    EXPECT_EQ(model.InUseCount(), 0);

    std::filesystem::create_directories(root_ / "data" / "Env");
    Put("data/Env/Grad4.VGR", "[Header]\r\nSecNum=3\r\n");
    model.list[0] = Two(0, 0, 0);
    // Loading a user file whose sections are missing also ends with 100 empty rows, dropping the
    // entry put in slot 0.
    model.LoadOrSaveListFile(true, nullptr);
    EXPECT_EQ(model.list.Count(), 100);
    EXPECT_EQ(model.InUseCount(), 0);

    // The four-colour editor makes no folder: without "Env" nothing is saved.
    std::filesystem::remove_all(root_ / "data" / "Env");
    EXPECT_FALSE(model.SaveListFile());
}

}  // namespace gradation_file_test

// The label-text dialogs' state without widgets: which label is edited,
// what comes back, how long texts are cut, how disc titles are spread over
// the fields, where cascaded dialogs and inserted fields land.
#include "files/label_text_models.h"

#include <gtest/gtest.h>

#include "engine/core/vq_global.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"

namespace label_text_models_test {

using namespace label_texts;

// Field k holds the prefix followed by k+1, for example "a1".."a9", so a test can tell which label
// and which field a text came from.
CLabelInfoData Texts(const std::string& prefix) {
    CLabelInfoData info;
    for (int k = 0; k < kLabelTextCount; ++k) info.Text(k).Assign((prefix + std::to_string(k + 1)).c_str());
    return info;
}

TEST(LabelInfoModel, IndexOutsideTheListEditsLabelOneAndKindStays) {
    CLabelInfoData a = Texts("a"), b = Texts("b");
    b.kind = 7;
    const CLabelInfoData* list[] = {&a, &b};
    // -1, 2 and 100 all lie outside [0, 2) and fall back to label 0.
    for (int n : {-1, 2, 100}) {
        LabelInfoModel model;
        model.SetLabelInfo(list, 2, n);
        EXPECT_EQ(model.labelIndex, 0) << n;
        EXPECT_EQ(model.texts[0], "a1") << n;
    }
    LabelInfoModel model;
    model.SetLabelInfo(list, 2, 1);
    EXPECT_EQ(model.initial.kind, 7);
    model.texts[8] = "changed";
    CLabelInfoData target;
    // kind is preset to 3 to show that GetLabelInfo writes only the texts; the record that was
    // read, by contrast, keeps kind 7 in initial.
    target.kind = 3;
    model.GetLabelInfo(target);
    EXPECT_EQ(target.kind, 3);
    EXPECT_STREQ(target.Text(0).Text(), "b1");
    EXPECT_STREQ(target.Text(8).Text(), "changed");
    // An empty list edits an empty record instead of reading past it.
    LabelInfoModel empty;
    // A null list with a positive count must not be dereferenced.
    empty.SetLabelInfo(nullptr, 5, 3);
    EXPECT_EQ(empty.texts[0], "");
}

TEST(LabelInfoModel, OverlongTextsAreCutToWhatARecordReadsBack) {
    LabelInfoModel model;
    // 100 bytes over the limit must come back at exactly MaxTextBytes.
    model.texts[0] = std::string(MaxTextBytes() + 100, 'x');
    CLabelInfoData target;
    model.GetLabelInfo(target);
    EXPECT_EQ(target.Text(0).Length(), MaxTextBytes());
    // A double-byte character is never split.
    const std::string kanji = "\x93\xfa\x95\x74";  // two CP932 characters
    // 'a' takes one byte, and the next character needs two, which would make 3 > 2. At 3 the first
    // double-byte character fits exactly, and the second would need 5.
    EXPECT_EQ(LimitText("a" + kanji, 2), "a");
    EXPECT_EQ(LimitText("a" + kanji, 3), "a\x93\xfa");
    EXPECT_EQ(LimitText(kanji, 0), "");
}

TEST(LabelInfoModel, DiscTitlesGoToTheirTargetsOnly) {
    std::string fields[kLabelTextCount];
    for (int k = 0; k < kLabelTextCount; ++k) fields[k] = "old" + std::to_string(k + 1);
    // Targets 0, 12 and -1 lie outside 1-9 and are ignored. Fields are indexed by target - 1.
    LabelInfoModel::ApplyDiscTitles({{"album", 1}, {"artist", 3}, {"tracks", 0}, {"bad", 12}, {"neg", -1}}, fields);
    EXPECT_EQ(fields[0], "album");
    EXPECT_EQ(fields[2], "artist");
    // Every field not named by a valid pair keeps its old text.
    for (int k : {1, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(fields[k], "old" + std::to_string(k + 1));
}

TEST(LabelInfoModel, CaptionsFollowTheCategory) {
    for (int c : {0, 3, 5}) EXPECT_FALSE(UsesCardCaptions(c)) << c;
    // Negative and large categories fall outside 0-5 and take the card captions.
    for (int c : {-1, 6, 15, 23, 24, 1000}) EXPECT_TRUE(UsesCardCaptions(c)) << c;
    EXPECT_STREQ(FieldCaption(6, true), "URL(&U)");
    // Index 9 lies past the nine fields and gives an empty caption.
    EXPECT_STREQ(FieldCaption(9, false), "");
}

class FieldUseTest : public ::testing::Test {
protected:
    // VQGlobal is initialised with the recording host before each test and reset with null
    // afterwards.
    void SetUp() override { VQ::VQGlobal::Init(&host, 0); }
    void TearDown() override { VQ::VQGlobal::Init(nullptr, 0); }
    // Inserts four points and a Bezier unit through them into the layer, then gives the unit the
    // name FindFieldUse looks for.
    void NamedUnit(const char* name) {
        auto* a = new VQ::FStroke::Pt(&layer, {0, 0});
        auto* b = new VQ::FStroke::Pt(&layer, {1, 1});
        auto* c = new VQ::FStroke::Pt(&layer, {2, 2});
        auto* d = new VQ::FStroke::Pt(&layer, {3, 3});
        for (auto* p : {a, b, c, d}) layer.Insert(p);
        auto* u = new VQ::FStroke::UnitBez(a, b, c, d, &layer);
        layer.Insert(u);
        u->SetName(name);
    }
    VQ::Testing::RecordingHost host;
    VQ::FStroke::Basis layer{nullptr, -1};
};

TEST_F(FieldUseTest, UnitsNamedAfterKeywordsMarkTheirFieldsUsed) {
    NamedUnit("-title1");
    NamedUnit("-date");
    // "-company" is not one of the nine label keywords, so it marks no field.
    NamedUnit("-company");
    LabelInfoModel model;
    model.FindFieldUse(&layer);
    // Only field 0 (-title1) and field 6 (-date) are used.
    for (int k = 0; k < kLabelTextCount; ++k) EXPECT_EQ(model.unused[k], k != 0 && k != 6) << k;
    // A null layer marks every field unused.
    model.FindFieldUse(nullptr);
    for (int k = 0; k < kLabelTextCount; ++k) EXPECT_TRUE(model.unused[k]) << k;
}

TEST(CopyLabelModel, ChoosesAndReturnsTheLabelShown) {
    CLabelInfoData a = Texts("a"), b = Texts("b"), c = Texts("c");
    const CLabelInfoData* list[] = {&a, &b, &c};
    CopyLabelModel model;
    // 7 lies outside three labels, so label 0 is shown.
    model.SetLabelInfos(list, 3, 7);
    EXPECT_EQ(model.current, 0);
    EXPECT_EQ(model.texts[4], "a5");
    model.Select(2);
    EXPECT_EQ(model.texts[4], "c5");
    model.Select(5);  // beyond the copies: the texts stay
    EXPECT_EQ(model.current, 5);
    EXPECT_EQ(model.texts[4], "c5");
    // Index 5 was out of range, so nothing is saved back and label 1 simply loads.
    model.Select(1);
    EXPECT_EQ(model.texts[0], "b1");
    EXPECT_STREQ(a.Text(0).Text(), "a1") << "the sheet's texts are never touched";
}

TEST(CopyLabelModel, CascadeCorner) {
    const struct {
        Corner own, opener;
        int x, y;
    } cases[] = {
        {{100, 100}, {100, 100}, 132, 132},  // over the opener: cascade
        {{131, 69}, {100, 100}, 132, 132},   // strictly within 32
        {{132, 100}, {100, 100}, 132, 100},  // 32 away: stays
        {{400, 300}, {100, 100}, 400, 300},  // a stored position farther away
        {{1700, 900}, {1700, 900}, 1600, 880},  // pulled back onto the screen
        {{-50, -20}, {500, 500}, 0, 0},
    };
    // The dialog is 320x200 on a 1920x1080 screen. For example, (1700,900) cascades to (1732,932)
    // and is then clamped to (1600,880).
    for (const auto& c : cases) {
        const Corner at = CascadeCorner(c.own, c.opener, 320, 200, 1920, 1080);
        EXPECT_EQ(at.x, c.x) << c.own.x << "," << c.own.y;
        EXPECT_EQ(at.y, c.y) << c.own.x << "," << c.own.y;
    }
}

TEST(InsertFieldModel, FieldsAndValuesOfBothSources) {
    CSystemInfoData system;
    system.tel.Assign("03-1234");
    CLabelInfoData label = Texts("t");
    InsertFieldModel model;
    model.SetSources(&system, &label);
    // The default label source has nine fields, and the system source has fourteen.
    EXPECT_EQ(model.FieldCount(), 9);
    EXPECT_EQ(model.Key(0), "-title1");
    EXPECT_EQ(model.Value(8), "t9");
    EXPECT_EQ(model.Value(9), "");
    EXPECT_EQ(model.Value(-1), "");
    model.source = InsertFieldModel::SystemInfo;
    EXPECT_EQ(model.FieldCount(), 14);
    EXPECT_EQ(model.Key(3), "-tel");
    EXPECT_EQ(model.Value(3), "03-1234");
    EXPECT_EQ(model.Key(5), "-zipCode");
    EXPECT_EQ(model.Key(13), "-freeItem4");
    EXPECT_EQ(model.Caption(3), "TEL");
    EXPECT_EQ(model.Key(14), "");
    // Without sources, Value gives "" for an index that is in range.
    model.SetSources(nullptr, nullptr);
    EXPECT_EQ(model.Value(3), "");
}

TEST(InsertFieldModel, CascadeOnAThousandPixelLabel) {
    InsertFieldModel model;
    std::vector<Corner> at;
    // On 1000x1000 the limits are 750. Row 10 is the last to fit (y = 740), and call 11 wraps to
    // row -10 in column 1.
    for (int i = 0; i < 13; ++i) at.push_back(model.NextPosition(1000, 1000));
    EXPECT_EQ(at[0].x, 500);
    EXPECT_EQ(at[0].y, 500);
    EXPECT_EQ(at[1].x, 512);
    EXPECT_EQ(at[1].y, 524);
    EXPECT_EQ(at[2].x, 524);
    EXPECT_EQ(at[2].y, 548);
    EXPECT_EQ(at[10].x, 620);
    EXPECT_EQ(at[10].y, 740);
    EXPECT_EQ(at[11].x, 392);
    EXPECT_EQ(at[11].y, 260);
    EXPECT_EQ(at[12].x, 404);
    EXPECT_EQ(at[12].y, 284);
    // A label too small for any step stays bounded.
    InsertFieldModel tiny;
    // With both limits at 1, each step folds back at once, so every call returns (1,1).
    for (int i = 0; i < 50; ++i) {
        const Corner c = tiny.NextPosition(2, 2);
        EXPECT_LE(std::abs(c.x), 40);
        EXPECT_LE(std::abs(c.y), 40);
    }
}

}  // namespace label_text_models_test

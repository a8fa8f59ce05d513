// Shell helpers: fitting a design into a label box, the label-text
// placeholders and the removal of unsupported objects.
#include "document/shell_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/testing/document_test_env.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "platform/cp932.h"

namespace {

class ShellHelpers : public document_testing::DocumentTest {};

TEST_F(ShellHelpers, Units) {
    // At 180 dots per 25.4 mm, 100 mm is 100 × 180 / 25.4 = 708.6614 dots; going back, 709 dots
    // are 709 × 25.4 / 180 = 100.0478 mm.
    EXPECT_FLOAT_EQ(MmToDots180(100), 708.6614f);
    EXPECT_FLOAT_EQ(DotsToMm180(709), 100.04777f);
}

TEST_F(ShellHelpers, FitWithoutCropReachesTheBoxExactly) {
    // With no crop and no turn, the 1000 × 1000 tree is scaled straight to the box, and child
    // layer 0 is resized along with the root.
    std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(1000, 1000));
    const VQ::TmpPoint<int> box{709, 709};
    EXPECT_EQ(FitBitmapToBox(tree.get(), &box, nullptr, 0, false, false), tree.get());
    EXPECT_EQ(tree->width, 709);
    EXPECT_EQ(tree->height, 709);
    EXPECT_EQ(tree->GetChild(0)->width, 709);
    // A box with a zero side is passed over: the tree stays 709 × 709 and is still answered, so a
    // non-null answer does not prove a scale happened.
    const VQ::TmpPoint<int> empty{0, 10};
    EXPECT_EQ(FitBitmapToBox(tree.get(), &empty, nullptr, 0, false, false), tree.get());
    EXPECT_EQ(tree->width, 709);
    // A null tree answers null.
    EXPECT_EQ(FitBitmapToBox(nullptr, &box, nullptr, 0, false, false), nullptr);
}

TEST_F(ShellHelpers, FitWithCropAndTurn) {
    std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(300, 200));
    const VQ::TmpRect<int> none(10, 10, 10, 50);  // right equals left: unchanged
    FitBitmapToBox(tree.get(), nullptr, &none, 0, false, false);
    EXPECT_EQ(tree->width, 300);
    // Right and bottom are exclusive: 21 − 20 gives one column and 110 − 10 gives 100 rows of the
    // 300 × 200 tree.
    const VQ::TmpRect<int> thin(20, 10, 21, 110);  // one pixel wide works
    FitBitmapToBox(tree.get(), nullptr, &thin, 0, false, false);
    EXPECT_EQ(tree->width, 1);
    EXPECT_EQ(tree->height, 100);
    // A new tree is needed, because the first is now 1 × 100.
    std::unique_ptr<VQ::FBitmapRoot> other(MakeEmptyLabelTree(300, 200));
    const VQ::TmpRect<int> crop(0, 0, 100, 50);
    // The expected 100 × 200 holds only when the box is applied after the turn, doubling both
    // sides of the turned 50 × 100.
    const VQ::TmpPoint<int> box{100, 200};
    FitBitmapToBox(other.get(), &box, &crop, 1, false, false);  // 100 x 50, turned: 50 x 100, scaled
    EXPECT_EQ(other->width, 100);
    EXPECT_EQ(other->height, 200);
}

// A text unit named by a field key, holding a design's sample text.
void AddNamedText(VQ::FStroke::Basis& texts, const char* key, const char* sample, float y) {
    // The points and the text attribute go into the basis before the unit that refers to them; the
    // unit is named by the field key so that FindUnits finds it.
    auto* a = new VQ::FStroke::Pt(&texts, {10, y});
    auto* b = new VQ::FStroke::Pt(&texts, {190, y});
    texts.Insert(a);
    texts.Insert(b);
    auto* attribute = new VQ::FStroke::AttrString();
    texts.Insert(attribute);
    auto* unit = new VQ::FStroke::UnitBez(a, a, b, b, &texts);
    unit->SetName(key);
    unit->SetAttr(attribute, 0);
    texts.Insert(unit);
    CharStyle style;
    // No style attributes are set, so the sample carries no explicit character style.
    style.setMask = 0;
    VQ::FStroke::ListFromStyle(*attribute, style, sample, false, nullptr);
}

// The text of the unit of that name (UTF-8); its text attribute is a new
// one after each change.
std::string TextOf(VQ::FStroke::Basis& texts, const char* key) {
    VQ::FStroke::BaseList units{0, 16};
    texts.FindUnits(units, key);
    // Anything but exactly one match is returned as a count, so a missing or doubled unit shows up
    // in the failure message.
    if (units.Count() != 1) return "(" + std::to_string(units.Count()) + " units)";
    VQ::String text;
    // Without a string attribute the text stays empty.
    if (auto* a = dynamic_cast<VQ::FStroke::AttrString*>(static_cast<VQ::FStroke::Unit*>(units[0])->GetAttribute(0)))
        a->GetText(text);
    // Units hold CP932 text; it is converted so that expectations can be written in UTF-8.
    return platform::Cp932ToUtf8(text.Text());
}

TEST_F(ShellHelpers, LabelTextsReplaceTheirKeys) {
    std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(200, 100));
    VQ::FStroke::Basis* texts = VectorContent(tree->GetChild(3));
    // An empty sample, so the expected text can only come from the label texts.
    AddNamedText(*texts, "-title1", "", 50);
    CLabelInfoData info;
    info.title1.Assign("Hello");
    // A sentinel other than 0 or 1, so the check below shows the flag was actually written.
    std::uint8_t japanese = 7;
    ASSERT_TRUE(ApplyLabelInfoText(tree.get(), &japanese, &info, nullptr));
    EXPECT_EQ(japanese, 0);
    EXPECT_EQ(TextOf(*texts, "-title1"), "Hello");

    // A bare 10 × 10 root has no layer 3 to hold texts, so nothing can be applied.
    std::unique_ptr<VQ::FBitmapRoot> small(VQ::NewRootLayer(10, 10));
    EXPECT_FALSE(ApplyLabelInfoText(small.get(), &japanese, &info, nullptr));
    // With neither label texts nor system information there is nothing to apply.
    EXPECT_FALSE(ApplyLabelInfoText(tree.get(), &japanese, nullptr, nullptr));
}

// A business card's details: every field named in the design gets the
// user's text as it stands, over the design's sample: the caption while the
// field was never filled in, nothing once it is emptied.
TEST_F(ShellHelpers, SystemDetailsReplaceTheSamplesAsTheyStand) {
    // Captions, samples and typed texts are held in CP932, so each UTF-8 literal goes through this
    // conversion; the ASCII mail sample needs none.
    const auto sjis = [](const char* utf8) { return platform::Utf8ToCp932(utf8); };
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> typed;  // field index, UTF-8 text
        const char* company;
        const char* charge;
        const char* mail;
    } const cases[] = {
        {"fresh home", {}, "会社名", "担当者", "Mail"},
        {"name typed", {{2, "山田 太郎"}}, "会社名", "山田 太郎", "Mail"},
        {"name typed, mail emptied", {{2, "山田 太郎"}, {9, ""}}, "会社名", "山田 太郎", ""},
        {"all typed", {{0, "株式会社ベルクオ"}, {2, "Yamada"}, {9, "y@example.jp"}}, "株式会社ベルクオ", "Yamada",
         "y@example.jp"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new tree, because applying replaces the samples.
        std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(200, 100));
        VQ::FStroke::Basis* texts = VectorContent(tree->GetChild(3));
        AddNamedText(*texts, "-company", sjis("見本会社").c_str(), 20);
        AddNamedText(*texts, "-charge", sjis("氏名").c_str(), 50);
        AddNamedText(*texts, "-mail", "mail@example.com", 80);
        CSystemInfoData user;
        // Captions set and nothing typed is the never-filled-in state. In these cases field 0
        // feeds -company, 2 feeds -charge and 9 feeds -mail.
        user.SetCaptions();
        for (const auto& [field, text] : c.typed) user.Text(field).Assign(sjis(text.c_str()).c_str());
        // The font-flag pointer may be null, and system information alone is enough for a true
        // answer.
        ASSERT_TRUE(ApplyLabelInfoText(tree.get(), nullptr, nullptr, &user)) << c.name;
        EXPECT_EQ(TextOf(*texts, "-company"), c.company) << c.name;
        EXPECT_EQ(TextOf(*texts, "-charge"), c.charge) << c.name;
        EXPECT_EQ(TextOf(*texts, "-mail"), c.mail) << c.name;
    }
}

TEST_F(ShellHelpers, SerialNumberFieldsAreRemoved) {
    std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(200, 100));
    VQ::FStroke::Basis* texts = VectorContent(tree->GetChild(3));
    // Of the three units only -title1 is an ordinary label field; the other two are the kinds that
    // are removed.
    for (const char* name : {"-number", "-title1", "-insField"}) {
        auto* p = new VQ::FStroke::Pt(texts, {1, 1});
        texts->Insert(p);
        auto* unit = new VQ::FStroke::UnitBez(p, p, p, p, texts);
        unit->SetName(name);
        texts->Insert(unit);
    }
    // The flag persists between calls, so it is reset before checking that this call set it.
    ClearRemovedObjectsFlag();
    ASSERT_TRUE(RemoveUnsupportedObjects(tree.get()));
    EXPECT_TRUE(RemovedObjectsFlag());
    int units = 0;
    for (VQ::FStroke::Base* o = texts->First(); o; o = texts->After(o)) units += o->IsUnit() ? 1 : 0;
    EXPECT_EQ(units, 1);
    ClearRemovedObjectsFlag();
    // A second pass finds nothing to delete yet still answers true, so the answer does not mean
    // that something was removed.
    EXPECT_TRUE(RemoveUnsupportedObjects(tree.get()));
    EXPECT_FALSE(RemovedObjectsFlag());
    std::unique_ptr<VQ::FBitmapRoot> bare(VQ::NewRootLayer(10, 10));
    // A root without the label layers answers false.
    EXPECT_FALSE(RemoveUnsupportedObjects(bare.get()));
}

}  // namespace

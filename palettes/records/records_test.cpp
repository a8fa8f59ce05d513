// The tool records and their data: default blocks, restores that are taken
// or refused, the commands and the pieces each variant fills, and the
// stored forms of brushes, colours and tones.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "palettes/records/brush_data.h"
#include "palettes/records/colour_data.h"
#include "palettes/records/raster_records.h"
#include "palettes/records/vector_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/testing/palettes_test_env.h"

namespace records_test {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes at offset in native byte order; memcpy avoids any alignment need. The caller
// must keep offset + 4 within the block.
std::int32_t IntAt(const Bytes& b, int offset) {
    std::int32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Overwrites four bytes in place, with the same bounds rule as IntAt.
void PutAt(Bytes& b, int offset, std::int32_t v) { std::memcpy(b.data() + offset, &v, 4); }

// Store(nullptr) only reports the size. The buffer is pre-filled with 0xCC, so any byte Store
// skips shows up in comparisons, and the second call must write exactly that many bytes.
Bytes Stored(DataCmdParaBase& record) {
    Bytes b(static_cast<std::size_t>(record.Store(nullptr)), 0xCC);
    EXPECT_EQ(record.Store(b.data()), static_cast<std::int32_t>(b.size()));
    return b;
}

// One record kind's expected default block: a factory, its id and total size, and the (offset,
// value) pairs to check.
struct DefaultCase {
    const char* name;
    std::function<std::unique_ptr<DataCmdParaBase>()> make;
    std::int32_t id;
    std::int32_t size;
    std::vector<std::pair<int, std::int32_t>> values;  // offset, value
};

class Records : public palettes_testing::PalettesTest {};

// Every block starts with its total size at offset 0 and the record id at offset 4. For example,
// the rectangle is 40 bytes with id 2587 and width 100 at offset 28.
TEST_F(Records, DefaultBlocks) {
    const DefaultCase cases[] = {
        {"rectangle", [] { return std::make_unique<DataCmdParaSelRect>(); }, 2587, 40,
         {{8, 0}, {12, 0}, {24, 0}, {28, 100}, {32, 100}, {36, 1}}},
        {"ellipse", [] { return std::make_unique<DataCmdParaSelOval>(); }, 2588, 40, {{28, 100}, {36, 1}}},
        {"brush", [] { return std::make_unique<DataCmdParaBrush>(); }, 2600, 560,
         {{12, 65535}, {20, 0}, {548, -500}, {552, 1}, {556, 1}}},
        {"felt pen", [] { return std::make_unique<DataCmdParaMagic>(); }, 2611, 560, {{12, 52428}, {20, 1}}},
        {"crayon", [] { return std::make_unique<DataCmdParaCrayon>(); }, 2609, 560, {{12, 65535}, {556, 0}}},
        {"watercolour", [] { return std::make_unique<DataCmdParaWaterColor>(); }, 2610, 560, {{12, 13107}}},
        {"paint can", [] { return std::make_unique<DataCmdParaPaint>(); }, 2602, 44,
         {{16, 65535}, {24, 4096}, {28, 1}, {36, 0}}},
        {"eraser", [] { return std::make_unique<DataCmdParaEraser>(); }, 2603, 20, {{8, 0}, {12, 1}, {16, 65535}}},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = c.make();
        // Defaults are reset first so the stored block holds only default values, whatever the
        // constructor set.
        record->ResetDefaults();
        const Bytes b = Stored(*record);
        ASSERT_EQ(static_cast<std::int32_t>(b.size()), c.size);
        // Saves each default block under a name built from its id, e.g. block_2587.
        palettes_testing::WriteSeed((std::string("block_") + std::to_string(c.id)).c_str(), 4, b);
        EXPECT_EQ(IntAt(b, 0), c.size);
        EXPECT_EQ(IntAt(b, 4), c.id);
        // The offset is printed with a failure so the wrong field can be found.
        for (const auto& [offset, value] : c.values) EXPECT_EQ(IntAt(b, offset), value) << offset;
        // A block round-trips into a fresh record of the kind.
        auto back = c.make();
        // A fresh record that restores the block must store the same bytes back, byte for byte.
        EXPECT_TRUE(back->Restore(b.data(), static_cast<std::int32_t>(b.size())));
        EXPECT_EQ(Stored(*back), b);
    }
    // The crayon's second tip is the program folder's grain file.
    DataCmdParaCrayon crayon;
    // The second tip path is fixed at construction, so no reset or restore is needed to see it.
    EXPECT_EQ(crayon.tipFile2, ProgramFolder() + "env\\BrushDef.INI");
}

TEST_F(Records, RestoresTakenAndRefused) {
    DataCmdParaSelRect rect;
    rect.SetAntiAlias(0);
    Bytes block = Stored(rect);
    // The header now claims 36 bytes and the width at offset 28 becomes 200.
    PutAt(block, 0, 36);
    PutAt(block, 28, 200);
    // 36 bytes without the anti-alias value: taken, anti-alias on.
    EXPECT_TRUE(rect.Restore(block.data(), 36));
    EXPECT_EQ(rect.width, 200);
    // Anti-alias was 0 before the restore, so a missing trailing value takes its default rather
    // than keeping the old one.
    EXPECT_EQ(rect.antiAlias, 1);
    // Here the header still claims 36 while only 32 bytes are given.
    EXPECT_FALSE(rect.Restore(block.data(), 32));

    DataCmdParaSelOval oval;  // another record's id, same size
    // Ids 2587 and 2588 are both 40-byte blocks, so only the id keeps the rectangle's block out of
    // the ellipse.
    EXPECT_FALSE(oval.Restore(Stored(rect).data(), 40));
    EXPECT_FALSE(oval.Restore(nullptr, 40));

    DataCmdParaEraser eraser;
    eraser.SetStrokeMode(2);
    Bytes e = Stored(eraser);
    DataCmdParaEraser fresh;
    PutAt(e, 0, 16);
    EXPECT_FALSE(fresh.Restore(e.data(), 16));
    // The refused restore leaves the fresh eraser's tip shape untouched.
    EXPECT_EQ(fresh.tipShape, 0);
    // A block declaring more bytes than it has is refused.
    PutAt(e, 0, 24);
    EXPECT_FALSE(fresh.Restore(e.data(), 20));

    DataCmdParaBrush brush;
    brush.SetTipFile2("other.vqf");
    brush.SetStrokeFlag(0);
    // All four brush kinds store 560-byte blocks, so the id at offset 4 is what tells them apart.
    Bytes b = Stored(brush);
    DataCmdParaMagic felt;
    EXPECT_FALSE(felt.Restore(b.data(), 560));  // a brush block is not the felt pen's
    // With the id patched to the felt pen's 2611, the same bytes are accepted.
    PutAt(b, 4, 2611);
    EXPECT_TRUE(felt.Restore(b.data(), 560));
    // The block carried flag 0, but the felt pen keeps 1; its setter below also ignores 0.
    EXPECT_EQ(felt.strokeFlag, 1);  // the felt pen's flag stays
    felt.SetStrokeFlag(0);
    EXPECT_EQ(felt.strokeFlag, 1);
    PutAt(b, 4, 2609);
    DataCmdParaCrayon crayon;
    EXPECT_TRUE(crayon.Restore(b.data(), 560));
    // The crayon takes the block but keeps its fixed second tip rather than the stored other.vqf.
    EXPECT_EQ(crayon.tipFile2, DataCmdParaCrayon::SecondTipPath());
    // SetTipFile2 reports 0 and leaves the crayon's path unchanged.
    EXPECT_EQ(crayon.SetTipFile2("x"), 0);
    EXPECT_EQ(crayon.tipFile2, DataCmdParaCrayon::SecondTipPath());

    // A setter a record does not use does nothing.
    DataCmdParaPaint paint;
    paint.SetFeather(9);
    paint.SetTipFile("x");
    // Compared with a fresh paint record, the ignored setters leave the stored bytes unchanged.
    EXPECT_EQ(Stored(paint), Stored(*std::make_unique<DataCmdParaPaint>()));
}

TEST_F(Records, SelectionCommands) {
    DataCmdParaSelRect rect;
    rect.SetCondition(4);
    rect.SetWidth(200);
    rect.SetHeight(50);
    rect.SetSelectionMode(7);
    rect.SetFeather(3);
    rect.SetAntiAlias(0);
    rect.SetCornerRadius(6);
    // All inputs may be null for a selection. A second call returns the same command object, so
    // the record owns and reuses it.
    VQ::Pinsel::Cmd* first = rect.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rect.MakeCommand(nullptr, nullptr, nullptr, nullptr), first);
    // The condition and the size go into the input part, with the size as floats.
    EXPECT_EQ(rect.Input()->constraintMode, 4);
    EXPECT_EQ(rect.Input()->fixedWidth, 200.0f);
    EXPECT_EQ(rect.Input()->fixedHeight, 50.0f);
    // Selection mode 7 yields tool mode 0, while mode 2 below passes through as 2.
    EXPECT_EQ(rect.Composition()->toolMode, 0);
    EXPECT_EQ(rect.Composition()->softEdgeRadius, 3);
    // Mask depth follows anti-alias: 1 when off, 16 when on.
    EXPECT_EQ(rect.Composition()->maskDepth, 1);
    EXPECT_EQ(rect.RectForm()->cornerRadius, 6.0f);
    rect.SetSelectionMode(2);
    rect.SetAntiAlias(1);
    rect.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rect.Composition()->toolMode, 2);
    EXPECT_EQ(rect.Composition()->maskDepth, 16);
    DataCmdParaSelOval oval;
    oval.SetCornerCount(5);
    oval.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(oval.OvalForm()->pointCount, 5);
}

TEST_F(Records, BrushCommandsTakeColourOpacityAndBlend) {
    DataBrushParaSoft soft;
    DataColorParaBase colour;
    DataCmdParaBrush brush;
    DataCmdParaMagic felt;
    DataCmdParaWaterColor water;
    DataCmdParaCrayon crayon;
    struct Case {
        DataCmdParaBrush* record;
        std::int32_t opacity;
        bool layer;
    } cases[] = {{&brush, 65535, false}, {&felt, 52428, true}, {&water, 13107, true}, {&crayon, 65535, false}};
    for (const Case& c : cases) {
        VQ::Pinsel::Cmd* command = c.record->MakeCommand(nullptr, &soft, &colour, nullptr);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(c.record->MakeCommand(nullptr, &soft, &colour, nullptr), command);
        EXPECT_EQ(c.record->Composition()->opacity, c.opacity);
        EXPECT_EQ(c.record->Composition()->opacityLayer != nullptr, c.layer);
        // The colour source is the colour record's draw layer, and the command draws with the soft
        // brush's form.
        EXPECT_EQ(c.record->Composition()->colourSource, colour.GetDrawLayer());
        EXPECT_EQ(command->GetForm(), soft.GetForm());
    }
    // Another brush kind gives no command.
    DataBrushParaLine line;
    // A line brush is not a soft brush, so the raster brush returns no command.
    EXPECT_EQ(brush.MakeCommand(nullptr, &line, &colour, nullptr), nullptr);

    // Blend index to engine blend code. The out-of-range indices 16 and -1 give 1, the same code
    // as index 0.
    const std::pair<std::int32_t, std::int32_t> blends[] = {{0, 1}, {3, 7}, {7, 1032}, {15, 1028}, {16, 1}, {-1, 1}};
    for (const auto& [index, code] : blends) {
        brush.SetBlendMode(index);
        brush.MakeCommand(nullptr, &soft, &colour, nullptr);
        EXPECT_EQ(brush.Composition()->blendType, code) << index;
    }
    // The stroke interval becomes a float spacing, and a negative interval such as -500 becomes 0.
    const std::pair<std::int32_t, float> intervals[] = {{0, 0.0f}, {-500, 0.0f}, {1, 1.0f}, {12, 12.0f}};
    for (const auto& [interval, spacing] : intervals) {
        brush.SetStrokeInterval(interval);
        brush.MakeCommand(nullptr, &soft, &colour, nullptr);
        EXPECT_EQ(brush.Input()->params.spacing, spacing) << interval;
    }
    brush.SetStrokeMode(2);
    brush.SetDabFlag(1);
    brush.SetPressureShrink(0);
    brush.MakeCommand(nullptr, &soft, &colour, nullptr);
    // Stroke mode 2 sets the axis lock, the dab flag sets grain on the brush form, and pressure
    // shrink 0 turns size-by-pressure off.
    EXPECT_EQ(brush.Input()->params.axisLock, 2);
    EXPECT_EQ(soft.GetForm()->grain, 1);
    EXPECT_EQ(soft.GetForm()->sizeByPressure, 0);
    // The brush command also writes 0xFFFF into the form's reserved parameter.
    EXPECT_EQ(soft.GetForm()->params.reserved, 0xFFFF);
}

TEST_F(Records, TipsReloadAndTheEraserTakesThemOff) {
    const std::string tip = ProgramFolder() + "Env\\tip.vqf";
    // Writes real grain pictures, 16 for the tip and 32 for the crayon's second tip, so the tip
    // loads have files to read.
    ASSERT_TRUE(palettes_testing::WriteEnginePicture(tip, palettes_testing::GrainPicture(16)));
    ASSERT_TRUE(palettes_testing::WriteEnginePicture(DataCmdParaCrayon::SecondTipPath(),
                                                     palettes_testing::GrainPicture(32)));
    DataBrushParaSoft soft;
    DataColorParaBase colour;
    DataCmdParaCrayon crayon;
    crayon.MakeCommand(nullptr, &soft, &colour, nullptr);
    ASSERT_NE(crayon.Tip2(), nullptr);
    // The crayon's second tip goes into the shared form's random texture, and its first tip stays
    // empty.
    EXPECT_EQ(soft.GetForm()->randomTexture, crayon.Tip2());
    EXPECT_EQ(crayon.Tip(), nullptr);

    DataCmdParaBrush brush;
    brush.SetTipFile(tip.c_str());
    brush.MakeCommand(nullptr, &soft, &colour, nullptr);
    ASSERT_NE(brush.Tip(), nullptr);
    // The brush sets its tip as the form's texture and clears the random texture the crayon left,
    // because both records share one soft brush form.
    EXPECT_EQ(soft.GetForm()->texture, brush.Tip());
    EXPECT_EQ(soft.GetForm()->randomTexture, nullptr);
    const int loads = brush.TipLoads();
    brush.MakeCommand(nullptr, &soft, &colour, nullptr);
    // The tip is not cached between calls: every MakeCommand reads the file again.
    EXPECT_EQ(brush.TipLoads(), loads + 1);  // read again at every tool change

    DataCmdParaEraser eraser;
    soft.GetForm()->grain = 1;
    ASSERT_NE(eraser.MakeCommand(nullptr, &soft, &colour, nullptr), nullptr);
    // The eraser clears texture and grain on the shared form, so the next brush call must put its
    // texture back, as the check below shows.
    EXPECT_EQ(soft.GetForm()->texture, nullptr);
    EXPECT_EQ(soft.GetForm()->grain, 0);
    brush.MakeCommand(nullptr, &soft, &colour, nullptr);
    EXPECT_NE(soft.GetForm()->texture, nullptr);

    // A tip that cannot be read leaves the tip empty.
    brush.SetTipFile((ProgramFolder() + "Env\\missing.vqf").c_str());
    // A failed tip read still yields a command; only the tip is left null.
    EXPECT_NE(brush.MakeCommand(nullptr, &soft, &colour, nullptr), nullptr);
    EXPECT_EQ(brush.Tip(), nullptr);
}

TEST_F(Records, PaintCanAndEraserVariants) {
    DataBrushParaSoft soft;
    DataColorParaBase colour;
    DataCmdParaPaint paint;
    Bytes block = Stored(paint);
    // Offset 36 of the 44-byte paint block holds the use-reference flag.
    PutAt(block, 36, 1);  // use reference
    ASSERT_TRUE(paint.Restore(block.data(), 44));
    EXPECT_EQ(paint.useReference, 1);
    VQ::Pinsel::Cmd* click = paint.MakeCommand(nullptr, nullptr, &colour, nullptr);
    ASSERT_NE(click, nullptr);
    // Making the command clears use-reference again, and the cleared value is what gets stored.
    EXPECT_EQ(paint.useReference, 0);
    EXPECT_EQ(IntAt(Stored(paint), 36), 0);
    EXPECT_EQ(paint.Flood()->tolerance, 4096);
    EXPECT_EQ(paint.Flood()->rayFill, 0);
    // The default condition gives a single-click command that draws with the colour composition.
    EXPECT_EQ(click->composition, paint.ColourComposition());
    EXPECT_NE(dynamic_cast<VQ::Pinsel::UISingle*>(click->GetUI()), nullptr);
    for (int mode : {0, 1}) {
        paint.SetStrokeMode(mode);
        paint.SetCondition(2);
        VQ::Pinsel::Cmd* erase = paint.MakeCommand(nullptr, nullptr, &colour, nullptr);
        ASSERT_NE(erase, nullptr);
        EXPECT_EQ(erase->composition, paint.EraseComposition());
        // Condition 2 erases. A lasso UI is used only in stroke mode 1, and mode 0 uses a
        // different UI.
        EXPECT_EQ(dynamic_cast<VQ::Pinsel::UILasso*>(erase->GetUI()) != nullptr, mode == 1);
        paint.SetCondition(1);
        // Condition 1 fills with the back composition.
        EXPECT_EQ(paint.MakeCommand(nullptr, nullptr, &colour, nullptr)->composition, paint.BackComposition());
    }
    paint.SetCondition(3);
    // Condition 3 is not handled, so no command is made.
    EXPECT_EQ(paint.MakeCommand(nullptr, nullptr, &colour, nullptr), nullptr);

    DataCmdParaEraser eraser;
    VQ::Pinsel::Cmd* pen = eraser.MakeCommand(nullptr, &soft, &colour, nullptr);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetForm(), soft.GetForm());
    // The eraser draws with the soft brush form and its own erase composition.
    EXPECT_EQ(pen->composition, eraser.EraseComposition());
    eraser.SetStrokeMode(3);
    VQ::Pinsel::Cmd* lasso = eraser.MakeCommand(nullptr, &soft, &colour, nullptr);
    ASSERT_NE(lasso, nullptr);
    // Stroke mode 3 swaps in a lasso UI with a polygon form instead of the brush form.
    EXPECT_NE(dynamic_cast<VQ::Pinsel::UILasso*>(lasso->GetUI()), nullptr);
    EXPECT_NE(dynamic_cast<VQ::Pinsel::FormPolygon*>(lasso->GetForm()), nullptr);
    eraser.SetStrokeMode(4);
    // Stroke mode 4, like a line brush in mode 0, gives no command.
    EXPECT_EQ(eraser.MakeCommand(nullptr, &soft, &colour, nullptr), nullptr);
    eraser.SetStrokeMode(0);
    DataBrushParaLine line;
    EXPECT_EQ(eraser.MakeCommand(nullptr, &line, &colour, nullptr), nullptr);
}

// ---- data forms ------------------------------------------------------------------

Bytes Written(const std::function<bool(VQ::ARCBase&)>& write) {
    // Runs the writer into an in-memory archive, expects success, and returns a copy of the
    // written bytes.
    VQ::BuffArc arc(256, 256);
    EXPECT_TRUE(write(arc));
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

TEST_F(Records, BrushFormsAndLists) {
    DataBrushParaSoft soft;
    soft.SetSize(40);
    soft.SetHardness(80);
    DataBrushParaSoft::cmdPara para;
    // GetPara(nullptr) returns the parameter record's size, 32, which matches the 4 + 4 + 20 + 4
    // bytes saved below.
    EXPECT_EQ(soft.GetPara(nullptr), 32);
    soft.GetPara(&para);
    const Bytes b = Written([&](VQ::ARCBase& a) { return para.Save(a); });
    EXPECT_EQ(b.size(), 4u + 4 + 20 + 4);
    DataBrushParaSoft::cmdPara read;
    VQ::MemArc arc(b.data(), static_cast<std::int32_t>(b.size()));
    ASSERT_TRUE(read.Load(arc));
    DataBrushParaSoft other;
    EXPECT_TRUE(other.SetPara(read));
    EXPECT_EQ(other.GetSize(), 40);
    EXPECT_EQ(other.GetHardness(), 80);
    // Another kind or too small a record is refused.
    DataBrushParaLine line;
    // SetPara refuses a record of the soft kind when applied to a line brush.
    EXPECT_FALSE(line.SetPara(read));
    read.size = 28;
    // A record claiming 28 bytes, fewer than the 32 needed, is refused.
    EXPECT_FALSE(other.SetPara(read));

    // The form is rebuilt only when a dab value changed.
    other.BuildForm();
    other.BuildForm();
    // A second BuildForm with no change does not rebuild the dab.
    EXPECT_EQ(other.DabBuilds(), 1);
    other.SetFormValue(40);
    other.BuildForm();
    // The form value changes spacing without counting as a dab change, so the build count stays 1.
    EXPECT_EQ(other.DabBuilds(), 1);
    EXPECT_EQ(other.GetForm()->params.spacing, 40);

    ArrayBrushParaSoft list;
    EXPECT_TRUE(list.Append(std::make_unique<DataBrushParaSoft>()));
    EXPECT_EQ(list.GetCurrent(), 0);  // the first entry becomes current
    EXPECT_FALSE(list.Append(std::make_unique<DataBrushParaLine>()));
    EXPECT_TRUE(list.Insert(std::make_unique<DataBrushParaSoft>(), 0));
    // Inserting before the current entry moves the current index up by one, from 0 to 1.
    EXPECT_EQ(list.GetCurrent(), 1);
    list.SetListValue(7);
    Bytes stored = Written([&](VQ::ARCBase& a) { return list.Save(a); });
    palettes_testing::WriteSeed("soft_list", 2, stored);
    ArrayBrushParaSoft back;
    VQ::MemArc listArc(stored.data(), static_cast<std::int32_t>(stored.size()));
    ASSERT_TRUE(back.Load(listArc));
    EXPECT_EQ(back.GetCount(), 2);
    // The list value is saved with the list and comes back after loading.
    EXPECT_EQ(back.GetListValue(), 7);
    // A line entry (kind 5) fails the soft list's load after the entries before it.
    PutAt(stored, 12 + 4 + 20, 5);
    VQ::MemArc badArc(stored.data(), static_cast<std::int32_t>(stored.size()));
    EXPECT_FALSE(back.Load(badArc));
    // The failing load keeps the entries it read before the bad one, so one entry remains.
    EXPECT_EQ(back.GetCount(), 1);
    // A huge count is refused before anything is made.
    PutAt(stored, 8, 0x7FFFFFFF);
    VQ::MemArc hugeArc(stored.data(), static_cast<std::int32_t>(stored.size()));
    EXPECT_FALSE(back.Load(hugeArc));
}

TEST_F(Records, ColourAndToneForms) {
    DataColorParaBase colour(DataColorParaBase::TypeTexture);
    // A fresh texture colour draws black on white.
    EXPECT_EQ(colour.GetDrawRGB(), VQ::WRGBColor(0, 0, 0));
    EXPECT_EQ(colour.GetBackRGB(), VQ::WRGBColor(65535, 65535, 65535));
    // A texture definition without a texture stores flag 0 and no layer.
    const Bytes empty = Written([&](VQ::ARCBase& a) { return WriteColorDefinition(colour.Definition(), a); });
    // 4 + 4 + 3×44 + 2 + 4×8 + 1 + 4 = 179 bytes. The texture flag is the single byte just before
    // the last four.
    EXPECT_EQ(empty.size(), 4u + 4 + 3 * 44 + 2 + 4 * 8 + 1 + 4);
    EXPECT_EQ(empty[empty.size() - 5], 0);

    VQ::FBitmap* texture = VQ::NewRGBLayer(100, 100, false, false, 16);
    colour.SetTexture(texture, 0.001f);
    ASSERT_NE(colour.GetTextureLayer(), nullptr);
    VQ::FBitmap* source = colour.GetTextureLayer()->GetPlane(0);
    ASSERT_NE(source, nullptr);
    // With scale 0.001, the 100×100 texture becomes a 1×1 source plane.
    EXPECT_EQ(source->width, 1);
    EXPECT_EQ(source->height, 1);
    // Once a texture is set, the texture layer becomes the colour source.
    EXPECT_EQ(colour.GetColorSource(), colour.GetTextureLayer());

    colour.SetDrawColor(StoredColour::Rgb(1000, 2000, 3000));
    const Bytes with = Written([&](VQ::ARCBase& a) { return WriteColorDefinition(colour.Definition(), a); });
    palettes_testing::WriteSeed("texture_colour", 1, with);
    VQ::MemArc arc(with.data(), static_cast<std::int32_t>(with.size()));
    auto definition = ReadColorDefinition(arc);
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(definition->texture, nullptr);
    // The stored texture is the full 100-wide original, not the 1×1 scaled plane.
    EXPECT_EQ(definition->texture->width, 100);
    EXPECT_EQ(definition->draw, colour.Definition().draw);
    // Reading the definition back consumes every written byte.
    EXPECT_EQ(arc.Remaining(), 0);

    // A gradation preset comes back with a default preset.
    auto preset = CreateColorRecord(DataColorParaBase::TypePreset);
    ASSERT_NE(preset, nullptr);
    const Bytes p = Written([&](VQ::ARCBase& a) { return WriteColorRecord(*preset, a); });
    VQ::MemArc presetArc(p.data(), static_cast<std::int32_t>(p.size()));
    auto back = ReadColorRecord(presetArc);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->Definition().preset, nullptr);
    // Type 6 is past the last type, so no record is made.
    EXPECT_EQ(CreateColorRecord(6), nullptr);
    // A stored type outside 1-5 is refused.
    Bytes bad = p;
    // Offset 4 of a stored colour record holds its type.
    PutAt(bad, 4, 9);
    VQ::MemArc badArc(bad.data(), static_cast<std::int32_t>(bad.size()));
    EXPECT_EQ(ReadColorRecord(badArc), nullptr);

    // A gradation builds its layer with the stored shape kind.
    DataColorParaBase grad(DataColorParaBase::TypeGradation);
    grad.SetGradation(StoredColour::Rgb(65535, 0, 0), StoredColour::Rgb(0, 0, 65535), 0, 0.5f, 0.75f, 1, 0, 3, 0, 0);
    EXPECT_TRUE(grad.Rebuild());
    ASSERT_NE(grad.GetGradationLayer(), nullptr);
    // After a rebuild, the gradation layer becomes the colour source.
    EXPECT_EQ(grad.GetColorSource(), grad.GetGradationLayer());

    DataToneParaBase::ToneParaBase tone;
    tone.type = 3;
    tone.texture = VQ::NewRGBLayer(8, 4, false, false, 16);
    tone.bias = 0.25f;
    const Bytes t = Written([&](VQ::ARCBase& a) { return tone.Save(a); });
    palettes_testing::WriteSeed("tone_texture", 3, t);
    DataToneParaBase::ToneParaBase toneBack;
    VQ::MemArc toneArc(t.data(), static_cast<std::int32_t>(t.size()));
    ASSERT_TRUE(toneBack.Load(toneArc));
    EXPECT_EQ(toneBack.bias, 0.25f);
    ASSERT_NE(toneBack.texture, nullptr);
    // The tone's texture and bias survive a save and load.
    EXPECT_EQ(toneBack.texture->width, 8);
    // Cut anywhere, the reads fail without a crash.
    for (std::size_t cut = 0; cut < t.size(); cut += 7) {
        DataToneParaBase::ToneParaBase part;
        VQ::MemArc partArc(t.data(), static_cast<std::int32_t>(cut));
        EXPECT_FALSE(part.Load(partArc)) << cut;
    }
}

}  // namespace records_test

namespace records_test {

// ---- vector records -------------------------------------------------------------

struct VectorCase {
    const char* name;
    std::function<std::unique_ptr<DataCmdParaBase>()> make;
    std::int32_t id;
    std::int32_t size;
    // Four-byte values in order from offset 8, one slot per entry.
    std::vector<std::int32_t> values;  // from offset 8
};

// The table is built once and shared by the vector tests.
const std::vector<VectorCase>& VectorCases() {
    static const std::vector<VectorCase> cases = {
        {"select", [] { return std::make_unique<DataCmdParaPathEdit2>(); }, 2781, 8, {}},
        {"line", [] { return std::make_unique<DataCmdParaPathLine2>(); }, 2790, 20, {0, 100, 100}},
        {"arc", [] { return std::make_unique<DataCmdParaPathFan2>(); }, 2794, 8, {}},
        {"rectangle", [] { return std::make_unique<DataCmdParaPathRect2>(); }, 2783, 24, {0, 0, 100, 100}},
        {"ellipse", [] { return std::make_unique<DataCmdParaPathOval2>(); }, 2784, 24, {0, 0, 100, 100}},
        {"filled rectangle", [] { return std::make_unique<DataCmdParaPathFillRect2>(); }, 2791, 24, {0, 0, 100, 100}},
        {"filled ellipse", [] { return std::make_unique<DataCmdParaPathFillOval2>(); }, 2792, 24, {0, 0, 100, 100}},
        {"star", [] { return std::make_unique<DataCmdParaPathFillStar2>(); }, 2793, 28, {0, 5, 100, 100, 50}},
        {"text", [] { return std::make_unique<DataCmdParaTextPath2>(); }, 2770, 12, {2773}},
    };
    return cases;
}

TEST_F(Records, VectorBlocksTakeOnlyTheirOwnSize) {
    for (const VectorCase& c : VectorCases()) {
        SCOPED_TRACE(c.name);
        auto record = c.make();
        record->ResetDefaults();
        const Bytes b = Stored(*record);
        ASSERT_EQ(static_cast<std::int32_t>(b.size()), c.size);
        palettes_testing::WriteSeed((std::string("block_") + std::to_string(c.id)).c_str(), 4, b);
        EXPECT_EQ(IntAt(b, 0), c.size);
        EXPECT_EQ(IntAt(b, 4), c.id);
        // Each value i is checked at offset 8 + 4i.
        for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(IntAt(b, 8 + 4 * static_cast<int>(i)), c.values[i]);

        // Every value changed round-trips into a fresh record.
        Bytes changed = b;
        // Replaces the values with 7, 8, 9…, so a restore that skips a field is caught by the
        // compare.
        for (std::size_t i = 0; i < c.values.size(); ++i) PutAt(changed, 8 + 4 * static_cast<int>(i), 7 + static_cast<int>(i));
        auto back = c.make();
        EXPECT_TRUE(back->Restore(changed.data(), c.size));
        EXPECT_EQ(Stored(*back), changed);

        // Longer or shorter than its own size, another id, or null: refused.
        auto fresh = c.make();
        Bytes longer = changed;
        longer.resize(changed.size() + 4, 0);
        PutAt(longer, 0, c.size + 4);
        // Vector blocks must match their own size exactly; a block with an extra field is refused
        // even though it declares its length.
        EXPECT_FALSE(fresh->Restore(longer.data(), c.size + 4));
        PutAt(longer, 0, c.size);
        // Refused also when the header keeps the right size but the given length is 4 bytes more.
        EXPECT_FALSE(fresh->Restore(longer.data(), c.size + 4));
        // Blocks of only 8 bytes have no value to drop.
        if (c.size > 8) {
            Bytes shorter(changed.begin(), changed.end() - 4);
            PutAt(shorter, 0, c.size - 4);
            EXPECT_FALSE(fresh->Restore(shorter.data(), c.size - 4));
        }
        Bytes other = changed;
        // The rectangle is tested with the filled rectangle's id, since both blocks are 24 bytes;
        // every other kind gets the rectangle's id.
        PutAt(other, 4, c.id == 2783 ? 2791 : 2783);
        EXPECT_FALSE(fresh->Restore(other.data(), c.size));
        EXPECT_FALSE(fresh->Restore(nullptr, c.size));
        // The fresh record's stored bytes still equal the reset defaults, so no refused restore
        // wrote a partial value.
        EXPECT_EQ(Stored(*fresh), b);  // the refusals changed nothing
    }
    // The filled flag is not stored: a filled star's block is an outline star's.
    DataCmdParaPathFillStar2 star;
    const Bytes filled = Stored(star);
    star.filled = 0;
    // Clearing filled changes nothing in the stored bytes.
    EXPECT_EQ(Stored(star), filled);
}

TEST_F(Records, VectorAttributesOfOutlineAndFilledShapes) {
    DataBrushParaLine line;
    line.SetSize(6);
    DataColorParaBase colour(DataColorParaBase::TypeColour);
    colour.SetDrawColor(StoredColour::Rgb(65535, 0, 0));
    colour.SetOpacity(32768);
    // Rebuild is called after the colour changes, before any record reads the colour.
    colour.Rebuild();
    using A = VQ::FStroke::AttrColor;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DataCmdParaPathShape>()> make;
        int filled;  // -1 keeps the record's own
        bool fillsNow;
    };
    const Case cases[] = {
        {"line", [] { return std::make_unique<DataCmdParaPathLine2>(); }, -1, false},
        {"arc", [] { return std::make_unique<DataCmdParaPathFan2>(); }, -1, false},
        {"rectangle", [] { return std::make_unique<DataCmdParaPathRect2>(); }, -1, false},
        {"ellipse", [] { return std::make_unique<DataCmdParaPathOval2>(); }, -1, false},
        {"filled rectangle", [] { return std::make_unique<DataCmdParaPathFillRect2>(); }, -1, true},
        {"filled ellipse", [] { return std::make_unique<DataCmdParaPathFillOval2>(); }, -1, true},
        {"filled star", [] { return std::make_unique<DataCmdParaPathFillStar2>(); }, 1, true},
        {"star with 1038 off", [] { return std::make_unique<DataCmdParaPathFillStar2>(); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = c.make();
        // Only the star's filled flag is set by hand; -1 keeps the kind's own.
        if (c.filled >= 0) record->filled = static_cast<std::uint8_t>(c.filled);
        VQ::Pinsel::Cmd* command = record->MakeCommand(nullptr, &line, &colour, nullptr);
        ASSERT_NE(command, nullptr);
        // As with raster records, the command object is reused across calls.
        EXPECT_EQ(record->MakeCommand(nullptr, &line, &colour, nullptr), command);
        auto* edit = dynamic_cast<VQ::CmdPathEdit2*>(command);
        ASSERT_NE(edit, nullptr);
        // The edit command's creation is the shape's own vector command,
        // which draws with the record's attribute.
        auto* inner = static_cast<VQ::FStroke::CmdEdit2*>(edit->GetPathCmd());
        EXPECT_EQ(inner->creation, record->ShapePathCmd());
        ASSERT_NE(record->ShapePathCmd(), nullptr);
        EXPECT_EQ(record->ShapePathCmd()->templateAttribute, record->Attribute());
        const A& a = *record->Attribute();
        // The opacity 32768 becomes a fraction of 65535, about 0.5.
        EXPECT_NEAR(a.opacity, 32768.0 / 65535.0, 1e-4);
        EXPECT_EQ(a.firstStroke, 0);
        const VQ::FStroke::Cat* paint = c.fillsNow ? a.fill : a.line;
        ASSERT_NE(paint, nullptr);
        // A shape paints either the line or the fill with the draw colour, never both.
        EXPECT_EQ(c.fillsNow ? a.line : a.fill, nullptr);
        EXPECT_EQ(static_cast<const VQ::FStroke::CatColor*>(paint)->rgb, VQ::WRGBColor(65535, 0, 0));
        if (c.fillsNow) {
            // Filled shapes get zero width and mark only the fill as changed.
            EXPECT_EQ(a.firstHalfWidth, 0.0f);
            EXPECT_EQ(a.changeMask, A::MaskFill);
        } else {
            // Outline shapes take half the line brush size as each half width: 6 gives 3.0.
            EXPECT_EQ(a.firstHalfWidth, 3.0f);
            EXPECT_EQ(a.secondHalfWidth, 3.0f);
            EXPECT_EQ(a.changeMask, A::MaskLine | A::MaskFirstWidth | A::MaskSecondWidth);
        }
    }

    // The paint is replaced at each call: what a figure copied keeps its colour.
    DataCmdParaPathRect2 rect;
    rect.MakeCommand(nullptr, &line, &colour, nullptr);
    std::unique_ptr<A> figure(rect.Attribute()->Clone());
    colour.SetDrawColor(StoredColour::Rgb(0, 0, 65535));
    colour.SetOpacity(65535);
    rect.MakeCommand(nullptr, &line, &colour, nullptr);
    EXPECT_EQ(static_cast<const VQ::FStroke::CatColor*>(rect.Attribute()->line)->rgb, VQ::WRGBColor(0, 0, 65535));
    EXPECT_EQ(rect.Attribute()->opacity, 1.0f);
    // The copy made before the recolour keeps red, so each call installs new paint rather than
    // changing the old paint in place.
    EXPECT_EQ(static_cast<const VQ::FStroke::CatColor*>(figure->line)->rgb, VQ::WRGBColor(65535, 0, 0));
}

TEST_F(Records, VectorShapeSettingsAndTheSharedEditSettings) {
    DataCmdParaPathFillStar2 star;
    star.SetCondition(4);
    star.SetWidth(300);
    star.SetHeight(200);
    star.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    auto* oval = static_cast<VQ::FStroke::CmdOval*>(star.ShapePathCmd());
    // A default star has 5 corners, star set, and inner radius 0.5.
    EXPECT_EQ(oval->corners, 5);
    EXPECT_EQ(oval->star, 1);
    EXPECT_FLOAT_EQ(oval->innerRadius, 0.5f);
    // Condition 4 becomes the oval command's size mode, and the fixed size is passed as floats.
    EXPECT_EQ(oval->sizeMode, 4);
    EXPECT_EQ(oval->width, 300.0f);
    EXPECT_EQ(oval->height, 200.0f);
    star.SetCondition(9);  // out of range: the previous condition stays
    star.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(oval->sizeMode, 4);

    DataCmdParaPathRect2 rect;
    rect.SetCornerRadius(12);
    rect.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    auto* r = static_cast<VQ::FStroke::CmdRect*>(rect.ShapePathCmd());
    // A single corner radius sets both the X and Y radii.
    EXPECT_EQ(r->cornerRadiusX, 12.0f);
    EXPECT_EQ(r->cornerRadiusY, 12.0f);
    DataCmdParaPathOval2 ellipse;
    ellipse.SetCornerCount(6);
    ellipse.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(static_cast<VQ::FStroke::CmdOval*>(ellipse.ShapePathCmd())->corners, 6);
    // The plain ellipse takes the corner count but is not a star.
    EXPECT_EQ(static_cast<VQ::FStroke::CmdOval*>(ellipse.ShapePathCmd())->star, 0);

    // The grid angle set through the rectangle is the line's too.
    DataCmdParaPathLine2 line;
    rect.SetGridAngle(30.0f);
    rect.SetConcentricSnap(1);
    rect.SetObjectRotation(1);
    line.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    // The grid angle and snap settings are shared by all vector records: values set through the
    // rectangle appear in the line's edit command.
    EXPECT_EQ(line.InnerEdit()->param.angleStep, 30.0f);
    EXPECT_EQ(line.InnerEdit()->param.concentric, 1);
    EXPECT_EQ(line.InnerEdit()->param.turnConcentric, 1);
    // Without a current label the centre is (0, 0); with one, half its size.
    EXPECT_EQ(line.InnerEdit()->param.centreX, 0.0f);
    EXPECT_EQ(line.InnerEdit()->param.centreY, 0.0f);
    std::unique_ptr<VQ::FBitmapRoot> label(VQ::NewRootLayer(301, 150));
    VQ::TmpPinsel engine;
    engine.rootFallback = label.get();
    line.MakeCommand(&engine, nullptr, nullptr, nullptr);
    // The centre is half the label size, with 301 wide halved to 150.
    EXPECT_EQ(line.InnerEdit()->param.centreX, 150.0f);
    EXPECT_EQ(line.InnerEdit()->param.centreY, 75.0f);
    // Resets the shared values so later tests do not inherit 30°, snap and rotation.
    SharedArrangementValues() = ArrangementValues{};

    // The text record: the select command, the new-text command, or none.
    DataCmdParaTextPath2 text;
    VQ::Pinsel::Cmd* place = text.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    // By default the text record returns its new-text command, which wraps the text command's path
    // command.
    ASSERT_EQ(place, text.NewTextCommand());
    EXPECT_EQ(static_cast<VQ::FStroke::CmdEdit2*>(place->GetPathCmd())->creation, text.TextCommand()->GetPathCmd());
    text.SetTextCommand(DataCmdParaTextPath2::kSelectTexts);
    VQ::Pinsel::Cmd* select = text.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(select, nullptr);
    EXPECT_NE(select, place);
    // The select-texts command creates nothing, and it is a different object from the placing
    // command.
    EXPECT_EQ(static_cast<VQ::FStroke::CmdEdit2*>(select->GetPathCmd())->creation, nullptr);
    text.SetTextCommand(2772);
    // 2772 is not a text command this record makes, so it returns null.
    EXPECT_EQ(text.MakeCommand(nullptr, nullptr, nullptr, nullptr), nullptr);
    DataCmdParaPathEdit2 edit;
    VQ::Pinsel::Cmd* picker = edit.MakeCommand(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(picker, edit.EditCommand());
    // The plain edit record's inner edit creates nothing.
    EXPECT_EQ(edit.InnerEdit()->creation, nullptr);
}

}  // namespace records_test

/*
 * Builds what the printing tests share. PrintTest installs the engine codecs once per process,
 * then makes the shared application and the sheets tests' folders. MakeFreeSheet and MakeGridSheet
 * fill in a sheet record, get its placed form through SetCurrentSheet, and size the labels' trees
 * with SetUpSheet. They then paint colour blocks into each label's background, child 0 of its
 * tree. AddNumberField puts a "-number" text unit into child 3. PixelAt, Near and SaveImage let
 * tests check and keep rendered images.
 */
#include "sheets/testing/print_test_env.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/char_style.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/vector_codec.h"
#include "sheets/placed_sheet.h"
#include "sheets/testing/dialog_testing.h"
#include "ui/wdc.h"

namespace print_testing {

// The sheets tests share one application, made by the dialog tests' helper.
void EnsureApplication() { sheets_testing::EnsureApplication(); }

void PrintTest::SetUp() {
    // A function-local static is initialised once, however many tests run SetUp, so the codecs are
    // installed a single time per process.
    static const bool installed = [] {
        VQ::InstallBlendKernels();
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        return true;
    }();
    (void)installed;
    EnsureApplication();
    SheetsTest::SetUp();
}

void PaintBlock(VQ::FBitmap* tree, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    VQ::FBitmap* background = tree->GetChild(0);
    VQ::ChannelValues v;
    v.count = 3;
    // Channels come from 0x00BBGGRR, red in the low byte; multiplying 8 bits by 257 spreads them
    // over 16, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
    v.values[0] = static_cast<std::uint16_t>((colour & 0xFF) * 257);
    v.values[1] = static_cast<std::uint16_t>(((colour >> 8) & 0xFF) * 257);
    v.values[2] = static_cast<std::uint16_t>(((colour >> 16) & 0xFF) * 257);
    // One FillRow per row, starting at x0 with a width of x1 - x0, so x1 and y1 are exclusive
    // bounds.
    for (int y = y0; y < y1; ++y) background->FillRow({x0, y}, x1 - x0, v, true);
}

namespace {

// The document as the sheet dialog leaves it: the record as chosen and its
// placed form, the labels' trees sized for the placed form.
std::unique_ptr<CLabelFormData> Sheet(LFBaseData& sheet, int placement) {
    sheet.placement = placement;
    SheetChoiceState state;
    // A null placed form or a failed SetUpSheet gives a null model, which both makers pass on to
    // the test.
    const LFBaseData* placed = SetCurrentSheet(state, sheet);
    auto model = std::make_unique<CLabelFormData>();
    if (!placed || !model->SetUpSheet(&sheet, placed, true)) return nullptr;
    return model;
}

}  // namespace

std::unique_ptr<CLabelFormData> MakeFreeSheet(int placement) {
    LFCDData sheet;
    sheet.paperWidth = 210;
    sheet.paperHeight = 297;
    sheet.category = 0;
    // Each rectangle is allocated here and handed to the record through AddRect.
    auto area = [&](float x, float y, float w, float h, float b) {
        auto* r = new LabelRect;
        r->shape = kShapeRect;
        r->x = x;
        r->y = y;
        r->width = w;
        r->height = h;
        r->bleed = b;
        sheet.AddRect(r);
    };
    area(20, 30, 80, 50, 2);
    area(110, 150, 60, 90, 0);
    sheet.labelCount = 2;
    auto model = Sheet(sheet, placement);
    if (!model) return nullptr;
    VQ::FBitmap* a = model->GetLabel(0)->tree;
    // The split rounds down: a tree 101 pixels wide has columns 0 to 49 red and 50 to 100 blue.
    PaintBlock(a, 0, 0, a->width / 2, a->height, kInkRed);
    PaintBlock(a, a->width / 2, 0, a->width, a->height, kInkBlue);
    VQ::FBitmap* b = model->GetLabel(1)->tree;
    PaintBlock(b, 0, 0, b->width, b->height, kInkGreen);
    // Painted after the green fill, so the top quarter ends up black over green.
    PaintBlock(b, 0, 0, b->width, b->height / 4, kInkBlack);
    return model;
}

std::unique_ptr<CLabelFormData> MakeGridSheet(int columns, int rows, int placement) {
    LFChainData grid;
    grid.paperWidth = 210;
    grid.paperHeight = 297;
    grid.category = 4;
    grid.selection = 0;
    grid.columns = columns;
    grid.rows = rows;
    grid.left = 10;
    grid.top = 15;
    grid.columnGap = 5;
    grid.rowGap = 4;
    grid.rect.shape = kShapeRect;
    grid.rect.width = 40;
    grid.rect.height = 20;
    grid.rect.bleed = 1;
    grid.labelCount = 1;
    auto model = Sheet(grid, placement);
    if (!model) return nullptr;
    VQ::FBitmap* a = model->GetLabel(0)->tree;
    PaintBlock(a, 0, 0, a->width, a->height / 2, kInkRed);
    PaintBlock(a, 0, a->height / 2, a->width, a->height, kInkBlue);
    return model;
}

VQ::FStroke::AttrString* AddNumberField(VQ::FBitmap* tree, const NumberFieldSettings& settings) {
    // Two points at (10, 20) and (150, 20) anchor one unit spanning them.
    VQ::FStroke::Basis* texts = VectorContent(tree->GetChild(3));
    auto* a = new VQ::FStroke::Pt(texts, {10, 20});
    auto* b = new VQ::FStroke::Pt(texts, {150, 20});
    texts->Insert(a);
    texts->Insert(b);
    auto* attribute = new VQ::FStroke::AttrString();
    const std::vector<std::uint8_t> blob = settings.SaveBlob();
    attribute->dataBlock.Allocate(static_cast<std::int32_t>(blob.size()));
    // The attribute's data block holds an exact copy of the settings blob.
    std::memcpy(attribute->dataBlock.Data(), blob.data(), blob.size());
    CharStyle style;
    style.setMask = 0;
    // The attribute's characters become the settings' start text.
    VQ::FStroke::ListFromStyle(*attribute, style, settings.FormatStart().c_str(), false, nullptr);
    texts->Insert(attribute);
    auto* unit = new VQ::FStroke::UnitBez(a, a, b, b, texts);
    unit->SetName("-number");
    // The unit uses the attribute at index 0, which the tests read back through GetAttribute(0).
    unit->SetAttr(attribute, 0);
    texts->Insert(unit);
    return attribute;
}

std::string TextOf(VQ::FStroke::AttrString* text) {
    VQ::String out;
    text->GetText(out);
    return out.Text();
}

std::uint32_t PixelAt(const QImage& image, int x, int y) { return VQ::FromQColor(QColor(image.pixel(x, y))); }

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    // Only the three low bytes, red, green and blue, are compared, each within the tolerance. For
    // example, 0x0000F8 against kInkRed 0x0000FF differs by 7 in red, so it passes with a
    // tolerance of 8.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

std::string SaveImage(const QImage& image, const std::string& name) {
    // Tests that save under the same name overwrite one another's file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    image.save(QString::fromStdString(path.string()));
    return path.string();
}

}  // namespace print_testing

// Colour data of the palettes: the fills and their stored forms, the sample
// sets and their grid, the palette's state with block 133, the picker and
// the colour dialog through their real widgets.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "document/dialog_pos_store.h"
#include "engine/core/archive.h"
#include "engine/display/display_conversion.h"
#include "engine/layers/tree/fbitmap.h"
#include "palettes/bar/palette_state.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_picker.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/new_colour_dlg.h"
#include "palettes/colours/popup_colour_dlg.h"
#include "ui/controls/furniture_hooks.h"
#include "palettes/testing/palettes_test_env.h"
#include "ui/ui_fonts.h"

namespace colours_test {

using palettes_testing::SaveGrab;

// Display colour conversion is turned off so the expected pixels below are just the high byte of
// each 16-bit channel.
class Colours : public palettes_testing::PalettesTest {
protected:
    void SetUp() override {
        PalettesTest::SetUp();
        VQ::SetDisplayColorMode(VQ::DisplayColorNone);
    }
};

QImage Drawn(CColorBase& fill, int w, int h, bool tile = false) {
    QImage image(w, h, QImage::Format_RGB32);
    // Magenta marks pixels the fill never touched, which is how the tests detect that nothing was
    // drawn.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    fill.Draw(painter, QRect(0, 0, w, h), tile);
    return image;
}

std::vector<std::uint8_t> Saved(const CColorBase& fill) {
    VQ::BuffArc out(64, 4096);
    EXPECT_TRUE(fill.Save(out));
    return {out.Data(), out.Data() + out.Size()};
}

// The value changes with both x and y, so a thumbnail or a tile is never one flat colour.
VQ::FBitmap* Texture(int w, int h) {
    VQ::FBitmap* layer = VQ::FBitmap::CreateNBit(w, h, 0, 16, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) layer->SetValue({x, y}, static_cast<std::uint16_t>((x * 977 + y * 131) & 0xFFFF), false);
    return layer;
}

std::unique_ptr<CColorGrad> Grad(int shape) {
    auto g = std::make_unique<CColorGrad>();
    g->colourA.SetRGB(VQ::WRGBColor(65535, 0, 0));
    g->colourB.SetRGB(VQ::WRGBColor(0, 0, 65535));
    g->shape = shape;
    return g;
}

TEST_F(Colours, FillsStoreAndLoadEachKind) {
    CColorSimple simple(65535 | 32768u << 16, 0 | 65535u << 16);
    auto grad = Grad(4);
    grad->colourA.count = 1;
    CColorTexture texture;
    texture.SetTexture(Texture(20, 10));
    CColorVemoGrad preset;
    CColorBase* fills[] = {&simple, grad.get(), &texture, &preset};
    for (CColorBase* fill : fills) {
        // Each kind must read back as the same kind, save to the same bytes and report the same
        // colour.
        const std::vector<std::uint8_t> bytes = Saved(*fill);
        VQ::MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        std::unique_ptr<CColorBase> back = CColorBase::ReadFill(in);
        ASSERT_NE(back, nullptr) << fill->GetKind();
        EXPECT_EQ(back->GetKind(), fill->GetKind());
        EXPECT_EQ(Saved(*back), bytes) << fill->GetKind();
        EXPECT_EQ(back->GetColor(), fill->GetColor());
    }
    // The bytes are the kind 1 as four little-endian bytes. Then come the first word, red 0xFFFF
    // and green 0x8000, and the second word, blue 0 and alpha 0xFFFF.
    EXPECT_EQ(Saved(simple), (std::vector<std::uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0, 0x80, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(grad->GetColor(), (CColorBase::Rgba16{65535, 0, 0, 65535}));  // colour A of one value
    EXPECT_EQ(preset.GetPreset(), &preset.preset);
    EXPECT_EQ(simple.GetPreset(), nullptr);

    // A channel record of five values does not fit; nor does a negative count.
    for (std::int32_t count : {5, -1}) {
        std::vector<std::uint8_t> bytes = Saved(*grad);
        // The four bytes at offset 4 are overwritten with the count under test, 5 and then -1, and
        // each Load must return false.
        std::memcpy(bytes.data() + 4, &count, 4);
        VQ::MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        CColorGrad again;
        EXPECT_FALSE(again.Load(in)) << count;
    }
}

TEST_F(Colours, FillsDraw) {
    CColorSimple simple(65535 | 32768u << 16, 0 | 65535u << 16);
    // 65535 and 32768 keep their high bytes, giving 255 and 128.
    EXPECT_EQ(Drawn(simple, 4, 4).pixel(2, 2), qRgb(255, 128, 0));

    const QImage linear = Drawn(*Grad(2), 40, 20);
    SaveGrab(linear, "fill_grad_linear");
    EXPECT_GT(qRed(linear.pixel(0, 10)), 200);
    EXPECT_GT(qBlue(linear.pixel(39, 10)), 200);
    // Shapes 0 and 9 draw exactly like shape 2, and shape 6 like shape 8, while shape 3 differs.
    for (int shape : {0, 9}) EXPECT_EQ(Drawn(*Grad(shape), 40, 20), linear) << shape;
    EXPECT_EQ(Drawn(*Grad(6), 40, 20), Drawn(*Grad(8), 40, 20));
    EXPECT_NE(Drawn(*Grad(3), 40, 20), linear);
    auto mismatched = Grad(2);
    // Colour B now holds one value while colour A keeps its default count, so the gradient draws
    // nothing.
    mismatched->colourB.count = 1;
    EXPECT_EQ(Drawn(*mismatched, 8, 8).pixel(4, 4), QColor(Qt::magenta).rgb());  // nothing drawn

    struct Thumb {
        int w, h, tw, th;
    } thumbs[] = {{640, 480, 85, 64}, {60, 480, 60, 480}, {64, 32, 128, 64}};
    for (const Thumb& t : thumbs) {
        CColorTexture texture;
        texture.SetTexture(Texture(t.w, t.h));
        ASSERT_NE(texture.Thumbnail(), nullptr);
        EXPECT_EQ(texture.Thumbnail()->width, t.tw) << t.w << "x" << t.h;
        EXPECT_EQ(texture.Thumbnail()->height, t.th) << t.w << "x" << t.h;
    }
    // A 32 x 16 tiling of the 85 x 64 thumbnail: one 32 x 24 tile, cut by the clip.
    CColorTexture texture;
    texture.SetTexture(Texture(640, 480));
    const QImage tiled = Drawn(texture, 32, 16, true);
    EXPECT_NE(tiled.pixel(31, 15), QColor(Qt::magenta).rgb());
}

TEST_F(Colours, PresetFillDrawsItsDefinition) {
    VQ::GradDefinition d;
    VQ::GradStop a, b;
    a.red = 65535;
    b.blue = 65535;
    b.position = 1000;
    d.stops.Add(a);
    d.stops.Add(b);
    CColorVemoGrad fill;
    // A preset with no definition draws nothing.
    EXPECT_EQ(Drawn(fill, 10, 10).pixel(5, 5), QColor(Qt::magenta).rgb());
    fill.preset.SetDefinition(&d);
    const QImage drawn = Drawn(fill, 30, 12);
    EXPECT_EQ(drawn, ToolGradationImage(d, 30, 12));
    VQ::ToolGradation renderer;
    renderer.Set(d.stops, d.kind, d.angle, d.param2, 30, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) {
            const VQ::GradColor16 c = renderer.ColorAt(x, y);
            // Each pixel must be the renderer's 16-bit colour with every channel shifted down to
            // its high byte.
            ASSERT_EQ(drawn.pixel(x, y), qRgb(c.red >> 8, c.green >> 8, c.blue >> 8));
        }
}

TEST_F(Colours, SampleSetStoredFormAndRemoval) {
    CcColorSampleListPara set;
    set.AddSimple(1, 2, 3);
    set.AddSimple(4, 5, 6);
    set.AddSimple(7, 8, 9);
    set.topRow = 2;
    set.SetCurSel(1);
    VQ::BuffArc out(64, 4096);
    ASSERT_TRUE(set.Save(out));
    std::vector<std::uint8_t> bytes(out.Data(), out.Data() + out.Size());
    {
        CcColorSampleListPara back;
        VQ::MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        ASSERT_TRUE(back.Load(in));
        EXPECT_EQ(back.Count(), 3);
        EXPECT_EQ(back.topRow, 2);
        EXPECT_EQ(back.GetCurSel(), 1);
        EXPECT_EQ(back.GetSample(2)->GetDrawRGB().blue, 9);
    }
    // The third record's type broken: two samples stay and the load fails.
    const std::size_t recordBytes = (bytes.size() - 12) / 3;
    bytes[12 + 2 * recordBytes + 4] = 77;
    CcColorSampleListPara broken;
    VQ::MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_FALSE(broken.Load(in));
    EXPECT_EQ(broken.Count(), 2);
    // A count the bytes cannot hold is refused before anything is read.
    std::vector<std::uint8_t> huge = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    VQ::MemArc hugeIn(huge.data(), static_cast<std::int32_t>(huge.size()));
    CcColorSampleListPara none;
    EXPECT_FALSE(none.Load(hugeIn));

    // Removing the selected sample leaves its colour as the current one.
    EXPECT_TRUE(set.RemoveAt(1));
    EXPECT_EQ(set.GetCurSel(), -1);
    EXPECT_EQ(set.GetSample(-1)->GetDrawRGB().red, 4);
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.RemoveAt(99));  // outside: the last
    // Index 99 removes the last sample, red 7, which leaves red 1 at index 0.
    EXPECT_EQ(set.GetSample(0)->GetDrawRGB().red, 1);
    set.Clear();
    EXPECT_FALSE(set.RemoveAt(0));
    EXPECT_EQ(set.GetSample(0), nullptr);
}

TEST_F(Colours, SampleGridHitsAndClicks) {
    CcColorSampleListPara set;
    for (int i = 0; i < 40; ++i) set.AddSimple(static_cast<std::uint16_t>(i * 1000), 0, 0);
    CcColorSampleList grid;
    // 195 x 104 is 15 columns and 8 rows of 13-pixel steps in cell mode 0. The point (20, 14) is
    // therefore column 1, row 1, cell 16.
    grid.resize(195, 104);
    grid.SetData(&set);
    EXPECT_EQ(grid.HitCell({20, 14}), 16);
    EXPECT_EQ(grid.HitCell({12, 0}), -1);
    EXPECT_EQ(grid.HitCell({25, 14}), -1);
    EXPECT_EQ(grid.HitSample({5, 5 + 13 * 3}), -1);  // cell 45 holds no sample
    int notified = 0;
    grid.SetChoiceHandler([&] { ++notified; });
    grid.show();
    // The press lands on sample 0 and the release on sample 16, so the handler runs once and the
    // selection moves to 16.
    QTest::mousePress(&grid, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&grid, QPoint(20, 14));
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, QPoint(20, 14));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(set.GetCurSel(), 16);
    EXPECT_EQ(grid.GetCurSample(), set.samples[16]);
    SaveGrab(grid.grab().toImage(), "sample_grid");
}

TEST_F(Colours, PaletteStateDefaultsAndBlock133) {
    PaletteState state;
    // The default state holds 165 colours. Entry 15 is black, which is the entry the colour dialog
    // selects for black.
    ASSERT_EQ(state.colours.size(), 165u);
    EXPECT_EQ(state.colours[1].blue, 65535);
    EXPECT_EQ(state.colours[15].red + state.colours[15].green + state.colours[15].blue, 0);
    EXPECT_EQ(state.colours[164].green, 0x30 * 257);
    EXPECT_EQ(state.colours[7].spare, 0xFFFF);
    EXPECT_EQ(state.lines, (std::vector<std::int32_t>{1, 2, 4, 8, 16, 30, 50, 70, 100, 200}));
    EXPECT_EQ(state.softBrushes[4].size, 16);
    EXPECT_EQ(state.softBrushes[9].hardness, 50);
    EXPECT_EQ(state.selectedSoftBrush, 4);
    EXPECT_EQ(state.lastChoice[0], 15);

    PaletteState edited;
    for (int k = 0; k < 10; ++k) edited.lines[k] = 3 * (k + 1);
    edited.colours[3] = {1, 2, 3, 0xFFFF};
    edited.lastChoice[2] = kLastChoicePreset + 2;
    edited.selectedLine = 9;
    VQ::GradDefinition d;
    VQ::GradStop s;
    s.green = 500;
    d.stops.Add(s);
    d.angle = 17;
    edited.presets[1].SetDefinition(&d);
    const std::vector<std::uint8_t> blob = edited.Blob();
    // The blob goes past its 2256-byte fixed part because the preset part follows it.
    EXPECT_GT(blob.size(), 2256u);

    PaletteState back;
    back.Restore(blob.data(), static_cast<std::int32_t>(blob.size()));
    EXPECT_EQ(back.lines, edited.lines);
    EXPECT_EQ(back.colours[3].blue, 3);
    EXPECT_EQ(back.lastChoice[2], kLastChoicePreset + 2);
    EXPECT_EQ(back.selectedLine, 9);
    ASSERT_NE(back.presets[1].Definition(), nullptr);
    EXPECT_EQ(back.presets[1].Definition()->angle, 17);
    EXPECT_EQ(back.presets[0].Definition(), nullptr);
    EXPECT_EQ(back.Blob(), blob);

    // Exactly the fixed part: ignored as a whole.
    PaletteState fixedOnly;
    // A blob of exactly the fixed part is ignored, so lines keep their default of 1.
    fixedOnly.Restore(blob.data(), 2256);
    EXPECT_EQ(fixedOnly.lines[0], 1);
    // Another version: lists and choices, no presets.
    std::vector<std::uint8_t> other = blob;
    // Version 2 in the first byte restores the lists and choices but not the presets.
    other[0] = 2;
    PaletteState v2;
    v2.Restore(other.data(), static_cast<std::int32_t>(other.size()));
    EXPECT_EQ(v2.lines[0], 3);
    EXPECT_EQ(v2.presets[1].Definition(), nullptr);
    // Bad choices and selections take their defaults.
    std::vector<std::uint8_t> bad = blob;
    // The four last choices at offsets 4 to 19 get values out of range. The two selection fields
    // at offsets 2008 and 2212 get 10. All six fall back to their defaults.
    const std::int32_t wrong[] = {165, -2, static_cast<std::int32_t>(0x80000030u), 0x7FFFFFFF};
    for (int i = 0; i < 4; ++i) std::memcpy(bad.data() + 4 + 4 * i, &wrong[i], 4);
    const std::int32_t outside = 10;
    std::memcpy(bad.data() + 2008, &outside, 4);
    std::memcpy(bad.data() + 2212, &outside, 4);
    PaletteState checked;
    checked.Restore(bad.data(), static_cast<std::int32_t>(bad.size()));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(checked.lastChoice[i], 15) << i;
    EXPECT_EQ(checked.selectedSoftBrush, 4);
    EXPECT_EQ(checked.selectedLine, 0);
    // A preset part that ends early stops there.
    PaletteState cut;
    cut.presets[47].SetDefinition(&d);
    // With 300 bytes cut, preset 1 is still read but preset 47 is never reached, so it keeps the
    // definition it had before.
    cut.Restore(blob.data(), static_cast<std::int32_t>(blob.size()) - 300);
    EXPECT_NE(cut.presets[1].Definition(), nullptr);
    EXPECT_NE(cut.presets[47].Definition(), nullptr);  // not reached: kept
    // Choices run up to preset 47, which allows 48 presets.
    EXPECT_TRUE(IsValidLastChoice(kLastChoicePreset + 47));
    EXPECT_FALSE(IsValidLastChoice(kLastChoicePreset + 48));

    DialogPosStore store;
    edited.SaveTo(store);
    PaletteState fromStore;
    fromStore.LoadFrom(store);
    EXPECT_EQ(fromStore.lines, edited.lines);
}

TEST(ColourPicker, PicksMarkersAndPictures) {
    ColourPickerModel m;
    // Model 0 (RGB) with channel 0 is mode 1, which holds red fixed. Blue runs left to right, and
    // green runs from the bottom up.
    m.SetColor(30000, 100, 100, 0, 0);
    EXPECT_EQ(m.mode, 1);
    // The top right corner of a 149 x 147 area gives full blue and full green, and red stays at
    // 30000.
    m.Pick({148, 0}, 149, 147);
    EXPECT_EQ(m.blue, 65535);
    EXPECT_EQ(m.green, 65535);
    EXPECT_EQ(m.red, 30000);
    m.Pick({0, 146}, 149, 147);
    EXPECT_EQ(m.blue + m.green, 0);
    m.Pick({-50, 500}, 149, 147);  // outside: the nearest edge
    EXPECT_EQ(m.blue + m.green, 0);
    m.Pick({900, -9}, 149, 147);
    EXPECT_EQ(m.blue, 65535);

    m.SetColor(0, 0, 0, 1, 1);
    EXPECT_EQ(m.mode, 5);
    // In mode 5 the top right point gives hue 359 and value 100, and the left edge gives hue 0.
    m.Pick({148, 0}, 149, 147);
    EXPECT_EQ(m.hue, 359);
    EXPECT_EQ(m.value, 100);
    m.Pick({0, 0}, 149, 147);
    EXPECT_EQ(m.hue, 0);

    m.SetColor(40000, 65535, 0, 0, 0);
    // The marker follows the same axes. Blue 0 with full green puts it at (0, 0), and full blue
    // with green 0 puts it at (149, 147). Green counts as light and takes the black pen, while
    // blue takes the white one.
    EXPECT_EQ(m.MarkerAt(149, 147), QPoint(0, 0));
    m.SetColor(0, 65535, 0, 0, 0);
    EXPECT_TRUE(m.MarkerIsBlack());
    m.SetColor(0, 0, 65535, 0, 0);
    EXPECT_EQ(m.MarkerAt(149, 147), QPoint(149, 147));
    EXPECT_FALSE(m.MarkerIsBlack());
    m.SetColor(0, 0, 0, 7, 0);  // another model keeps the mode
    EXPECT_EQ(m.mode, 1);

    struct Size {
        int mode, w, h;
    } sizes[] = {{1, 256, 256}, {4, 101, 101}, {5, 120, 101}, {6, 120, 101}, {8, 256, 256}, {10, 256, 256}};
    for (const Size& s : sizes) {
        m.SetMode(s.mode);
        const QImage p = m.Picture();
        EXPECT_EQ(p.size(), QSize(s.w, s.h)) << s.mode;
    }
    m.SetColor(0x8000, 0, 0, 0, 0);
    const QImage one = m.Picture();
    // With red 0x8000 fixed, the top right pixel is (0x80, 255, 255) and the bottom left pixel is
    // (0x80, 0, 0).
    EXPECT_EQ(one.pixel(255, 0), qRgb(0x80, 255, 255));
    EXPECT_EQ(one.pixel(0, 255), qRgb(0x80, 0, 0));
}

TEST_F(Colours, DetailPopupTextAndPlace) {
    // Each channel line shows its high byte, so 0xFF00 shows as 255 and 0x0100 as 1.
    EXPECT_EQ(CPopupColorDlg::DetailText(0xFF00, 0x8000, 0x0100, 0), "R  : 255");
    EXPECT_EQ(CPopupColorDlg::DetailText(0xFF00, 0x8000, 0x0100, 2), "B  : 1");
    EXPECT_EQ(CPopupColorDlg::DetailText(0xFF00, 0x8000, 0x0100, 3), "Hex: #FF8001");
    const QRect screen(0, 0, 800, 600);
    // The popup normally sits one pixel below and right of the point. Near the bottom right corner
    // it moves so that its bottom right corner is at the point, giving x = 790 - 149 = 641. When
    // it is taller than the screen, its top is held at 0.
    EXPECT_EQ(CPopupColorDlg::Place(100, 100, {149, 64}, screen), QRect(101, 101, 149, 64));
    EXPECT_EQ(CPopupColorDlg::Place(790, 590, {149, 64}, screen), QRect(790 - 149, 590 - 64, 149, 64));
    EXPECT_EQ(CPopupColorDlg::Place(0, 0, {149, 64}, screen), QRect(1, 1, 149, 64));
    EXPECT_EQ(CPopupColorDlg::Place(50, 590, {149, 900}, screen).top(), 0);  // never above the screen
    DataColorParaBase::ColorParaBase texture;
    texture.type = DataColorParaBase::TypeTexture;
    texture.texture = Texture(40, 30);
    EXPECT_EQ(CPopupColorDlg::SizeFor(texture), QSize(40, 30));
}

TEST_F(Colours, RestingOnASampleShowsItsDetail) {
    CcColorSampleListPara set;
    set.AddSimple(0xFF00, 0x8000, 0x0100);
    set.AddSimple(0, 0, 0);
    CcColorSampleList grid;
    grid.resize(195, 104);
    grid.SetData(&set);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QPoint pointer = grid.mapToGlobal(QPoint(5, 5));
    // The hook fixes the cursor at (5, 5) in grid coordinates, so the hover check passes once the
    // 300 ms timer fires.
    furniture::SetCursorPosHook([&pointer] { return pointer; });
    QTest::mouseMove(&grid, QPoint(5, 5));
    QTRY_VERIFY_WITH_TIMEOUT(grid.Popup() != nullptr, 10000);
    // 149 x 64, wider only where the interface font needs it for the hex line.
    EXPECT_EQ(grid.Popup()->height(), 64);
    EXPECT_GE(grid.Popup()->width(), 149);
    EXPECT_GE(grid.Popup()->width(), 65 + QFontMetrics(UiFontProportional()).horizontalAdvance("Hex: #FF8001"));
    EXPECT_EQ(grid.Popup()->Shown().draw.r, 0xFF00);
    const QImage popup = grid.Popup()->grab().toImage();
    SaveGrab(popup, "colour_detail_popup");
    // The swatch shows the sample's colour at 8 bits: 0xFF, 0x80 and 0x01.
    EXPECT_EQ(popup.pixel(10, 10), qRgb(0xFF, 0x80, 0x01));
    // The hook now reports a point 30 pixels away, so the next 100 ms poll closes the popup.
    pointer += QPoint(30, 0);  // the pointer moves on
    QTRY_VERIFY_WITH_TIMEOUT(grid.Popup() == nullptr, 10000);
    furniture::SetCursorPosHook(nullptr);
}

TEST_F(Colours, PagesTellTheirChoices) {
    QWidget popup;
    popup.resize(243, 209);
    std::vector<std::pair<int, int>> told;
    CGradSubDlg page(&popup);
    page.resize(243, 209);
    page.SetOwner([&](int id, int code) { told.emplace_back(id, code); });
    std::vector<VQ::VemoGrad> presets(3);
    VQ::GradDefinition d;
    VQ::GradStop a, b;
    a.green = 65535;
    b.red = 65535;
    b.position = 1000;
    d.stops.Add(a);
    d.stops.Add(b);
    d.angle = 45;
    presets[2].SetDefinition(&d);
    page.SetData(presets, 0);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    EXPECT_EQ(page.Grid()->geometry(), QRect(6, 5, 222, 168));
    const QPoint third = page.Grid()->CellRect(2).center();
    QTest::mousePress(page.Grid(), Qt::LeftButton, {}, third);
    // Clicking the third cell keeps preset 2, reports code 2 under id 229, and the New button then
    // reports -1.
    QTest::mouseRelease(page.Grid(), Qt::LeftButton, {}, third);
    ASSERT_NE(page.Kept().Definition(), nullptr);
    EXPECT_EQ(page.Kept().Definition()->angle, 45);
    SaveGrab(page.grab().toImage(), "gradation_page");
    page.NewButton()->click();
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{229, 2}, {229, -1}}));

    CColorSubDlg colours;
    colours.SetOwner([&](int id, int code) { told.emplace_back(id, code); });
    colours.SetData(PaletteState().colours, 15);
    colours.resize(243, 209);
    colours.show();
    const QPoint red = colours.Grid()->CellRect(4).center();
    QTest::mousePress(colours.Grid(), Qt::LeftButton, {}, red);
    // Cell 4 of the colours page holds red. The page reports (155, 4) and keeps red at full alpha.
    QTest::mouseRelease(colours.Grid(), Qt::LeftButton, {}, red);
    EXPECT_EQ(told.back(), std::make_pair(155, 4));
    EXPECT_EQ(colours.Kept(), (std::array<std::uint16_t, 4>{65535, 0, 0, 65535}));
    // A release on the page outside its controls closes the popup holding it.
    QTest::mouseClick(&page, Qt::LeftButton, {}, QPoint(240, 206));
    EXPECT_FALSE(popup.isVisible());
}

class ColourDialog : public Colours {};

TEST_F(ColourDialog, OpenedOnBlackSelectsEntry15AndEditsClamp) {
    CColorChoice d;
    // Both words are zero in their low and middle halves, which gives black, and the second word
    // carries alpha 65535.
    d.SetColor(0, 0 | 65535u << 16);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.GetCurSel(), 15);
    EXPECT_EQ(d.Samples().Count(), 165);
    EXPECT_EQ(d.Picker()->geometry(), QRect(289, 8, 149, 147));
    EXPECT_EQ(d.Grid()->geometry(), QRect(7, 8, 201, 149));
    SaveGrab(d.grab().toImage(), "colour_dialog_black");

    d.Edit(0)->setFocus();
    d.Edit(0)->selectAll();
    // Typing 300 is clamped to the channel's full 65535. The edit shows 255 once focus leaves it.
    QTest::keyClicks(d.Edit(0), "300");
    EXPECT_EQ(d.Colour()[0], 65535);
    d.Edit(1)->setFocus();
    QTRY_COMPARE(d.Edit(0)->text(), QString("255"));
    // The selected sample followed the edit.
    EXPECT_EQ(d.Samples().GetSample(15)->GetDrawRGB().red, 65535);

    CColorChoice other;
    // Red 1234 matches no palette entry, so nothing is selected.
    other.SetColor(1234 | 0u << 16, 0 | 65535u << 16);
    other.show();
    EXPECT_EQ(other.GetCurSel(), -1);
}

TEST_F(ColourDialog, PickerHoldsTheSlidersChannel) {
    CColorChoice d;
    d.SetColor(0 | 0x4040u << 16, 0 | 65535u << 16);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Channel button 1 in the RGB model selects mode 2, which holds green fixed at 0x4040. A pick
    // at the top right corner then sets red and blue to full.
    d.ChannelButton(1)->click();
    EXPECT_EQ(d.Picker()->Model().mode, 2);
    QTest::mousePress(d.Picker(), Qt::LeftButton, {}, QPoint(148, 0));
    QTest::mouseRelease(d.Picker(), Qt::LeftButton, {}, QPoint(148, 0));
    EXPECT_EQ(d.Colour()[1], 0x4040);
    EXPECT_EQ(d.Colour()[0], 65535);
    EXPECT_EQ(d.Colour()[2], 65535);
    EXPECT_EQ(d.Edit(2)->text(), "255");
    const QImage ramp = d.SliderRamp();
    // The slider ramp runs green from 255 at the top to 0 at the bottom, with red and blue held at
    // 255.
    EXPECT_EQ(ramp.pixel(3, 0), qRgb(255, 255, 255));
    EXPECT_EQ(ramp.pixel(3, 255), qRgb(255, 0, 255));
    SaveGrab(d.grab().toImage(), "colour_dialog_green");

    // A grid click takes the sample's colour.
    QTest::mousePress(d.Grid(), Qt::LeftButton, {}, QPoint(5 + 13, 5));
    QTest::mouseRelease(d.Grid(), Qt::LeftButton, {}, QPoint(5 + 13, 5));
    EXPECT_EQ(d.Colour(), (std::array<std::uint16_t, 4>{0, 0, 65535, 65535}));
    EXPECT_EQ(d.Edit(2)->text(), "255");
    std::vector<PaletteColorEntry> entries(3);
    // The dialog's samples are written back into the palette entries, so entry 1 holds blue.
    d.StoreColors(entries);
    EXPECT_EQ(entries[1].blue, 65535);
}

}  // namespace colours_test

// Gradation definitions and presets: the stored record both ways and what
// its reader refuses, the preset's ramps and angle, the preset record inside
// a paint value byte for byte, and which sections of the gradation files
// become presets.
#include "generators/grad_definition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/paint_value.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace grad_definition_test {

using namespace VQ;

// The reserved field defaults to 0xFFFF, so tests that leave it out still store a non-zero value.
GradStop Stop(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::int32_t position, std::uint16_t extra = 0xFFFF) {
    GradStop s;
    s.red = r;
    s.green = g;
    s.blue = b;
    s.position = position;
    s.reserved = extra;
    return s;
}

// The kind stays at the default multi-colour code, which reads back as 10. The stops are red at 0,
// green at 500 with reserved 12, and blue at 1000.
GradDefinition ThreeStops(std::int32_t angle) {
    GradDefinition d;
    d.angle = angle;
    d.param2 = 7;
    d.stops.Add(Stop(65535, 0, 0, 0));
    d.stops.Add(Stop(0, 65535, 0, 500, 12));
    d.stops.Add(Stop(0, 0, 65535, 1000));
    return d;
}

// Returns the definition's record exactly as Write produces it.
std::vector<std::uint8_t> Bytes(const GradDefinition& d) {
    BuffArc out(64, 256);
    d.Write(out);
    return {out.Data(), out.Data() + out.Size()};
}

// Gives the little-endian bytes of a 32-bit value, for example FF FF FF FF for -1 and E8 03 00 00
// for 1000.
std::vector<std::uint8_t> Le32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Returns the caught error code, or 0 when the record reads; the read result is dropped because
// only the error matters.
int ReadError(const std::vector<std::uint8_t>& bytes) {
    try {
        MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        GradDefinition::Read(in);
    } catch (Err e) {
        return e;
    }
    return 0;
}

TEST(GradDefinition, ThreeStopsRoundTripAndStopsCompareAllFields) {
    const GradDefinition d = ThreeStops(-30);
    const std::vector<std::uint8_t> bytes = Bytes(d);
    // Five header ints, three 12-byte stops and the empty block's length word make 20 + 36 + 4 =
    // 60 bytes.
    ASSERT_EQ(bytes.size(), 4u * 5 + 3 * 12 + 4);
    MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    const std::unique_ptr<GradDefinition> back = GradDefinition::Read(in);
    // Nothing remaining means Read consumed the trailing block as well.
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(back->kind, 10);
    EXPECT_EQ(back->angle, -30);
    EXPECT_EQ(back->param2, 7);
    EXPECT_TRUE(back->stops.Equals(d.stops));
    GradStopArray other(d.stops);
    other[1].reserved = 13;  // the extra value counts, though it is never drawn
    EXPECT_FALSE(other.Equals(d.stops));
    // With two stops left the counts differ, so Equals fails before comparing any stop.
    other.RemoveAt(2);
    EXPECT_FALSE(other.Equals(d.stops));
}

TEST(GradDefinition, ReaderRefusesCountsTheBytesCannotHold) {
    // The header is version 1, kind 10, angle 0 and param2 0; each case appends a count, stop
    // bytes and a trailing block.
    const std::vector<std::uint8_t> head = Cat({Le32(1), Le32(10), Le32(0), Le32(0)});
    const std::vector<std::uint8_t> stop(12, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int error;
    } cases[] = {
        {"no stops, empty block", Cat({head, Le32(0), Le32(0)}), 0},
        {"one stop, trailing block skipped", Cat({head, Le32(1), stop, Le32(2), {9, 9}}), 0},
        {"negative stop count", Cat({head, Le32(-1), Le32(0)}), ErrBadData},
        {"huge stop count", Cat({head, Le32(0x7FFFFFFF), stop}), ErrBadData},
        {"count one more than there is", Cat({head, Le32(2), stop, Le32(0)}), ErrBadData},
        {"negative trailing length", Cat({head, Le32(1), stop, Le32(-8)}), ErrBadData},
        {"trailing length past the end", Cat({head, Le32(0), Le32(100)}), ErrBadData},
        {"cut in the header", {1, 0, 0}, ErrBadData},
    };
    // A count of 2 leaves 16 bytes against the 24 needed, and 0x7FFFFFFF needs about 25.8e9
    // against 12. The two trailing-length cases are refused at the block skip, and three bytes
    // cannot hold the version int.
    for (const Case& c : cases) EXPECT_EQ(ReadError(c.bytes), c.error) << c.name;
}

TEST(VemoGrad, RampsAndAngle) {
    // A fresh preset has identity ramps, angle 0 and no definition.
    VemoGrad fresh;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(fresh.red[i] == i && fresh.green[i] == i && fresh.blue[i] == i) << i;
    EXPECT_EQ(fresh.angle, 0);
    EXPECT_EQ(fresh.Definition(), nullptr);

    VemoGrad preset;
    const GradDefinition d = ThreeStops(-30);
    preset.SetDefinition(&d);
    // -30 becomes 330. Red starts at the first stop's 65535, whose high byte is 255, and blue ends
    // at the last stop's.
    EXPECT_EQ(preset.angle, 330);
    EXPECT_EQ(preset.red[0], 255);
    EXPECT_EQ(preset.blue[255], 255);
    ToolGradation renderer;
    renderer.Set(d.stops, d.kind, 0, 0, 256, 1);
    // The green ramp must match a 256 x 1 renderer at angle 0, taking the high byte, just as
    // SetDefinition builds it.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(preset.green[i], renderer.ColorAt(i, 0).green >> 8) << i;

    const GradDefinition far = ThreeStops(-400);
    preset.SetDefinition(&far);
    EXPECT_EQ(preset.angle, -40);  // 360 is added once only
    const std::uint8_t red128 = preset.red[128];
    // Clearing the definition keeps the last ramps and the angle, as entry 128 and the angle -40
    // show.
    preset.SetDefinition(nullptr);
    EXPECT_EQ(preset.Definition(), nullptr);
    EXPECT_EQ(preset.angle, -40);
    EXPECT_EQ(preset.red[128], red128);
}

TEST(VemoGrad, PaintValueCarriesThePresetRecord) {
    GradDefinition d;
    d.angle = 90;
    d.stops.Add(Stop(0x1234, 0, 0xFFFF, 0, 0xFFFF));
    d.stops.Add(Stop(0, 0x8000, 0, 1000, 5));
    VemoGrad preset;
    preset.SetDefinition(&d);
    std::unique_ptr<PaintValue> value(preset.MakePaintValue());
    int size = 0;
    const char* data = value->GetData(&size);
    // The expected record is the magic, version bytes 1 and 0, then the header: version 1, kind
    // 10, angle 90, param2 0, two stops. Each stop follows as its position, then reserved, red,
    // green and blue as little-endian shorts, so red 0x1234 is 34 12. The empty block and two -1
    // words end it, 64 bytes in all.
    const std::vector<std::uint8_t> expected = Cat({
        {'V', 'Q', 'G', 'R', '0', '1', 1, 0},
        Le32(1), Le32(10), Le32(90), Le32(0), Le32(2),
        Le32(0), {0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00, 0xFF, 0xFF},
        Le32(1000), {0x05, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00},
        Le32(0), Le32(-1), Le32(-1)});
    ASSERT_EQ(std::vector<std::uint8_t>(data, data + size), expected);
    // The table holds the 256 ramp samples with mode 2, and the angle is carried in param as 90.0.
    EXPECT_EQ(value->TableMode(), 2);
    EXPECT_EQ(value->TableCount(), 256);
    EXPECT_EQ(value->param, 90.0f);
    EXPECT_EQ(value->kind, 2);
    EXPECT_EQ(value->extra, 0);
    std::uint8_t rgb[3];
    ASSERT_TRUE(value->TableRGB(0, rgb));
    // Entry 0 is the first stop's colour in high bytes: red 0x1234 gives 0x12 and blue 0xFFFF
    // gives 0xFF.
    EXPECT_EQ(rgb[0], 0x12);
    EXPECT_EQ(rgb[2], 0xFF);

    const VemoGrad back = VemoGrad::FromPaintValue(*value);
    ASSERT_NE(back.Definition(), nullptr);
    EXPECT_TRUE(back.Definition()->stops.Equals(d.stops));
    EXPECT_EQ(back.angle, 90);

    VemoGrad empty;
    // Without a definition there is no preset record to make.
    EXPECT_EQ(empty.MakePaintValue(), nullptr);
}

TEST(VemoGrad, DataThatIsNoWholePresetRecordGivesAnEmptyPreset) {
    VemoGrad preset;
    const GradDefinition d = ThreeStops(10);
    preset.SetDefinition(&d);
    std::unique_ptr<PaintValue> value(preset.MakePaintValue());
    int size = 0;
    const char* data = value->GetData(&size);
    std::vector<std::uint8_t> other(data, data + size);
    // Byte 5 is the magic's last character, so this copy no longer matches.
    other[5] = '2';
    struct Case {
        const char* name;
        const void* data;
        int size;
    } cases[] = {
        {"eight bytes of magic only", data, 8},
        {"definition cut short", data, size - 20},
        {"another magic", other.data(), size},
        {"nothing", nullptr, 0},
    };
    // Each case must give no definition and identity ramps, so red[200] is still 200. Eight bytes
    // fail the more-than-eight test. Cutting 20 of 76 bytes leaves 28 after the header, against
    // the 36 that three stops need.
    for (const Case& c : cases) {
        const VemoGrad got = VemoGrad::FromPresetRecord(c.data, c.size);
        EXPECT_EQ(got.Definition(), nullptr) << c.name;
        EXPECT_EQ(got.red[200], 200) << c.name;
    }
    // The two bytes after the magic are not looked at; the trailing words need not be there.
    std::vector<std::uint8_t> loose(data, data + size - 8);
    // Byte 6 is the first version byte, and dropping the last 8 bytes removes only the two -1
    // words.
    loose[6] = 7;
    EXPECT_NE(VemoGrad::FromPresetRecord(loose.data(), static_cast<std::int32_t>(loose.size())).Definition(), nullptr);
}

TEST(ToolGradation, RenderedRowsAreColorAtByteForByte) {
    const GradDefinition d = ThreeStops(30);
    const int w = 13, h = 7;
    // 13 pixels need 39 bytes per row, padded to a 40-byte stride, so 7 rows give 280 bytes.
    const std::vector<std::uint8_t> rows = ToolGradation::RenderBGR(d, w, h);
    const int stride = (w * 3 + 3) / 4 * 4;
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(stride * h));
    ToolGradation renderer;
    renderer.Set(d.stops, d.kind, d.angle, d.param2, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const GradColor16 c = renderer.ColorAt(x, y);
            const std::uint8_t* p = rows.data() + y * stride + x * 3;
            // Each pixel's bytes are blue, green, red, each the high byte of ColorAt's channel.
            ASSERT_EQ(p[0], c.blue >> 8);
            ASSERT_EQ(p[1], c.green >> 8);
            ASSERT_EQ(p[2], c.red >> 8);
        }
    // A zero width gives no rows at all.
    EXPECT_TRUE(ToolGradation::RenderBGR(d, 0, 5).empty());
}

// The rectangle renderer works kind 10 four pixels at a time; every pixel
// must still be ColorAt's, at every angle, odd and one-pixel sizes, stops out
// of order, on one place, outside 0-1000, and for the other kinds.
TEST(ToolGradation, RenderedRectangleIsColorAtPixelForPixel) {
    std::vector<GradStopArray> stopSets;
    stopSets.push_back(ThreeStops(0).stops);
    // Builds the stop sets named above: positions out of order, two stops both at 400, positions
    // -300 and 1500, and nine stops 125 apart.
    GradStopArray unordered(0, 16), same(0, 16), outside(0, 16), many(0, 16);
    unordered.Add(Stop(100, 60000, 9000, 700));
    unordered.Add(Stop(65535, 0, 300, 200));
    unordered.Add(Stop(0, 4000, 65535, 900));
    same.Add(Stop(65535, 65535, 0, 400));
    same.Add(Stop(0, 0, 65535, 400));
    outside.Add(Stop(1000, 50000, 20000, -300));
    outside.Add(Stop(64000, 100, 40000, 1500));
    for (int i = 0; i < 9; ++i) many.Add(Stop(static_cast<std::uint16_t>(i * 7000), static_cast<std::uint16_t>(65535 - i * 5000), 30000, i * 125));
    stopSets.push_back(unordered);
    stopSets.push_back(same);
    stopSets.push_back(outside);
    stopSets.push_back(many);
    // One-pixel, one-row and one-column sizes, and widths that are not multiples of four, cover
    // the leftover pixels of each four-pixel group.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {4, 4}, {7, 5}, {26, 26}, {33, 10}};
    // Angles run from -400 to 400 in steps of 7, so they reach past a full turn in both
    // directions.
    for (const GradStopArray& stops : stopSets)
        for (int angle = -400; angle <= 400; angle += 7)
            for (const auto& [w, h] : sizes) {
                ToolGradation renderer;
                renderer.Set(stops, ToolGradation::KindMultiColor, angle, 0, w, h);
                std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
                renderer.RenderXRGB(pixels.data(), w * 4);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const GradColor16 c = renderer.ColorAt(x, y);
                        // The expected XRGB value is alpha 0xFF, then the red, green and blue high
                        // bytes from the top byte down.
                        const std::uint32_t expected = 0xFF000000u | (c.red >> 8) << 16 | (c.green >> 8) << 8 | c.blue >> 8;
                        ASSERT_EQ(pixels[y * w + x], expected) << angle << " " << w << "x" << h << " at " << x << "," << y;
                    }
            }
    // The other kinds go through ColorAt itself; one stop draws nothing.
    for (int kind : {0, 1, 6, 9}) {
        GradStopArray corners(0, 16);
        // Four stops all at position 0, for the kinds that are not multi-colour.
        for (int i = 0; i < 4; ++i) corners.Add(Stop(static_cast<std::uint16_t>(i * 20000), 40000, static_cast<std::uint16_t>(60000 - i * 15000), 0));
        ToolGradation renderer, reference;
        renderer.Set(corners, kind, 30, 40, 9, 6);
        // A second renderer, set the same way, supplies the ColorAt values that the rendered
        // pixels are compared with.
        reference.Set(corners, kind, 30, 40, 9, 6);
        std::vector<std::uint32_t> pixels(54);
        renderer.RenderXRGB(pixels.data(), 9 * 4);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                const GradColor16 c = reference.ColorAt(x, y);
                ASSERT_EQ(pixels[y * 9 + x], 0xFF000000u | (c.red >> 8) << 16 | (c.green >> 8) << 8 | c.blue >> 8) << kind;
            }
    }
    GradStopArray one(0, 16);
    one.Add(Stop(65535, 65535, 65535, 0));
    ToolGradation lone;
    lone.Set(one, ToolGradation::KindMultiColor, 0, 0, 3, 1);
    std::uint32_t row[3] = {1, 2, 3};
    // The stride is 12 bytes, one row of three pixels. The first pixel, set to 1 beforehand, comes
    // out opaque black.
    lone.RenderXRGB(row, sizeof row);
    EXPECT_EQ(row[0], 0xFF000000u);
}

TEST(ToolGradation, SetWithNoStopsEmptiesTheRenderer) {
    ToolGradation renderer;
    const GradDefinition d = ThreeStops(0);
    renderer.Set(d.stops, 10, 0, 0, 4, 4);
    renderer.Set(GradStopArray(0, 16), 10, 0, 0, 4, 4);
    // An empty stop array leaves the renderer with no stops at all, not the three it had before.
    EXPECT_EQ(renderer.stops.Count(), 0);
}

class GradationPresetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own temporary root named after it, cleared first in case a previous
        // run left files behind.
        root_ = std::filesystem::temp_directory_path() /
                (std::string("grad_definition_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "program" / "Env");
        std::filesystem::create_directories(root_ / "data" / "Env");
        SetGradationFolders(withFolders_, Folder("program"), Folder("data"));
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    String Folder(const char* leaf) const {
        // Returns a system path with a trailing backslash, which the loader's folder joining takes
        // as it is.
        return String((platform::ToSystemPath((root_ / leaf).string()) + "\\").c_str());
    }
    void Write(const char* leaf, const char* name, const std::vector<std::vector<std::int32_t>>& sections) {
        // The description must equal GradationFileDescription, or the loader returns nothing, and
        // it is converted to CP932 before writing.
        std::string out = "[Header]\r\nDescription=" + platform::Utf8ToCp932("ﾂｰﾙ ｸﾞﾗﾃﾞｰｼｮﾝ ver 1.0") +
                          "\r\nSecNum=" + std::to_string(sections.size()) + "\r\n";
        char line[80];
        for (std::size_t s = 0; s < sections.size(); ++s) {
            // Sections are numbered from 0 in four digits, each with its key count and then keys
            // from Key0000 onwards.
            std::snprintf(line, sizeof line, "[Section%04zu]\r\nKeyNum=%zu\r\n", s, sections[s].size());
            out += line;
            for (std::size_t k = 0; k < sections[s].size(); ++k) {
                std::snprintf(line, sizeof line, "Key%04zu=%d\r\n", k, sections[s][k]);
                out += line;
            }
        }
        std::ofstream(root_ / leaf / "Env" / name, std::ios::binary) << out;
    }

    std::filesystem::path root_;
    GradDefinition withFolders_;
};

TEST_F(GradationPresetFiles, WhichSectionsBecomePresets) {
    // Each section holds editor type, sub-kind, angle and param2, then five keys per stop: red,
    // green, blue, reserved, position, as the 1, 2, 3, 4, 500 stop shows.
    Write("program", "GradDefault.VGR",
          {{2, 0, 15, 3},                                            // KeyNum 4: no stops
           {2, 0, 20, 0, 1, 2, 3, 4, 500, 9, 9, 9, 9},                // KeyNum 13: one stop
           {1, 4, 25, 0, 65535, 0, 0, 65535, 0, 0, 0, 0, 65535, 1000},  // four-colour sub-kind 4: code 10
           {0, 3, 30, 0, 65535, 0, 0, 65535, 0, 0, 0, 0, 65535, 1000},  // two-colour sub-kind 3: code 3
           {2, 0, 35}});                                            // under four keys: skipped
    const std::vector<GradDefinition> got = LoadGradationPresets(withFolders_);
    // The first three sections give presets; the two-colour section and the three-key section do
    // not.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].angle, 15);
    EXPECT_EQ(got[0].param2, 3);
    EXPECT_EQ(got[0].stops.Count(), 0);
    ASSERT_EQ(got[1].stops.Count(), 1);
    EXPECT_TRUE(got[1].stops[0] == Stop(1, 2, 3, 500, 4));
    EXPECT_EQ(got[2].angle, 25);
    // The four-colour sub-kind 4 maps to the multi-colour code, so it loads with kind 10.
    EXPECT_EQ(got[2].kind, 10);
}

TEST_F(GradationPresetFiles, TheUsersFileHidesTheInstalledOne) {
    Write("program", "GradDefault.VGR", {{2, 0, 1, 0}, {2, 0, 2, 0}});
    EXPECT_EQ(LoadGradationPresets(withFolders_).size(), 2u);
    // A user file with no multi-colour section still hides the installed one, so the list comes
    // back empty.
    Write("data", "GradN.VGR", {{0, 0, 5, 0}});  // holds no multi-colour entry
    EXPECT_TRUE(LoadGradationPresets(withFolders_).empty());
}

}  // namespace grad_definition_test

// Named parameter files, the fractal settings' rules, and the preview's
// coarse-to-fine rendering, recolouring, zoom and pan.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "generators/fractal_preview.h"
#include "platform/win_path.h"

namespace VQ {
namespace fractal_preview_test {

// Each test gets a fresh temporary folder: SetUp removes and recreates it and TearDown removes it,
// so files from an earlier run or test never reach the next one.
class ParamFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / "fractal_preview_test";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Paths go through platform::ToSystemPath before ParamFile sees them. Put and Get use binary
    // streams so that "\r\n" line ends are written and read back unchanged.
    std::string Sys(const char* name) const { return platform::ToSystemPath((dir_ / name).string()); }
    void Put(const char* name, const std::string& text) const { std::ofstream(dir_ / name, std::ios::binary) << text; }
    std::string Get(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};

TEST_F(ParamFileTest, WritesAndReadsTypedSections) {
    ParamFile file;
    file.description = "desc";
    file.package = {{ParamValue::Long(-7), ParamValue::Double(0.1), ParamValue::String("abc")},
                    {ParamValue::Long(42)}};
    // With the three types written as the digits 0, 1 and 2, the first section's check reads "012"
    // and the one-long second section's reads "0".
    ASSERT_TRUE(file.Write(Sys("a.VRD")));
    const std::string text = Get("a.VRD");
    // The "Check=0\r" entry includes the carriage return, so it can only match the second
    // section's check line and not the start of "Check=012".
    for (const char* line : {"SecNum=2", "Check=012", "Check=0\r", "Key0001=0.1", "Key0000=-7", "Description=desc"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    ParamFile back;
    ASSERT_TRUE(back.Read(Sys("a.VRD")));
    ASSERT_EQ(back.package.size(), 2u);
    EXPECT_EQ(back.package[0][0].longValue, -7);
    EXPECT_EQ(back.package[0][1].type, ParamValue::kDouble);
    // Exact equality shows that the written text of 0.1 reads back to the same double.
    EXPECT_EQ(back.package[0][1].doubleValue, 0.1);
    EXPECT_EQ(back.package[0][2].stringValue, "abc");
    EXPECT_EQ(back.package[1][0].longValue, 42);
    EXPECT_FALSE(back.system);
    // A folder cannot be opened as a file, so Write reports false.
    EXPECT_FALSE(file.Write(platform::ToSystemPath(dir_.string())));  // a folder
}

// Each case gives the file text, Read's result and the number of sections left in package, which
// records how far Read got before it stopped.
TEST_F(ParamFileTest, BadFilesFailWhereTheyBreak) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::size_t sets;
    } const cases[] = {
        {"missing section", "[Header]\r\nSecNum=3\r\n[Section0000]\r\nKeyNum=0\r\n", false, 2},
        {"empty section", "[Header]\r\nSecNum=1\r\nSystem=\r\n[Section0000]\r\nKeyNum=0\r\nCheck=\r\n", true, 1},
        {"check too long", "[Header]\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=1\r\nCheck=01\r\nKey0000=1\r\n", false, 1},
        {"bad type", "[Header]\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=1\r\nCheck=3\r\nKey0000=1\r\n", false, 1},
        {"key missing", "[Header]\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=2\r\nCheck=01\r\nKey0000=1\r\n", false, 1},
        {"no check: integers", "[Header]\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=2\r\nKey0000=5\r\nKey0001=x\r\n", true,
         1},
        {"huge count", "[Header]\r\nSecNum=2000000000\r\n", false, 0},
        {"names without case, first section wins",
         "[header]\nsecnum = 1\n[SECTION0000]\nkeynum=1\ncheck=2\nkey0000= ' x ' \n[Section0000]\nKeyNum=5\n", true, 1},
        {"huge key count", "[Header]\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=99999999\r\n", false, 1},
    };
    // Every case overwrites the same file, and a fresh ParamFile reads it each time.
    for (const Case& c : cases) {
        Put("b.VRD", c.text);
        ParamFile f;
        EXPECT_EQ(f.Read(Sys("b.VRD")), c.ok) << c.name;
        EXPECT_EQ(f.package.size(), c.sets) << c.name;
    }
    ParamFile quoted;
    // Parsing the text directly shows that the quotes are removed and the spaces inside them are
    // kept.
    ASSERT_TRUE(quoted.Parse(cases[7].text));
    EXPECT_EQ(quoted.package[0][0].stringValue, " x ");
    ParamFile f;
    // The empty "System=" line of case 1 is still enough to set the system flag.
    Put("b.VRD", cases[1].text);
    ASSERT_TRUE(f.Read(Sys("b.VRD")));
    EXPECT_TRUE(f.system);
    EXPECT_FALSE(f.Read(Sys("none.VRD")));
}

// Kind 0's defaults keep the constant, kind 5's set 30 iterations and kind 6's set the constant to
// 0.3 - 0.49i.
TEST(FractalSettingsRules, KindDefaultsInitialSettingsAndTexts) {
    FractalSettings s;
    s.constantRe = 9.0;
    s.kind = 0;
    ApplyFractalKindDefaults(s);
    EXPECT_EQ(s.constantRe, 9.0);  // kind 0 leaves the constant
    s.kind = 5;
    ApplyFractalKindDefaults(s);
    EXPECT_EQ(s.maxIterations, 30);
    s.kind = 6;
    ApplyFractalKindDefaults(s);
    EXPECT_EQ(s.constantRe, 0.3);
    EXPECT_EQ(s.constantIm, -0.49);
    EXPECT_TRUE(FractalConstantEnabled(6));
    EXPECT_FALSE(FractalConstantEnabled(5));

    s.kind = 4;
    s.coloringType = 7;
    s.previewWidth = 77;
    s.showDocumentSize = 1;
    // The initial settings keep kind 4 and the preview width, reset the colouring and the
    // document-size flag, and give kind 4's constant 0.5.
    ApplyFractalInitialSettings(s);
    EXPECT_EQ(s.kind, 4);
    EXPECT_EQ(s.previewWidth, 77);
    EXPECT_EQ(s.coloringType, 0);
    EXPECT_EQ(s.showDocumentSize, 0);
    EXPECT_EQ(s.x0, -2.0);
    EXPECT_EQ(s.constantRe, 0.5);

    // Empty text, "0" and text without digits all end up at the low bound of 1. " 250x" skips the
    // leading space and stops at the 'x', and 123456 is clamped to 9999.
    EXPECT_EQ(FractalTextToInt("", 1, 9999), 1);
    EXPECT_EQ(FractalTextToInt("0", 1, 9999), 1);
    EXPECT_EQ(FractalTextToInt("abc", 1, 99), 1);
    EXPECT_EQ(FractalTextToInt(" 250x", 1, 9999), 250);
    EXPECT_EQ(FractalTextToInt("123456", 1, 9999), 9999);
    EXPECT_EQ(FractalTextToDouble("x"), 0.0);
    EXPECT_EQ(FractalTextToDouble(" -0.49"), -0.49);
    EXPECT_EQ(FormatFractalConstant(-0.49), "-0.49");
    // "%.9G" keeps nine significant digits, writes 1e-7 as "1E-07", and so a round trip of pi
    // keeps only 3.14159265.
    EXPECT_EQ(FormatFractalConstant(1.0 / 3.0), "0.333333333");
    EXPECT_EQ(FormatFractalConstant(1e-7), "1E-07");
    EXPECT_EQ(FractalTextToDouble(FormatFractalConstant(3.14159265358979)), 3.14159265);
}

TEST(FractalSettingsRules, ParameterFileValues) {
    FractalSettings s;
    s.kind = 6;
    s.colorStep = 12;
    s.x1 = 0.25;
    // The ten values hold four longs followed by six doubles, as the type digits "0000111111"
    // show.
    const ParamFile file = MakeFractalParamFile(s, "D");
    EXPECT_EQ(file.package.at(0).size(), 10u);
    std::string check;
    for (const ParamValue& v : file.package[0]) check += static_cast<char>('0' + v.type);
    EXPECT_EQ(check, "0000111111");

    FractalSettings t;
    // With a different description nothing is taken and t keeps its default kind 0.
    EXPECT_FALSE(TakeFractalParamFile(file, "other", t));
    EXPECT_EQ(t.kind, 0);
    ASSERT_TRUE(TakeFractalParamFile(file, "D", t));
    EXPECT_EQ(t.kind, 6);
    EXPECT_EQ(t.colorStep, 12);
    EXPECT_EQ(t.x1, 0.25);

    // Kind 99 comes back clamped to 6, colour step -3 to 1 and 100000 iterations to 9999. The
    // appended one-long section is skipped, and the take still succeeds through the first section.
    ParamFile wild = file;
    wild.package[0][0].longValue = 99;
    wild.package[0][2].longValue = -3;
    wild.package[0][3].longValue = 100000;
    wild.package.push_back({ParamValue::Long(1)});  // not the layout: skipped
    ASSERT_TRUE(TakeFractalParamFile(wild, "D", t));
    EXPECT_EQ(t.kind, 6);
    EXPECT_EQ(t.colorStep, 1);
    EXPECT_EQ(t.maxIterations, 9999);
    // The per-user folder wins, and an empty one falls back to the program's folder.
    EXPECT_EQ(FractalParamFolder({String("P\\"), String("U\\")}), "U\\Env\\");
    EXPECT_EQ(FractalParamFolder({String("P\\"), String()}), "P\\Env\\");
}

// The counts of a one-pass render at block size 1, for comparison.
std::vector<std::int32_t> DirectCounts(const FractalSettings& s, int side) {
    // Image width, height and size are all the side, so each step spans the region divided by the
    // side. Counts are collected in the order Advance walks the image.
    FractalRenderer r(s);
    r.param.imageWidth = r.param.imageHeight = side;
    r.param.size = side;
    r.PrepareRender();
    std::vector<std::int32_t> out;
    for (int i = 0; i < side * side; ++i) {
        out.push_back(r.param.Escape());
        r.param.Advance();
    }
    return out;
}

TEST(FractalPreviewModel, PassesRecolourAndTimer) {
    FractalSettings s;
    FractalPreview p(s);
    int starts = 0, stops = 0;
    p.startTimer = [&] { ++starts; };
    p.stopTimer = [&] { ++stops; };
    p.renderer.SetColors({65535, 0, 0}, {0, 0, 65535});
    // SetUp records the side as previewWidth, starts the timer once and begins at block size 8.
    p.SetUp(37);
    EXPECT_EQ(s.previewWidth, 37);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(p.TimerRunning());
    EXPECT_EQ(p.BlockSize(), 8);
    // One tick that stops after each row: a row of 8-pixel blocks.
    p.Tick([] { return true; });
    EXPECT_EQ(p.CurrentRow(), 8);
    // In integer arithmetic the expected width is 37 / 68, which is 0, so after one row the bar
    // has no width yet.
    EXPECT_EQ(p.ProgressWidth(), 1 * 37 / (9 + 18 + 4 + 37));
    p.RenderToEnd();
    EXPECT_TRUE(p.Complete());
    EXPECT_FALSE(p.TimerRunning());
    // The final pass at block size 1 covers every pixel, so the counts match the direct one-pass
    // counts exactly.
    EXPECT_EQ(p.Counts(), DirectCounts(s, 37));
    EXPECT_EQ(p.Shown(), p.Picture());

    // Nothing changed: no new rendering.
    p.Refresh();
    EXPECT_EQ(starts, 1);
    // A colouring change of a complete picture equals a fresh rendering.
    s.coloringType = 8;
    s.colorStep = 13;
    // A finished picture is only recoloured, so the timer is not started again. The result is
    // compared with a fresh preview built on a copy of the new settings and the same colours.
    p.ColoringChanged();
    EXPECT_EQ(starts, 1);
    FractalSettings s2 = s;
    FractalPreview fresh(s2);
    fresh.renderer.SetColors({65535, 0, 0}, {0, 0, 65535});
    fresh.SetUp(37);
    fresh.RenderToEnd();
    EXPECT_EQ(p.Picture(), fresh.Picture());
    // An unfinished pass restarts at its first row with the same block size.
    s.maxIterations = 50;
    // The iteration change starts a new rendering, and two ticks of one row each leave it partway
    // through its 8-pixel pass.
    p.Refresh();
    p.Tick([] { return true; });
    p.Tick([] { return true; });
    s.colorStep = 14;
    p.ColoringChanged();
    EXPECT_EQ(p.BlockSize(), 8);
    EXPECT_EQ(p.CurrentRow(), 0);
}

TEST(FractalPreviewModel, ClicksZoomAndDragsPan) {
    FractalSettings s;
    FractalPreview p(s);
    p.SetUp(40);
    p.RenderToEnd();
    // A press and release within 2 pixels zooms in about the press point.
    p.Press(10, 20, false);
    p.Move(12, 22);
    EXPECT_EQ(p.MouseMode(), 1);
    p.Release(false);
    EXPECT_DOUBLE_EQ(s.x1 - s.x0, 1.5);
    EXPECT_DOUBLE_EQ(s.x0, -2.2 + 10 * 3.0 / 40 - 0.75);
    EXPECT_DOUBLE_EQ(s.y0, -1.5 + 20 * 3.0 / 40 - 0.75);
    EXPECT_FALSE(p.Complete());
    // Right click with Shift zooms out by 4; with both spans 20 or more a
    // further zoom-out changes nothing.
    s.x0 = s.y0 = -15.0;
    s.x1 = s.y1 = 15.0;
    const FractalSettings before = s;
    p.Press(5, 5, true);
    p.Release(true);
    EXPECT_EQ(s.x0, before.x0);
    EXPECT_EQ(s.y1, before.y1);
    p.Press(30, 40, false);  // outside the image
    EXPECT_EQ(p.MouseMode(), 0);

    // A drag of a complete picture keeps the counts of what stays visible.
    s.x0 = -2.0, s.x1 = 1.0, s.y0 = -1.5, s.y1 = 1.5;
    p.Refresh();
    p.RenderToEnd();
    const std::vector<std::int32_t> old = p.Counts();
    p.Press(20, 20, false);
    // A 3-pixel move reaches kDragThreshold: the mode becomes 2 (dragging) and the timer stops.
    p.Move(23, 20);
    EXPECT_EQ(p.MouseMode(), 2);
    EXPECT_FALSE(p.TimerRunning());
    // The total drag of (10, 5) becomes shift (-10, -5), and x0 moves by -10 * 3.0 / 40 = -0.75.
    p.Move(30, 25);
    p.Release(false);
    EXPECT_TRUE(p.PanPending());
    EXPECT_EQ(p.ShiftX(), -10);
    EXPECT_EQ(p.ShiftY(), -5);
    EXPECT_DOUBLE_EQ(s.x0, -2.0 - 10 * 3.0 / 40);
    p.RenderToEnd();
    EXPECT_FALSE(p.PanPending());
    // Content moves with the drag, so the count at new (x + 10, y + 5) equals the old count at (x,
    // y) over the 30 x 35 overlap.
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(p.Counts()[static_cast<std::size_t>(y + 5) * 40 + x + 10], old[static_cast<std::size_t>(y) * 40 + x])
                << x << "," << y;

    // A drag of an unfinished picture renders everything again.
    s.maxIterations = 20;
    p.Refresh();
    p.Press(20, 20, false);
    p.Move(25, 20);
    p.Release(false);
    EXPECT_FALSE(p.PanPending());
    EXPECT_EQ(p.ShiftX(), 0);
}

TEST(FractalPreviewModel, DocumentFrame) {
    FractalSettings s;
    FractalPreview p(s);
    p.SetUp(100);
    p.labelWidth = 300;
    p.labelHeight = 200;
    // The expected numbers match a 3:2 label fitted to the full 100-pixel width: 100 * 200 / 300
    // truncates to 66 rows, leaving 34, which is 17 on each side.
    FractalPreview::FrameRect r = p.DocumentFrame();
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 18);  // e = 66, g = 17
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 17 + 66);
    p.labelWidth = 1;
    p.labelHeight = 1;
    // A square label covers the whole picture.
    r = p.DocumentFrame();
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 100);
}

}  // namespace fractal_preview_test
}  // namespace VQ

// The mosaic: record conversion, margins and rows per band, triangle and
// hexagon geometry, cell averages on small labels (squares through the
// transposed image), pattern files (painting, gradation offsets, the
// fallback's steps, malformed files) and the dialog's remembered records.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/filters/filter_mozaic_dlg.h"
#include "platform/win_path.h"
#include "ui/controls/custom_slider.h"

namespace filter_mozaic_test {

using namespace cell_filter_test_support;

// Builds a filter straight from a six-field record and returns null when MakeMozaicFilter does;
// the default folder holds no pattern files, so kinds 5 and 6 run on the fallback pattern.
std::unique_ptr<FilterMozaicWithData> Mozaic(int kind, int s1, int s2, const std::string& folder = "Z:\\none\\",
                                             int rotate = 0, int shift = 0) {
    const std::int32_t record[kMozaicRecordFields] = {kMozaicRecordId, kind, s1, s2, rotate, shift};
    return std::unique_ptr<FilterMozaicWithData>(MakeMozaicFilter(record, folder));
}

// Left and right margins must match, so only one is returned, with the rows per band and the merge
// kind.
std::array<int, 5> Margins(FilterMozaics& f) {
    std::int32_t t, b, l, r, step, kind;
    f.GetMargins(&t, &b, &l, &r, &step, &kind);
    EXPECT_EQ(r, l);
    return {t, b, l, step, kind};
}

TEST(Mozaic, RecordsMarginsAndRowsPerBand) {
    struct Case {
        int kind, s1, s2;
        std::array<int, 5> margins;  // top, bottom, left and right, rows per band, write-back
        int sizeA, sizeB, orientation;
    };
    // Squares keep both sizes, but 8 x 20 swaps them and sets orientation 3, so bands are 8 rows
    // of the turned layer. Triangle kinds copy size A into size B, hexagons of 5 give g = 4 x 5 -
    // 2 = 18 as the top and left margin, and kind 6 with size 0 is raised to 1.
    const Case cases[] = {
        {0, 16, 16, {0, 16, 16, 16, 1}, 16, 16, 0},
        {0, 8, 20, {0, 8, 20, 8, 1}, 20, 8, 3},     // the transposed image
        {0, 300, 0, {0, 1, 250, 1, 1}, 250, 1, 0},  // clamps 300 -> 250, 0 -> 1
        {1, 4, 99, {0, 4, 8, 4, 1}, 4, 4, 0},
        {3, 6, 1, {0, 6, 12, 6, 1}, 6, 6, 0},
        {4, 5, 16, {18, 36, 18, 26, 1}, 5, 5, 0},   // g = 18, bands of 26 rows
        {5, 3, 16, {16, 16, 18, 16, 1}, 3, 16, 0},  // the fallback pattern
        {6, 0, 2, {16, 16, 18, 16, 1}, 1, 16, 0},
    };
    for (const Case& c : cases) {
        auto f = Mozaic(c.kind, c.s1, c.s2);
        EXPECT_EQ(Margins(*f), c.margins) << c.kind << " " << c.s1;
        EXPECT_EQ(f->sizeA, c.sizeA);
        EXPECT_EQ(f->sizeB, c.sizeB);
        EXPECT_EQ(f->orientation, c.orientation);
    }
    // Rotate turns triangles to orientation 3 but leaves squares alone; shift puts the phase flag
    // into the variant.
    EXPECT_EQ(Mozaic(2, 10, 10, "", 1)->orientation, 3);
    EXPECT_EQ(Mozaic(0, 10, 10, "", 1)->orientation, 0);  // squares do not turn
    EXPECT_EQ(Mozaic(1, 10, 10, "", 0, 1)->variant, FilterMozaics::kPhaseFlag);
    // A record with any other id gives no filter.
    const std::int32_t other[kMozaicRecordFields] = {3088, 0, 16, 16, 0, 0};
    EXPECT_EQ(MakeMozaicFilter(other, ""), nullptr);
}

TEST(Mozaic, TriangleAndHexagonGeometry) {
    auto t = Mozaic(1, 4, 4);  // bases of 7, origins every 4 columns
    int f, l, w;
    // For size 4, apex-up row 3 is the full base 0..6 and row 0 only the apex at 3; the apex-down
    // triangle at origin 4 has its full base 4..10 in row 0, so neighbours interleave every 4
    // columns.
    t->TriangleSpan(true, 0, 3, &f, &l, &w);
    EXPECT_EQ(std::pair(f, l), std::pair(0, 6));
    t->TriangleSpan(true, 0, 0, &f, &l, &w);
    EXPECT_EQ(std::pair(f, l), std::pair(3, 3));
    t->TriangleSpan(false, 4, 0, &f, &l, &w);
    EXPECT_EQ(std::pair(f, l), std::pair(4, 10));
    auto narrow = Mozaic(2, 5, 5);  // p = 3; odd h writes apex-down rows from ceil(r / 2)
    EXPECT_EQ(narrow->TriangleStep(), 3);
    narrow->TriangleSpan(true, 0, 0, &f, &l, &w);
    EXPECT_EQ(std::pair(f, l), std::pair(2, 3));
    narrow->TriangleSpan(false, 3, 1, &f, &l, &w);
    // Apex-down row 1 at origin 3 spans 3..6, but writing starts at 4, one column past its first
    // pixel.
    EXPECT_EQ(std::tuple(f, l, w), std::tuple(3, 3 + 2 * 2 - 1, 4));
    auto flat = Mozaic(3, 3, 3);  // p = 5, two pixels per row
    // For size 3, row 2 is the base and spans ten columns, 0..9.
    flat->TriangleSpan(true, 0, 2, &f, &l, &w);
    EXPECT_EQ(std::pair(f, l), std::pair(0, 9));
    auto hex = Mozaic(4, 5, 5);
    EXPECT_EQ(hex->HexWidth(), 18);
    EXPECT_EQ(hex->HexTip(), 5);
    // Size 5 gives a hexagon 18 wide. Each row widens by two columns on each side, from 8..9 at
    // row 0 to the full 0..17 at row 4. It stays full through row 13 and narrows again to 8..9 at
    // row 17.
    for (const auto& [j, first, last] : {std::tuple{0, 8, 9}, std::tuple{1, 6, 11}, std::tuple{4, 0, 17},
                                         std::tuple{9, 0, 17}, std::tuple{13, 0, 17}, std::tuple{16, 6, 11},
                                         std::tuple{17, 8, 9}}) {
        hex->HexRow(j, &f, &l);
        EXPECT_EQ(std::pair(f, l), std::pair(first, last)) << j;
    }
}

// Flat triangles (variant 2) of size 2 on a hand-made band, one channel
// of 1000 x: the first pixel of every row takes the mean with its left
// neighbour's value (worked by hand: triangles of 750, 2500, 5500, 8500,
// 10250 from the origins -3, 0, 3, 6, 9).
TEST(Mozaic, FlatTrianglesShareTheirRowsFirstPixel) {
    auto f = Mozaic(3, 2, 2);
    Margins(*f);
    const int width = 12;
    std::vector<std::uint16_t> in(width * 2), alpha(width * 2, 0xFFFF);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < width; ++x) in[r * width + x] = static_cast<std::uint16_t>(1000 * x);
    // The output starts as a copy of the input, so any pixel the filter leaves alone keeps its
    // ramp value; no engine, mask or column flags are passed.
    std::vector<std::uint16_t> out = in, outAlpha = alpha;
    std::uint16_t* inRows[1] = {in.data()};
    std::uint16_t* outRows[1] = {out.data()};
    const VQ::TmpRect<int> area(0, 0, width - 1, 1);
    const VQ::TmpPoint<int> at(0, 0);
    f->ProcessBand(nullptr, &area, width, width, &at, nullptr, 1, inRows, alpha.data(), outRows, outAlpha.data(),
                   nullptr);
    // Each boundary pixel is the mean of the two triangles it joins: (750 + 2500) / 2 = 1625,
    // (2500 + 5500) / 2 = 4000, (5500 + 8500) / 2 = 7000 and (8500 + 10250) / 2 = 9375.
    const std::vector<int> row0 = {1625, 2500, 2500, 2500, 2500, 4000, 7000, 8500, 8500, 8500, 8500};
    const std::vector<int> row1 = {750, 750, 1625, 4000, 5500, 5500, 5500, 5500, 7000, 9375};
    for (std::size_t x = 0; x < row0.size(); ++x) EXPECT_EQ(out[x], row0[x]) << "row 0, " << x;
    for (std::size_t x = 0; x < row1.size(); ++x) EXPECT_EQ(out[width + x], row1[x]) << "row 1, " << x;
    EXPECT_EQ(outAlpha[0], 0xFFFF);
}

class MozaicRun : public CellFilterRun {};

TEST_F(MozaicRun, SquaresAverageTheirCellsAndTransparentCellsKeepTheirColour) {
    // Red rises 1000 per column, and the top-right 4 x 4 quadrant is fully transparent.
    MakeLabel(8, 8, [](int x, int y) -> Pixel {
        return {static_cast<std::uint16_t>(1000 * x), 700, 0, static_cast<std::uint16_t>(x >= 4 && y < 4 ? 0 : 0xFFFF)};
    });
    ASSERT_TRUE(Run(Mozaic(0, 4, 4).release()));
    // Columns 0..3 average 1000 x 1.5 = 1500 and columns 4..7 give 5500; green stays 700.
    EXPECT_EQ(At(1, 1), (Pixel{1500, 700, 0, 0xFFFF}));
    EXPECT_EQ(At(6, 6), (Pixel{5500, 700, 0, 0xFFFF}));
    EXPECT_EQ(At(5, 2), (Pixel{5000, 700, 0, 0}));  // no colour to average: kept
}

TEST_F(MozaicRun, EightByTwentySquaresWorkThroughTheTransposedImage) {
    // Red is 1000 x + y, so a cell's mean carries both its column centre and its row centre.
    MakeLabel(16, 40, [](int x, int y) -> Pixel {
        return {static_cast<std::uint16_t>(1000 * x + y), 0, 0, 0xFFFF};
    });
    ASSERT_TRUE(Run(Mozaic(0, 8, 20).release()));
    // The first 8 x 20 cell averages x 3.5 and y 9.5, so 3500 + 9.5 truncates to 3509; the next
    // cell column adds 8000 and the next cell row adds 20.
    for (const auto& [x, y, red] : {std::tuple{0, 0, 3509}, std::tuple{7, 19, 3509}, std::tuple{8, 0, 11509},
                                    std::tuple{0, 20, 3529}, std::tuple{15, 39, 11529}})
        EXPECT_EQ(At(x, y)[0], red) << x << "," << y;
    // With the phase flag every other column of cells moves down 10 rows.
    MakeLabel(16, 40, [](int x, int y) -> Pixel { return {static_cast<std::uint16_t>(1000 * x + y), 0, 0, 0xFFFF}; });
    ASSERT_TRUE(Run(Mozaic(0, 8, 20, "", 0, 1).release()));
    // The first column of cells is not moved and keeps 3509.
    EXPECT_EQ(At(0, 5)[0], 3509);
    EXPECT_EQ(At(8, 5)[0], 11504);  // rows -10..9: rows 0..9 average 4.5
}

TEST_F(MozaicRun, UniformPicturesStayUniformUnderEveryShape) {
    for (int kind = 0; kind < kMozaicKinds; ++kind) {
        MakeLabel(40, 40, [](int, int) -> Pixel { return {30000, 20000, 10000, 0xFFFF}; });
        // Hexagons take size 3, the pattern kinds pattern 1 and the rest size 6; sampled pixels
        // must keep the flat colour and full alpha.
        ASSERT_TRUE(Run(Mozaic(kind, kind == 4 ? 3 : kind >= 5 ? 1 : 6, 16).release())) << kind;
        for (int y = 0; y < 40; y += 7)
            for (int x = 0; x < 40; x += 5) ASSERT_EQ(At(x, y), (Pixel{30000, 20000, 10000, 0xFFFF})) << kind << ":" << x << "," << y;
    }
}

TEST_F(MozaicRun, StopsAtAProgressStepWhenTold) {
    MakeLabel(48, 200, Photo);
    // The second argument asks the run to stop early; the bottom-row pixel read before the run
    // must come back unchanged.
    const Pixel low = At(20, 199);
    Run(Mozaic(0, 4, 4).release(), true);
    EXPECT_EQ(At(20, 199), low);
}

// A program folder with pattern files written by the test.
struct ProgramFolder {
    // The files go in a lower-case env folder while the filter looks in Env, so the lookup must
    // ignore case.
    ProgramFolder() { QDir(dir.path()).mkpath(QStringLiteral("env")); }
    void Write(const char* name, const std::vector<std::uint8_t>& bytes) {
        QFile f(dir.path() + QStringLiteral("/env/") + QString::fromLatin1(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    // The folder in system form with a trailing backslash, the form programFolder is given in.
    std::string System() const { return platform::ToSystemPath(dir.path().toStdString()) + "\\"; }
    QTemporaryDir dir;
};

// Without offsets, each region byte gets offset 0.
MozPattern Pattern(int w, int h, int sx, int sy, std::vector<std::uint8_t> regions, std::vector<std::int8_t> offsets = {}) {
    MozPattern p;
    p.width = w, p.height = h, p.stepX = sx, p.stepY = sy;
    p.regions = std::move(regions);
    p.offsets = offsets.empty() ? std::vector<std::int8_t>(p.regions.size(), 0) : std::move(offsets);
    return p;
}

TEST_F(MozaicRun, PatternFilesPaintTheirRegionsAndOffsets) {
    ProgramFolder program;  // "env/polygon.MOZ": found without regard to case
    // polygon.MOZ holds four patterns, chosen by the first size counting from 1: a single cell,
    // two regions side by side, region 1 beside region 0, and a 4 x 2 block of region 1.
    program.Write("polygon.MOZ", MozPatternFile({Pattern(1, 1, 1, 1, {1}), Pattern(2, 1, 2, 1, {1, 2}),
                                                 Pattern(2, 1, 2, 1, {1, 0}), Pattern(4, 2, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1})},
                                                false));
    // Grad.moz holds two one-pixel gradations with the extreme offsets -128 and 127.
    program.Write("Grad.moz", MozPatternFile({Pattern(1, 1, 1, 1, {1}, {-128}), Pattern(1, 1, 1, 1, {1}, {127})}, true));
    auto four = Mozaic(5, 4, 20, program.System());
    Margins(*four);
    // At size 20 the 4 x 2 tile is 20 rows tall and 40 columns wide, keeping the pattern's
    // proportion.
    EXPECT_EQ(four->o, 20);  // a 4 x 2 pattern at size 20
    EXPECT_EQ(four->m, 40);

    const auto ramp = [](int x, int) -> Pixel { return {static_cast<std::uint16_t>(1000 * x), 0, 0, 0xFFFF}; };
    MakeLabel(32, 16, ramp);
    // Pattern 2 at size 16 makes a 32 x 16 tile with one region per half, whose red means are 7.5
    // and 23.5 thousand.
    ASSERT_TRUE(Run(Mozaic(5, 2, 16, program.System()).release()));
    EXPECT_EQ(At(3, 5)[0], 7500);    // region 1: columns 0..15
    EXPECT_EQ(At(20, 5)[0], 23500);  // region 2: columns 16..31
    // Where no region reaches, the marker alpha 1 stays.
    MakeLabel(32, 16, ramp);
    ASSERT_TRUE(Run(Mozaic(5, 3, 16, program.System()).release()));
    EXPECT_EQ(At(3, 5), (Pixel{7500, 0, 0, 0xFFFF}));
    EXPECT_EQ(At(20, 5)[3], 1);
    // Offsets: -128 over 20000 paints 0, 127 over 40000 paints 65535.
    for (const auto& [number, level, painted] : {std::tuple{1, 20000, 0}, std::tuple{2, 40000, 65535}}) {
        MakeLabel(16, 16, [level = level](int, int) -> Pixel { return {static_cast<std::uint16_t>(level), 0, 0, 0xFFFF}; });
        ASSERT_TRUE(Run(Mozaic(6, number, 16, program.System()).release()));
        EXPECT_EQ(At(5, 5)[0], painted);
    }
}

// A band of one channel by hand: a pixel left of a painted region that
// still holds the marker takes the region's alpha on the last channel, so
// one channel behaves as three do.
TEST(MozaicPattern, OneChannelLayersAssignTheLeftNeighboursAlpha) {
    ProgramFolder program;
    // A single pattern with region 0 on the left and region 1 on the right; at size 16 it is a 32
    // x 16 tile.
    program.Write("Polygon.moz", MozPatternFile({Pattern(2, 1, 2, 1, {0, 1})}, false));
    auto f = Mozaic(5, 1, 16, program.System());
    Margins(*f);
    ASSERT_EQ(std::pair(f->m, f->o), std::pair(32, 16));
    // The buffers hold 16 rows above and below the 16-row band, matching the top and bottom
    // margins of 16 that the pattern kinds ask for; the row pointers start at the band's first
    // row.
    const int width = 32, rowsAbove = 16, rows = 48;
    std::vector<std::uint16_t> in(width * rows, 20000), inAlpha(width * rows, 40000);
    std::vector<std::uint16_t> out = in, outAlpha = inAlpha;
    const std::ptrdiff_t first = std::ptrdiff_t{rowsAbove} * width;
    std::uint16_t* inRows[1] = {in.data() + first};
    std::uint16_t* outRows[1] = {out.data() + first};
    const VQ::TmpRect<int> area(0, 0, width - 1, 15);
    const VQ::TmpPoint<int> at(0, 0);
    f->ProcessBand(nullptr, &area, width, width, &at, nullptr, 1, inRows, inAlpha.data() + first, outRows,
                   outAlpha.data() + first, nullptr);
    EXPECT_EQ(outAlpha[first + 5 * width + 15], 40000);  // left of region 1: was the marker
    EXPECT_EQ(out[first + 5 * width + 15], 20000);
    EXPECT_EQ(outAlpha[first + 5 * width + 3], 1);  // region 0 further left: the marker stays
    EXPECT_EQ(outAlpha[first + 5 * width + 20], 40000);
}

TEST(MozaicPattern, TheFallbacksStepsAndMalformedFiles) {
    // With no pattern files, the fallback's steps follow the size as listed: 20 gives dx 20 and dy
    // 19.
    for (const auto& [size, dx, dy] : {std::tuple{16, 16, 16}, std::tuple{17, 17, 16}, std::tuple{20, 20, 19},
                                       std::tuple{32, 32, 32}}) {
        auto f = Mozaic(5, 1, size);
        Margins(*f);
        EXPECT_EQ(std::pair(f->dx, f->dy), std::pair(dx, dy)) << size;
    }
    const std::vector<std::uint8_t> good = MozPatternFile({Pattern(2, 2, 2, 2, {1, 2, 3, 4})}, false);
    MozPattern p;
    // Index 0 of a file without offset planes parses, and Region(1, 1) reads 4, the last cell of
    // the 2 x 2 block.
    ASSERT_TRUE(ParseMozPattern(good.data(), good.size(), 0, false, p));
    EXPECT_EQ(p.Region(1, 1), 4);
    // Each fault gives false: the caller keeps the fallback.
    const auto with = [&](std::size_t at, std::uint32_t v) {
        std::vector<std::uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    struct Bad {
        std::vector<std::uint8_t> bytes;
        int index;
        bool gradation;
        const char* what;
    };
    std::vector<std::uint8_t> region50 = good;
    // Puts 50 into one region byte of the copy.
    region50[8 + 20 + 3] = 50;
    const Bad bad[] = {
        {with(0, 0xFFFFFFFFu), 0, false, "negative count"},
        {with(0, 100000), 0, false, "huge count"},
        {good, 1, false, "index beyond the count"},
        {with(4, 5000), 0, false, "offset outside the file"},
        {with(8, 10), 0, false, "record shorter than its header"},
        {with(8, 16 + 3), 0, false, "record shorter than its plane"},
        {good, 0, true, "record without its offset plane"},
        {with(12, 0), 0, false, "width 0"},
        {with(16, 5000), 0, false, "height huge"},
        {with(20, 0), 0, false, "step 0"},
        {region50, 0, false, "region number 50"},
        {std::vector<std::uint8_t>(good.begin(), good.end() - 1), 0, false, "cut short"},
        {{1, 0}, 0, false, "two bytes"},
    };
    for (const Bad& b : bad) EXPECT_FALSE(ParseMozPattern(b.bytes.data(), b.bytes.size(), b.index, b.gradation, p)) << b.what;
    // A folder that does not exist yields false too.
    EXPECT_FALSE(LoadMozPattern("Z:\\nowhere\\", false, 0, p));
}

TEST(MozaicDialog, GroupsRememberTheirRecordsAndRangesFollowTheKind) {
    // The shared record is static and outlives each dialog, so it is reset to the defaults first;
    // the remembered group records are not reset.
    std::copy(std::begin(kMozaicDefaults), std::end(kMozaicDefaults), FilterMozaicDlg::SharedRecord());
    CFilterMozaic dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::int32_t* r = FilterMozaicDlg::SharedRecord();
    EXPECT_TRUE(dialog.KindButton(0)->isChecked());
    EXPECT_FALSE(dialog.RotateBox()->isVisible());
    // Typing 300 with squares stores 200.
    dialog.Edit(0)->selectAll();
    // 300 is beyond the squares' range of 1..200 and is stored as 200.
    QTest::keyClicks(dialog.Edit(0), QStringLiteral("300"));
    EXPECT_EQ(r[2], 200);
    // Polygons load their group's record, which starts at pattern 1, with a first range of 1..26
    // and a second minimum of 16.
    QTest::mouseClick(dialog.KindButton(5), Qt::LeftButton);
    EXPECT_EQ(r[1], 5);
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(dialog.Slider(0)->maximum, 26);
    EXPECT_EQ(dialog.Slider(1)->minimum, 16);
    dialog.Edit(0)->selectAll();
    QTest::keyClicks(dialog.Edit(0), QStringLiteral("20"));
    // The 20 stays with the polygons group while hexagons load their own 5; the second size and
    // the shift box are hidden for hexagons.
    QTest::mouseClick(dialog.KindButton(4), Qt::LeftButton);
    EXPECT_EQ(r[2], 5);
    EXPECT_FALSE(dialog.Edit(1)->isVisible());
    EXPECT_FALSE(dialog.ShiftBox()->isVisible());
    EXPECT_EQ(dialog.Slider(0)->maximum, 64);
    QTest::mouseClick(dialog.KindButton(5), Qt::LeftButton);
    // Returning to polygons brings back the 20 typed earlier.
    EXPECT_EQ(r[2], 20);
    // The triangles share one record; typing 0 stores 2.
    QTest::mouseClick(dialog.KindButton(1), Qt::LeftButton);
    dialog.Edit(0)->selectAll();
    QTest::keyClicks(dialog.Edit(0), QStringLiteral("0"));
    EXPECT_EQ(r[2], 2);
    dialog.Edit(0)->selectAll();
    QTest::keyClicks(dialog.Edit(0), QStringLiteral("9"));
    // Kinds 1 and 3 share group 1, so the 9 carries over.
    QTest::mouseClick(dialog.KindButton(3), Qt::LeftButton);
    EXPECT_EQ(r[1], 3);
    EXPECT_EQ(r[2], 9);
    // Choosing gradations with a second size of 10 raises it to 16.
    FilterMozaicDlg::Remembered(6)[3] = 10;
    QTest::mouseClick(dialog.KindButton(6), Qt::LeftButton);
    EXPECT_EQ(r[3], 16);
    // The reset with hexagons gives 5.
    QTest::mouseClick(dialog.KindButton(4), Qt::LeftButton);
    dialog.Edit(0)->selectAll();
    QTest::keyClicks(dialog.Edit(0), QStringLiteral("30"));
    // The reset keeps kind 4 and puts the first size back to 5 over the typed 30.
    QTest::mouseClick(dialog.DefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(r[2], 5);
    EXPECT_EQ(r[1], 4);
    // Saves a picture of the dialog in its hexagon state.
    dialog.grab().save(QStringLiteral("mozaic_dialog_hexagons.png"));
    dialog.reject();
    // A preset kind takes its group's record before applying.
    CFilterMozaic preset;
    preset.SetPresetKind(9);  // taken as 0
    // Applying with the preset loads group 0's record into the shared record, so the kind becomes
    // 0.
    preset.Apply();
    EXPECT_EQ(r[1], 0);
}

}  // namespace filter_mozaic_test

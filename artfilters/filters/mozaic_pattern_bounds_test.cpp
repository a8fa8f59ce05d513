// Mosaic pattern files whose tiles would cost far more than the picture:
// a pattern many times longer than wide (its tiles and the band's margins
// that many cells long) or whose steps are a small part of its size (every
// pixel painted by that many overlapping tiles) is refused like a damaged
// file, and the filter paints the plain squares of the fallback. The two
// saved findings of the pattern reader (1024 x 1 with steps of 1, 1 x 1024
// with steps 1 x 1024) are among them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/filters/mozaic_pattern.h"
#include "platform/win_path.h"

namespace mozaic_pattern_bounds_test {

using namespace cell_filter_test_support;

MozPattern Pattern(int w, int h, int sx, int sy) {
    MozPattern p;
    p.width = w, p.height = h, p.stepX = sx, p.stepY = sy;
    p.regions.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < p.regions.size(); ++i) p.regions[i] = static_cast<std::uint8_t>(1 + i % 49);
    p.offsets.assign(p.regions.size(), 0);
    return p;
}

TEST(MozaicPatternBounds, LongAndDeeplyOverlappingPatternsAreRefused) {
    struct Case {
        int w, h, sx, sy;
        bool taken;
    };
    const Case cases[] = {
        {1024, 1, 1, 1, false},     // the first saved finding
        {1, 1024, 1, 1024, false},  // the second
        {1024, 1024, 1, 1, false},  // square, a million tiles over each pixel
        {5, 1, 5, 1, false},        // five times longer than high
        {5, 5, 1, 5, false},        // five tiles deep across
        {5, 5, 5, 1, false},        // and down
        {4, 1, 4, 1, true},         // the bounds themselves are taken
        {4, 4, 1, 1, true},
        {16, 16, 8, 8, true},       // the shipped kinds: half steps
        {32, 32, 32, 32, true},
        {2, 1, 2, 1, true},
        {1, 1, 1024, 1024, true},   // far steps leave gaps and cost nothing
    };
    for (const Case& c : cases)
        for (bool gradation : {false, true}) {
            const std::vector<std::uint8_t> file = MozPatternFile({Pattern(c.w, c.h, c.sx, c.sy)}, gradation);
            MozPattern p;
            EXPECT_EQ(ParseMozPattern(file.data(), file.size(), 0, gradation, p), c.taken)
                << c.w << " x " << c.h << " steps " << c.sx << " x " << c.sy;
        }
}

// Tiles of a pattern set by hand never come out deeper than the reader
// allows: a pattern that would is replaced by the fallback.
TEST(MozaicPatternBounds, TilesSetByHandStayBounded) {
    FilterMozaicWithData f;
    f.pattern = Pattern(1024, 1, 1, 1);
    f.sizeB = 250;
    f.SetPatternTiles();
    EXPECT_EQ(std::pair(f.m, f.o), std::pair(250, 250));
    EXPECT_EQ(std::pair(f.dx, f.dy), std::pair(250, 249));  // the fallback's own rounding
    EXPECT_EQ(f.pattern.width, 1);
}

class MozaicBoundsRun : public CellFilterRun {};

TEST_F(MozaicBoundsRun, ARefusedPatternFilePaintsTheFallbackSquares) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Env"));
    const std::string folder = platform::ToSystemPath(dir.path().toStdString()) + "\\";
    const auto picture = [](int x, int y) -> Pixel {
        return {static_cast<std::uint16_t>(x * 900 + y * 50), static_cast<std::uint16_t>(y * 700), 3000, 0xFFFF};
    };
    MakeLabel(90, 70, picture);
    const std::int32_t record[kMozaicRecordFields] = {kMozaicRecordId, 5, 1, 16, 0, 0};
    ASSERT_TRUE(Run(MakeMozaicFilter(record, folder)));
    const std::vector<Pixel> squares = Pixels();
    for (const MozPattern& hostile : {Pattern(1024, 1, 1, 1), Pattern(1, 1024, 1, 1024)}) {
        QFile f(dir.path() + QStringLiteral("/Env/Polygon.moz"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const std::vector<std::uint8_t> bytes = MozPatternFile({hostile}, false);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();
        MakeLabel(90, 70, picture);
        ASSERT_TRUE(Run(MakeMozaicFilter(record, folder)));
        EXPECT_EQ(Pixels(), squares) << hostile.width << " x " << hostile.height;
    }
}

}  // namespace mozaic_pattern_bounds_test
